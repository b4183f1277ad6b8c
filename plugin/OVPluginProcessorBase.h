#pragma once

#include "plugin/HiddenProcessor.h"
#include "core/ParameterIdList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <memory>

class OVPluginStateXML;
class OVPresetsManager;
class NonParameterDataManager;

/** The reusable skeleton of a plug-in processor: a public parameter tree that the host sees, a
    private tree held by a hidden processor that it never sees, lock-free change flags that the
    editor polls, fixed answers to the host, the state entry points and index access to the
    non-parameter values. A product derives from it and supplies the audio work. */
class OVPluginProcessorBase : public juce::AudioProcessor,
                              public juce::AudioProcessorValueTreeState::Listener,
                              public juce::Timer
{
public:
    OVPluginProcessorBase();
    ~OVPluginProcessorBase() override;

    //==============================================================================
    // Fixed answers to the host
    const juce::String getName() const override;
    double getTailLengthSeconds() const override                  { return 0.0; }
    bool acceptsMidi() const override                             { return false; }
    bool producesMidi() const override                            { return false; }
    bool isMidiEffect() const override                            { return false; }
    bool hasEditor() const override                               { return true; }
    int getNumPrograms() override                                 { return 1; }
    int getCurrentProgram() override                              { return 0; }
    void setCurrentProgram (int) override                         {}
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override    {}

    //==============================================================================
    // Plug-in state: the "VC2!" binary XML form built by the state handler
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Marks the current preset edited and raises the change flags. Runs on any thread. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The timer's tick; the base does nothing and never starts the timer. */
    void timerCallback() override {}

    //==============================================================================
    // The product's own operations
    virtual void reApplySelection (bool restoringState);
    virtual void createNonParameterDataManager() = 0;
    virtual void createStateXML();
    virtual std::shared_ptr<OVPluginStateXML> getStateXML();
    virtual void createPresetsManager();
    virtual juce::File getDataFolder();

    //==============================================================================
    /** The non-parameter value at that index; void when no store exists. */
    juce::var getNonParameterData (int index);

    /** Writes a non-parameter value; does nothing when no store exists. */
    void setNonParameterData (int index, const juce::var& value);

    /** The normalised value of the private parameter at that index; 0 for an unknown index. */
    float getPrivateParameterValue (int index);

    /** Sets the flag of that index in a change-flag map (std::out_of_range for a missing entry). */
    static void raiseFlag (std::map<juce::int64, std::atomic<bool>>& flags, juce::int64 index);

    //==============================================================================
    ParameterIdList publicParameterIds;
    juce::AudioProcessorValueTreeState parameters;
    HiddenProcessor hiddenProcessor;
    ParameterIdList* privateParameterIds;

    std::shared_ptr<OVPluginStateXML> stateXML;
    std::shared_ptr<OVPresetsManager> presetsManager;
    std::shared_ptr<NonParameterDataManager> nonParameterData;

    /** Raised on any thread by parameter changes; exchanged by the editor's timer. */
    std::map<juce::int64, std::atomic<bool>> publicParameterChanged;
    std::atomic<bool> anyParameterChanged { true };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVPluginProcessorBase)
};
