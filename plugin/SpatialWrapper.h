#pragma once

#include "plugin/SpatialAudioPrerenderedConvolver.h"
#include "engine/SampleDelay.h"
#include "engine/SpatialAudioRender.h"
#include "plugin/SpatialAudioRenderDataLoader.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class OrbisonicDCLoader;

/** The room renderer's front end: renders the stereo input binaurally through the selected room,
    from prerendered responses while head tracking is off, else with the real-time renderer of
    the chosen order. Render data are loaded off the audio thread into an idle convolver or
    renderer; a change fades the output to silence over 100 ms, swaps the loaded one in there and
    fades back in over 100 ms, so that no change ever clicks. */
class SpatialWrapper
{
public:
    /** Told of every swap, on the audio thread, after the new renderers have become active and
        before the fade-in starts. Must not block. */
    class SpatialWrapperRampListener
    {
    public:
        virtual ~SpatialWrapperRampListener() = default;
        virtual void rampFinished() = 0;
    };

    /** The renderers' frame: the delay of the wrapper's output behind its input, in samples. */
    static constexpr int frameSize = 192;

    //==============================================================================================
    SpatialWrapper();
    ~SpatialWrapper();

    /** The content library the render data come from (not owned), for the wrapper and both
        prerendered convolvers. Set once, before the first request. */
    void setContentLoader (OrbisonicDCLoader* library);

    /** The gain of the pass-through of a convolver or real-time renderer that holds no data:
        10^(dB / 20), or 0 at -100 dB and below. Before processing starts. */
    void setPrerenderedGainDb (float decibels);

    /** The listener told of every swap (not owned), or null. */
    void setRampListener (SpatialWrapperRampListener* listener);

    //==============================================================================================
    /** Prepares for the processing rate and the largest block. A new rate stops a running load,
        sets the content library's rate and reloads the requested target for it (the next blocks
        fade out and wait for that load); a new block size alone only resizes the work buffers.
        callSize: the samples of the host's calls at this rate (0: maxBlockSize), from which the
        playing prerendered room chooses its partitions (a new one lays it out again). Not while
        process runs. */
    void prepare (double sampleRate, int maxBlockSize, int callSize = 0);

    /** Renders one block of a 2-channel input into a 2-channel output (the two may be the same
        buffers); numInputChannels (1 or 2) is passed on to the convolver or renderer. Silent until
        the first load has been swapped in. Audio thread: no allocation, lock or wait. */
    void process (const float* const* input, float* const* output, int numInputChannels, int numSamples) noexcept;

    /** Returns the active renderer's and convolver's histories to silence. Not while process runs. */
    void reset() noexcept;

    /** Starts again from silence after blocks that were never processed (audio thread, between
        blocks): the histories are cleared as by reset() (rewritten only where they have rendered
        since they were last silenced), and since nothing of a change in progress has been heard,
        the next block ends it at full level: a loaded target waiting to come in is swapped in at
        once, from silence, and only a load still pending is faded to as usual. */
    void restart() noexcept;

    /** Returns up to `budget` floats of the active renderers' and convolver's histories to silence
        (the budget shrinks by what is cleared), from where the last share stopped; true once all
        are silent, after which restart() costs next to nothing. Between the blocks that restart()
        follows, while none is processed. */
    bool silenceShare (size_t& budget) noexcept;

    /** Runs the loaded prerendered convolvers (the active one, and a loaded idle one waiting to
        come in) over numSamples of silence and returns their histories to silence, and warms the
        real-time renderer that the active member plays and the one waiting to come in (their own
        warm-ups leave what they play next as it was), so that the memory and code of the first
        block are in this thread's caches. Then it runs the code of a block itself once, with no
        member playing and nothing handed over, and puts back everything that block moved. It also
        runs the input delay, which the next reset() returns to silence; output and hand-over are
        otherwise as before. Not on the audio thread, not while process runs. */
    void warmUp (int numSamples);

    /** As warmUp() for the active members only (no idle one is claimed), on the audio thread
        between the blocks that restart() follows, once their histories are silent (which it
        leaves them): the engine's memory and code come back into the caches that silencing it
        has filled. */
    void warmStanding (int numSamples) noexcept;

    /** True once after every swap (and after construction); the caller re-reports its latency. */
    bool consumeRenderersSwapped() noexcept;

