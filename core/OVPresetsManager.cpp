/*
 * Keeps the processor and parameter tree it was built with, and an edited flag that starts false
 * and is only ever set.
 */
#include "core/OVPresetsManager.h"

OVPresetsManager::OVPresetsManager (OVPluginProcessorBase* processorToUse, juce::AudioProcessorValueTreeState& parametersToUse)
    : processor (processorToUse), parameters (parametersToUse)
{
}

void OVPresetsManager::setCurrentPresetEdited()    { edited = true; }
bool OVPresetsManager::isCurrentPresetEdited() const { return edited; }
