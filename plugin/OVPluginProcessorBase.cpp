/*
 * Holds what every product processor shares. That is a stereo-in, stereo-out layout, the public
 * parameter tree with one change flag per parameter, and the hidden processor with the private
 * tree. It also holds the state XML handler, the presets manager and the non-parameter store, each
 * used only once it has been set. Host state calls go through the state XML handler and do nothing
 * while it is missing. Parameter changes, including private ones forwarded by the hidden
 * processor, mark the current preset edited, raise the flag of a public index and set
 * anyParameterChanged.
 */
#include "plugin/OVPluginProcessorBase.h"
#include "core/Constants.h"
#include "plugin/NonParameterDataManager.h"
#include "plugin/OVPluginStateXML.h"
#include "plugin/OVPresetsManager.h"
#include "plugin/ParameterLayouts.h"
#include "plugin/PluginStateBlock.h"
#include "platform/PlatformFolders.h"

#include <stdexcept>

namespace
{
    ParameterIdList specsFrom (const std::array<juce::String, 3>& identifiers)
    {
        // The position of each identifier in this list becomes the key of its change flag.
        return ParameterIdList (identifiers.begin(), identifiers.end());
    }
}

OVPluginProcessorBase::OVPluginProcessorBase()
    : juce::AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                             .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      publicParameterIds (specsFrom (Constants::publicParameterIds)),
      parameters (*this, nullptr, "parameters", ParameterLayouts::createParameterLayout (publicParameterIds)),
      hiddenProcessor (*this, specsFrom (Constants::privateParameterIds)),
      privateParameterIds (&hiddenProcessor.privateParameterIds)
{
    for (size_t i = 0; i < publicParameterIds.size(); ++i)
    {
        parameters.addParameterListener (publicParameterIds[i], this);
        // All flags are made before any listener can fire, and the map is not resized afterwards,
        // so raiseFlag only stores to an existing atomic.
        publicParameterChanged.emplace (std::piecewise_construct, std::forward_as_tuple ((juce::int64) i), std::forward_as_tuple (false));
    }
}

OVPluginProcessorBase::~OVPluginProcessorBase()
{
    // The timer is stopped first so that no callback runs while members are being destroyed.
    stopTimer();

    for (const auto& identifier : publicParameterIds)
        parameters.removeParameterListener (identifier, this);
}

const juce::String OVPluginProcessorBase::getName() const
{
    return "Venue Simulacrum";
}

const juce::String OVPluginProcessorBase::getProgramName (int)
{
    // A program name is given only when exactly one program is reported; otherwise the name is
    // empty.
    return getNumPrograms() == 1 ? juce::String ("Default") : juce::String();
}

//==============================================================================
void OVPluginProcessorBase::getStateInformation (juce::MemoryBlock& destData)
{
    // The local shared pointer keeps the handler alive for the whole call. With no handler or no
    // tree, destData is left untouched.
    if (auto handler = stateXML)
        if (auto element = handler->createStateTree())
            copyXmlToBinary (*element, destData);
}

void OVPluginProcessorBase::setStateInformation (const void* data, int sizeInBytes)
{
    // A negative size is read as zero bytes. When no element can be read, the current state is
    // left as it is.
    if (auto handler = stateXML)
        if (auto element = PluginStateBlock::read (data, sizeInBytes > 0 ? (size_t) sizeInBytes : 0))
            handler->restoreStateTree (*element);
}

//==============================================================================
void OVPluginProcessorBase::raiseFlag (std::map<juce::int64, std::atomic<bool>>& flags, juce::int64 index)
{
    const auto found = flags.find (index);
    // An index without a flag throws std::out_of_range instead of inserting a new entry, since
    // inserting would reshape a map that other threads read.
    if (found == flags.end())
        throw std::out_of_range ("invalid map<K, T> key");

    found->second.store (true);
}

void OVPluginProcessorBase::parameterChanged (const juce::String& parameterID, float)
{
    if (auto manager = presetsManager)
        manager->setCurrentPresetEdited();

    const auto index = publicParameterIds.indexOf (parameterID);
    if (index >= 0)
        raiseFlag (publicParameterChanged, index);

    // This is set for every change, including identifiers outside publicParameterIds.
    anyParameterChanged.store (true);
}

//==============================================================================
void OVPluginProcessorBase::reApplySelection (bool) {}

void OVPluginProcessorBase::createStateXML()
{
    stateXML = std::make_shared<OVPluginStateXML> (this);
}

std::shared_ptr<OVPluginStateXML> OVPluginProcessorBase::getStateXML()
{
    return stateXML;
}

void OVPluginProcessorBase::createPresetsManager()
{
    // The manager gets this processor and the public tree. Before this call, parameter changes
    // mark no preset edited.
    presetsManager = std::make_shared<OVPresetsManager> (this, parameters);
}

juce::File OVPluginProcessorBase::getDataFolder()
{
    return PlatformFolders::getDataFolder();
}

//==============================================================================
juce::var OVPluginProcessorBase::getNonParameterData (int index)
{
    // Without a store, reads give void and writes are dropped.
    if (auto store = nonParameterData)
        return store->getValue (index);
    return {};
}

void OVPluginProcessorBase::setNonParameterData (int index, const juce::var& value)
{
    if (auto store = nonParameterData)
        store->setValue (index, value);
}

float OVPluginProcessorBase::getPrivateParameterValue (int index)
{
    // An index out of range and an identifier the tree lacks both read as 0.
    if (index < 0 || index >= (int) privateParameterIds->size())
        return 0.0f;

    // getValue returns the normalised value in 0 to 1, not the parameter's value in its own range.
    if (auto* parameter = hiddenProcessor.privateParameters.getParameter ((*privateParameterIds)[(size_t) index]))
        return parameter->getValue();

    return 0.0f;
}
