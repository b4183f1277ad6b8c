// The wrapper across threads: requests on one thread, loads on the loader, audio on another,
// thousands of times (meant to run under ThreadSanitizer as well), and an audio path that
// allocates nothing through a whole change.

#include "tests/plugin/SpatialWrapperTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
    using Access = SpatialWrapperTestAccess;
    using spatialWrapperTests::CountingListener;
    constexpr int blockSize = 256;

    /** Render data of order-3 rooms, different per seed. */
    std::vector<rendererFixtures::RenderDataPair> makeRooms (int count)
    {
        std::vector<rendererFixtures::RenderDataPair> rooms;
        for (int i = 0; i < count; ++i)
            rooms.push_back (rendererFixtures::makePair (16, 16, 2, 1, rendererFixtures::Shape::random, (uint32_t) (10 + i)));
        return rooms;
    }

    /** A wrapper in real-time mode with a swap counter, prepared at 48 kHz, its first load done. */
    struct RealTimeWrapper
    {
        SpatialWrapper wrapper;
        CountingListener listener;

        RealTimeWrapper()
        {
            wrapper.setRampListener (&listener);
            wrapper.setHeadTrackingEnabled (true);
            wrapper.prepare (48000.0, blockSize);
            Access::waitForLoader (wrapper);
        }
    };

    /** Calls process on its own thread until stopped, checking that every sample is finite. */
    struct AudioThread
    {
        SpatialWrapper& wrapper;
        std::atomic<bool> running { true };
        std::atomic<bool> finite { true };
        std::atomic<long> blocks { 0 };
        std::thread thread;

        explicit AudioThread (SpatialWrapper& w) : wrapper (w), thread ([this] { loop(); }) {}

        /** Lets the last change finish (once the loader has), then stops. */
        void finish()
        {
            Access::waitForLoader (wrapper);
            const auto blocksAtEnd = blocks.load();
            while (blocks.load() < blocksAtEnd + 4 * 4800 / blockSize)
                std::this_thread::yield();

            running = false;
            thread.join();
        }

        void loop()
        {
            std::vector<float> left (blockSize), right (blockSize), outLeft (blockSize), outRight (blockSize);
            auto noise = rendererFixtures::randomSignal (blockSize * 2, 77);
            std::copy (noise.begin(), noise.begin() + blockSize, left.begin());
            std::copy (noise.begin() + blockSize, noise.end(), right.begin());
            const float* in[2] = { left.data(), right.data() };
            float* out[2] = { outLeft.data(), outRight.data() };

            while (running)
            {
                wrapper.process (in, out, 2, blockSize);
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (outLeft[(size_t) i]) || ! std::isfinite (outRight[(size_t) i]))
                        finite = false;
                ++blocks;
            }
        }
    };
}

TEST (SpatialWrapperConcurrencyTest, RequestsLoadsAndAudioOnThreeThreadsStayConsistent)
{
    // Requests on this thread change room, profile, order and mode in random order; the loader
    // thread reads, prerenders and loads them from a content library; the audio thread renders.
    spatialWrapperTests::InstalledContent content;
    content.addRoom (1, 10, 1);
    content.addRoom (2, 20, 2);
    content.addProfile (50, 5, true);
    content.addProfile (51, 3, false);

    SpatialWrapper wrapper;
    CountingListener listener;
    wrapper.setRampListener (&listener);
    wrapper.setContentLoader (&content.library);
    wrapper.setPrerenderedGainDb (-6.0f);
    wrapper.setRenderTarget (1, 50, 10);
    wrapper.prepare (48000.0, blockSize);

    AudioThread audio (wrapper);
    std::mt19937 random (3);

    for (int i = 0; i < 2000; ++i)
    {
        switch (random() % 5)
        {
            case 0:  wrapper.setAmbisonicOrder (random() % 2 == 0 ? 3 : 5); break;
            case 1:  wrapper.setHeadTrackingEnabled (random() % 2 == 0); break;
            case 2:  wrapper.setRenderTarget (0, 0, 0); break;
            default:
            {
                const auto room = (juce::int64) (1 + random() % 2);
                wrapper.setRenderTarget (room, 50 + (juce::int64) (random() % 2), 10 * room);
                break;
            }
        }

        if (random() % 8 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (random() % 3000));
    }

    audio.finish();

    EXPECT_TRUE (audio.finite.load());
    EXPECT_GT (listener.calls.load(), 0);
}