    /** Offline processing (audio thread, before process): a change that is pending before the
        first block since the preparation comes in at full level at once, without fades, as long
        as its load has finished, so that an offline render starts with the room. */
    void setNonRealtime (bool isNonRealtime) noexcept    { nonRealtime = isNonRealtime; }

    /** True while the latest request's load has not finished. Any thread. */
    bool isLoadPending() const noexcept;

    /** Waits until the latest request's load has finished, at most timeoutMs; true when it has.
        For offline processing only: it blocks the calling thread. */
    bool waitForLoad (int timeoutMs) const;

    /** The length in processing-rate samples of the response that the latest finished load put
        in place: 0 when it loaded nothing (no room, or a failure). Any thread. */
    int getLoadedResponseLength() const noexcept         { return loadedResponseLength.load(); }

    /** The length in processing-rate samples of the longest response that may play from now on:
        while the latest request's load is pending, the longer of the requested room's response
        (known from its render data's header when the request was made) and the loaded one; once
        it has finished, the loaded one. Any thread. */
    int getResponseLengthToCover() const noexcept;

    /** The length of a real-time renderer's response (its early part and late tail) in samples,
        0 when it holds no data. */
    static int responseLengthOf (const SpatialAudioRender& renderer) noexcept;

    //==============================================================================================
    /** Asks for a room, binaural profile and playback system; (0, 0, 0) when no room is selected.
        Their data are loaded into the idle renderer and convolver, which start from silence (and
        hear the input of the change as they warm up), and the output changes to them through a
        fade. May wait until a running load has stopped. Message thread. */
    void setRenderTarget (juce::int64 roomId, juce::int64 binauralProfileId, juce::int64 playbackSystemId);

    /** Real-time rendering (head tracking) on or off; the requested target is loaded again for
        the new mode. Off after construction: prerendered responses play. */
    void setHeadTrackingEnabled (bool enabled);
    bool isHeadTrackingEnabled() const;

    /** The ambisonic order of real-time rendering, 3 or 5 (any other value means 3); the requested
        target is loaded again for it. */
    void setAmbisonicOrder (int order);
    int getAmbisonicOrder() const;

    /** The room, binaural profile and playback system of the latest request. */
    juce::int64 getRequestedRoomId() const;
    juce::int64 getRequestedBinauralProfileId() const;
    juce::int64 getRequestedPlaybackSystemId() const;

private:
    friend class SpatialAudioRenderDataLoader;
    friend class SpatialWrapperTestAccess;

    //==============================================================================================
    /** What the output is asked to render: a room through a profile and playback system, in a
        mode and at an order. */
    struct Target
    {
        juce::int64 roomId = 0, binauralProfileId = 0, playbackSystemId = 0;
        bool usePrerendered = true;
        int order = 3;

        bool operator== (const Target& other) const noexcept;
        bool operator!= (const Target& other) const noexcept { return ! operator== (other); }
    };

    /** The hand-over word shared by the requesting threads, the loader and the audio thread. A
        request takes a new generation; the loader marks the generation it has loaded; the audio
        thread flips the active index only while both are equal, so the member that a request
        chose as idle stays idle until its load is complete. */
    struct HandOver
    {
        static constexpr uint32_t generationMask = 0x3fffffff;

        uint32_t activeIndex = 0;          // which member of each pair is active
        bool writing = false;              // a request is storing its target
        bool warming = false;              // the audio thread is running the loaded idle member
        uint32_t requested = 0;            // generation of the latest request
        uint32_t loaded = 0;               // generation of the latest finished load
        bool loadedWithoutData = false;    // that load found no data for the room it was asked for

        static HandOver decode (uint64_t word) noexcept;
        uint64_t encode() const noexcept;
        bool isLoaded() const noexcept     { return requested == loaded; }
    };

    /** The latest request's target as atomic fields, stored while HandOver::writing is set, so
        that the audio thread can tell a whole target from one that is being changed. */
    struct PublishedTarget
    {
        std::atomic<juce::int64> roomId { 0 }, binauralProfileId { 0 }, playbackSystemId { 0 };
        std::atomic<bool> usePrerendered { true };
        std::atomic<int> order { 3 };
    };

