#include "tests/plugin/AudioPathTestSupport.h"

using namespace audioPathTests;

TEST (AudioPathFadeTest, ModeChangeFadesOutOverATenthOfASecondSwitchesAtSilenceAndFadesIn)
{
    for (const auto rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto harness = makeHarness (rate, 64);
        auto& processor = harness->processor;
        const auto pipeline = processor.getAudioPath().getReportedLatency() - 192 * (int) (rate / 48000.0);   // the oversampler's share
        const auto fadeLength = (int) (rate * 0.1);

        // Starts from the pass-through mode.
        processor.getAudioPath().setRequestedRenderMode (otherMode);

        auto before = makeDc (2, (int) (rate * 0.3));
        harness->run (before, { 64 });
        ASSERT_NEAR (before.getSample (0, before.getNumSamples() - 1), otherModeLevel, 1.0e-4f);
        EXPECT_EQ (processor.getAudioPath().getCurrentRenderMode(), otherMode);

        selectEmulation (processor);

        auto signal = makeDc (2, (int) (rate * 0.4));
        harness->run (signal, { 64 });

        // Halfway through the fade-out the old mode plays at half level, still with its trim.
        EXPECT_NEAR (signal.getSample (0, pipeline + fadeLength / 2), 0.5f * otherModeLevel, 0.01f * otherModeLevel);

        // Silence at the switch, then the new mode fades in to its level and trim.
        const auto* samples = signal.getReadPointer (0);
        const auto quietest = std::min_element (samples, samples + fadeLength + pipeline + 200, [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_LT (std::abs (*quietest), 1.0e-3f * otherModeLevel);
        EXPECT_NEAR (quietest - samples, pipeline + fadeLength, 64 + 192 * 4);
        EXPECT_NEAR (signal.getSample (0, signal.getNumSamples() - 1), emulationLevel, 1.0e-4f);
        EXPECT_LT (largestStep (signal, 0, signal.getNumSamples()), 0.05f * emulationLevel);
        EXPECT_EQ (processor.getAudioPath().getCurrentRenderMode(), emulationMode);
    }
}

TEST (AudioPathFadeTest, RequestThatReturnsDuringTheFadeOutFadesOutAndInCompletelyWithoutAJump)
{
    auto harness = makeHarness (48000.0, 64);
    auto before = makeDc (2, 48000 / 4);
    harness->run (before, { 64 });

    harness->processor.getAudioPath().setRequestedRenderMode (emulationMode);
    auto signal = makeDc (2, 48000 / 2);
    harness->run (signal, { 64 }, 0, 1600);
    harness->processor.getAudioPath().setRequestedRenderMode (otherMode);
    harness->run (signal, { 64 }, 1600);

    // The level keeps falling after the request returned ...
    EXPECT_LT (signal.getSample (0, 1700), signal.getSample (0, 1590));
    EXPECT_LT (largestStep (signal, 0, signal.getNumSamples()), 0.05f * otherModeLevel);

    // ... reaches silence and comes back in the same mode.
    const auto* samples = signal.getReadPointer (0);
    EXPECT_LT (*std::min_element (samples, samples + 6000), 1.0e-3f * otherModeLevel);
    EXPECT_NEAR (signal.getSample (0, signal.getNumSamples() - 1), otherModeLevel, 1.0e-4f);
    EXPECT_EQ (harness->processor.getAudioPath().getCurrentRenderMode(), otherMode);
}

TEST (AudioPathFadeTest, TrimChangeWithoutModeChangeAppliesAtTheNextBlock)
{
    auto harness = makeHarness (48000.0, 64);
    selectEmulation (harness->processor);
    harness->settle ({ 64 });

    harness->processor.getAudioPath().setOutputTrimDb (-1.0f);
    auto signal = makeDc (2, 256);
    harness->run (signal, { 64 });

    // The DC reaches the output after the engine's 192 samples, at the new trim at once (before
    // it, only the transforms' rounding: a millionth of the level at most).
    EXPECT_NEAR (signal.getSample (0, 191), 0.0f, 1.0e-6f);
    EXPECT_NEAR (signal.getSample (0, 192), emulationLevel * juce::Decibels::decibelsToGain (1.0f), 1.0e-4f);
}

TEST (AudioPathFadeTest, SwitchingOffCrossFadesToTheDryInputAndSwitchingOnResetsTheEngineOnceAndFadesBack)
{
    for (const auto rate : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto harness = makeHarness (rate, 256);
        auto& processor = harness->processor;
        selectEmulation (processor);

        auto on = makeDc (2, (int) (rate * 0.5));
        harness->run (on, { 256 });
        const auto wet = on.getSample (0, on.getNumSamples() - 1);
        ASSERT_NEAR (wet, emulationLevel, 2.0e-3f * emulationLevel);

        // The mixer moves linearly over 50 ms between the wet output and the equally delayed dry input.
        const auto mixLength = (int) (rate * 0.05);

        harness->setParameter ("PluginState", 0.0f);
        auto off = makeDc (2, (int) (rate * 0.1));
        harness->run (off, { 256 });

        EXPECT_NEAR (off.getSample (0, mixLength / 2), 0.5f * (wet + dcLevel), 0.01f * dcLevel);
        EXPECT_LT (largestStep (off, 0, off.getNumSamples()), 2.0f * (wet - dcLevel) / (float) mixLength);
        EXPECT_EQ (off.getSample (0, off.getNumSamples() - 1), dcLevel);
        EXPECT_EQ (processor.getAudioPath().getResetCount(), 0);

        // Back on, the engine starts again from silence and hears the input fade in along a
        // raised cosine over the mixer's 50 ms: its output arrives after the latency, when the
        // mixer has hardly begun to fade it in.
        harness->setParameter ("PluginState", 1.0f);
        auto back = makeDc (2, (int) (rate * 0.1));
        harness->run (back, { 256 });

        // (The oversampler's filters let the wet begin up to their round trip before the latency.)
        const auto silentWet = 192 * (int) (rate / 48000.0) - 2;
        const auto latency = processor.getAudioPath().getReportedLatency();
        const auto inputFade = [&] (int t) { return 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) (t - latency) / (float) mixLength); };
        EXPECT_EQ (processor.getAudioPath().getResetCount(), 1);
        EXPECT_NEAR (back.getSample (0, silentWet), dcLevel * (1.0f - (float) silentWet / (float) mixLength), 0.01f * dcLevel);
        EXPECT_NEAR (back.getSample (0, mixLength / 2), 0.5f * (wet * inputFade (mixLength / 2) + dcLevel), 0.01f * dcLevel);
        EXPECT_LT (largestStep (back, 0, back.getNumSamples()), 0.1f * wet);
        EXPECT_NEAR (back.getSample (0, back.getNumSamples() - 1), wet, 1.0e-5f);
    }
}

