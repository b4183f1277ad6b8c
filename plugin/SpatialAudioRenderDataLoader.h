#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

class OrbisonicDCLoader;
class SpatialAudioPrerenderedConvolver;
class SpatialAudioRender;
class SpatialWrapper;

/** Prepares render data for a spatial wrapper on a thread of its own, so that the audio thread
    never reads files, checks checksums or prerenders: each request fills the idle prerendered
    convolver (from the library's cache, or by prerendering the room) or the idle real-time
    renderer that the wrapper named, and then tells the wrapper which request has been served. A
    new request stops a running load at its next step and waits for it; nothing is ended by force. */
class SpatialAudioRenderDataLoader
{
public:
    /** One load: the identifiers, the idle renderer and convolver to fill and the wrapper's
        request generation that the load answers. */
    struct Request
    {
        juce::int64 roomId = 0, binauralProfileId = 0, playbackSystemId = 0;
        SpatialAudioRender* targetRenderer = nullptr;
        SpatialAudioPrerenderedConvolver* targetConvolver = nullptr;
        bool usePrerendered = false;           // fill the convolver rather than the renderer
        int order = 3;
        OrbisonicDCLoader* contentLoader = nullptr;
        uint32_t generation = 0;
    };

    //==============================================================================================
    /** A loader for the wrapper; its thread is not started. */
    explicit SpatialAudioRenderDataLoader (SpatialWrapper& owner);

    /** Stops a running load and waits for it. */
    ~SpatialAudioRenderDataLoader();

    //==============================================================================================
    /** Stops a running load (waiting for it to reach its next step), clears the flags and starts
        the thread with the request. Message thread or preparing thread. */
    void requestLoad (const Request& request);

    /** True while the thread runs the last requested load and has not finished it. */
    bool isLoading() const;

    /** Asks a running load to stop at its next step and waits for it, without a time limit. */
    void stop();

    /** The last started load has run to its end, successfully or not. */
    bool isFinished() const noexcept   { return finished.load(); }

private:
    friend class SpatialWrapperTestAccess;

    //==============================================================================================
    /** The worker: runs one load per start. */
    class LoaderThread : public juce::Thread
    {
    public:
        explicit LoaderThread (SpatialAudioRenderDataLoader& owner);
        ~LoaderThread() override;

        void run() override;

        Request request;   // written only while the thread is not running

    private:
        bool load();
        bool loadRealTime (OrbisonicDCLoader& library);
        void finish (bool result);
        static int responseLengthOf (const Request& loaded) noexcept;

        SpatialAudioRenderDataLoader& dataLoader;
        juce::WeakReference<OrbisonicDCLoader> contentLoader;

        friend class SpatialAudioRenderDataLoader;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoaderThread)
    };

    //==============================================================================================
    SpatialWrapper& owner;
    std::atomic<bool> finished { false };    // the last started load has run to its end
    std::atomic<bool> succeeded { false };   // and succeeded; for inspection only
    LoaderThread thread { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpatialAudioRenderDataLoader)
};
