#pragma once

#include "core/OVPluginProcessorBase.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** The product's audio processor: the object the host creates for each plug-in instance.

    Parameter changes may arrive on any thread. What they change on the audio path is stored
    in atomics here and taken over by the audio thread at the start of its next block. */
class OrbisonicAudioProcessor : public OVPluginProcessorBase
{
public:
    OrbisonicAudioProcessor();
    ~OrbisonicAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void createNonParameterDataManager() override;

    //==============================================================================
    /** The gain in dB that the volume stage follows. */
    float getVolumeStageDb() const noexcept               { return volumeStageDb.load(); }

    /** The wet proportion that the plug-in state cross-fade moves towards. */
    float getWetProportionTarget() const noexcept         { return wetProportionTarget.load(); }

    /** True while "PluginState" is off. */
    bool isBypassed() const noexcept                      { return bypassed.load(); }

    /** Number of engine resets that the audio thread has carried out. */
    int getResetCount() const noexcept                    { return resetCount.load(); }

private:
    //==============================================================================
    void applyParameterChanges();
    void resetProcessing();
    void setVolumeParameterDb (float decibels, bool asGesture);
    bool isSafeHeadroomOn();

    //==============================================================================
    // Written by parameterChanged on any thread, read by the audio thread.
    std::atomic<bool> bypassed { false };
    std::atomic<float> rememberedVolumeDb { 0.0f };
    std::atomic<float> volumeStageDb { 0.0f };
    std::atomic<float> wetProportionTarget { 1.0f };
    std::atomic<bool> resetRequested { false };
    std::atomic<int> resetCount { 0 };

    // Audio thread only.
    juce::dsp::Gain<float> volumeGain;
    juce::dsp::DryWetMixer<float> dryWetMixer;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> bypassDelay;

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbisonicAudioProcessor)
};
