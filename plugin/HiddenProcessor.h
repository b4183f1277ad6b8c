#pragma once

#include "core/ParameterIdList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>

class OVPluginProcessorBase;

/** Owner of the private parameter tree. It is never given to the host, so its parameters are
    saved with the plug-in state but never published; it never processes audio. Every change of
    a private parameter raises its flag and is passed on to the owning processor. */
class HiddenProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener
{
public:
    HiddenProcessor (OVPluginProcessorBase& owner, ParameterIdList identifiers);
    ~HiddenProcessor() override;

    //==============================================================================
    const juce::String getName() const override                  { return {}; }
    void prepareToPlay (double, int) override                     {}
    void releaseResources() override                              {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override                  { return 0.0; }
    bool acceptsMidi() const override                             { return false; }
    bool producesMidi() const override                            { return false; }
    bool isMidiEffect() const override                            { return false; }
    juce::AudioProcessorEditor* createEditor() override           { return nullptr; }
    bool hasEditor() const override                               { return false; }
    int getNumPrograms() override                                 { return 0; }
    int getCurrentProgram() override                              { return 0; }
    void setCurrentProgram (int) override                         {}
    const juce::String getProgramName (int) override              { return {}; }
    void changeProgramName (int, const juce::String&) override    {}
    void getStateInformation (juce::MemoryBlock&) override        {}
    void setStateInformation (const void*, int) override          {}

    //==============================================================================
    /** Raises the parameter's flag and forwards the change to the owner. Any thread. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    ParameterIdList privateParameterIds;
    juce::AudioProcessorValueTreeState privateParameters;
    OVPluginProcessorBase* owner;
    std::map<juce::int64, std::atomic<bool>> privateParameterChanged;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HiddenProcessor)
};
