#include "tests/plugin/AudioPathTestSupport.h"

#include <functional>
#include <iostream>

using namespace audioPathTests;

TEST (AudioPathRoomTest, ImpulseThroughAnInstalledRoomArrivesAfterExactlyTheReportedLatency)
{
    struct Mode { bool realTime; int order; };

    for (const auto rate : supportedRates)
        for (const auto& pattern : { blockPatterns[1], blockPatterns[5] })
            for (const auto mode : { Mode { false, 3 }, Mode { true, 3 }, Mode { true, 5 } })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, blocks " << pattern.name << (mode.realTime ? ", real time, order " : ", prerendered, order ") << mode.order);
                RoomContent room;
                auto harness = room.makeHarness (rate, pattern.maximum());
                room.select (*harness, roomA, systemA, mode.realTime, mode.order);
                expectImpulsesDelayedByTheLatency (*harness, pattern.sizes, earDelays (*harness));
            }
}

TEST (AudioPathRoomTest, RoomChangeFadesWithoutAClickAndKeepsTheLatency)
{
    for (const auto rate : { 48000.0, 96000.0 })
        for (const bool realTime : { false, true })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz" << (realTime ? ", real time" : ", prerendered"));
            RoomContent room;
            auto harness = room.makeHarness (rate, 512);
            room.select (*harness, roomA, systemA, realTime, 3);

            auto before = makeDc (2, (int) (rate * 0.5));
            harness->run (before, { 512 });
            const auto levelA = before.getSample (0, before.getNumSamples() - 1);
            ASSERT_NEAR (levelA, dcLevel * preEngine * 0.562f * juce::Decibels::decibelsToGain (-1.0f), 2.0e-3f * levelA);

            harness->processor.getAudioPath().getSpatialWrapper().setRenderTarget (roomB, profileId, systemB);
            harness->waitForRoomData();
            auto change = makeDc (2, (int) (rate * 0.5));
            harness->run (change, { 512 });

            // Out to silence and into room B at half the level, never faster than the fades allow.
            const auto* samples = change.getReadPointer (0);
            EXPECT_LT (*std::min_element (samples, samples + change.getNumSamples()), 1.0e-3f * levelA);
            EXPECT_NEAR (change.getSample (0, change.getNumSamples() - 1), 0.5f * levelA, 2.0e-3f * levelA);
            EXPECT_LT (largestStep (change, 0, change.getNumSamples()), 0.02f * levelA);

            expectImpulsesDelayedByTheLatency (*harness, { 512 }, earDelays (*harness));
        }
}

TEST (AudioPathRoomTest, NoHeapAllocationThroughARoomChange)
{
    for (const auto rate : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        RoomContent room;
        auto harness = room.makeHarness (rate, 512);
        room.select (*harness, roomA, systemA, true, 5);

        auto warmUp = makeNoise ((int) (rate * 0.4), 0.5f, 2);
        harness->run (warmUp, varyingBlocks);

        harness->processor.getAudioPath().getSpatialWrapper().setRenderTarget (roomB, profileId, systemB);
        harness->waitForRoomData();

        auto signal = makeNoise ((int) (rate * 0.4), 0.5f, 4);
        AllocationCounter counter;
        harness->run (signal, varyingBlocks);
        EXPECT_EQ (counter.getNumAllocations() + counter.getNumDeallocations(), 0);
    }
}

namespace
{
    constexpr juce::int64 reverberantRoom = 14, reverberantSystem = 24;
    constexpr juce::int64 longFilterA = 51, longFilterB = 52;

    /** The room tests' content with a room whose response lasts about 0.7 s (4 early and 40 late
        partitions, decaying by 80 dB), longer than a change's fades, and two long decaying
        filters (0.5 s) that serve as headphone emulations and as compensations. */
    struct ReverberantContent : RoomContent
    {
        ReverberantContent()
        {
            content.addRoom (reverberantRoom, reverberantSystem, fixtures::RenderDataGenerator::makeRoom (16, 4, 40, fixtures::RenderDataGenerator::Shape::decaying, 9));

            for (const auto id : { longFilterA, longFilterB })
            {
                const auto filter = makeDecayingFilter (24000, (uint32_t) id);
                LoadedHeadphones emulation { {}, filter, filter };
                emulation.description.ID = id;
                OrbisonicDCLoaderTestAccess::storeHeadphones (content.library, std::move (emulation));
                storeCompensation (content.library, id, filter);
            }
        }
    };

