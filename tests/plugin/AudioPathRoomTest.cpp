#include "tests/plugin/AudioPathTestSupport.h"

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
