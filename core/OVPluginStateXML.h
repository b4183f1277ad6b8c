#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class OVPluginProcessorBase;

/** Builds the plug-in state that the host saves and applies a saved one.
    (Placeholder: the full "PlugInState" tree arrives with the host-state work.) */
class OVPluginStateXML
{
public:
    explicit OVPluginStateXML (OVPluginProcessorBase* processor);

    std::unique_ptr<juce::XmlElement> createStateTree();
    void restoreStateTree (const juce::XmlElement& element);

private:
    OVPluginProcessorBase* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVPluginStateXML)
};
