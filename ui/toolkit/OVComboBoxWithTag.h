#pragma once

#include "ui/toolkit/OVControlBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A framework combo box (with an empty name) that carries a control tag. */
class OVComboBoxWithTag : public juce::ComboBox,
                          public OVControlBase
{
public:
    explicit OVComboBoxWithTag (int tag) : juce::ComboBox (juce::String()), OVControlBase (tag) {}
    ~OVComboBoxWithTag() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVComboBoxWithTag)
};
