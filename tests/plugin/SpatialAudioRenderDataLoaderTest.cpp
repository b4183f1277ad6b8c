// The render-data loader behind the spatial wrapper, with a content library installed in a scratch
// folder: prerendered responses from the cache or prerendered now, the real-time renderer of the
// order, the switches between them, failed loads, and a running prerender stopped by a new request.

#include "support/AllocationCounter.h"
#include "tests/plugin/SpatialWrapperTestSupport.h"
#include "tools/fixtures/RenderDataGenerator.h"

#include <gtest/gtest.h>

#include <thread>

using namespace spatialWrapperTests;
using Access = SpatialWrapperTestAccess;

namespace
{
    constexpr int loaderFadeLength = 4800;
    constexpr juce::int64 roomId = 1, systemId = 10, profileId = 50;

    /** A wrapper on the library with the processor's settings, prepared at 48 kHz for blocks of
        480 samples, with a long random input to play. */
    struct Rig
    {
        InstalledContent content;
        SpatialWrapper wrapper;
        CountingListener listener;
        Player player { wrapper, rendererFixtures::randomSignal (48 * loaderFadeLength, 21), rendererFixtures::randomSignal (48 * loaderFadeLength, 22) };

        Rig()
        {
            content.addRoom (roomId, systemId, 7);
            content.addProfile (profileId, 5, true);
            content.library.setSampleRate (48000.0);   // the rate of the references (and of prepare)
            wrapper.setRampListener (&listener);
            wrapper.setContentLoader (&content.library);
            wrapper.setPrerenderedGainDb (-6.0f);
        }

        void start (juce::int64 room, juce::int64 profile, juce::int64 system)
        {
            wrapper.setRenderTarget (room, profile, system);
            wrapper.prepare (48000.0, 480);
            settle();
        }

        /** Waits for the loader and plays three fade lengths: the change is over. */
        void settle()
        {
            Access::waitForLoader (wrapper);
            player.run (3 * loaderFadeLength);
        }

        double errorOfLastFade (const std::vector<std::vector<float>>& expected) const
        {
            return relativeError (player, expected, player.position - loaderFadeLength, player.position);
        }

        /** The input, one frame late, times the gain. */
        std::vector<std::vector<float>> delayedInput (float gain) const
        {
            std::vector<std::vector<float>> delayed (2, std::vector<float> (player.left.size(), 0.0f));
            for (size_t n = SpatialWrapper::frameSize; n < player.left.size(); ++n)
            {
                delayed[0][n] = gain * player.left[n - SpatialWrapper::frameSize];
                delayed[1][n] = gain * player.right[n - SpatialWrapper::frameSize];
            }
            return delayed;
        }
    };
}

TEST (SpatialAudioRenderDataLoaderTest, ModeAndOrderSwitchesPlayTheSameRoomThroughEachPath)
{
    Rig rig;
    const auto& in = rig.player;
    const auto order3 = rig.content.reference (roomId, profileId, systemId, 3, in.left, in.right);
    const auto order5 = rig.content.reference (roomId, profileId, systemId, 5, in.left, in.right);

    // Head tracking off (the default): the room is prerendered and its responses cached.
    rig.start (roomId, profileId, systemId);
    EXPECT_FALSE (rig.wrapper.isHeadTrackingEnabled());
    bool cached = false;
    EXPECT_NE (rig.content.library.findPrerendered (profileId, systemId, 3, cached), nullptr);
    EXPECT_TRUE (cached);
    EXPECT_LT (rig.errorOfLastFade (order3), 1e-4);

    struct Step { const char* name; std::function<void (SpatialWrapper&)> change; const std::vector<std::vector<float>>& expected; };
    const Step steps[] = {
        { "head tracking on", [] (SpatialWrapper& w) { w.setHeadTrackingEnabled (true); }, order3 },
        { "order 5", [] (SpatialWrapper& w) { w.setAmbisonicOrder (5); }, order5 },
        { "head tracking off at order 5", [] (SpatialWrapper& w) { w.setHeadTrackingEnabled (false); }, order5 },
        { "order 3, prerendered", [] (SpatialWrapper& w) { w.setAmbisonicOrder (3); }, order3 },
    };

    int swaps = 1;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change (rig.wrapper);
        rig.settle();
        EXPECT_EQ (rig.listener.calls.load(), ++swaps);
        EXPECT_LT (rig.errorOfLastFade (step.expected), 1e-4);
    }

    EXPECT_NE (rig.content.library.findPrerendered (profileId, systemId, 5, cached), nullptr);
    EXPECT_TRUE (cached);
}

