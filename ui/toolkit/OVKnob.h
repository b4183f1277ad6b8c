#pragma once

#include "ui/toolkit/OVImage.h"
#include "ui/toolkit/OVSliderWithTag.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** A rotary control (tag 1, dragged up or right to increase, no text box) attached to a parameter
    of the processor's state, drawn as the frame of a film strip that its value chooses. */
class OVKnob : public OVSliderWithTag
{
public:
    /** Attached to the parameter (no attachment when the state lacks it); its component ID is the
        parameter ID. */
    OVKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);
    ~OVKnob() override;

    /** Stores the strip and its frame count (at least 1) and puts the knob at the position with
        the size of one frame. */
    virtual void setKnobImage (juce::Point<int> position, std::shared_ptr<OVImage> filmStrip, int frameCount);

    /** The frame the value shows: 0 at the minimum, frameCount - 1 at the maximum. */
    int getFrameIndex() const;

    void paint (juce::Graphics&) override;

protected:
    std::shared_ptr<OVImage> filmStrip;
    int frameCount = 1;

private:
    std::shared_ptr<juce::SliderParameterAttachment> parameterAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVKnob)
};
