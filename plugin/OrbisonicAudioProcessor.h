#pragma once

#include "content/OrbisonicDCLoader.h"
#include "core/ActiveTimeCounter.h"
#include "plugin/OVPluginProcessorBase.h"
#include "core/PeakMeter.h"
#include "plugin/PersistanceSettingsHandler.h"
#include "plugin/HeadphoneCompensationDSP.h"
#include "plugin/HeadphoneSimulationDSP.h"
#include "engine/OVInvOversampling.h"
#include "plugin/SpatialWrapper.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

/** The product's audio processor: the object the host creates for each plug-in instance.

    The audio path meters the input, applies the volume, keeps a dry copy for the on/off
    cross-fade, brings the signal to the engine's processing rate (44.1 or 48 kHz, through the
    inverted oversampler at twice or four times those rates), runs the engine of the current
    render mode and the headphone compensation, brings the signal back and mixes it with the
    latency-aligned dry copy. Its output lags its input by the reported latency in every state.

    At construction it loads the user's settings and all installed content, checks the stored
    compensation and binaural profile against it and selects the default room. The selection
    (room, playback system, headphone emulation, compensation, binaural profile and the engine
    switches) lives in the non-parameter store and is applied to the engine objects from there.

    Parameter and selection changes may arrive on any thread. What they change on the audio path
    is stored in atomics here and taken over by the audio thread at the start of its next block. */