TEST (SpatialAudioRenderDataLoaderTest, CachedResponsesAreLoadedWithoutTheRoomsData)
{
    Rig rig;
    const auto expected = rig.content.reference (roomId, profileId, systemId, 3, rig.player.left, rig.player.right);
    rig.start (roomId, profileId, systemId);

    // The room leaves the library with its folder and render data; its prerendered responses stay
    // cached under the profile and playback system, and a new selection plays them.
    rig.content.library.removeRoomsNotIn ({});
    ASSERT_EQ (rig.content.library.findSpace (roomId), nullptr);

    rig.wrapper.setRenderTarget (0, 0, 0);
    rig.settle();
    rig.wrapper.setRenderTarget (roomId, profileId, systemId);
    rig.settle();
    EXPECT_EQ (rig.listener.calls.load(), 3);
    EXPECT_LT (rig.errorOfLastFade (expected), 1e-4);
}

TEST (SpatialAudioRenderDataLoaderTest, FailedLoadsSwapInWhatTheMemberHolds)
{
    Rig rig;
    rig.content.addProfile (51, 1, false);   // too few channels for the renderers
    const auto broken = rig.content.addRoom (2, 20, 8);
    broken.getChildFile ("stereo_48000.bin").replaceWithText ("not render data");
    rig.wrapper.setHeadTrackingEnabled (true);

    rig.content.addRoom (4, 40, 9);
    const auto& in = rig.player;
    const auto room1 = rig.content.reference (roomId, profileId, systemId, 3, in.left, in.right);
    const auto room4 = rig.content.reference (4, profileId, 40, 3, in.left, in.right);
    const auto dry = rig.delayedInput (juce::Decibels::decibelsToGain (-6.0f));

    // Real time, members B, A, B, A, B in turn. A load that fails before it reaches the renderer
    // leaves it as it was (the data of an earlier target); a renderer that refuses the data is
    // reset and passes the input through at the same gain as a convolver without responses.
    // Every load swaps, whether it succeeded or not.
    struct Step { const char* name; juce::int64 room, profile, system; const std::vector<std::vector<float>>& expected; };
    const Step steps[] = {
        { "room 1", roomId, profileId, systemId, room1 },
        { "room 4", 4, profileId, 40, room4 },
        { "room data with a bad checksum", 2, profileId, 20, room1 },
        { "profile refused by the renderer", roomId, 51, systemId, dry },
        { "no room selected", 0, 0, 0, room1 },
    };

    rig.wrapper.prepare (48000.0, 480);
    int swaps = 0;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        rig.wrapper.setRenderTarget (step.room, step.profile, step.system);
        rig.settle();
        EXPECT_EQ (rig.listener.calls.load(), ++swaps);
        EXPECT_LT (rig.errorOfLastFade (step.expected), 1e-4);
    }
}

TEST (SpatialAudioRenderDataLoaderTest, FailedPrerenderLeavesTheConvolverPassingThroughAtItsGain)
{
    // A profile that is not installed: neither the prerender nor the real-time path finds blocks.
    Rig rig;
    rig.start (roomId, 99, systemId);
    EXPECT_EQ (rig.listener.calls.load(), 1);
    EXPECT_LT (rig.errorOfLastFade (rig.delayedInput (juce::Decibels::decibelsToGain (-6.0f))), 1e-6);
}

