#pragma once

#include "core/ParameterIdList.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The layouts of the two parameter trees. */
namespace ParameterLayouts
{
    /** Output volume range and the level that safe headroom pins it at, in dB. */
    constexpr float minimumVolumeDb = -24.0f;
    constexpr float maximumVolumeDb = 24.0f;
    constexpr float safeHeadroomVolumeDb = -12.0f;

    /** The title of "InternalState", the parameter that only tells the host of state changes. */
    inline constexpr const char* internalStateName = "Internal State";

    /** The texts of its two choices; the processor only ever sets the first. */
    inline constexpr const char* internalStateChoices[2] = { "Current", "Changed" };

    /** The public parameters: "PluginState", "Volume", "InternalState" (identifiers from the list). */
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const ParameterIdList& identifiers);

    /** The private parameters: "SelectedView", "SafeHeadroom", "AutoBypassRender". */
    juce::AudioProcessorValueTreeState::ParameterLayout createPrivateParameterLayout (const ParameterIdList& identifiers);
}
