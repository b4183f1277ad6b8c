/*
 * Builds and reads back the processor's whole state as one element. createStateTree writes the
 * product name and version, the last preset, copies of the public and private parameter trees, and
 * a NonParData child with one property per non-parameter value. restoreStateTree applies each
 * child it finds. isValidStateTree checks for the children the restore needs. Child tags are
 * matched ignoring case, and a missing presets manager or store is tolerated when saving and when
 * restoring.
 */
#include "plugin/OVPluginStateXML.h"
#include "core/Constants.h"
#include "plugin/NonParameterDataManager.h"
#include "plugin/OVPluginProcessorBase.h"
#include "plugin/OVPresetsManager.h"

namespace
{
    // The child is matched by the live tree's type name; when none is found that tree is left as
    // it is rather than cleared.
    void restoreParameters (juce::AudioProcessorValueTreeState& tree, const juce::XmlElement& element)
    {
        if (auto* saved = OVPluginStateXML::findChildIgnoringCase (element, tree.state.getType().toString()))
            tree.replaceState (juce::ValueTree::fromXml (*saved));
    }
}

OVPluginStateXML::OVPluginStateXML (OVPluginProcessorBase* processorToUse)
    : processor (processorToUse)
{
}

bool OVPluginStateXML::hasStateRootTag (const juce::XmlElement& element)
{
    // Only the text before the first colon counts, so "PlugInState:x" passes; this comparison is
    // case-sensitive.
    return element.getTagName().upToFirstOccurrenceOf (":", false, false) == Constants::PlugInState.toString();
}

const juce::XmlElement* OVPluginStateXML::findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& name)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (name))
            return child;

    return nullptr;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> OVPluginStateXML::createStateTree()
{
    if (processor == nullptr)
        return nullptr;

    juce::ValueTree root (Constants::PlugInState);
    root.setProperty (Constants::ProductName, processor->getName(), nullptr);
    root.setProperty (Constants::ProductVersion, JucePlugin_VersionCode, nullptr);

    juce::ValueTree lastPreset (Constants::LastPresetInfo);
    // Without a presets manager the entry is still written, with an empty name and edited set to
    // false.
    if (auto presets = processor->presetsManager)
    {
        lastPreset.setProperty (Constants::Name, presets->getCurrentPresetFile().getFullPathName(), nullptr);
        lastPreset.setProperty (Constants::Edited, presets->isCurrentPresetEdited(), nullptr);
    }
    else
    {
        lastPreset.setProperty (Constants::Name, juce::String(), nullptr);
        lastPreset.setProperty (Constants::Edited, false, nullptr);
    }
    root.appendChild (lastPreset, nullptr);

    root.appendChild (processor->parameters.copyState(), nullptr);
    root.appendChild (processor->hiddenProcessor.privateParameters.copyState(), nullptr);

    juce::ValueTree nonParameters (Constants::NonParData);
    if (auto store = processor->nonParameterData)
        for (const auto& [entry, value] : store->getStoredValues())
            nonParameters.setProperty (entry.id, value, nullptr);
    root.appendChild (nonParameters, nullptr);

    return root.createXml();
}

void OVPluginStateXML::restoreStateTree (const juce::XmlElement& element)
{
    if (processor == nullptr || ! hasStateRootTag (element))
        return;

    restoreParameters (processor->parameters, element);
    restoreParameters (processor->hiddenProcessor.privateParameters, element);

    if (auto* lastPreset = findChildIgnoringCase (element, Constants::LastPresetInfo.toString()))
    {
        const auto name = lastPreset->getStringAttribute (Constants::Name);
        const auto edited = lastPreset->getBoolAttribute (Constants::Edited);

        // A relative or empty path becomes a file without a path, which keeps the current preset
        // while still setting the edited flag.
        if (auto presets = processor->presetsManager)
            presets->setCurrentPresetFile (juce::File::isAbsolutePath (name) ? juce::File (name) : juce::File(), edited);
    }

    auto store = processor->nonParameterData;
    const auto* savedValues = findChildIgnoringCase (element, Constants::NonParData.toString());

    // Without a store or a saved NonParData child the restore ends here, before reApplySelection.
    if (store == nullptr || savedValues == nullptr)
        return;

    const auto saved = juce::ValueTree::fromXml (*savedValues);

    std::vector<NonParameterEntry> entries;
    for (const auto& stored : store->getStoredValues())
        entries.push_back (stored.first);

    // Only entries known to the store and present in the save change; other entries keep their
    // value and unknown saved ids are ignored.
    for (const auto& entry : entries)
        if (saved.hasProperty (entry.id))
            store->setEntryValue (entry, saved.getProperty (entry.id));

    processor->reApplySelection (true);
}

bool OVPluginStateXML::isValidStateTree (const juce::XmlElement& element)
{
    if (processor == nullptr || ! hasStateRootTag (element))
        return false;

    // The name must match exactly; the saved version is not checked.
    if (element.getStringAttribute (Constants::ProductName) != processor->getName())
        return false;

    if (findChildIgnoringCase (element, processor->parameters.state.getType().toString()) == nullptr
        || findChildIgnoringCase (element, processor->hiddenProcessor.privateParameters.state.getType().toString()) == nullptr)
        return false;

    // The non-parameter child may be absent; when present it must parse into a valid tree.
    if (auto* savedValues = findChildIgnoringCase (element, Constants::NonParData.toString()))
        return juce::ValueTree::fromXml (*savedValues).isValid();

    return true;
}