TEST (AudioPathFadeTest, SafeHeadroomGlidesTheVolumeToMinusTwelveAndHoldsItAgainstAutomation)
{
    auto harness = makeHarness (48000.0, 128);
    harness->setParameter ("PluginState", 0.0f);     // the dry path shows the volume stage alone
    harness->setVolumeDb (6.0f);

    auto settled = makeDc (2, 48000 / 4);
    harness->run (settled, { 128 });
    const auto loud = dcLevel * juce::Decibels::decibelsToGain (6.0f);
    const auto safe = dcLevel * juce::Decibels::decibelsToGain (-12.0f);
    ASSERT_NEAR (settled.getSample (0, settled.getNumSamples() - 1), loud, 1.0e-6f);

    harness->setPrivateParameter ("SafeHeadroom", 1.0f);
    auto glide = makeDc (2, 48000 / 5);
    harness->run (glide, { 128 });

    // The change reaches the output after the latency and glides over 50 ms (2400 samples).
    const auto latency = harness->processor.getLatencySamples();
    EXPECT_NEAR (glide.getSample (0, latency - 1), loud, 1.0e-6f);
    EXPECT_NEAR (glide.getSample (0, latency + 1200), 0.5f * (loud + safe), 0.01f * loud);
    EXPECT_NEAR (glide.getSample (0, latency + 2400), safe, 1.0e-6f);
    EXPECT_LE (largestStep (glide, 0, glide.getNumSamples()), (loud - safe) / 2400.0f * 1.01f);

    for (int t = 1; t < glide.getNumSamples(); ++t)
        ASSERT_LE (glide.getSample (0, t), glide.getSample (0, t - 1)) << t;

    // Automation while safe headroom is on is pushed back and never reaches the output.
    harness->setVolumeDb (6.0f);
    EXPECT_NEAR (harness->processor.parameters.getParameter ("Volume")->convertFrom0to1 (harness->processor.parameters.getParameter ("Volume")->getValue()), -12.0f, 1.0e-3f);
    auto held = makeDc (2, 48000 / 10);
    harness->run (held, { 128 });

    for (int t = 0; t < held.getNumSamples(); ++t)
        ASSERT_NEAR (held.getSample (0, t), safe, 1.0e-6f) << t;

    // Off again: back to the volume from before.
    harness->setPrivateParameter ("SafeHeadroom", 0.0f);
    auto restored = makeDc (2, 48000 / 5);
    harness->run (restored, { 128 });
    EXPECT_NEAR (restored.getSample (0, restored.getNumSamples() - 1), loud, 1.0e-6f);
}
