#pragma once

#include "ui/toolkit/OVControlBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A framework slider that carries a control tag: the base of the knobs. */
class OVSliderWithTag : public juce::Slider,
                        public OVControlBase
{
public:
    OVSliderWithTag (int tag, juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition textBox)
        : juce::Slider (style, textBox), OVControlBase (tag) {}
    ~OVSliderWithTag() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVSliderWithTag)
};
