/*
 * Maps a toggling image button's toggle, hover and press state to a strip frame and text and
 * colour flags for each frame layout; both constructors make clicks toggle the state.
 */
#include "ui/toolkit/OVOnOffButton.h"

OVOnOffButton::OVOnOffButton (int tag, std::shared_ptr<OVImage> strip)
    : OVButton (tag, std::move (strip), 2)
{
    setClickingTogglesState (true);
}

OVOnOffButton::OVOnOffButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, int tag,
                              std::shared_ptr<OVImage> strip)
    : OVButton (state, parameterId, tag, std::move (strip))
{
    setClickingTogglesState (true);
}

OVButton::Appearance OVOnOffButton::appearanceFor (int layout, bool toggle, bool highlighted, bool down)
{
    const auto on = (int) toggle, over = (int) highlighted, pressed = (int) down;

    switch (layout)
    {
        case 1:  return { toggle || down ? 1 : 0, toggle || down, toggle || down };
        // Layout 2 has four frames: off normal, off hover, on normal, on hover; an on, hovered
        // button shows frame 3.
        case 2:  return { 2 * on + over, false, toggle };
        // Layout 3 has three frames per state, so on, hovered and pressed gives 3 + 1 + 1 = 5.
        case 3:  return { 3 * on + over + pressed, toggle, toggle || down };
        default: return { 0, false, false };
    }
}

void OVOnOffButton::paintButtonContent (juce::Graphics& g, bool highlighted, bool down)
{
    paintAppearance (g, appearanceFor (getFrameLayout(), getToggleState(), highlighted, down));
}