    /** One step of the room renderer's selection: changes only what differs from the request. */
    struct RoomSetting
    {
        juce::int64 room, system;
        bool realTime;
        int order;

        void apply (Harness& harness) const
        {
            auto& wrapper = harness.processor.getAudioPath().getSpatialWrapper();

            if (wrapper.isHeadTrackingEnabled() != realTime)
                wrapper.setHeadTrackingEnabled (realTime);

            if (wrapper.getAmbisonicOrder() != order)
                wrapper.setAmbisonicOrder (order);

            if (wrapper.getRequestedRoomId() != room || wrapper.getRequestedPlaybackSystemId() != system)
                wrapper.setRenderTarget (room, profileId, system);

            harness.waitForRoomData();
        }
    };
}

TEST (AudioPathRoomTest, WhatComesBackAfterAChangeStartsFromTheSignalOfNowNotFromWhenItLastPlayed)
{
    // A loud second through the first setting, two seconds of silence through the second one (its
    // load, both fades and the tail of what it heard of the loud second during its warm-up are
    // over by then), then back to the first setting (or to one whose load fails), still in
    // silence: the member that plays it once played the loud second, and nothing of that may sound.
    using Choose = std::function<void (ReverberantContent&, Harness&, int step)>;

    const auto roomSteps = [] (RoomSetting first, RoomSetting second, RoomSetting last) -> Choose
    {
        return [first, second, last] (ReverberantContent&, Harness& harness, int step)
        {
            (step == 0 ? first : step == 1 ? second : last).apply (harness);
            harness.processor.getAudioPath().setRequestedRenderModeAndTrim (roomMode, ProcessorAudioPath::defaultTrimDb);
        };
    };

    const RoomSetting reverberantRealTime { reverberantRoom, reverberantSystem, true, 3 };
    const RoomSetting reverberantPrerendered { reverberantRoom, reverberantSystem, false, 3 };
    const RoomSetting realTimeB { roomB, systemB, true, 3 }, prerenderedB { roomB, systemB, false, 3 };

    // A room the library does not hold: its load fails before it reaches the convolver, which
    // comes in with what it last held.
    const RoomSetting missing { 99, 99, false, 3 };

    struct Case { const char* name; Choose choose; };
    const Case cases[] {
        { "real time: room A, room B, room A", roomSteps (reverberantRealTime, realTimeB, reverberantRealTime) },
        { "real time, then prerendered, then real time", roomSteps (reverberantRealTime, reverberantPrerendered, reverberantRealTime) },
        { "real time: order 3, order 5, order 3", roomSteps (reverberantRealTime, { reverberantRoom, reverberantSystem, true, 5 }, reverberantRealTime) },
        { "prerendered: room A, room B, room A", roomSteps (reverberantPrerendered, prerenderedB, reverberantPrerendered) },
        { "prerendered, then real time, then prerendered", roomSteps (reverberantPrerendered, reverberantRealTime, reverberantPrerendered) },
        { "prerendered: room A, room B, a room whose data are missing", roomSteps (reverberantPrerendered, prerenderedB, missing) },
        { "headphone emulation A, B, A", [] (ReverberantContent& content, Harness& harness, int step)
          {
              auto& emulation = harness.processor.getAudioPath().getHeadphoneEmulation();
              emulation.setContentLoader (&content.content.library);
              emulation.setSelectedId (step == 1 ? longFilterB : longFilterA);
              selectEmulation (harness.processor);
          } },
        { "headphone compensation A, B, A", [] (ReverberantContent& content, Harness& harness, int step)
          {
              auto& compensation = harness.processor.getAudioPath().getHeadphoneCompensation();
              compensation.setContentLoader (&content.content.library);
              compensation.setSelectedId (step == 1 ? longFilterB : longFilterA);
              selectEmulation (harness.processor);
          } },
    };

    struct Stream { double rate; std::vector<int> blocks; };
    const Stream streams[] { { 44100.0, { 512 } }, { 96000.0, varyingBlocks } };

    for (const auto& stream : streams)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << stream.rate << " Hz, " << c.name);
            ReverberantContent content;
            auto harness = content.makeHarness (stream.rate, *std::max_element (stream.blocks.begin(), stream.blocks.end()));
            const auto second = (int) stream.rate;

            c.choose (content, *harness, 0);
            harness->settle (stream.blocks);

            auto loud = makeNoise (second, 0.5f, 17);
            harness->run (loud, stream.blocks);
            ASSERT_GT (loud.getMagnitude (second / 2, second / 2), 0.05f);

            c.choose (content, *harness, 1);
            Buffer away (2, 2 * second);
            away.clear();
            harness->run (away, stream.blocks);
            const auto endOfAway = away.getMagnitude (3 * second / 2, second / 2);

            c.choose (content, *harness, 2);
            Buffer back (2, second + second / 4);
            back.clear();
            harness->run (back, stream.blocks);
            const auto afterReturn = back.getMagnitude (0, back.getNumSamples());

            std::cout << "[ figures  ] " << stream.rate << " Hz, " << c.name << ": peak after the return "
                      << juce::Decibels::gainToDecibels (afterReturn, -300.0f) << " dBFS (last half second away "
                      << juce::Decibels::gainToDecibels (endOfAway, -300.0f) << " dBFS)" << std::endl;

            // Silent before the return, and nothing of the loud second after it: below -120 dBFS.
            EXPECT_LT (endOfAway, 1.0e-6f);
            EXPECT_LT (afterReturn, 1.0e-6f);

            // The last setting plays (a convolver that a failed load never reached, what it held).
            auto again = makeNoise (second / 2, 0.5f, 19);
            harness->run (again, stream.blocks);
            EXPECT_GT (again.getMagnitude (second / 4, second / 4), 0.05f);
        }
}