    //==============================================================================================
    // Requesting side (message thread and preparing thread, under requestLock).
    void requestTarget (const Target& target);
    struct Slot { uint32_t generation; int idleIndex; };
    Slot beginRequest (const Target& target);
    SpatialAudioRender* rendererOf (int order, int index) const noexcept;
    int responseLengthOf (const Target& target) const;

    // Called by the loader thread when the load of a generation has ended, successfully or not,
    // with the length of the response it put in place; withoutData: the load was asked for a room
    // and put none of its data in place.
    void loadFinished (uint32_t generation, int responseLength = 0, bool withoutData = false) noexcept;

    // Audio thread.
    void processChunk (const float* const* input, float* const* output, int numInputChannels, int numSamples) noexcept;
    bool readRequestedTarget (const HandOver& seen, Target& target) const noexcept;
    void renderInto (const Target& target, int index, const float* const* input, float* const* destination,
                     int numInputChannels, int numSamples) noexcept;
    bool warmIncoming (const HandOver& seen, const Target& incoming, const float* const* input,
                       int numInputChannels, int numSamples) noexcept;
    bool swapIn (const HandOver& seen, const Target& incoming) noexcept;
    void warm (int numSamples, bool withIdle) noexcept;
    void rehearseBlock (const float* const* input, int numSamples) noexcept;
    void clearMembers (int index) noexcept;
    void restartMembers (int index) noexcept;

    //==============================================================================================
    // Preparation (not while process runs).
    double sampleRate = 0.0;
    int maxBlockSize = 0, callBlockSize = 0;
    bool prepared = false;

    // Audio thread (and prepare and reset, which never run while it processes).
    bool fadeStarted = false;                 // the fade-out of a change has begun
    bool fadingIn = false;                    // the swap is done and the output is fading in
    bool waitingForData = false;              // silent: the fade-out has ended, the load has not
    bool dataReady = false;                   // a load has been swapped in; before that, silence
    bool hasCommitted = false;                // committedTarget is what the active members render
    bool committedWithoutData = false;        // its load found none of the room's data: asked again, it loads again
    bool nonRealtime = false;                 // the host processes offline
    bool outputStarted = false;               // a block has been processed since the last new rate
    bool rehearsing = false;                  // the warm-up runs a block: no member plays, nothing is handed over
    bool restarting = false;                  // restart() was called: the next block ends a change at once
    float passThroughGain = 1.0f;             // members without data pass their input at this gain
    Target committedTarget;                   // the target swapped in last
    uint32_t committedGeneration = 0;         // the request that committedTarget answers
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> switchRamp { 0.0 };
    int fadeLength = 0;                       // samples of each fade: floor (rate x 0.1)
    uint32_t warmedGeneration = 0;            // the request whose loaded member is warming up
    int warmedSamples = 0;                    // samples that member has heard
    juce::AudioBuffer<float> scratch;         // the rendered block during a change
    juce::AudioBuffer<float> warmScratch;     // the incoming member's block while it warms up
    juce::AudioBuffer<float> delayedInput;    // the input one frame late, for members that pass it through
    juce::AudioBuffer<float> silentInput;     // the warm-ups' input
    SampleDelay inputDelay;                   // delays the input by one frame

    std::atomic<bool> renderersSwapped { true };
    std::atomic<int> loadedResponseLength { 0 };
    std::atomic<int> requestedResponseLength { 0 };   // the latest request's, from its header
    mutable juce::WaitableEvent loadEvent;    // signalled at the end of every load

    // Renderers: the order-3 pair, then the order-5 pair; and the prerendered convolvers' pair. The
    // active member of each pair belongs to the audio thread; the idle one to the requesting side
    // and the loader thread, and to the audio thread only while it warms it up (HandOver::warming).
    std::unique_ptr<SpatialAudioRender> renderers[4];
    SpatialAudioPrerenderedConvolver prerenderedConvolvers[2];

    // Shared between the threads: see HandOver.
    std::atomic<uint64_t> handOver { 0 };
    PublishedTarget publishedTarget;

    // Requesting side.
    mutable std::mutex requestLock;
    Target requestedTarget;                   // the latest request, as published
    OrbisonicDCLoader* contentLoader = nullptr;
    std::atomic<SpatialWrapperRampListener*> rampListener { nullptr };

    SpatialAudioRenderDataLoader loader { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpatialWrapper)
};
