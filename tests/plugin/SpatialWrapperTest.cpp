// The spatial wrapper's changes: silence before the first load, the fade-out, swap and fade-in of
// a change, requests within a fade, the order switch, the rules of prepare, the constant lag of
// one frame, and no clicks. The pair members hold single-tap rooms given by the tests, so that
// every output sample has an exact answer: tap gains times the input one frame earlier.

#include "tests/plugin/SpatialWrapperTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    using rendererFixtures::RenderDataPair;
    using spatialWrapperTests::CountingListener;
    using spatialWrapperTests::Player;
    using Access = SpatialWrapperTestAccess;

    constexpr int fadeLength = 4800;      // at 48 kHz
    constexpr int lag = SpatialWrapper::frameSize;

    /** A room whose whole answer is one tap per input and ear: left ear = left gain × left input
        + right gain × right input, one frame late; the right ear hears half of that. */
    struct SingleTapRoom
    {
        float leftGain = 0.0f, rightGain = 0.0f;
        RenderDataPair pair;

        SingleTapRoom (float left, float right, int profileChannels = 36) : leftGain (left), rightGain (right)
        {
            pair = rendererFixtures::makePair (16, profileChannels, 2, 1, rendererFixtures::Shape::delta);
            pair.room = spatialWrapperTests::singleTapRoom (left, right);

            for (auto& ear : pair.decoder.filters)
                for (auto& filter : ear)
                    filter.assign (1, 0.0f);
            pair.decoder.filters[0][0] = { 1.0f };
            pair.decoder.filters[1][0] = { 0.5f };

            pair.roomBytes = rendererFixtures::toMemory (fixtures::RenderDataWriter::writeRoom (pair.room));
            pair.decoderBytes = rendererFixtures::toMemory (fixtures::RenderDataWriter::writeDecoder (pair.decoder));
        }

        void loadInto (SpatialAudioRender& renderer) const
        {
            ASSERT_TRUE (renderer.loadRenderData (pair.roomBlock(), pair.decoderBlock()));
        }

        /** The steady answer to the input at sample n (ear 0 or 1). */
        double answer (const std::vector<float>& left, const std::vector<float>& right, size_t n, int ear) const
        {
            if (n < (size_t) lag)
                return 0.0;
            const double value = leftGain * left[n - lag] + rightGain * right[n - lag];
            return ear == 0 ? value : 0.5 * value;
        }
    };

    struct WrapperWithListener
    {
        SpatialWrapper wrapper;
        CountingListener listener;
    };

    /** A wrapper in real-time mode with a listener, fed block by block from one long input. */
    struct Harness : WrapperWithListener, Player
    {
        explicit Harness (size_t length, bool constantInput = false, uint32_t seed = 5)
            : Player (wrapper,
                      constantInput ? std::vector<float> (length, 0.5f) : rendererFixtures::randomSignal (length, seed),
                      constantInput ? std::vector<float> (length, 0.5f) : rendererFixtures::randomSignal (length, seed + 1))
        {
            wrapper.setRampListener (&listener);
            wrapper.setHeadTrackingEnabled (true);
        }

        void prepare (double rate, int block)
        {
            blockSize = block;
            wrapper.prepare (rate, block);
            Access::waitForLoader (wrapper);
        }

        /** Asks for the room (profile 0, playback system 1) and waits for its load. */
        void select (juce::int64 room)
        {
            wrapper.setRenderTarget (room, 0, 1);
            Access::waitForLoader (wrapper);
        }
    };

    /** The largest |output - gain × answer| over [start, start + count), where gain (i) is the
        ramp's value at the i-th sample of the stretch. */
    template <typename Gain>
    double largestError (const Harness& h, const SingleTapRoom& room, size_t start, size_t count, Gain gain)
    {
        double error = 0.0;
        for (size_t i = 0; i < count; ++i)
            for (int ear = 0; ear < 2; ++ear)
                error = std::max (error, std::abs (h.out (start + i, ear) - gain (i) * room.answer (h.left, h.right, start + i, ear)));
        return error;
    }

    double fadeOutGain (size_t i) { return 1.0 - (double) (i + 1) / fadeLength; }
    double fadeInGain (size_t i)  { return (double) (i + 1) / fadeLength; }
    double fullGain (size_t)      { return 1.0; }

    /** Rooms X and Y in the order-3 pair (member 0 and 1), rooms Z and W in the order-5 pair. The
        wrapper has no content library, so every load fails and leaves the members as they are:
        each swap brings the other member in. */
    struct Rooms
    {
        SingleTapRoom x { 1.0f, 0.0f }, y { -0.5f, 0.25f }, z { 0.25f, 0.5f }, w { 0.0f, -1.0f };

        void loadInto (SpatialWrapper& wrapper) const
        {
            x.loadInto (Access::renderer (wrapper, 3, 0));
            y.loadInto (Access::renderer (wrapper, 3, 1));
            z.loadInto (Access::renderer (wrapper, 5, 0));
            w.loadInto (Access::renderer (wrapper, 5, 1));
        }
    };

    /** Prepared at 48 kHz and past the first change: room Y (member 1) plays at full level. */
    void startPlayingY (Harness& h, const Rooms& rooms)
    {
        rooms.loadInto (h.wrapper);
        h.prepare (48000.0, 480);
        h.run (2 * fadeLength + 2 * lag);
        ASSERT_EQ (h.listener.calls.load(), 1);
        ASSERT_LT (largestError (h, rooms.y, h.position - lag, lag, fullGain), 1e-6);
        ASSERT_TRUE (h.wrapper.consumeRenderersSwapped());
        ASSERT_FALSE (h.wrapper.consumeRenderersSwapped());
    }
}

