/*
 * Builds a dimmed dialog holding a picture panel with a centred title, a read-only multi-line
 * message and a Close button; resized keeps the panel centred. The message stays empty until
 * setMode (0) or setText fills it. show brings the dialog to the front, and Close only hides it,
 * reporting nothing to anyone else.
 */
#include "ui/editor/SmallDialog.h"

#include "ui/editor/DialogParts.h"
#include "ui/toolkit/UiFonts.h"

namespace
{
    constexpr juce::uint32 textColour = 0xffd9d9d9;
}

SmallDialog::SmallDialog (MRImagesContainer* registry)
    : images (registry),
      closeButton (-1, DialogParts::image (registry, "button_large_png"), 6)
{
    setBackgroundColour (juce::Colour (0xd4707070));

    panel.setBackgroundImage (DialogParts::image (images, "Frame_5_png"));
    // If the picture leaves the panel zero wide, a fixed 320 by 433 keeps the children's positions
    // below usable.
    if (panel.getWidth() == 0)
        panel.setSize (320, 433);
    addAndMakeVisible (panel);

    // Children take 20 px margins from the panel's width; a 320 px panel gives title and message
    // 280 px.
    const auto panelWidth = panel.getWidth();
    titleLabel.setBounds (20, 45, panelWidth - 40, 20);
    titleLabel.setText ("Backend maintenance", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (textColour));
    titleLabel.setFont (createUiFontBold (14.0f));
    panel.addAndMakeVisible (titleLabel);

    messageText.setBounds (20, 90, panelWidth - 40, 60);
    messageText.setMultiLine (true);
    messageText.setReadOnly (true);
    messageText.setJustification (juce::Justification::centred);
    messageText.setFont (createUiFont (12.0f));
    // setFont covers text set later and applyFontToAllText the text already there, so both are
    // needed.
    messageText.applyFontToAllText (createUiFont (12.0f));
    messageText.setColour (juce::TextEditor::textColourId, juce::Colour (textColour));
    messageText.applyColourToAllText (juce::Colour (textColour));
    // Clearing the background and both outlines lets the message read as plain text on the panel's
    // picture.
    for (const auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                           juce::TextEditor::focusedOutlineColourId })
        messageText.setColour (id, juce::Colours::transparentBlack);
    panel.addAndMakeVisible (messageText);

    closeButton.setSize (125, 28);
    closeButton.setButtonTexts ("Close", "Close");
    // Close sits centred across the panel, 341 px down.
    closeButton.setCentrePosition (panelWidth / 2, 341);
    closeButton.addListener (this);
    panel.addAndMakeVisible (closeButton);
}

void SmallDialog::setMode (int newMode)
{
    mode = newMode;

    // Only mode 0 has content; any other mode is stored and the texts stay as they were.
    if (mode == 0)
    {
        titleLabel.setText ("Backend maintenance", juce::dontSendNotification);
        setText ("The ORVANE server is undergoing maintenance. Please try to sync later.");
    }
}

void SmallDialog::setText (const juce::String& text)
{
    messageText.setText (text, false);
}

void SmallDialog::show()
{
    setVisible (true);
    toFront (false);
}

void SmallDialog::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
        setVisible (false);
}

void SmallDialog::resized()
{
    // Example: in an 800 by 600 dialog the panel's centre lands at 400, 300.
    panel.setCentrePosition (getWidth() / 2, getHeight() / 2);
}
