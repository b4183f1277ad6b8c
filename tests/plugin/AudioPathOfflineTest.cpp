#include "tests/plugin/AudioPathTestSupport.h"

using namespace audioPathTests;

namespace
{
    /** Sends one impulse on the left input and checks that the output is the room's answer: the
        left ear after exactly the reported latency, the right ear at -0.5 five processing-rate
        samples later (a dry signal would leave the right side silent). */
    void expectRoomAnswerToAnImpulse (Harness& harness, Buffer& signal, int position)
    {
        const auto latency = harness.processor.getAudioPath().getReportedLatency();
        const auto delays = earDelays (harness);
        float peaks[2] {};

        for (int c = 0; c < 2; ++c)
        {
            const auto* samples = signal.getReadPointer (c) + position;
            const auto peak = std::max_element (samples, samples + latency + 1024, [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_EQ (peak - samples, latency + delays[(size_t) c]) << "channel " << c;
            peaks[c] = *peak;
        }

        EXPECT_GT (peaks[0], 0.1f);
        EXPECT_NEAR (peaks[1] / peaks[0], -0.5f, 0.02f);
    }
}

TEST (AudioPathOfflineTest, ImpulseRightAfterPreparationMeetsTheRoomInEveryRateAndProcessingMode)
{
    struct Start { const char* name; bool afterRateChange; };

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const bool offline : { false, true })
            for (const auto start : { Start { "fresh instance", false }, Start { "after a rate change", true } })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, " << (offline ? "offline, " : "real time, ") << start.name);
                RoomContent room;
                Harness harness (rate, 512, true, &room.content.library, false);
                harness.rate = rate;
                harness.setPrivateParameter ("AutoBypassRender", 0.0f);

                // As in the product, the room is chosen before the host prepares.
                auto& wrapper = harness.processor.getAudioPath().getSpatialWrapper();
                wrapper.setRenderTarget (roomA, profileId, systemA);
                harness.processor.getAudioPath().setRequestedRenderMode (roomMode);

                if (start.afterRateChange)
                {
                    // The instance has played at another rate before.
                    harness.processor.prepareToPlay (rate == 48000.0 ? 44100.0 : 48000.0, 512);
                    harness.waitForRoomData();
                    auto before = makeNoise (24000, 0.25f, 3);
                    harness.run (before, { 512 });
                }

                harness.processor.setNonRealtime (offline);
                harness.processor.prepareToPlay (rate, 512);

                // In real time the room fades in once it has loaded; offline it is there at once.
                if (! offline)
                    harness.settle ({ 512 });

                Buffer signal (2, harness.processor.getAudioPath().getReportedLatency() + 2048);
                signal.clear();
                signal.setSample (0, 0, 0.25f);
                harness.run (signal, { 512 });

                ASSERT_EQ (findUnclean (signal), -1);
                expectRoomAnswerToAnImpulse (harness, signal, 0);
            }
}

TEST (AudioPathOfflineTest, OfflineBlocksWaitForARoomRequestedWhileRendering)
{
    RoomContent room;
    auto harness = room.makeHarness (48000.0, 512);
    harness->setPrivateParameter ("AutoBypassRender", 0.0f);
    harness->processor.setNonRealtime (true);
    room.select (*harness, roomA, systemA, false, 3);
    auto before = makeDc (2, 48000 / 2);
    harness->run (before, { 512 });

    // Requested between two blocks: the next block waits for the load instead of rendering on
    // without the new room, which then fades in.
    harness->processor.getAudioPath().getSpatialWrapper().setRenderTarget (roomB, profileId, systemB);
    auto change = makeDc (2, 48000 / 2);
    harness->run (change, { 512 });
    EXPECT_FALSE (harness->processor.getAudioPath().getSpatialWrapper().isLoadPending());

    const auto levelA = dcLevel * preEngine * 0.562f * juce::Decibels::decibelsToGain (-1.0f);
    EXPECT_NEAR (change.getSample (0, change.getNumSamples() - 1), 0.5f * levelA, 2.0e-3f * levelA);
    EXPECT_LT (largestStep (change, 0, change.getNumSamples()), 0.02f * levelA);
}

TEST (AudioPathOfflineTest, ALoadThatNeverEndsIsWaitedForOnceAndLoggedOnce)
{
    struct CapturingLogger : juce::Logger
    {
        juce::StringArray lines;
        void logMessage (const juce::String& message) override { lines.add (message); }
    };

    RoomContent room;
    auto harness = room.makeHarness (48000.0, 512);
    harness->setPrivateParameter ("AutoBypassRender", 0.0f);
    harness->processor.setNonRealtime (true);

    // A request whose load never starts stays pending.
    SpatialWrapperTestAccess::beginRenderTarget (harness->processor.getAudioPath().getSpatialWrapper(), roomB, profileId, systemB);
    ASSERT_TRUE (harness->processor.getAudioPath().getSpatialWrapper().isLoadPending());

    CapturingLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    auto signal = makeNoise (4 * 512, 0.25f, 7);
    harness->run (signal, { 512 });
    juce::Logger::setCurrentLogger (nullptr);

    // The render goes on after the bound, and says so once.
    ASSERT_EQ (logger.lines.size(), 1);
    EXPECT_TRUE (logger.lines[0].contains ("did not load")) << logger.lines[0];
    EXPECT_EQ (findUnclean (signal), -1);
}
