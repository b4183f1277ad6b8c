#pragma once

#include "ui/toolkit/OVControlBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A framework text button (empty name and tooltip) that carries a control tag. */
class OVTextButtonWithTag : public juce::TextButton,
                            public OVControlBase
{
public:
    explicit OVTextButtonWithTag (int tag) : juce::TextButton (juce::String(), juce::String()), OVControlBase (tag) {}
    ~OVTextButtonWithTag() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVTextButtonWithTag)
};
