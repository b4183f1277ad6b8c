#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class OVPluginProcessorBase;

/** Lists, loads and saves presets and remembers the current one.
    (Placeholder: the full manager arrives with the host-state work.) */
class OVPresetsManager
{
public:
    OVPresetsManager (OVPluginProcessorBase* processor, juce::AudioProcessorValueTreeState& parameters);

    void setCurrentPresetEdited();
    bool isCurrentPresetEdited() const;

private:
    OVPluginProcessorBase* processor;
    juce::AudioProcessorValueTreeState& parameters;
    bool edited = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVPresetsManager)
};