TEST (SpatialWrapperConcurrencyTest, LoadsIntoTheIdleRendererNeverMeetTheAudioThread)
{
    // The test serves the requests itself: it loads each request's idle renderer with a room
    // (the renderer allocates and rewrites all its filters) while the audio thread renders and
    // warms up the others. The last room loaded is the one that plays at the end.
    const auto rooms = makeRooms (3);
    RealTimeWrapper realTime;
    auto& wrapper = realTime.wrapper;
    auto& listener = realTime.listener;

    AudioThread audio (wrapper);
    std::mt19937 random (4);
    size_t last = 0;

    for (int i = 0; i < 1500; ++i)
    {
        last = (size_t) random() % rooms.size();
        const auto request = Access::beginRenderTarget (wrapper, (juce::int64) last + 1, 0, 1);
        ASSERT_TRUE (request.idleRenderer->loadRenderData (rooms[last].roomBlock(), rooms[last].decoderBlock()));
        Access::finishLoad (wrapper, request.generation);

        if (random() % 4 == 0)
            std::this_thread::sleep_for (std::chrono::microseconds (random() % 4000));
    }

    audio.finish();
    EXPECT_TRUE (audio.finite.load());
    EXPECT_GT (listener.calls.load(), 0);

    // The wrapper now plays the last room: its output equals a renderer of that room fed alike.
    SpatialAudioRender reference (3, SpatialWrapper::frameSize, 2);
    ASSERT_TRUE (reference.loadRenderData (rooms[last].roomBlock(), rooms[last].decoderBlock()));

    const auto input = rendererFixtures::randomSignal (2 * 48000, 91);
    const auto other = rendererFixtures::randomSignal (2 * 48000, 92);
    std::vector<float> outLeft (input.size()), outRight (input.size()), refLeft (input.size()), refRight (input.size());
    const float* in[2] = { input.data(), other.data() };
    float* out[2] = { outLeft.data(), outRight.data() };
    float* ref[2] = { refLeft.data(), refRight.data() };
    wrapper.process (in, out, 2, (int) input.size());
    reference.process (in, ref, 2, (int) input.size());

    // Past the reference's own start (its history is empty), both answer the same.
    double error = 0.0, peak = 0.0;
    for (size_t n = input.size() / 2; n < input.size(); ++n)
    {
        error = std::max ({ error, (double) std::abs (outLeft[n] - refLeft[n]), (double) std::abs (outRight[n] - refRight[n]) });
        peak = std::max ({ peak, (double) std::abs (refLeft[n]), (double) std::abs (refRight[n]) });
    }
    EXPECT_LT (error, 1e-4 * peak);
}

TEST (SpatialWrapperConcurrencyTest, AudioPathAllocatesNothingThroughAWholeChange)
{
    const auto rooms = makeRooms (2);
    RealTimeWrapper realTime;
    auto& wrapper = realTime.wrapper;
    auto& listener = realTime.listener;

    std::vector<float> left (blockSize, 0.25f), right (blockSize, -0.25f), outLeft (blockSize), outRight (blockSize);
    const float* in[2] = { left.data(), right.data() };
    float* out[2] = { outLeft.data(), outRight.data() };
    const auto runBlocks = [&] (int count)
    {
        AllocationCounter window;
        for (int b = 0; b < count; ++b)
            wrapper.process (in, out, b % 3 == 0 ? 1 : 2, blockSize);
        return window.getNumAllocations() + window.getNumDeallocations();
    };

    // The first change, steady pass-through, then changes to loaded rooms: one that is loaded at
    // once (fade-out with warm-up, swap, fade-in) and one that is late (waiting at silence).
    EXPECT_EQ (runBlocks (60), 0);

    for (size_t i = 0; i < 2; ++i)
    {
        const auto request = Access::beginRenderTarget (wrapper, (juce::int64) i + 1, 0, 1);
        if (i == 1)
            EXPECT_EQ (runBlocks (30), 0);
        ASSERT_TRUE (request.idleRenderer->loadRenderData (rooms[i].roomBlock(), rooms[i].decoderBlock()));
        Access::finishLoad (wrapper, request.generation);
        EXPECT_EQ (runBlocks (60), 0);
    }

    EXPECT_EQ (listener.calls.load(), 3);
}