//==================================================================================================
TEST (SpatialWrapperTest, SilentUntilTheFirstLoadThenFadesInTheInputOneFrameLate)
{
    Harness h (8 * fadeLength);
    h.prepare (48000.0, 480);

    // A request that nobody serves yet: the output fades nothing out and stays silent.
    const auto request = Access::beginRenderTarget (h.wrapper, 4, 0, 1);
    h.run (3 * fadeLength);
    EXPECT_TRUE (std::all_of (h.outLeft.begin(), h.outLeft.begin() + (long) h.position, [] (float v) { return v == 0.0f; }));
    EXPECT_TRUE (std::all_of (h.outRight.begin(), h.outRight.begin() + (long) h.position, [] (float v) { return v == 0.0f; }));
    EXPECT_EQ (h.listener.calls.load(), 0);

    // The load ends without data: the next block swaps, and the renderer that holds nothing passes
    // the input through one frame late, fading in over 100 ms.
    Access::finishLoad (h.wrapper, request.generation);
    h.run (480);
    EXPECT_EQ (h.listener.calls.load(), 1);
    const auto fadeStart = h.position;
    h.run (2 * fadeLength);

    double error = 0.0;
    for (size_t i = 0; i < 2 * (size_t) fadeLength; ++i)
    {
        const auto n = fadeStart + i;
        const double gain = std::min (1.0, fadeInGain (i));
        error = std::max (error, std::abs (h.outLeft[n] - gain * h.left[n - lag]));
        error = std::max (error, std::abs (h.outRight[n] - gain * h.right[n - lag]));
    }
    EXPECT_LT (error, 1e-6);
    EXPECT_EQ (h.listener.calls.load(), 1);
}

