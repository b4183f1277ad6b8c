/*
 * Changes only the label text colour and font: every label gets bold at height 12, whatever its
 * own font.
 */
#include "ui/toolkit/OrbisonicLookAndFeelFont2.h"

OrbisonicLookAndFeelFont2::OrbisonicLookAndFeelFont2()
{
    setColour (juce::Label::textColourId, juce::Colour (0xff96be0d));
}

juce::Font OrbisonicLookAndFeelFont2::getLabelFont (juce::Label&)
{
    return juce::Font ({}, 12.0f, juce::Font::bold);
}
