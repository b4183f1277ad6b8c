#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A component that fills itself with one colour once it is given one, and paints nothing
    before: the base of the top bar, the tab group and other panels. */
class OVComponentWithBackgroundClr : public juce::Component,
                                     public juce::SettableTooltipClient
{
public:
    OVComponentWithBackgroundClr() = default;
    ~OVComponentWithBackgroundClr() override = default;

    void paint (juce::Graphics&) override;

    void setBackgroundColour (juce::Colour colour);

private:
    juce::Colour backgroundColour { 0x00000000 };
    bool colourSet = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVComponentWithBackgroundClr)
};