TEST (SpatialWrapperTest, ChangeFadesOutForOneHundredMillisecondsSwapsOnceAndFadesIn)
{
    const Rooms rooms;

    for (const int blockSize : { 480, 512, 7 })
    {
        SCOPED_TRACE ("block size " + std::to_string (blockSize));
        Harness h (12 * fadeLength);
        startPlayingY (h, rooms);

        h.blockSize = blockSize;
        h.select (7);

        const auto start = h.position;
        h.run (fadeLength - 1);
        EXPECT_EQ (h.listener.calls.load(), 1) << "no swap before the silent point";
        h.run (1);
        EXPECT_LT (largestError (h, rooms.y, start, fadeLength, fadeOutGain), 1e-6);
        EXPECT_EQ (h.listener.calls.load(), 2) << "the swap ends the block that reaches silence";
        EXPECT_TRUE (h.wrapper.consumeRenderersSwapped());
        EXPECT_FALSE (h.wrapper.consumeRenderersSwapped());

        const auto fadeIn = h.position;
        h.run (2 * fadeLength);
        EXPECT_LT (largestError (h, rooms.x, fadeIn, fadeLength, fadeInGain), 1e-6);
        EXPECT_LT (largestError (h, rooms.x, fadeIn + fadeLength, fadeLength, fullGain), 1e-6);
        EXPECT_EQ (h.listener.calls.load(), 2);
        EXPECT_FALSE (h.wrapper.consumeRenderersSwapped());
    }
}

TEST (SpatialWrapperTest, TwoRequestsWithinOneFadeOutSwapOnce)
{
    const Rooms rooms;
    Harness h (10 * fadeLength);
    startPlayingY (h, rooms);

    h.select (7);
    h.run (fadeLength / 2);
    h.select (8);

    const auto start = h.position;
    h.run (fadeLength / 2);
    EXPECT_LT (largestError (h, rooms.y, start, fadeLength / 2, [] (size_t i) { return fadeOutGain (i + fadeLength / 2); }), 1e-6)
        << "the second request continues the fade-out";

    h.run (fadeLength);
    EXPECT_LT (largestError (h, rooms.x, h.position - fadeLength, fadeLength, fadeInGain), 1e-6) << "one swap: member 0 plays";
    h.run (fadeLength);
    EXPECT_EQ (h.listener.calls.load(), 2);
}

TEST (SpatialWrapperTest, RequestBackToThePlayingTargetFadesBackWithoutASwap)
{
    const Rooms rooms;
    Harness h (10 * fadeLength);
    h.wrapper.setRenderTarget (5, 0, 1);
    startPlayingY (h, rooms);

    h.select (7);
    h.run (fadeLength / 4);
    h.select (5);

    // From 0.75 back to 1 over one fade length's worth of steps.
    const auto start = h.position;
    h.run (fadeLength);
    EXPECT_LT (largestError (h, rooms.y, start, fadeLength, [] (size_t i) { return 0.75 + 0.25 * (double) (i + 1) / fadeLength; }), 1e-6);

    h.run (fadeLength);
    EXPECT_LT (largestError (h, rooms.y, h.position - fadeLength, fadeLength, fullGain), 1e-6);
    EXPECT_EQ (h.listener.calls.load(), 1);
    EXPECT_FALSE (h.wrapper.consumeRenderersSwapped());

    // The same target asked for again while it plays changes nothing either.
    h.select (5);
    h.run (fadeLength);
    EXPECT_LT (largestError (h, rooms.y, h.position - fadeLength, fadeLength, fullGain), 1e-6);
    EXPECT_EQ (h.listener.calls.load(), 1);
}

TEST (SpatialWrapperTest, OrderChangeFadesOutTheOldOrderAndBringsInTheNewOrdersRenderer)
{
    const Rooms rooms;
    Harness h (10 * fadeLength);
    startPlayingY (h, rooms);

    h.wrapper.setAmbisonicOrder (5);
    EXPECT_EQ (h.wrapper.getAmbisonicOrder(), 5);
    Access::waitForLoader (h.wrapper);

    const auto start = h.position;
    h.run (fadeLength);
    EXPECT_LT (largestError (h, rooms.y, start, fadeLength, fadeOutGain), 1e-6) << "the fade-out is the order-3 room's";
    h.run (2 * fadeLength);
    EXPECT_EQ (h.listener.calls.load(), 2);
    EXPECT_LT (largestError (h, rooms.z, h.position - fadeLength, fadeLength, fullGain), 1e-6) << "member 0 of the order-5 pair";

    h.wrapper.setAmbisonicOrder (3);
    Access::waitForLoader (h.wrapper);
    h.run (3 * fadeLength);
    EXPECT_EQ (h.listener.calls.load(), 3);
    EXPECT_EQ (h.wrapper.getAmbisonicOrder(), 3);
    EXPECT_LT (largestError (h, rooms.y, h.position - fadeLength, fadeLength, fullGain), 1e-6) << "member 1 of the order-3 pair";
}

