#pragma once

#include "engine/SampleDelay.h"
#include "plugin/HeadphoneCompensationDSP.h"
#include "plugin/HeadphoneSimulationDSP.h"
#include "plugin/SpatialWrapper.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** The audio path's engine at the processing rate (44.1 or 48 kHz): the render mode asked for
    (the room renderer, the headphone emulation, or the input delayed alike at -6 dB), faded out
    and back in over 100 ms each way at a change, then the headphone compensation and the output
    trim. Beneath a bypass it stands still: it goes back to silence a share at a time, is warmed
    up on silence, and restarts from silence with whatever was asked for meanwhile in place. */
class ProcessingEngine
{
public:
    /** Render modes: the room renderer and the headphone emulation. Any other mode passes the
        signal through at -6 dB, delayed like the engines. */
    static constexpr int roomRenderMode = 1;
    static constexpr int headphoneEmulationRenderMode = 3;

    /** The engine's frame in processing-rate samples: the delay of every render mode. */
    static constexpr int frameSize = 192;

    /** The output trim for the headphone emulation and for everything else, in dB. */
    static constexpr float headphoneEmulationTrimDb = -2.0f;
    static constexpr float defaultTrimDb = -1.0f;

    static constexpr int channels = 2;

    ProcessingEngine();

    //==============================================================================
    /** Asks for a render mode; a change fades the engine out and back in (any thread). */
    void setRequestedRenderMode (int mode) noexcept;

    /** Sets the output trim in dB (any thread). While a render-mode change is pending or fading
        out, the new trim waits for its silent point; otherwise it applies at the next block. */
    void setOutputTrimDb (float decibels) noexcept;

    /** Asks for a render mode and its trim in one store (any thread), so that the audio thread
        never takes over the mode without its trim. */
    void setRequestedRenderModeAndTrim (int mode, float trimDb) noexcept;

    int getRequestedRenderMode() const noexcept;
    float getRequestedOutputTrimDb() const noexcept;

    //==============================================================================
    /** Prepares the stages for the processing rate, the largest block and the size of the
        host's calls at that rate. Not while process runs. */
    void prepare (int rate, int maximumBlockSize, int callSize);

    /** Offline processing or not, for the stages (audio thread, before a block). */
    void setNonRealtime (bool isNonRealtime) noexcept;

    /** Takes the requests over at the start of a host block (audio thread). */
    void takeRequests() noexcept;

    /** Nothing has been heard since the preparation: the requested mode starts at once, without
        a fade (audio thread, offline). */
    void startRequestedModeAtOnce() noexcept;

    /** Renders numSamples of the two input channels into the two output channels (audio thread).
        Returns true when the room renderer swapped in new render data in this block. */
    bool process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int numSamples) noexcept;

    //==============================================================================
    /** Runs the stages over numSamples of silence by their own warm-ups, which leave what plays
        next as it was (see SpatialWrapper::warmUp and warmStanding): for a preparation, or for a
        silent standing engine (audio thread, between blocks, leaving it silent). */
    void warmUp (int numSamples, bool standing) noexcept;

    /** Returns every history to silence at once. Not while process runs. */
    void silence() noexcept;

    /** Returns up to `budget` floats of the stages' histories to silence (the budget shrinks by
        what is cleared), from where the last share stopped; true once all are silent. Between the
        blocks of a standstill. */
    bool silenceShare (size_t& budget) noexcept;

    /** Starts again from silence after a standstill (audio thread, between blocks): what is not
        silent yet is silenced, and the render mode, room and filters asked for meanwhile come in
        at once, as nothing of them has been heard. */
    void restart() noexcept;

    //==============================================================================
    int getCurrentRenderMode() const noexcept                        { return currentRenderMode; }

    HeadphoneSimulationDSP& getHeadphoneEmulation() noexcept         { return headphoneEmulation; }
    HeadphoneCompensationDSP& getHeadphoneCompensation() noexcept    { return headphoneCompensation; }
    SpatialWrapper& getSpatialWrapper() noexcept                     { return spatialWrapper; }
    const SpatialWrapper& getSpatialWrapper() const noexcept         { return spatialWrapper; }

private:
    void renderBlock (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int numSamples) noexcept;
    void applyModeFade (juce::AudioBuffer<float>& output, int numSamples) noexcept;
    void applyPendingTrim() noexcept;
    void resetEngineOfCurrentMode() noexcept;

    //==============================================================================
    // The requested render mode and output trim, packed into one word so that the audio thread
    // always sees a trim together with the mode it was set with.
    std::atomic<juce::uint64> renderRequest;
    static_assert (std::atomic<juce::uint64>::is_always_lock_free);

    // Audio thread (and the preparation, which never runs at the same time).
    HeadphoneCompensationDSP headphoneCompensation;
    HeadphoneSimulationDSP headphoneEmulation;
    SpatialWrapper spatialWrapper;              // destroyed before the effects: its loader stops first

    int currentRenderMode = roomRenderMode;
    int requestedRenderMode = 0;                // the block's copy of the request
    bool modeFadeStarted = false;
    bool modeFadeInProgress = false;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> modeFade { 1.0 };
    int modeFadeHold = 0;                       // silent samples before the fade-in ramps
    float pendingTrimDb = defaultTrimDb;        // the block's copy of the requested trim
    float appliedTrimDb = defaultTrimDb;

    juce::dsp::Gain<float> otherModeGain, outputTrimGain;
    SampleDelay otherModeDelay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessingEngine)
};
