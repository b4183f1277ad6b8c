#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The settings page's scrolling column: a framework viewport that reports the top of its visible
    area whenever that area changes. */
class SettingsViewPort : public juce::Viewport
{
public:
    SettingsViewPort() : juce::Viewport (juce::String()) {}
    ~SettingsViewPort() override = default;

    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;

    std::function<void (int)> onVisibleAreaChanged;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsViewPort)
};