class OrbisonicAudioProcessor : public OVPluginProcessorBase,
                                public SpatialWrapper::SpatialWrapperRampListener
{
public:
    OrbisonicAudioProcessor();

    /** As the default constructor, with the clock that the session counter reads. */
    explicit OrbisonicAudioProcessor (ActiveTimeCounter::Clock sessionClock);

    ~OrbisonicAudioProcessor() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    /** The room's response and the latency in room mode, the latency alone otherwise; the host is
        told by the timer when it changes. Any thread. */
    double getTailLengthSeconds() const override;

    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void createNonParameterDataManager() override;

    /** The spatial wrapper has swapped in new render data at silence (audio thread): the work
        buffers start again from silence. */
    void rampFinished() override;

    void timerCallback() override;

    //==============================================================================
    // Content selection (message thread; reApplySelection (true) on the thread restoring state)

    /** Selects a room: stored as the selected item and applied with the room's own playback system. */
    void selectSpace (juce::int64 id);

    /** Selects a headphone emulation; the stored playback system is cleared. */
    void selectHeadphones (juce::int64 id);

    /** Selects a headphone compensation (0 or an unknown identifier: none), remembered in the settings. */
    void selectHeadphoneCompensation (juce::int64 id);

    /** Selects a binaural profile (an unknown identifier becomes 0), remembered in the settings. */
    void selectBinauralProfile (juce::int64 id);

    /** Selects a playback system of the selected room; the caller has set the room record's
        selected playback system to it first. */
    void selectPlaybackSystem (juce::int64 id);

    /** Applies the stored selection, then tells the host that the state changed. */
    void reApplySelection (bool restoringState) override;

    /** Applies the stored selection to the render mode, the spatial wrapper, the headphone
        emulation, the compensation and the output trim. After a state restore a binaural profile
        that is no longer installed is replaced by the default profile. */
    void applySelection (bool restoringState);

    /** Deletes all downloaded content and clears the selected item and binaural profile. */
    void deleteUserContent();

    /** Replaces a stored binaural profile that is not installed by the default profile, and a
        stored compensation that is not installed by none, in the store and in the settings. */
    void validateStoredSelection();

    /** Stores the "send usage data" setting (the settings file is written). */
    void setSendUsageData (bool send);

    // Setters of the engine switches (then applied) and of the views' filters and sort orders.
    void setHeadtrackerOnOff (bool on);
    void setSpatialEngineOn (bool on);
    void setSpatialEngineOrder (int order);
    void setSelectedSpacesFilter (int filter);
    void setSelectedSpacesOrder (int order);
    void setSelectedSpacesOrderDirection (bool direction);
    void setSelectedHeadphonesFilter (int filter);
    void setSelectedHeadphonesOrder (int order);
    void setSelectedHeadphonesOrderDirection (bool direction);

    /** The content library, the user settings and the session counter. */
    OrbisonicDCLoader& getContentLoader() noexcept                    { return *contentLoader; }
    PersistanceSettingsHandler& getSettingsHandler() noexcept         { return *settingsHandler; }
    ActiveTimeCounter& getSessionCounter() noexcept                   { return sessionCounter; }

    //==============================================================================
    /** Render modes: the room renderer and the headphone emulation. Any other mode passes the
        signal through at -6 dB, delayed like the engines. */
    static constexpr int roomRenderMode = 1;
    static constexpr int headphoneEmulationRenderMode = 3;

    /** The engine's frame in processing-rate samples: the delay of every render mode. */
    static constexpr int engineFrameSize = 192;

    /** The output trim for the headphone emulation and for everything else, in dB. */
    static constexpr float headphoneEmulationTrimDb = -2.0f;
    static constexpr float defaultTrimDb = -1.0f;

    /** Asks the audio path for a render mode; a change fades the engine out and back in over
        100 ms each way (any thread). */
    void setRequestedRenderMode (int mode) noexcept;

    /** Sets the output trim in dB (any thread). While a render-mode change is pending or fading
        out, the new trim waits for its silent point; otherwise it applies at the next block. */
    void setOutputTrimDb (float decibels) noexcept;

    int getRequestedRenderMode() const noexcept;
    float getRequestedOutputTrimDb() const noexcept;

    //==============================================================================
    /** The engine objects; the processor prepares and runs them, their owners' callers select
        their content. */
    HeadphoneSimulationDSP& getHeadphoneEmulation() noexcept       { return headphoneEmulation; }
    HeadphoneCompensationDSP& getHeadphoneCompensation() noexcept  { return headphoneCompensation; }
    SpatialWrapper& getSpatialWrapper() noexcept                   { return spatialWrapper; }

    /** The gain of the room renderer's pass-through while it holds no prerendered responses. */
    static constexpr float prerenderedPassThroughGainDb = -6.0f;

    /** Levels of the input and of the output (written by the audio thread, read by the editor). */
    PeakMeter inputMeter, outputMeter;

    //==============================================================================
    // State of the set-up; read while the audio thread does not run.

    /** 44100 or 48000 once a supported rate has been prepared, 0 before. */
    int getProcessingRate() const noexcept                 { return processingRate; }
    bool isRateUnsupported() const noexcept                { return rateUnsupported; }
    bool isOversamplingActive() const noexcept             { return oversamplingActive; }
    bool isOfflineAutoBypassActive() const noexcept        { return offlineAutoBypass; }
    int getReportedLatency() const noexcept                { return reportedLatency; }
    int getWorkBufferCapacity() const noexcept             { return workBufferCapacity; }
    int getCurrentRenderMode() const noexcept              { return currentRenderMode; }
    const OVInvOversampling<float>* getOversampler() const noexcept { return oversampler.get(); }

    /** The latency that a set-up reports, given the oversampling factor (1 without oversampler)
        and the oversampler's round trip in host samples: the engine frame in host samples plus
        that round trip and the remainder buffer's delay. Rates that pass through report 0. */
    static int latencyFor (int factor, int oversamplerLatency) noexcept;

    //==============================================================================
    /** The gain in dB that the volume stage follows. */
    float getVolumeStageDb() const noexcept               { return volumeStageDb.load(); }

    /** The wet proportion that the plug-in state cross-fade moves towards. */
    float getWetProportionTarget() const noexcept         { return wetProportionTarget.load(); }

    /** True while "PluginState" is off. */
    bool isBypassed() const noexcept                      { return bypassed.load(); }

    /** Number of engine resets that the audio thread has carried out. */
    int getResetCount() const noexcept                    { return resetCount.load(); }

    /** How long an offline block waits for a pending room load at most, in milliseconds. */
    static constexpr int offlineLoadWaitMs = 5000;

    /** The cross-fade between the processed output and the offline auto-bypass, in seconds. */
    static constexpr double autoBypassFadeSeconds = 0.01;

private:
    //==============================================================================
    // Preparation (host thread, audio stopped)
    void prepareProcessing (double hostRate, int maximumBlockSize);
    void prepareEngine (int rate, int maximumBlockSize);
    void prepareRemainder (int blockSize);
    void growWorkBuffers (int capacity);

    // Audio thread
    void followProcessingMode (bool offline) noexcept;
    void prepareOfflineBlock();
    void applyParameterChanges();
    void applyPendingTrim() noexcept;
    void resetProcessing();
    void silenceEngine();
    void warmUpEngine (int blockSize);
    void clearWorkBuffers() noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
    void readInput (const juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
    void processAtHostRate (int numSamples) noexcept;
    void processOversampled (int numSamples) noexcept;
    void runEngine (int numSamples) noexcept;
    void finishEngineBlock() noexcept;
    void renderBlock (int channelCount, int sampleCount) noexcept;
    void applyModeFade (int sampleCount) noexcept;
    void resetEngineOfCurrentMode() noexcept;
    void writeOutput (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
    void delayUnprocessed (juce::AudioBuffer<float>& buffer) noexcept;
    void keepUnprocessed (const juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
    void fadeToUnprocessed (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;

    // Message thread
    void announceTailChange();

    // Selection
    void notifyHostOfStateChange();
    void applyRoomTarget (juce::int64 item, juce::int64 profile, bool restoringState);

    // Parameter rules
    void setVolumeParameterDb (float decibels, bool asGesture);
    bool isSafeHeadroomOn();

    //==============================================================================
    // Declared first so that the engine objects, which hold plain pointers to the library, go
    // before it.
    std::shared_ptr<OrbisonicDCLoader> contentLoader;
    std::unique_ptr<PersistanceSettingsHandler> settingsHandler;
    ActiveTimeCounter sessionCounter;

    //==============================================================================
    // Written by parameterChanged and the selection on any thread, read by the audio thread.
    std::atomic<bool> bypassed { false };
    std::atomic<float> rememberedVolumeDb { 0.0f };
    std::atomic<float> volumeStageDb { 0.0f };
    std::atomic<float> wetProportionTarget { 1.0f };
    std::atomic<bool> resetRequested { false };
    std::atomic<int> resetCount { 0 };

    // The requested render mode and output trim, packed into one word so that the audio thread
    // always sees a trim together with the mode it was set with.
    std::atomic<juce::uint64> renderRequest;

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free
                   && std::atomic<juce::uint64>::is_always_lock_free);

    //==============================================================================
    // Set up by prepareToPlay (host thread, audio stopped).
    int maximumBlockSize = 0;
    int processingRate = 0;
    bool rateUnsupported = false;
    bool oversamplingActive = false;
    int oversamplingFactor = 1;
    std::shared_ptr<OVInvOversampling<float>> oversampler;
    int oversamplerBlockSize = 0;               // the host block size the oversampler was set up for
    int reportedLatency = 0;
    bool offlineAutoBypass = false;             // followed block by block on the audio thread
    std::atomic<float>* autoBypassRenderValue = nullptr;

    // What the tail is computed from, any thread.
    std::atomic<double> tailHostRate { 0.0 };
    std::atomic<int> tailLatency { 0 }, tailEngineRate { 0 };
    double announcedTailSeconds = 0.0;          // message thread

    //==============================================================================
    // Audio thread (and the preparation, which never runs at the same time).
    juce::AudioBuffer<float> blockBuffer;       // the block at the host rate, 2 channels
    juce::AudioBuffer<float> engineInput, engineOutput;   // the engine's block at the processing rate
    int workBufferCapacity = 4096;

    // The remainder buffer of the oversampled rates: the oversampler takes whole multiples of its
    // factor, so up to factor - 1 host samples wait for the next block, and the output runs
    // factor - 1 samples behind so that it never waits for them.
    juce::AudioBuffer<float> oversamplerBuffer; // pending input, then the host block
    juce::AudioBuffer<float> pendingInput, pendingOutput;
    int pendingInputCount = 0, pendingOutputCount = 0;

    HeadphoneCompensationDSP headphoneCompensation;
    HeadphoneSimulationDSP headphoneEmulation;
    SpatialWrapper spatialWrapper;              // destroyed before the effects: its loader stops first
    bool workBuffersToClear = false;            // a swap asked for them while the block still needs them

    int currentRenderMode = roomRenderMode;
    int requestedRenderMode = 0;                // the block's copy of the request
    bool modeFadeStarted = false;
    bool modeFadeInProgress = false;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> modeFade { 1.0 };
    int modeFadeHold = 0;                       // silent samples before the fade-in ramps
    float pendingTrimDb = defaultTrimDb;        // the block's copy of the requested trim
    float appliedTrimDb = defaultTrimDb;

    juce::dsp::Gain<float> volumeGain, preEngineGain, otherModeGain, outputTrimGain;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> otherModeDelay { engineFrameSize };
    juce::dsp::DryWetMixer<float> dryWetMixer;

    // The unprocessed signal of the host's bypass and of the offline auto-bypass, delayed by the
    // reported latency. Fed on every block, so that either bypass continues the same signal.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> bypassDelay;
    juce::AudioBuffer<float> unprocessed;       // the chunk's delayed input
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> autoBypassFade { 0.0f };   // 1 = unprocessed only

    bool outputStarted = false;                 // a block has been processed since the preparation
    bool offlineWaitExpired = false;            // the pending load outlasted the offline wait

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbisonicAudioProcessor)
};
