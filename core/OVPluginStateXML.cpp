/*
 * Builds the XML that the host saves and applies a saved one. The root carries the product name
 * and version plus copies of the public and private parameter trees. Restoring looks each tree up
 * by its type name, replaces what it finds, and then reapplies the selection.
 */
#include "core/OVPluginStateXML.h"
#include "core/Constants.h"
#include "core/OVPluginProcessorBase.h"

OVPluginStateXML::OVPluginStateXML (OVPluginProcessorBase* processorToUse)
    : processor (processorToUse)
{
}

std::unique_ptr<juce::XmlElement> OVPluginStateXML::createStateTree()
{
    // Without a processor nothing can be saved, so the caller gets no tree.
    if (processor == nullptr)
        return nullptr;

    auto root = std::make_unique<juce::XmlElement> (Constants::PlugInState);
    root->setAttribute (Constants::ProductName, processor->getName());
    root->setAttribute (Constants::ProductVersion, JucePlugin_VersionString);
    // release() hands each created element over to the root, which then owns it.
    root->addChildElement (processor->parameters.copyState().createXml().release());
    root->addChildElement (processor->hiddenProcessor.privateParameters.copyState().createXml().release());
    return root;
}

void OVPluginStateXML::restoreStateTree (const juce::XmlElement& element)
{
    // A tree with another root tag is ignored entirely.
    if (processor == nullptr || ! element.hasTagName (Constants::PlugInState))
        return;

    // A missing child leaves that parameter tree as it was.
    if (auto* publicTree = element.getChildByName (processor->parameters.state.getType()))
        processor->parameters.replaceState (juce::ValueTree::fromXml (*publicTree));

    auto& privateTree = processor->hiddenProcessor.privateParameters;
    if (auto* saved = element.getChildByName (privateTree.state.getType()))
        privateTree.replaceState (juce::ValueTree::fromXml (*saved));

    // Runs only after both trees have been replaced, so it sees the restored values.
    processor->reApplySelection (true);
}
