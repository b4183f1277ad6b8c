#include "plugin/OrbisonicAudioProcessor.h"
#include "support/IsolatedInstall.h"
#include "tests/tools/HostAudioFiles.h"
#include "tests/tools/HostProgram.h"
#include "tests/tools/HostRoomContent.h"
#include "tests/tools/HostStateFile.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
    /** The default room: one tap, through the default profile. */
    void writeRoomContent (const IsolatedInstall& install)
    {
        HostRoomContent::writeTapRoom (install, 4, "Studio", 1, 104);
        HostRoomContent::writeDefaultProfile (install);
    }

    /** Where each channel peaks, and how loud. */
    std::pair<int, float> peakOf (const juce::AudioBuffer<float>& audio, int channel)
    {
        const auto* samples = audio.getReadPointer (channel);
        const auto peak = std::max_element (samples, samples + audio.getNumSamples(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        return { (int) (peak - samples), *peak };
    }
}

TEST (Vst3HostRoomTest, StrictHostHearsTheDefaultRoomInRealTimeAndOfflineAndTheBypassOfflineWhenItIsOn)
{
    IsolatedInstall install;
    writeRoomContent (install);
    const auto folder = TestEnvironment::makeTemporaryFolder ("host-room");
    const auto impulse = folder.getChildFile ("impulse.wav");
    ASSERT_TRUE (HostAudioFiles::writeImpulse (impulse, 48000.0));

    // A host state whose plug-in has "AutoBypassRender" off: the offline render keeps the room.
    const auto hostDefault = folder.getChildFile ("default.state");
    auto [code, output] = HostProgram::run ({ "--seconds", "0.05", "--save-state", HostProgram::path (hostDefault) });
    ASSERT_EQ (code, 0) << output;

    const auto renderingState = folder.getChildFile ("rendering.state");
    {
        OrbisonicAudioProcessor processor;
        processor.hiddenProcessor.privateParameters.getParameter ("AutoBypassRender")->setValueNotifyingHost (0.0f);
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        HostStateFile state (hostDefault);
        ASSERT_NE (state.hostXml, nullptr);
        state.setPluginBlock (block);
        ASSERT_TRUE (state.write (renderingState));
    }

    struct Case { const char* name; juce::StringArray options; bool room; };
    const Case cases[] {
        { "real time", { "--settle", "0.5" }, true },
        { "offline", { "--offline", "--load-state", HostProgram::path (renderingState) }, true },
        { "offline, auto-bypass on", { "--offline" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto rendered = folder.getChildFile (juce::String (c.name).replaceCharacters (" ,", "__") + ".wav");
        auto options = c.options;
        options.addArray ({ "--rate", "48000", "--block", "480", "--in", HostProgram::path (impulse), "--out", HostProgram::path (rendered) });

        std::tie (code, output) = HostProgram::run (options);
        ASSERT_EQ (code, 0) << output;
        EXPECT_TRUE (output.contains ("inputs: 2, outputs: 2\n")) << output;
        EXPECT_TRUE (output.contains ("latency: 192 samples")) << output;

        const auto audio = HostAudioFiles::read (rendered);
        ASSERT_EQ (audio.getNumChannels(), 2);
        const auto [leftAt, left] = peakOf (audio, 0);
        const auto [rightAt, right] = peakOf (audio, 1);

        // The room: both ears; the bypass: the untouched input, delayed by the latency.
        EXPECT_EQ (leftAt, 192);
        if (c.room)
        {
            EXPECT_GT (left, 0.1f);
            EXPECT_EQ (rightAt, 197);
            EXPECT_NEAR (right / left, -0.5f, 0.01f);
            EXPECT_FALSE (output.contains ("tail: 0.0040 s")) << output;   // the room's response lengthens it

            // The host read the room's tail already when it activated the plug-in, before the
            // room had loaded.
            const auto finalTail = output.fromFirstOccurrenceOf ("\ntail: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
            EXPECT_TRUE (output.contains ("tail at activation: " + finalTail + "\n")) << output;
        }
        else
        {
            EXPECT_FLOAT_EQ (left, 0.25f);
            EXPECT_EQ (right, 0.0f);
        }
    }
}

TEST (Vst3HostRoomTest, HostsBypassParameterFadesToTheDelayedInputAndTheRoomReturnsWithNothingFromBeforeIt)
{
    IsolatedInstall install;
    writeRoomContent (install);
    const auto folder = TestEnvironment::makeTemporaryFolder ("host-bypass");

    // The host's bypass is on from the first block after half a second to one and a half; a loud
    // tone plays until the bypass begins (fading out over 5 ms, so that the input itself never
    // steps), then silence. The room's output of the tone's end is still sounding at the switch.
    constexpr double rate = 48000.0;
    constexpr int block = 333, latency = 192;
    const auto switchAt = (24000 + block - 1) / block * block, returnAt = (72000 + block - 1) / block * block;
    juce::AudioBuffer<float> tone (2, (int) (2.0 * rate));
    const int stopAt = switchAt, fadeLength = (int) (0.005 * rate);
    for (int t = 0; t < tone.getNumSamples(); ++t)
    {
        const auto gain = t >= stopAt ? 0.0f : t < stopAt - fadeLength ? 0.5f
                        : 0.25f + 0.25f * std::cos (juce::MathConstants<float>::pi * (float) (t - stopAt + fadeLength) / (float) fadeLength);
        for (int c = 0; c < 2; ++c)
            tone.setSample (c, t, gain * (float) std::sin (juce::MathConstants<double>::twoPi * 250.0 * t / rate));
    }

    const auto input = folder.getChildFile ("tone.wav");
    ASSERT_TRUE (HostAudioFiles::write (input, tone, rate));

    const auto rendered = folder.getChildFile ("bypassed.wav");
    const auto [code, output] = HostProgram::run ({ "--settle", "0.5", "--rate", "48000", "--block", juce::String (block),
                                                    "--in", HostProgram::path (input), "--out", HostProgram::path (rendered),
                                                    "--bypass", juce::String (switchAt / rate, 7) + ",1.5" });
    ASSERT_EQ (code, 0) << output;
    EXPECT_TRUE (output.contains ("host bypass: samples " + juce::String (switchAt) + " to 72000\n")) << output;
    EXPECT_TRUE (output.contains ("latency: 192 samples")) << output;

    const auto audio = HostAudioFiles::read (rendered);
    ASSERT_EQ (audio.getNumChannels(), 2);
    ASSERT_EQ (audio.getNumSamples(), tone.getNumSamples());

    const auto largestStep = [&audio] (int from, int to)
    {
        float largest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int t = from; t < to; ++t)
                largest = std::max (largest, std::abs (audio.getSample (c, t) - audio.getSample (c, t - 1)));
        return largest;
    };

    // The room's tone steps from sample to sample by as much as it steps at all; the fade to the
    // delayed input steps no more than that (an instant switch would step by half the tone).
    const auto roomSteps = largestStep (latency + 1000, switchAt);
    const auto roomPeak = audio.getMagnitude (latency + 1000, switchAt - latency - 1000);
    EXPECT_GT (roomPeak, 0.8f);
    EXPECT_LT (largestStep (switchAt, switchAt + (int) (0.1 * rate)), 1.05f * roomSteps);
    std::cout << "[ figures  ] through the bundle: largest step entering the bypass "
              << largestStep (switchAt, switchAt + (int) (0.1 * rate)) << ", of the room's own tone " << roomSteps
              << "; peak after the return " << audio.getMagnitude (returnAt, audio.getNumSamples() - returnAt) << std::endl;

    // After the bypass the room starts from the silence of now: nothing of the tone comes back.
    EXPECT_LT (audio.getMagnitude (returnAt, audio.getNumSamples() - returnAt), 1.0e-6f);
}
