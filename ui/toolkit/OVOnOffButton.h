#pragma once

#include "ui/toolkit/OVButton.h"

/** An image button that toggles on each click: its strip holds off normal (hover, pressed) and
    then on normal (hover, pressed) frames. */
class OVOnOffButton : public OVButton
{
public:
    /** A 2-frame switch. */
    OVOnOffButton (int tag, std::shared_ptr<OVImage> filmStrip);

    /** A 2-frame switch attached to the parameter of the state. */
    OVOnOffButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, int tag,
                   std::shared_ptr<OVImage> filmStrip);
    ~OVOnOffButton() override = default;

    /** Frame, text and colour of the state for the frame layout. */
    static Appearance appearanceFor (int frameLayout, bool toggle, bool highlighted, bool down);

    void paintButtonContent (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVOnOffButton)
};
