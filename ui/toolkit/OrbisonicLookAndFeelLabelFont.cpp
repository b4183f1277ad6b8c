/*
 * Sets the label text colour and hands each label back its own font unchanged.
 */
#include "ui/toolkit/OrbisonicLookAndFeelLabelFont.h"

OrbisonicLookAndFeelLabelFont::OrbisonicLookAndFeelLabelFont()
{
    setColour (juce::Label::textColourId, juce::Colour (0xffd9d9d9));
}

juce::Font OrbisonicLookAndFeelLabelFont::getLabelFont (juce::Label& label)
{
    return label.getFont();
}
