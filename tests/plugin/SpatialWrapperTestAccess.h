#pragma once

#include "plugin/SpatialWrapper.h"

#include <mutex>
#include <thread>

/** Reaches the wrapper's renderers and its request hand-over, so that tests can give the pair
    members data of their own and play the loader's part themselves. */
class SpatialWrapperTestAccess
{
public:
    /** Member 0 or 1 of the pair of the order (3 or 5). Touch it only while no load runs and
        process is not called, or while it is the idle member of a request the test serves. */
    static SpatialAudioRender& renderer (SpatialWrapper& wrapper, int order, int member)
    {
        return *wrapper.rendererOf (order, member);
    }

    /** Waits until the loader thread has finished its load and returned. */
    static void waitForLoader (SpatialWrapper& wrapper)
    {
        while (wrapper.loader.isLoading())
            std::this_thread::yield();

        wrapper.loader.thread.waitForThreadToExit (-1);
    }

    /** Holds the wrapper's request lock, as a request does while it waits for a running load to
        stop: a request on another thread waits until the returned lock is released. */
    static std::unique_lock<std::mutex> holdRequests (SpatialWrapper& wrapper)
    {
        return std::unique_lock<std::mutex> (wrapper.requestLock);
    }

    /** The loader's last request; read it only while no load runs. */
    static SpatialAudioRenderDataLoader::Request loaderRequest (SpatialWrapper& wrapper)
    {
        return wrapper.loader.thread.request;
    }

    /** A request as setRenderTarget makes it, without starting the loader: the test loads the
        returned idle renderer and then calls finishLoad with the generation. */
    struct Request
    {
        uint32_t generation;
        SpatialAudioRender* idleRenderer;
    };

    static Request beginRenderTarget (SpatialWrapper& wrapper, juce::int64 roomId, juce::int64 profileId, juce::int64 systemId)
    {
        const std::lock_guard<std::mutex> lock (wrapper.requestLock);
        auto target = wrapper.requestedTarget;
        target.roomId = roomId;
        target.binauralProfileId = profileId;
        target.playbackSystemId = systemId;

        const auto slot = wrapper.beginRequest (target);
        return { slot.generation, wrapper.rendererOf (target.order, slot.idleIndex) };
    }

    static void finishLoad (SpatialWrapper& wrapper, uint32_t generation)
    {
        wrapper.loadFinished (generation);
    }
};
