#pragma once

#include "core/PeakMeter.h"
#include "engine/OVInvOversampling.h"
#include "engine/RaisedCosineFadeIn.h"
#include "engine/SampleDelay.h"
#include "engine/StepwiseSilence.h"
#include "plugin/AudioPathBypass.h"
#include "plugin/ProcessingEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

/** The processor's audio path: meters the input, applies the volume, keeps a dry copy for the
    on/off cross-fade, brings the signal to the engine's processing rate (44.1 or 48 kHz, through
    the inverted oversampler at twice or four times those rates), runs the engine there (see
    ProcessingEngine), brings the signal back and mixes it with the latency-aligned dry copy, and
    follows the bypasses (see AudioPathBypass). Its output lags its input by the reported latency
    in every state.

    What the host, the parameters and the selection change is stored in atomics here (any thread)
    and taken over by the audio thread at the start of its next block. */
class ProcessorAudioPath : public SpatialWrapper::SpatialWrapperRampListener
{
public:
    /** The path of the processor: it reports its latency to it and reads its bus layout and its
        offline flag. */
    explicit ProcessorAudioPath (juce::AudioProcessor& host);
    ~ProcessorAudioPath() override;

    //==============================================================================
    /** Sets the path up for a stream (host thread, audio stopped); reports a changed latency to
        the host. startInOfflineAutoBypass: the stream starts in the offline auto-bypass. */
    void prepare (double sampleRate, int maximumExpectedSamplesPerBlock, bool startInOfflineAutoBypass);

    /** Processes a host block in place (audio thread). */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** A host block in the host's bypass (audio thread): the unprocessed input, delayed by the
        reported latency. Entering it cross-fades from the processed output over
        hostBypassFadeSeconds, during which the engine runs on; then the engine stands still and
        goes back to silence a share per block, and the first processed block after the bypass
        restarts it from the signal of that block, faded in over engineFadeInSeconds, and
        cross-fades back to it, so that nothing heard before the bypass sounds again and the room
        rings no hard start of the signal. */
    void processBypassed (juce::AudioBuffer<float>& buffer) noexcept;

    /** The value that turns the offline auto-bypass on (above 0.5), followed block by block. */
    void setAutoBypassSource (std::atomic<float>* value) noexcept   { autoBypassRenderValue = value; }

    /** The room's response and the latency in room mode, the latency alone otherwise. A selected
        room's response counts from its request, before its load has finished. Any thread. */
    double getTailLengthSeconds() const;

    /** The spatial wrapper has swapped in new render data at silence (audio thread): the work
        buffers start again from silence. */
    void rampFinished() override;

    //==============================================================================
    /** "PluginState": on cross-fades to the processed signal and restarts the engine from
        silence when it was off, with the signal of now faded in as after the host's bypass; off
        cross-fades to the dry signal, after which the engine stands still as beneath the host's
        bypass. Any thread. */
    void setPluginStateOn (bool on) noexcept;

    /** The gain in dB that the volume stage follows. Any thread. */
    void setVolumeStageDb (float decibels) noexcept;

    //==============================================================================
    /** Render modes: the room renderer and the headphone emulation. Any other mode passes the
        signal through at -6 dB, delayed like the engines. */
    static constexpr int roomRenderMode = ProcessingEngine::roomRenderMode;
    static constexpr int headphoneEmulationRenderMode = ProcessingEngine::headphoneEmulationRenderMode;

    /** The engine's frame in processing-rate samples: the delay of every render mode. */
    static constexpr int engineFrameSize = ProcessingEngine::frameSize;

    /** The output trim for the headphone emulation and for everything else, in dB. */
    static constexpr float headphoneEmulationTrimDb = ProcessingEngine::headphoneEmulationTrimDb;
    static constexpr float defaultTrimDb = ProcessingEngine::defaultTrimDb;

    /** The fixed gain in dB that a room's rendering meets on the way through the path at 0 dB
        volume with no compensation selected: the gain before the engine, the compensation
        stage's gain without a filter and the output trim (about +6.0 dB). The factory rooms
        are scaled against it. */
    static float roomPathGainDb() noexcept;