TEST (AudioPathRoomTest, ARoomWhoseLoadFailedPlaysWhenChosenAgainOnceItsDataAreThere)
{
    // Room A's render data are away when it is chosen: it plays the pass-through. Chosen again
    // with its data back, it comes in, as it does on a first choice.
    const auto rate = 48000.0;
    const auto roomLevel = dcLevel * preEngine * 0.562f * juce::Decibels::decibelsToGain (-1.0f);

    for (const bool realTime : { false, true })
    {
        SCOPED_TRACE (realTime ? "real time" : "prerendered");
        spatialWrapperTests::InstalledContent content;
        const auto folder = content.addRoom (roomA, systemA, spatialWrapperTests::singleTapRoom (1.0f, 0.0f));
        content.addProfile (profileId, 5, true);

        const auto data = folder.getChildFile ("stereo_48000.bin"), away = folder.getChildFile ("away.bin");
        ASSERT_TRUE (data.moveFileTo (away));

        auto harness = makeHarness (rate, 512, true, &content.library);
        auto& wrapper = harness->processor.getAudioPath().getSpatialWrapper();
        wrapper.setHeadTrackingEnabled (realTime);
        wrapper.setRenderTarget (roomA, profileId, systemA);
        harness->processor.getAudioPath().setRequestedRenderModeAndTrim (roomMode, ProcessorAudioPath::defaultTrimDb);
        harness->settle ({ 512 });

        auto dry = makeDc (2, (int) (rate * 0.5));
        harness->run (dry, { 512 });
        const auto dryLevel = dry.getSample (0, dry.getNumSamples() - 1);
        ASSERT_EQ (wrapper.getLoadedResponseLength(), 0);
        ASSERT_GT (std::abs (dryLevel - roomLevel), 0.2f * roomLevel);

        // The same target again, now that its data are back: it comes in through the usual
        // fades, and nothing on the audio thread allocates for it.
        ASSERT_TRUE (away.moveFileTo (data));
        wrapper.setRenderTarget (roomA, profileId, systemA);
        harness->waitForRoomData();

        auto back = makeDc (2, (int) (rate * 1.0));
        const std::vector<int> blocks { 512 };
        AllocationCounter counter;
        harness->run (back, blocks);
        EXPECT_EQ (counter.getNumAllocations() + counter.getNumDeallocations(), 0);
        EXPECT_GT (wrapper.getLoadedResponseLength(), 0);
        EXPECT_NEAR (back.getSample (0, back.getNumSamples() - 1), roomLevel, 2.0e-3f * roomLevel);
        EXPECT_EQ (findUnclean (back), -1);
    }
}
