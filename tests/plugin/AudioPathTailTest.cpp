#include "tests/plugin/AudioPathTestSupport.h"

using namespace audioPathTests;

TEST (AudioPathTailTest, TailIsTheRoomsResponseAndTheLatencyInRoomModeAndTheLatencyOtherwise)
{
    struct ChangeCounter : juce::AudioProcessorListener
    {
        int latencyChanges = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { latencyChanges += details.latencyChanged ? 1 : 0; }
    };

    RoomContent room;
    auto harness = room.makeHarness (96000.0, 512);
    auto& processor = harness->processor;
    const auto latencyOnly = processor.getAudioPath().getReportedLatency() / 96000.0;

    // No room: the latency alone.
    room.select (*harness, 0, 0, false, 3);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), latencyOnly);

    ChangeCounter counter;
    processor.addListener (&counter);
    processor.timerCallback();
    const auto announcedBefore = counter.latencyChanges;

    for (const bool realTime : { false, true })
    {
        SCOPED_TRACE (realTime ? "real-time engine" : "prerendered");
        room.select (*harness, roomA, systemA, realTime, 3);
        const auto response = processor.getAudioPath().getSpatialWrapper().getLoadedResponseLength();
        EXPECT_GT (response, 0);
        EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), latencyOnly + response / 48000.0);
    }

    // The host hears of the change once, at the timer's next tick, and not again while it holds.
    processor.timerCallback();
    processor.timerCallback();
    EXPECT_EQ (counter.latencyChanges, announcedBefore + 1);

    selectEmulation (processor);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), latencyOnly);
    processor.timerCallback();
    EXPECT_EQ (counter.latencyChanges, announcedBefore + 2);

    processor.removeListener (&counter);
}

TEST (AudioPathTailTest, TailReadBeforeTheRoomsLoadHasFinishedCoversThatRoom)
{
    // A room ten times as long as the first, so that a tail that still counts the room before
    // (or nothing) falls short of it.
    constexpr juce::int64 longRoom = 13, longSystem = 23;

    for (const bool realTime : { false, true })
    {
        SCOPED_TRACE (realTime ? "real-time engine" : "prerendered");
        RoomContent room;
        room.content.addRoom (longRoom, longSystem, fixtures::RenderDataGenerator::makeRoom (16, 4, 6, fixtures::RenderDataGenerator::Shape::decaying, 5));
        auto harness = room.makeHarness (48000.0, 512);
        auto& processor = harness->processor;
        auto& wrapper = processor.getAudioPath().getSpatialWrapper();
        const auto latencyOnly = processor.getAudioPath().getReportedLatency() / 48000.0;

        wrapper.setHeadTrackingEnabled (realTime);
        harness->waitForRoomData();
        processor.getAudioPath().setRequestedRenderMode (roomMode);

        for (const auto& [roomId, systemId] : { std::pair { roomA, systemA }, std::pair { longRoom, longSystem } })
        {
            SCOPED_TRACE (roomId);
            double tailBeforeLoad = 0.0;
            bool pending = false;

            {
                // The loader cannot read the room's render data while this is held.
                const juce::ScopedLock loadHeldBack (OrbisonicDCLoaderTestAccess::renderDataLock (room.content.library));
                wrapper.setRenderTarget (roomId, profileId, systemId);
                pending = wrapper.isLoadPending();
                tailBeforeLoad = processor.getTailLengthSeconds();
            }

            harness->waitForRoomData();
            ASSERT_TRUE (pending);

            const auto loaded = wrapper.getLoadedResponseLength();
            EXPECT_GT (loaded, 0);
            EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), latencyOnly + loaded / 48000.0);
            EXPECT_DOUBLE_EQ (tailBeforeLoad, processor.getTailLengthSeconds());
        }
    }
}