    /** Asks the audio path for a render mode; a change fades the engine out and back in over
        100 ms each way (any thread). */
    void setRequestedRenderMode (int mode) noexcept                 { engine.setRequestedRenderMode (mode); }

    /** Sets the output trim in dB (any thread). While a render-mode change is pending or fading
        out, the new trim waits for its silent point; otherwise it applies at the next block. */
    void setOutputTrimDb (float decibels) noexcept                  { engine.setOutputTrimDb (decibels); }

    /** Asks for a render mode and the output trim that goes with it in one store (any thread):
        the audio thread never takes over the mode without its trim, however long the caller
        takes between its requests, so the trim of a mode change always applies at its silent
        point. */
    void setRequestedRenderModeAndTrim (int mode, float trimDb) noexcept { engine.setRequestedRenderModeAndTrim (mode, trimDb); }

    int getRequestedRenderMode() const noexcept                     { return engine.getRequestedRenderMode(); }
    float getRequestedOutputTrimDb() const noexcept                 { return engine.getRequestedOutputTrimDb(); }

    //==============================================================================
    /** The engine objects; the path prepares and runs them, the processor selects their content. */
    HeadphoneSimulationDSP& getHeadphoneEmulation() noexcept       { return engine.getHeadphoneEmulation(); }
    HeadphoneCompensationDSP& getHeadphoneCompensation() noexcept  { return engine.getHeadphoneCompensation(); }
    SpatialWrapper& getSpatialWrapper() noexcept                   { return engine.getSpatialWrapper(); }
    const SpatialWrapper& getSpatialWrapper() const noexcept       { return engine.getSpatialWrapper(); }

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
    bool isOfflineAutoBypassActive() const noexcept        { return bypass.isOfflineAutoBypassActive(); }
    int getReportedLatency() const noexcept                { return reportedLatency; }
    int getWorkBufferCapacity() const noexcept             { return workBufferCapacity; }
    int getCurrentRenderMode() const noexcept              { return engine.getCurrentRenderMode(); }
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

    /** Number of times the audio thread has returned the engine to silence for the on/off switch
        or restarted it after a standstill. */
    int getResetCount() const noexcept                    { return resetCount.load(); }

    /** True while the engine stands still beneath a bypass (audio thread, or while it is idle). */
    bool isEngineStanding() const noexcept                { return bypass.isEngineStanding(); }

    /** Floats of the engine's histories that the last restart after a standstill returned to
        silence itself: 0 when the standstill had silenced them all. */
    size_t getSilencedAtLastRestart() const noexcept      { return silencedAtLastRestart.load(); }

    /** How long an offline block waits for a pending room load at most, in milliseconds. */
    static constexpr int offlineLoadWaitMs = 5000;

    /** The cross-fade between the processed output and the offline auto-bypass, in seconds. */
    static constexpr double autoBypassFadeSeconds = AudioPathBypass::autoBypassFadeSeconds;

    /** The cross-fade between the processed output and the host's bypass, in seconds. */
    static constexpr double hostBypassFadeSeconds = AudioPathBypass::hostBypassFadeSeconds;

    /** How long the engine's input fades in (along a raised cosine) when the engine starts
        again from silence after either bypass: as long as the output's cross-fade back, so that
        the signal of now reaches the engine at full level when the cross-fade has brought the
        engine's output in, and the room rings a smooth start instead of a step. */
    static constexpr double engineFadeInSeconds = AudioPathBypass::hostBypassFadeSeconds;
    static_assert (engineFadeInSeconds == AudioPathBypass::switchMixSeconds);

    /** How fast a standing engine goes back to silence: floats of its histories cleared per
        second of the host's blocks (about 64 MB/s, a few percent of a core, which returns the
        longest rooms to silence within a tenth of a second). */
    static constexpr double standstillSilenceFloatsPerSecond = 16.0e6;

    /** How often a silent standing engine is warmed up (a block of silence through its stages, a
        few microseconds), so that its code and memory stay in this thread's caches for the return. */
    static constexpr double standstillWarmSeconds = 0.01;

private:
    //==============================================================================
    // Preparation (host thread, audio stopped)
    void prepareProcessing (double hostRate, int maximumBlockSize);
    void prepareRemainder (int blockSize);
    void growWorkBuffers (int capacity);

