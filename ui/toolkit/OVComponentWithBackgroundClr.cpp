/*
 * Fills the component with the set colour; until one is set, paint draws nothing.
 */
#include "ui/toolkit/OVComponentWithBackgroundClr.h"

void OVComponentWithBackgroundClr::setBackgroundColour (juce::Colour colour)
{
    backgroundColour = colour;
    colourSet = true;
    repaint();
}

void OVComponentWithBackgroundClr::paint (juce::Graphics& g)
{
    if (colourSet)
        g.fillAll (backgroundColour);
}