TEST (SpatialWrapperTest, PrepareReloadsOnlyAtANewRate)
{
    const Rooms rooms;
    Harness h (12 * fadeLength);
    startPlayingY (h, rooms);

    // The same rate and block size: nothing happens. A new block size alone: no reload either, the
    // renderers go on with their histories.
    h.wrapper.prepare (48000.0, 480);
    h.run (fadeLength);
    h.wrapper.prepare (48000.0, 256);
    h.blockSize = 256;
    h.run (fadeLength);
    EXPECT_LT (largestError (h, rooms.y, h.position - 2 * (size_t) fadeLength, 2 * (size_t) fadeLength, fullGain), 1e-6);
    EXPECT_EQ (h.listener.calls.load(), 1);

    // A new rate: member 0 becomes active and plays the fade-out, member 1 is loaded again and
    // comes in after 100 ms at the new rate (4410 samples).
    h.wrapper.prepare (44100.0, 441);
    h.blockSize = 441;
    Access::waitForLoader (h.wrapper);
    const auto start = h.position;
    h.run (4410);
    // Member 0 has never played: it starts from silence, one frame late.
    EXPECT_LT (largestError (h, rooms.x, start + lag, 4410 - lag, [] (size_t i) { return 1.0 - (double) (i + lag + 1) / 4410; }), 1e-6);
    EXPECT_EQ (h.listener.calls.load(), 2);
    h.run (2 * 4410);
    EXPECT_LT (largestError (h, rooms.y, h.position - 4410, 4410, fullGain), 1e-6);
}

TEST (SpatialWrapperTest, TargetSelectedBeforeTheFirstPrepareIsTheOneLoaded)
{
    SpatialWrapper wrapper;
    wrapper.setRenderTarget (11, 12, 13);
    wrapper.prepare (48000.0, 512);
    Access::waitForLoader (wrapper);

    const auto request = Access::loaderRequest (wrapper);
    EXPECT_EQ (request.roomId, 11);
    EXPECT_EQ (request.binauralProfileId, 12);
    EXPECT_EQ (request.playbackSystemId, 13);
    EXPECT_EQ (request.targetRenderer, &Access::renderer (wrapper, 3, 1)) << "loaded into member B";
}

TEST (SpatialWrapperTest, OutputLagsTheInputByOneFrameWhetherDataAreLoadedOrNot)
{
    // Order 3 holds a unit tap in member 0 only; member 1 holds nothing and passes the input on.
    SingleTapRoom unit (1.0f, 0.0f);
    Harness h (10 * fadeLength);
    unit.loadInto (Access::renderer (h.wrapper, 3, 0));
    h.prepare (48000.0, 480);
    h.run (2 * fadeLength + lag);

    const auto passing = h.position;
    h.run (fadeLength);
    for (size_t n = passing; n < h.position; ++n)
        ASSERT_EQ (h.outLeft[n], h.left[n - lag]) << n;

    h.select (3);
    h.run (3 * fadeLength);
    for (size_t n = h.position - fadeLength; n < h.position; ++n)
        ASSERT_NEAR (h.outLeft[n], h.left[n - lag], 1e-6) << n;
}

