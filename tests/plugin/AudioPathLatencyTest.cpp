/*
 * Checks that output timing matches the reported latency. Impulses are checked for every supported
 * rate, block pattern and render mode, the real-time room renderer included; with the plugin
 * switched off the output must equal the volume-scaled input delayed by exactly the latency; and a
 * mono input in emulation mode must keep the same delay. The shared helper
 * expectImpulsesDelayedByTheLatency carries out the impulse check.
 */
#include "tests/plugin/AudioPathTestSupport.h"

using namespace audioPathTests;

TEST (AudioPathLatencyTest, ImpulseArrivesAfterExactlyTheReportedLatencyInEveryModeRateAndBlockSize)
{
    // The room renderer has no content library here: the prerendered convolver stays empty and
    // the real-time renderer holds no data, and both pass their input through.
    struct Mode { int mode; bool realTime; };

    for (const auto rate : supportedRates)
        for (const auto& pattern : blockPatterns)
            for (const auto mode : { Mode { otherMode, false }, Mode { emulationMode, false }, Mode { roomMode, false }, Mode { roomMode, true } })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, blocks " << pattern.name << ", mode " << mode.mode << (mode.realTime ? " real time" : ""));
                // The harness is prepared for the largest block in the pattern, so every block
                // size it uses fits.
                auto harness = makeHarness (rate, pattern.maximum());
                // The realTime flag is passed in as the head-tracking switch, which is how the
                // room case is run on its real-time renderer.
                harness->processor.getAudioPath().getSpatialWrapper().setHeadTrackingEnabled (mode.realTime);
                harness->processor.getAudioPath().setRequestedRenderMode (mode.mode);
                expectImpulsesDelayedByTheLatency (*harness, pattern.sizes);
            }
}

TEST (AudioPathLatencyTest, SwitchedOffOutputIsTheVolumeScaledInputDelayedByTheLatency)
{
    for (const auto rate : supportedRates)
        for (const auto& pattern : blockPatterns)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, blocks " << pattern.name);
            auto harness = makeHarness (rate, pattern.maximum());
            harness->setParameter ("PluginState", 0.0f);
            harness->setVolumeDb (-6.0f);
            harness->settle (pattern.sizes);

            const auto latency = harness->processor.getLatencySamples();
            // The noise is the latency plus 3000 samples long, leaving 3000 output samples that
            // can be compared against the input.
            const auto input = makeNoise (latency + 3000, 0.5f, 7);
            auto signal = input;
            harness->run (signal, pattern.sizes);

            const auto gain = juce::Decibels::decibelsToGain (-6.0f);

            // Comparison starts at the latency, because earlier output samples have no input
            // sample to match.
            for (int c = 0; c < 2; ++c)
                for (int t = latency; t < signal.getNumSamples(); ++t)
                    ASSERT_NEAR (signal.getSample (c, t), gain * input.getSample (c, t - latency), 1.0e-6f) << "channel " << c << ", sample " << t;
        }
}

TEST (AudioPathLatencyTest, MonoInputFeedsBothEngineInputsAndKeepsTheLatency)
{
    for (const auto rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // The third argument false builds a harness with one input channel, which the next
        // assertion confirms.
        auto harness = makeHarness (rate, 64, false);
        ASSERT_EQ (harness->processor.getTotalNumInputChannels(), 1);
        harness->processor.getAudioPath().setRequestedRenderMode (emulationMode);
        expectImpulsesDelayedByTheLatency (*harness, { 64 });
    }
}
