/*
 * A processor on OVPluginProcessorBase that does no audio work, for tests of state, parameters and
 * presets. The constructor builds the state handler and the non-parameter store and sets the
 * store's defaults. getDataFolder returns the folder handed in, and reApplySelection only counts
 * its calls. Parameter access looks in the public parameters first, then in the hidden processor's
 * private ones.
 */
#pragma once

#include "plugin/NonParameterDataManager.h"
#include "plugin/OVPluginProcessorBase.h"
#include "plugin/OVPluginStateXML.h"
#include "plugin/OVPresetsManager.h"

/** A minimal processor on the reusable base: a state handler and the product's non-parameter
    store, a data folder chosen by the test, and a count of the selection re-applies. */
class TestPluginProcessor : public OVPluginProcessorBase
{
public:
    explicit TestPluginProcessor (juce::File dataFolderToUse = {})
        : dataFolder (std::move (dataFolderToUse))
    {
        createStateXML();
        createNonParameterDataManager();
        // setDefaults goes through nonParameterData, which the call on the line above fills, so
        // these calls must keep this order.
        nonParameterData->setDefaults();
    }

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void createNonParameterDataManager() override { nonParameterData = std::make_shared<NonParameterDataManager>(); }
    // Records instead of re-applying, so a test can check how often the base asked and whether the
    // last ask came from a state restore.
    void reApplySelection (bool restoringState) override { ++reApplyCount; lastReApplyRestoring = restoringState; }
    juce::File getDataFolder() override { return dataFolder; }

    /** Gives the processor a presets manager working on that folder. */
    void createPresetsManagerIn (const juce::File& folder)
    {
        // Replaces any presets manager the processor held, giving it this processor, its public
        // parameters and the chosen folder.
        presetsManager = std::make_shared<OVPresetsManager> (this, parameters, folder);
    }

    //==============================================================================
    void setParameter (const juce::String& id, float normalisedValue)
    {
        auto* parameter = parameters.getParameter (id);
        // An id missing from the public parameters falls back to the private set; the assert below
        // fires in debug builds when neither has it.
        if (parameter == nullptr)
            parameter = hiddenProcessor.privateParameters.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (normalisedValue);
    }

    float getParameter (const juce::String& id)
    {
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            parameter = hiddenProcessor.privateParameters.getParameter (id);
        // An unknown id gives -1, outside the normalised 0 to 1 range, instead of asserting, so a
        // test can check that a parameter is absent.
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    }

    juce::MemoryBlock saveState()
    {
        juce::MemoryBlock block;
        getStateInformation (block);
        return block;
    }

    std::unique_ptr<juce::XmlElement> stateElement() { return stateXML->createStateTree(); }

    int reApplyCount = 0;
    bool lastReApplyRestoring = false;

private:
    juce::File dataFolder;
};