TEST (SpatialWrapperTest, ConstantInputNeverStepsByMoreThanOneFadeStep)
{
    // Room changes, two requests within a fade, a request back to the playing room, order changes
    // and a request that waits for its load: with a constant input of 0.5 and rooms whose answer
    // is at most 0.5, consecutive samples differ by at most 0.5 / 4800 (plus rounding).
    const Rooms rooms;
    Harness h (40 * fadeLength, true);
    rooms.loadInto (h.wrapper);
    h.prepare (48000.0, 480);
    h.run (3 * fadeLength);

    const auto change = [&h] (juce::int64 room, size_t samplesAfter)
    {
        h.select (room);
        h.run (samplesAfter);
    };

    change (7, 3 * fadeLength);
    change (8, fadeLength / 3);
    change (9, 3 * fadeLength);
    change (10, fadeLength / 2);
    change (9, 3 * fadeLength);
    h.wrapper.setAmbisonicOrder (5);
    Access::waitForLoader (h.wrapper);
    h.run (3 * fadeLength);
    h.wrapper.setAmbisonicOrder (3);
    Access::waitForLoader (h.wrapper);
    h.run (3 * fadeLength);

    // A load that is late: the output waits at silence, and the member warms up before it comes in.
    const auto late = Access::beginRenderTarget (h.wrapper, 12, 0, 1);
    h.run (2 * fadeLength);
    Access::finishLoad (h.wrapper, late.generation);
    h.run (4 * fadeLength);
    EXPECT_GE (h.listener.calls.load(), 6);

    const double limit = 0.5 / fadeLength + 1e-6;
    double largest = 0.0;
    for (size_t n = 1; n < h.position; ++n)
        for (int ear = 0; ear < 2; ++ear)
            largest = std::max (largest, std::abs (h.out (n, ear) - h.out (n - 1, ear)));
    EXPECT_LE (largest, limit);
}

TEST (SpatialWrapperTest, WarmUpBeforeAResetLeavesTheOutputAsTheResetAloneDoes)
{
    // Two wrappers alike; one runs its members and a block's own code over silence before the
    // reset of a new stream (as a preparation does). From there on both give exactly the same
    // output, swap at the same sample and tell the listener as often.
    enum class SetUp { playing, loadedNothingPlayed, offlineLoadedNothingPlayed, changeUnderWay, backToThePlayingRoom };
    const Rooms rooms;
    for (const auto setUp : { SetUp::playing, SetUp::loadedNothingPlayed, SetUp::offlineLoadedNothingPlayed,
                              SetUp::changeUnderWay, SetUp::backToThePlayingRoom })
    {
        const bool playing = setUp != SetUp::loadedNothingPlayed && setUp != SetUp::offlineLoadedNothingPlayed;
        SCOPED_TRACE ((int) setUp);
        Harness plain (8 * fadeLength), warmed (8 * fadeLength);
        for (auto* h : { &plain, &warmed })
        {
            if (playing)
            {
                h->wrapper.setRenderTarget (5, 0, 1);
                startPlayingY (*h, rooms);
                ASSERT_FALSE (h->wrapper.consumeRenderersSwapped());
            }
            else
            {
                rooms.loadInto (h->wrapper);
                h->prepare (48000.0, 480);
                h->wrapper.setNonRealtime (setUp == SetUp::offlineLoadedNothingPlayed);
            }

            // A change half through its fade-out, or then a request back to the room that plays, not
            // yet followed.
            if (setUp == SetUp::changeUnderWay || setUp == SetUp::backToThePlayingRoom)
            {
                h->select (7);
                h->run (fadeLength / 2);
            }
            if (setUp == SetUp::backToThePlayingRoom)
                h->select (5);
        }

        const auto callsBefore = warmed.listener.calls.load();
        warmed.wrapper.warmUp (480);
        EXPECT_EQ (warmed.listener.calls.load(), callsBefore) << "the warm-up hands nothing over";
        for (auto* h : { &plain, &warmed })
            h->wrapper.reset();

        const auto start = plain.position;
        plain.run (2 * fadeLength);
        warmed.run (2 * fadeLength);
        for (size_t n = start; n < plain.position; ++n)
        {
            ASSERT_EQ (warmed.outLeft[n], plain.outLeft[n]) << n;
            ASSERT_EQ (warmed.outRight[n], plain.outRight[n]) << n;
        }
        EXPECT_EQ (warmed.listener.calls.load(), plain.listener.calls.load());
        EXPECT_EQ (warmed.wrapper.consumeRenderersSwapped(), plain.wrapper.consumeRenderersSwapped());
    }
}
