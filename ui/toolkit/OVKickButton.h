#pragma once

#include "ui/toolkit/OVButton.h"

/** A momentary image button: a click does not toggle it; the program may set its toggle state,
    which it shows like a press. */
class OVKickButton : public OVButton
{
public:
    OVKickButton (int tag, std::shared_ptr<OVImage> filmStrip, int frameCount);
    ~OVKickButton() override = default;

    /** Frame, text and colour of the state for the frame layout. */
    static Appearance appearanceFor (int frameLayout, bool toggle, bool highlighted, bool down);

    void paintButtonContent (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVKickButton)
};
