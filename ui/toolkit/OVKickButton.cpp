/*
 * Chooses the strip frame and the text and colour flags of a momentary image button from its frame
 * layout and state, showing a set toggle state like a press.
 */
#include "ui/toolkit/OVKickButton.h"

OVKickButton::OVKickButton (int tag, std::shared_ptr<OVImage> strip, int count)
    : OVButton (tag, std::move (strip), count)
{
}

OVButton::Appearance OVKickButton::appearanceFor (int layout, bool toggle, bool highlighted, bool down)
{
    const auto active = toggle || down;
    const auto over = (int) highlighted, pressed = (int) down;

    switch (layout)
    {
        case 1:  return { active ? 1 : 0, active, active };
        case 2:  return { 2 * (int) active + over, false, active };
        // Layout 3: idle frames are 0 normal and 1 hover; active frames start at 3, plus 1 each
        // for hover and press, so a hovered press shows frame 5.
        case 3:  return { active ? 3 + over + pressed : over, active, active };
        default: return { 0, false, false };
    }
}

void OVKickButton::paintButtonContent (juce::Graphics& g, bool highlighted, bool down)
{
    paintAppearance (g, appearanceFor (getFrameLayout(), getToggleState(), highlighted, down));
}
