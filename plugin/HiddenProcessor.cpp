/*
 * Builds the private parameter tree from the given identifiers, listens to each of its parameters
 * and keeps one change flag per index. Each change raises the flag for that parameter's index and
 * then hands the change to the owning processor.
 */
#include "plugin/HiddenProcessor.h"
#include "plugin/OVPluginProcessorBase.h"
#include "plugin/ParameterLayouts.h"

HiddenProcessor::HiddenProcessor (OVPluginProcessorBase& ownerToUse, ParameterIdList identifiers)
    : privateParameterIds (std::move (identifiers)),
      privateParameters (*this, nullptr, "privateParameters", ParameterLayouts::createPrivateParameterLayout (privateParameterIds)),
      owner (&ownerToUse)
{
    for (size_t i = 0; i < privateParameterIds.size(); ++i)
    {
        privateParameters.addParameterListener (privateParameterIds[i], this);
        // Flags are keyed by position in the identifier list and are all made here. The map never
        // changes shape afterwards, so raising a flag from any thread only touches an atomic.
        privateParameterChanged.emplace (std::piecewise_construct, std::forward_as_tuple ((juce::int64) i), std::forward_as_tuple (false));
    }
}

HiddenProcessor::~HiddenProcessor()
{
    for (const auto& identifier : privateParameterIds)
        privateParameters.removeParameterListener (identifier, this);
}

void HiddenProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto index = privateParameterIds.indexOf (parameterID);
    // An identifier that is not in the list raises no flag but is still forwarded.
    if (index >= 0)
        OVPluginProcessorBase::raiseFlag (privateParameterChanged, index);

    // The owner marks the current preset edited and sets anyParameterChanged, as it does for a
    // public change.
    owner->parameterChanged (parameterID, newValue);
}
