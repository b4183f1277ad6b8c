#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A round marker in the accent green over its whole bounds (unread news on the news tab). */
class GreenDotIndicator : public juce::Component
{
public:
    GreenDotIndicator() = default;
    ~GreenDotIndicator() override = default;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GreenDotIndicator)
};
