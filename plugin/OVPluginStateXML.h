#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class OVPluginProcessorBase;

/** Turns a processor's whole restorable state into one "PlugInState" XML element and back:
    product name and version, the last preset, the public and private parameter trees and the
    non-parameter values. Called on whichever thread the host asks for the state on. */
class OVPluginStateXML
{
public:
    explicit OVPluginStateXML (OVPluginProcessorBase* processor);
    virtual ~OVPluginStateXML() = default;

    /** The processor's state as an element; null when there is no processor. */
    virtual std::unique_ptr<juce::XmlElement> createStateTree();

    /** Applies a saved element: both parameter trees, the last preset and the non-parameter
        values, then re-applies the selection. An element of another root tag changes nothing. */
    virtual void restoreStateTree (const juce::XmlElement& element);

    /** True when the element is a state of this product that restoreStateTree can apply in full. */
    virtual bool isValidStateTree (const juce::XmlElement& element);

    //==============================================================================
    /** The tag up to its first ":" equals "PlugInState" exactly. */
    static bool hasStateRootTag (const juce::XmlElement& element);

    /** The first child whose tag equals the name ignoring letter case; null when none does. */
    static const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& name);

private:
    OVPluginProcessorBase* processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVPluginStateXML)
};
