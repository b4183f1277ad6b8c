#pragma once

#include "engine/FilterConvolver.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <mutex>

/** Base of the stereo convolution effects whose response is chosen by a content item identifier:
    a change fades to the dry signal over 100 ms, swaps the response prepared off the audio thread
    in at the silent point and fades back over 100 ms, so it never clicks. */
class ConvolutionDSPBase
{
public:
    //==============================================================================================
    /** latency: the exact delay of the wet path in samples, 0 for none. */
    explicit ConvolutionDSPBase (int latency);
    virtual ~ConvolutionDSPBase();

    //==============================================================================================
    /** Sizes the buffers for the processing set-up (rate 44100 or 48000, maximum block size, 2 channels) and,
        at a new rate, loads the requested response again for it; the next blocks then change to it
        through a full fade. Not while process runs. */
    virtual void prepare (const juce::dsp::ProcessSpec& spec);

    /** One block in place, with the change of response cross-faded through the unweighted dry
        signal. Blocks pass unchanged before prepare. Audio thread. */
    virtual void process (const juce::dsp::ProcessContextReplacing<float>& context);

    /** Offline processing (audio thread, before process): a change that is pending at the first
        block since the preparation takes its ready response at once, without fades, so that an
        offline render starts with the effect at its level. */
    void setNonRealtime (bool isNonRealtime) noexcept    { nonRealtime = isNonRealtime; }

    /** The delay of the wet path in samples, the same at every block size. */
    virtual int getLatency() const;

    /** Returns the running engine's history to silence: on the audio thread between blocks, or on
        another thread while no block is processed. */
    virtual void reset();

    /** Starts again from silence after blocks that were never processed (audio thread, between
        blocks): the running engine's history is cleared as by reset() (rewritten only where it
        heard a signal since it was last silenced), and since nothing of a change in progress has
        been heard, the next block ends it: a ready response comes in at once, at full level. */
    void restart() noexcept;

    /** Returns up to `budget` floats of the running engine's history to silence (the budget
        shrinks by what is cleared), from where the last share stopped; true once all of it is
        silent, after which restart() costs next to nothing. Between blocks, while none is
        processed (the blocks that restart() follows). */
    bool silenceShare (size_t& budget) noexcept;

    /** Runs the running engine over numSamples (at most the prepared block) of silence in the
        block's own scratch and returns its history to silence (rewritten only where it held a
        signal), so that its memory and code are in this thread's caches for the next block. Not
        while process runs. */
    void warmUp (int numSamples) noexcept;

    //==============================================================================================
    /** Weight of the dry signal in the effects' cross-fades (about -4.5 dB). */
    static constexpr float changeDryLevel = 0.594f;

    /** The identifier asked for (0 = no item). */
    juce::int64 getRequestedId() const noexcept         { return requestedId.load(); }

    /** The number of samples of each fade: floor (rate x 0.1). */
    static int getRampLength (double sampleRate) noexcept;

    /** The filter made of a response: its first channel with the leading and trailing samples
        below -80 dB trimmed (one zero sample when all of it is below), the unit impulse for no
        response or an empty one; not normalised. */
    static std::vector<float> makeFilter (const juce::AudioBuffer<float>* response);

protected:
    //==============================================================================================
    /** How a change mixes the dry signal in. */
    struct ChangeMix
    {
        float dryLevel = 1.0f;                                   // weight of the dry signal
        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>* dryDelay = nullptr; // delays it like the wet path
        juce::dsp::Gain<float>* wetGain = nullptr;               // follows the engine on every block
    };

    /** The response for the processing rate: the 44.1 kHz one at exactly 44100, the 48 kHz one at
        exactly 48000, none at any other rate. */
    static std::shared_ptr<const juce::AudioBuffer<float>> chooseForRate (const std::shared_ptr<const juce::AudioBuffer<float>>& at44100,
                                                                          const std::shared_ptr<const juce::AudioBuffer<float>>& at48000,
                                                                          double sampleRate);

    /** The response of the identifier at the rate, or null for none (the engine then passes the
        signal through). Loading threads only. */
    virtual std::shared_ptr<const juce::AudioBuffer<float>> findImpulseResponse (juce::int64 id, double sampleRate) const = 0;

    /** Called on the audio thread at the silent point, right after the response of the identifier
        has been swapped in. */
    virtual void responseSwapped (juce::int64 id) noexcept;

    /** Makes id the requested identifier: unless it already is at this rate, its response is
        loaded into the idle engine and published first. Loading threads. */
    void requestId (juce::int64 id);

    /** The block operation of the effects: the change algorithm with their dry mix. */
    void processBlock (const juce::dsp::AudioBlock<float>& block, const ChangeMix& mix) noexcept;

private:
    //==============================================================================================
    struct EngineSlot
    {
        explicit EngineSlot (int latency) : engine (partitionSize, latency) {}

        FilterConvolver engine;
        juce::int64 id = 0;      // the identifier of the engine's response
    };

    static constexpr int partitionSize = 128;

    void processChunk (const juce::dsp::AudioBlock<float>& block, const ChangeMix& mix) noexcept;
    void runEngine (const juce::dsp::AudioBlock<float>& block, const ChangeMix& mix) noexcept;
    bool takeReadyEngine() noexcept;

    // Loading threads, with loadMutex held.
    void loadIdleEngine (juce::int64 id);
    void reclaimIdleEngine() noexcept;

    //==============================================================================================
    // Threads. setSelectedId (message thread) and prepare load the requested response into the
    // idle one of the two engines and publish it in readyEngine; the audio thread takes it from
    // there at the silent point, so the first wet sample after a change comes from the new
    // response. The audio thread never reads the content library, allocates, frees or locks.
    // readyEngine is exchanged by compare-and-swap only, so exactly one side owns each engine: a
    // published engine comes back to the loading threads unless the audio thread took it, and then
    // the engine it set aside is theirs. That engine keeps its buffers until the next load reuses
    // or frees them on a loading thread.
    const int latency;
    EngineSlot engines[2];                        // engines[activeIndex]: audio thread; the other: loading threads

    // Hand-over between the loading threads and the audio thread.
    std::atomic<int> readyEngine { -1 };          // index of the published idle engine, or -1
    std::atomic<juce::int64> requestedId { 0 };   // identifier asked for; 0 = no item

    // Loading threads (setSelectedId, prepare), serialised by loadMutex.
    std::mutex loadMutex;
    juce::dsp::ProcessSpec processSpec { 0.0, 0, 0 };
    int idleIndex = 1;                            // the engine the loading threads may fill
    bool idlePublished = false;                   // it sits in readyEngine (unless taken since)
    double requestLoadedAtRate = 0.0;             // rate of the last load of requestedId

    // Audio thread (and prepare and reset, which never run while it processes).
    int activeIndex = 0;
    bool prepared = false;
    bool nonRealtime = false;
    bool outputStarted = false;                   // a block has been processed since prepare
    bool restarting = false;                      // restart() was called: the next block ends a change at once
    int maximumBlockSize = 0;
    juce::int64 currentId = -1;                   // identifier of the active engine's response; -1 = none
    bool fadeStarted = false;
    bool fadingIn = false;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> switchRamp { 0.0 };
    juce::AudioBuffer<float> dryCopy;
    std::vector<float> rampGains;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConvolutionDSPBase)
};
