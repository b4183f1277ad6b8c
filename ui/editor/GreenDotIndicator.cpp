/*
 * Fills the whole bounds with one opaque green ellipse, which is a circle when the bounds are
 * square.
 */
#include "ui/editor/GreenDotIndicator.h"

void GreenDotIndicator::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff96be0d));
    g.fillEllipse (getLocalBounds().toFloat());
}