    // Audio thread
    void processHostBlock (juce::AudioBuffer<float>& buffer, bool hostBypass) noexcept;
    void followBypasses (bool offline, bool hostBypass) noexcept;
    void restartEngine() noexcept;
    bool silenceEngineShare (size_t& budget) noexcept;
    void warmStandingEngine (int numSamples) noexcept;
    void prepareOfflineBlock();
    void applyParameterChanges();
    void resetProcessing();
    void silenceEngine();
    void warmUpPath (int blockSize);
    void clearWorkBuffers() noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, bool engineRuns) noexcept;
    void applyVolumeAndKeepDry (int numSamples) noexcept;
    void readInput (const juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
    void processAtHostRate (int numSamples) noexcept;
    void processOversampled (int numSamples) noexcept;
    void runEngine (int numSamples) noexcept;
    void finishEngineBlock() noexcept;
    void writeOutput (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;
    void delayUnprocessed (const juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;

    //==============================================================================
    juce::AudioProcessor& host;

    // Written by the processor's parameter changes and selection on any thread, read by the audio thread.
    std::atomic<bool> bypassed { false };
    std::atomic<float> volumeStageDb { 0.0f };
    std::atomic<float> wetProportionTarget { 1.0f };
    std::atomic<bool> resetRequested { false };
    std::atomic<int> resetCount { 0 };
    std::atomic<size_t> silencedAtLastRestart { 0 };

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

    //==============================================================================
    // Set up by prepare (host thread, audio stopped).
    int maximumBlockSize = 0;
    int processingRate = 0;
    bool rateUnsupported = false;
    bool oversamplingActive = false;
    int oversamplingFactor = 1;
    std::shared_ptr<OVInvOversampling<float>> oversampler;
    int oversamplerBlockSize = 0;               // the host block size the oversampler was set up for
    int reportedLatency = 0;
    double silenceFloatsPerSample = 0.0;        // a standing engine's share of silence per host sample
    int warmIntervalSamples = 0;                // host samples between a silent standing engine's warm-ups
    std::atomic<float>* autoBypassRenderValue = nullptr;

    // What the tail is computed from, any thread.
    std::atomic<double> tailHostRate { 0.0 };
    std::atomic<int> tailLatency { 0 }, tailEngineRate { 0 };

    //==============================================================================
    // Audio thread (and the preparation, which never runs at the same time).
    juce::AudioBuffer<float> blockBuffer;       // the block at the host rate, 2 channels
    juce::AudioBuffer<float> engineInput, engineOutput;   // the engine's block at the processing rate
    int workBufferCapacity = 4096;
    StepwiseSilence workBufferSilence;          // how far a standstill has silenced them

    // The remainder buffer of the oversampled rates: the oversampler takes whole multiples of its
    // factor, so up to factor - 1 host samples wait for the next block, and the output runs
    // factor - 1 samples behind so that it never waits for them.
    juce::AudioBuffer<float> oversamplerBuffer; // pending input, then the host block
    juce::AudioBuffer<float> pendingInput, pendingOutput;
    int pendingInputCount = 0, pendingOutputCount = 0;

    ProcessingEngine engine;
    bool workBuffersToClear = false;            // a swap asked for them while the block still needs them
    enum class WarmUp { none, preparation, standstill };
    WarmUp warming = WarmUp::none;              // a block of silence runs through the path to warm it

    juce::dsp::Gain<float> volumeGain, preEngineGain;
    RaisedCosineFadeIn engineInputFade;         // the signal of now into an engine started again from silence
    juce::dsp::DryWetMixer<float> dryWetMixer;  // mixes the dry copy, which dryDelay aligns with the output
    SampleDelay dryDelay;
    juce::AudioBuffer<float> delayedDry;        // the chunk's dry copy, delayed by the reported latency

    // The host's bypass, the offline auto-bypass and the engine's standstill beneath them.
    AudioPathBypass bypass;
    bool switchedOff = false;                   // the block's copy of "PluginState" being off
    bool switchedBackOn = false;                // the block's copy of a reset request
    int samplesUntilWarm = 0;                   // of a silent standing engine's next warm-up
    bool offlineWaitExpired = false;            // the pending load outlasted the offline wait

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorAudioPath)
};
