/*
 * Shows the tooltip of the component under the main mouse source in a label filling a black panel,
 * refreshed on each timer callback. The callback gets that component through componentUnderMouse
 * and does nothing while tips are disabled or while the mouse is over another window. It rewrites
 * the label only when the tip text or the component changed. The last component is held weakly and
 * also chooses the desktop scale factor.
 */
#include "ui/toolkit/OVTooltipComponent.h"

OVTooltipComponent::OVTooltipComponent()
    : componentUnderMouse (&OVTooltipComponent::mainMouseSourceComponent)
{
    setAccessible (true);
    tooltipsDisabled = false;

    // The bounds are set again in resized, since the component may have no size yet.
    tipLabel.setBounds (getLocalBounds());
    tipLabel.setEditable (false, false, false);
    tipLabel.setText ({}, juce::dontSendNotification);
    tipLabel.setColour (juce::Label::textColourId, juce::Colour (0xffd9d9d9));
    addAndMakeVisible (tipLabel);
}

OVTooltipComponent::~OVTooltipComponent() = default;

juce::Component* OVTooltipComponent::mainMouseSourceComponent()
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Touch input has no hover, so it yields no component and an empty tip.
    return source.isTouch() ? nullptr : source.getComponentUnderMouse();
}

void OVTooltipComponent::setTooltipsDisabled (bool disabled)
{
    tooltipsDisabled = disabled;

    // Disabling clears the shown tip at once.
    if (disabled)
        tipLabel.setText ({}, juce::dontSendNotification);
}

float OVTooltipComponent::getDesktopScaleFactor() const
{
    // The reference is weak, so a deleted component falls back to the global scale.
    if (auto* component = lastComponentUnderMouse.get())
        return juce::Component::getApproximateScaleFactorForComponent (component);

    return juce::Desktop::getInstance().getGlobalScaleFactor();
}

void OVTooltipComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void OVTooltipComponent::resized()
{
    tipLabel.setBounds (getLocalBounds());
}

juce::String OVTooltipComponent::getTipFor (juce::Component& component)
{
    // Unlike the framework's window, tips also follow the mouse while a button is held and while
    // the host is in the background.
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&component))
        if (! component.isCurrentlyBlockedByAnotherModalComponent())
            return client->getTooltip();

    return {};
}

void OVTooltipComponent::timerCallback()
{
    if (tooltipsDisabled)
        return;

    auto* component = componentUnderMouse != nullptr ? componentUnderMouse() : nullptr;

    // Over another window (an open pop-up menu, say) the last tip stays. A native window belongs
    // to exactly one top-level component, so comparing those compares the windows.
    if (component != nullptr && getParentComponent() != nullptr
        && component->getTopLevelComponent() != getTopLevelComponent())
        return;

    const auto newTip = component != nullptr ? getTipFor (*component) : juce::String();

    auto& desktop = juce::Desktop::getInstance();
    // The position is divided by a global scale other than 1: (200, 100) at scale 2 is stored as
    // (100, 50).
    lastMousePosition = desktop.getMainMouseSource().getScreenPosition();
    if (const auto scale = desktop.getGlobalScaleFactor(); scale != 1.0f)
        lastMousePosition /= scale;

    // Comparing with the previous tip and component keeps the label from being reset on every
    // tick.
    const auto changed = newTip != lastTipText || component != lastComponentUnderMouse.get();
    lastComponentUnderMouse = component;
    lastTipText = newTip;

    if (changed)
        tipLabel.setText (component != nullptr ? getTipFor (*component) : juce::String(), juce::dontSendNotification);
}

std::unique_ptr<juce::AccessibilityHandler> OVTooltipComponent::createAccessibilityHandler()
{
    // Gives the component the tooltip role for assistive technology.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::tooltip);
}
