#include "tests/plugin/AudioPathTestSupport.h"

using namespace audioPathTests;

TEST (AudioPathBypassTest, UnsupportedRatesPassTheInputThroughBitExactly)
{
    for (const double rate : { 22050.0, 32000.0, 100000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        auto harness = makeHarness (rate, 256);
        auto input = makeNoise (1000, 1.0f, 3);
        input.setSample (0, 10, std::numeric_limits<float>::denorm_min());
        input.setSample (1, 20, -0.0f);
        auto signal = input;

        harness->run (signal, { 256 });
        harness->processor.processBlockBypassed (signal, harness->midi);

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (signal.getReadPointer (c), input.getReadPointer (c), sizeof (float) * 1000), 0);

        EXPECT_EQ (harness->processor.getAudioPath().inputMeter.peakLeft.load(), 0.0f);
        EXPECT_EQ (harness->processor.getAudioPath().outputMeter.peakLeft.load(), 0.0f);
    }
}

TEST (AudioPathBypassTest, OfflineAutoBypassAndHostBypassDelayTheUntouchedInputByTheLatency)
{
    for (const auto rate : { 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);

        auto offline = makeHarness (rate, 512);
        offline->processor.setNonRealtime (true);
        offline->setVolumeDb (-12.0f);
        offline->processor.prepareToPlay (rate, 512);
        ASSERT_TRUE (offline->processor.getAudioPath().isOfflineAutoBypassActive());

        auto host = makeHarness (rate, 512);
        host->setVolumeDb (-12.0f);

        // Processing first: the host's bypass continues the delayed input that processBlock left,
        // so that switching to it keeps the timing without a gap.
        const Buffer warmUpInput = makeNoise (3000, 0.5f, 1);
        auto warmUp = warmUpInput;
        host->run (warmUp, { 512 });

        const auto latency = offline->processor.getLatencySamples();
        const auto input = makeNoise (latency + 2000, 0.5f, 11);
        auto offlineSignal = input;
        auto hostSignal = input;

        offline->run (offlineSignal, { 100 });

        for (int start = 0; start < hostSignal.getNumSamples(); start += 100)
        {
            Buffer block (hostSignal.getArrayOfWritePointers(), 2, start, std::min (100, hostSignal.getNumSamples() - start));
            host->processor.processBlockBypassed (block, host->midi);
        }

        for (const auto* signal : { &offlineSignal, &hostSignal })
            for (int c = 0; c < 2; ++c)
                for (int t = 0; t < signal->getNumSamples(); ++t)
                {
                    // Before the latency has passed: silence offline, the warm-up's delayed end for the host.
                    const auto expected = t >= latency ? input.getSample (c, t - latency)
                                        : signal == &offlineSignal ? 0.0f
                                                                   : warmUpInput.getSample (c, warmUpInput.getNumSamples() - latency + t);
                    ASSERT_EQ (signal->getSample (c, t), expected)
                        << (signal == &offlineSignal ? "offline" : "host") << " bypass, channel " << c << ", sample " << t;
                }
    }
}

TEST (AudioPathBypassTest, OfflineRenderingProcessesWhenAutoBypassIsOff)
{
    auto harness = makeHarness (48000.0, 512);
    harness->processor.setNonRealtime (true);
    harness->setPrivateParameter ("AutoBypassRender", 0.0f);
    harness->processor.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (harness->processor.getAudioPath().isOfflineAutoBypassActive());

    harness->processor.getAudioPath().setRequestedRenderMode (emulationMode);
    expectImpulsesDelayedByTheLatency (*harness, { 512 });

    // The switch is followed from the next block on, without a new preparation.
    harness->setPrivateParameter ("AutoBypassRender", 1.0f);
    EXPECT_FALSE (harness->processor.getAudioPath().isOfflineAutoBypassActive());
    auto block = makeNoise (512, 0.1f, 5);
    harness->run (block, { 512 });
    EXPECT_TRUE (harness->processor.getAudioPath().isOfflineAutoBypassActive());
}

TEST (AudioPathBypassTest, AutoBypassFollowsTheHostsOfflineSwitchBlockByBlockWithoutAClick)
{
    for (const auto rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        RoomContent room;
        auto harness = room.makeHarness (rate, 512);
        room.select (*harness, roomA, systemA, false, 3);
        harness->settle ({ 512 });

        const auto latency = harness->processor.getAudioPath().getReportedLatency();
        const auto fadeLength = (int) std::ceil (rate * ProcessorAudioPath::autoBypassFadeSeconds);
        const auto input = makeDc (2, (int) rate);
        const auto processedLevel = dcLevel * preEngine * 0.562f * juce::Decibels::decibelsToGain (-1.0f);

        // A prepared, running instance that the host switches to offline processing.
        auto before = input;
        harness->run (before, { 512 });
        ASSERT_NEAR (before.getSample (0, before.getNumSamples() - 1), processedLevel, 2.0e-3f * processedLevel);

        harness->processor.setNonRealtime (true);
        auto offline = input;
        harness->run (offline, { 512 });
        EXPECT_TRUE (harness->processor.getAudioPath().isOfflineAutoBypassActive());

        // From the next block the output cross-fades to the untouched input, delayed by the latency.
        for (int t = fadeLength; t < offline.getNumSamples(); ++t)
            ASSERT_EQ (offline.getSample (0, t), input.getSample (0, t - latency)) << "sample " << t;

        EXPECT_LT (largestStep (offline, 0, offline.getNumSamples()), 2.0f * processedLevel / (float) fadeLength);

        // Back in real time the room returns, also without a click.
        harness->processor.setNonRealtime (false);
        auto back = input;
        harness->run (back, { 512 });
        EXPECT_FALSE (harness->processor.getAudioPath().isOfflineAutoBypassActive());
        EXPECT_NEAR (back.getSample (0, back.getNumSamples() - 1), processedLevel, 2.0e-3f * processedLevel);
        EXPECT_LT (largestStep (back, 0, back.getNumSamples()), 0.02f * processedLevel);
    }
}
