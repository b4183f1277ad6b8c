/*
 * Runs the host program three times to check that the plug-in's state round-trips. The first run
 * sets two parameters and saves; a processor in this program then adds non-parameter values to
 * that block. A second run restores and saves, and a third restores the second's file and must
 * save identical bytes. A final restore into a local processor confirms that each parameter and
 * non-parameter value kept its value, and the non-parameter values also their type.
 */
#include "plugin/OrbisonicAudioProcessor.h"
#include "support/TestEnvironment.h"
#include "tests/tools/HostProgram.h"
#include "tests/tools/HostStateFile.h"

#include <gtest/gtest.h>

TEST (Vst3HostStateTest, StateSavedByOneInstanceRestoresIntoANewOneAndSavesTheSameBytes)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("host-state");
    const auto first = folder.getChildFile ("first.state");
    const auto seeded = folder.getChildFile ("seeded.state");
    const auto second = folder.getChildFile ("second.state");
    const auto third = folder.getChildFile ("third.state");

    // One host instance changes a parameter and saves its state.
    auto [code, output] = HostProgram::run ({ "--seconds", "0.1", "--set", "Volume=0.25", "--set", "Plugin State=0", "--save-state", HostProgram::path (first) });
    ASSERT_EQ (code, 0) << output;

    HostStateFile firstState (first);
    ASSERT_NE (firstState.hostXml, nullptr);
    ASSERT_GT (firstState.pluginBlockSize(), 9u) << "the component state does not start with the plug-in's block";

    // The host offers no way to set non-parameter values, so they are written into the saved
    // block by an instance of the processor in this program.
    juce::MemoryBlock expected;
    {
        OrbisonicAudioProcessor processor;
        const auto block = firstState.pluginBlock();
        // Restoring the host's block first keeps the parameters the host set, so the block written
        // back carries both those and the new non-parameter values.
        processor.setStateInformation (block.getData(), (int) block.getSize());
        // The host sets parameters by the name Plugin State, while the processor looks the same
        // switch up as PluginState; Volume is the same in both.
        EXPECT_FLOAT_EQ (processor.parameters.getParameter ("Volume")->getValue(), 0.25f);
        EXPECT_FLOAT_EQ (processor.parameters.getParameter ("PluginState")->getValue(), 0.0f);

        // 2^53 + 1 cannot be held exactly in a double, so the later equalsWithSameType check fails
        // if this value passes through a double anywhere in saving or restoring.
        processor.setNonParameterData (0, (juce::int64) 9007199254740993LL);
        processor.setNonParameterData (1, (juce::int64) 12);
        // A bool and plain ints sit beside the int64 values, so the final checks also catch a
        // value that comes back with another type.
        processor.setNonParameterData (4, true);
        processor.setNonParameterData (6, 5);
        processor.setNonParameterData (11, 3);
        processor.getStateInformation (expected);
    }
    firstState.setPluginBlock (expected);
    ASSERT_TRUE (firstState.write (seeded));

    // A new host instance restores it, checks its own round trip and saves; a third one
    // restores that and saves the same bytes again.
    std::tie (code, output) = HostProgram::run ({ "--seconds", "0.1", "--load-state", HostProgram::path (seeded), "--state-roundtrip", "--save-state", HostProgram::path (second) });
    ASSERT_EQ (code, 0) << output;
    std::tie (code, output) = HostProgram::run ({ "--seconds", "0.1", "--load-state", HostProgram::path (second), "--save-state", HostProgram::path (third) });
    ASSERT_EQ (code, 0) << output;

    const HostStateFile secondState (second);
    // The second save must equal the block seeded into the restore, so restoring and saving
    // changes nothing the processor wrote.
    EXPECT_EQ (secondState.pluginBlock(), expected);

    juce::MemoryBlock secondBytes, thirdBytes;
    second.loadFileAsData (secondBytes);
    third.loadFileAsData (thirdBytes);
    // Comparing whole files, host part included, shows that a state restored from a host-saved
    // file saves identically again.
    EXPECT_EQ (thirdBytes, secondBytes);

    OrbisonicAudioProcessor check;
    const auto block = secondState.pluginBlock();
    check.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (check.parameters.getParameter ("Volume")->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (check.parameters.getParameter ("PluginState")->getValue(), 0.0f);
    EXPECT_TRUE (check.getNonParameterData (0).equalsWithSameType ((juce::int64) 9007199254740993LL));
    EXPECT_TRUE (check.getNonParameterData (1).equalsWithSameType ((juce::int64) 12));
    EXPECT_TRUE (check.getNonParameterData (4).equalsWithSameType (true));
    EXPECT_TRUE (check.getNonParameterData (6).equalsWithSameType (5));
    EXPECT_TRUE (check.getNonParameterData (11).equalsWithSameType (3));
}