TEST (SpatialAudioRenderDataLoaderTest, NewRequestStopsARunningPrerenderAndOnlyItsLoadCounts)
{
    // A large room takes long to prerender: the request for another room stops it, the large
    // room's responses are never stored, and the other room plays after one swap.
    Rig rig;
    rig.content.addRoom (3, 30, fixtures::RenderDataGenerator::makeRoom (36, 10, 100, fixtures::RenderDataGenerator::Shape::delta, 9));
    rig.start (roomId, profileId, systemId);
    const auto expected = rig.content.reference (roomId, profileId, systemId, 3, rig.player.left, rig.player.right);

    rig.wrapper.setRenderTarget (3, profileId, 30);

    // Once the large room's data are read, the loader is prerendering it.
    while (rig.content.library.getRoomRenderBlock (3, 30) == nullptr)
        std::this_thread::yield();

    rig.wrapper.setRenderTarget (roomId, profileId, systemId);
    bool cached = true;
    EXPECT_EQ (rig.content.library.findPrerendered (profileId, 30, 3, cached), nullptr);

    rig.settle();
    EXPECT_EQ (rig.listener.calls.load(), 1) << "the request back to the playing room needs no swap";
    EXPECT_LT (rig.errorOfLastFade (expected), 1e-4);

    // The same request again while its load runs is not started over.
    rig.wrapper.setRenderTarget (3, profileId, 30);
    const auto running = Access::loaderRequest (rig.wrapper).generation;
    rig.wrapper.setRenderTarget (3, profileId, 30);
    EXPECT_EQ (Access::loaderRequest (rig.wrapper).generation, running);
}

TEST (SpatialAudioRenderDataLoaderTest, ModeAndOrderSwitchesWithAConstantInputNeverClick)
{
    // A single-tap room through a profile of delta filters answers a constant 0.5 with 0.5 in the
    // left ear and -0.25 in the right, on every path: each switch fades that level out and back
    // in, never by more than 0.5 / 4800 between consecutive samples (plus rounding).
    Rig rig;
    rig.content.addRoom (5, 50, singleTapRoom (1.0f, 0.0f));
    std::fill (rig.player.left.begin(), rig.player.left.end(), 0.5f);
    std::fill (rig.player.right.begin(), rig.player.right.end(), 0.5f);

    rig.start (5, profileId, 50);
    rig.wrapper.setHeadTrackingEnabled (true);
    rig.settle();
    rig.wrapper.setAmbisonicOrder (5);
    rig.settle();
    rig.wrapper.setHeadTrackingEnabled (false);
    rig.settle();
    rig.wrapper.setRenderTarget (roomId, profileId, systemId);   // back within the fade-out
    rig.player.run (loaderFadeLength / 2);
    rig.wrapper.setRenderTarget (5, profileId, 50);
    rig.settle();
    EXPECT_EQ (rig.listener.calls.load(), 4);
    EXPECT_NEAR (rig.player.outLeft[rig.player.position - 1], 0.5f, 1e-5);
    EXPECT_NEAR (rig.player.outRight[rig.player.position - 1], -0.25f, 1e-5);

    double largest = 0.0;
    for (size_t n = 1; n < rig.player.position; ++n)
        for (int ear = 0; ear < 2; ++ear)
            largest = std::max (largest, std::abs (rig.player.out (n, ear) - rig.player.out (n - 1, ear)));
    EXPECT_LE (largest, 0.5 / loaderFadeLength + 1e-6);
}

TEST (SpatialAudioRenderDataLoaderTest, ChangesBetweenLoadedPathsAllocateNothingOnTheAudioThread)
{
    Rig rig;
    rig.content.addRoom (2, 20, 8);
    rig.start (roomId, profileId, systemId);

    const auto playCounted = [&rig]
    {
        Access::waitForLoader (rig.wrapper);
        AllocationCounter window;
        rig.player.run (3 * loaderFadeLength);
        return window.getNumAllocations() + window.getNumDeallocations();
    };

    rig.wrapper.setRenderTarget (2, profileId, 20);
    EXPECT_EQ (playCounted(), 0) << "prerendered to prerendered";
    rig.wrapper.setHeadTrackingEnabled (true);
    EXPECT_EQ (playCounted(), 0) << "prerendered to real time";
    rig.wrapper.setHeadTrackingEnabled (false);
    EXPECT_EQ (playCounted(), 0) << "real time to prerendered";
    EXPECT_EQ (rig.listener.calls.load(), 4);
}
