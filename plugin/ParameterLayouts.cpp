/*
 * Builds the public and the private parameter layouts from identifier lists that the caller
 * supplies, taking each parameter's identifier by its position in the list.
 */
#include "plugin/ParameterLayouts.h"

namespace
{
    juce::String identifierAt (const ParameterIdList& identifiers, size_t index)
    {
        // A list shorter than the index asked for yields an empty identifier instead of reading
        // past its end.
        return index < identifiers.size() ? identifiers[index] : juce::String();
    }

    juce::ParameterID parameterId (const ParameterIdList& identifiers, size_t index)
    {
        // Every parameter gets version hint 1.
        return { identifierAt (identifiers, index), 1 };
    }
}

namespace ParameterLayouts
{
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const ParameterIdList& identifiers)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;

        // Position 0 in the list names this parameter, which starts as true; changing the order of
        // the add calls does not change which identifier each parameter gets.
        layout.add (std::make_unique<juce::AudioParameterBool> (parameterId (identifiers, 0), "Plugin State", true));

        // The range runs linearly with no step (interval 0, skew 1) between the two limits, and
        // the default is 0 dB.
        layout.add (std::make_unique<juce::AudioParameterFloat> (parameterId (identifiers, 1), "Volume",
                                                                 juce::NormalisableRange<float> (minimumVolumeDb, maximumVolumeDb, 0.0f, 1.0f, false),
                                                                 0.0f,
                                                                 juce::AudioParameterFloatAttributes().withLabel ("dB")));

        // Touched by the processor only, to tell the host that its state changed: hosts list it,
        // so it has a title and texts for its values, but it offers no automation lane.
        layout.add (std::make_unique<juce::AudioParameterChoice> (parameterId (identifiers, 2), internalStateName,
                                                                  juce::StringArray { internalStateChoices[0], internalStateChoices[1] }, 0,
                                                                  juce::AudioParameterChoiceAttributes().withAutomatable (false)));
        return layout;
    }

    juce::AudioProcessorValueTreeState::ParameterLayout createPrivateParameterLayout (const ParameterIdList& identifiers)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;

        // Starts on index 0, the "Spaces" view.
        layout.add (std::make_unique<juce::AudioParameterChoice> (parameterId (identifiers, 0), "Selected View",
                                                                  juce::StringArray { "Spaces", "Headphones", "News" }, 0));
        // Safe headroom starts off, while auto-bypass on render starts on.
        layout.add (std::make_unique<juce::AudioParameterBool> (parameterId (identifiers, 1), "Safe headroom", false));
        layout.add (std::make_unique<juce::AudioParameterBool> (parameterId (identifiers, 2), "Auto-bypass on render", true));
        return layout;
    }
}
