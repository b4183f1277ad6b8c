/*
 * Gives each combo box a plain new label as its text box. Labels are drawn as a background fill,
 * then their fitted text unless they are being edited, then an outline rectangle.
 */
#include "ui/toolkit/PlainLabelComboBoxLookAndFeel.h"

juce::Label* PlainLabelComboBoxLookAndFeel::createComboBoxTextBox (juce::ComboBox&)
{
    return new juce::Label();
}

void PlainLabelComboBoxLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The framework's label drawing, except that a disabled label keeps its full colours.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId));
        g.setFont (font);

        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // Allows as many lines as the font's height fits into the text area, at least one: a
        // 30-pixel area with a 12-pixel font allows 2.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}
