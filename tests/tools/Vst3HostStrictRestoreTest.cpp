#include "plugin/OrbisonicAudioProcessor.h"
#include "support/IsolatedInstall.h"
#include "tests/tools/HostProgram.h"
#include "tests/tools/HostRoomContent.h"
#include "tests/tools/HostStateFile.h"
#include "tools/fixtures/ContentTreeWriter.h"

#include <gtest/gtest.h>

namespace
{
    /** The default room without render data (its tail is the latency alone), and a second room
        whose render data lengthen the tail. */
    void writeContent (const IsolatedInstall& install)
    {
        fixtures::ContentTreeWriter::Room studio;
        studio.id = 4;
        studio.name = "Studio";
        studio.sort = 1;
        fixtures::ContentTreeWriter::writeRoom (install.factoryFolder (dcSpace), studio);

        HostRoomContent::writeTapRoom (install, 6, "Hall", 2, 106);
        HostRoomContent::writeDefaultProfile (install);
    }

    /** The host's lines after its first "host: restore returned". */
    juce::StringArray hostLinesAfterTheRestore (const juce::String& output)
    {
        juce::StringArray after;
        bool returned = false;
        for (const auto& line : juce::StringArray::fromLines (output))
        {
            if (returned && line.startsWith ("host: "))
                after.add (line);
            returned = returned || line == "host: restore returned";
        }
        return after;
    }

    /** What every strict restore must show: no call of the plug-in inside the restore, the host
        told afterwards that the parameter values (read again) and the state changed, the restored
        room's tail, and the restored state saved again byte for byte. */
    void expectStrictRestore (int code, const juce::String& output, const juce::File& saved, const juce::MemoryBlock& restored)
    {
        EXPECT_EQ (code, 0) << output;
        EXPECT_TRUE (output.contains ("strict: no call of the plug-in came inside a state restore")) << output;
        EXPECT_FALSE (output.contains ("host: FAILED")) << output;

        const auto after = hostLinesAfterTheRestore (output);
        EXPECT_TRUE (after.contains ("host: state changed")) << output;
        EXPECT_TRUE (after.contains ("host: restart")) << output;
        EXPECT_TRUE (after.contains ("host: edit Volume = 0.25")) << output;

        EXPECT_TRUE (output.contains ("tail at activation: 0.0040 s")) << output;
        EXPECT_FALSE (output.contains ("\ntail: 0.0040 s")) << output;

        EXPECT_EQ (HostStateFile (saved).pluginBlock(), restored);
    }
}

TEST (Vst3HostStrictRestoreTest, StateAndPresetRestoreUnderTheHostsLockAndTheHostLearnsOfThemOnceTheCallHasReturned)
{
    IsolatedInstall install;
    writeContent (install);
    const auto folder = TestEnvironment::makeTemporaryFolder ("host-strict-restore");
    const auto hostDefault = folder.getChildFile ("default.state");
    const auto seeded = folder.getChildFile ("seeded.state");
    const auto preset = folder.getChildFile ("hall.vstpreset");

    auto [code, output] = HostProgram::run ({ "--seconds", "0.05", "--save-state", HostProgram::path (hostDefault) });
    ASSERT_EQ (code, 0) << output;

    // The second room and a lower volume, in the host's state file.
    juce::MemoryBlock restored;
    {
        OrbisonicAudioProcessor processor;
        processor.selectSpace (6);
        processor.parameters.getParameter ("Volume")->setValueNotifyingHost (0.25f);
        processor.getStateInformation (restored);
    }
    HostStateFile state (hostDefault);
    ASSERT_NE (state.hostXml, nullptr);
    state.setPluginBlock (restored);
    ASSERT_TRUE (state.write (seeded));

    // The host's state, restored before playing; the host also writes the result as a preset.
    const auto fromState = folder.getChildFile ("from-state.state");
    std::tie (code, output) = HostProgram::run ({ "--strict", "--notifications", "--load-state", HostProgram::path (seeded),
                                                  "--seconds", "0.1", "--save-state", HostProgram::path (fromState),
                                                  "--save-preset", HostProgram::path (preset) });
    {
        SCOPED_TRACE ("host state");
        expectStrictRestore (code, output, fromState, restored);
    }
    ASSERT_TRUE (preset.existsAsFile()) << output;

    // The preset, as a host's preset menu loads it: stopped, and with the editor open while audio
    // runs (the plug-in's messages then run on the host's thread, inside the restore too).
    struct Case { const char* name; juce::StringArray options; bool display; };
    const Case cases[] {
        { "preset, stopped", {}, false },
        { "preset, editor open, playing", { "--editor", "1", "--restore-in-editor" }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto saved = folder.getChildFile (juce::String (c.name).replaceCharacters (" ,", "__") + ".state");
        juce::StringArray command;
        if (c.display)
            command = { "xvfb-run", "-a", "-s", "-screen 0 1280x800x24" };
        command.addArray (HostProgram::command ({ "--strict", "--notifications", "--load-preset", HostProgram::path (preset),
                                                  "--seconds", "0.1", "--save-state", HostProgram::path (saved) }));
        command.addArray (c.options);

        std::tie (code, output) = HostProgram::runCommand (command);
        EXPECT_TRUE (output.contains ("preset: loaded")) << output;
        expectStrictRestore (code, output, saved, restored);
    }
}

TEST (Vst3HostStrictRestoreTest, EveryRestoredValueReachesAHostThatKeepsCopiesOfItsOwnAndStays)
{
    // A host that pushes its own copy of a value into the plug-in when it next reads it, and takes
    // the restored values only when setComponentState says they are applied or a restart asks it:
    // a restored value must reach its copies before it reads them, and nothing afterwards may undo
    // it, in the controller or in the plug-in's own state.
    IsolatedInstall install;
    writeContent (install);
    const auto folder = TestEnvironment::makeTemporaryFolder ("host-shadow-values");
    const auto hostDefault = folder.getChildFile ("default.state");
    auto [code, output] = HostProgram::run ({ "--seconds", "0.05", "--save-state", HostProgram::path (hostDefault) });
    ASSERT_EQ (code, 0) << output;

    const auto valueLine = [] (const juce::String& name, double value)
    {
        const juce::String v (value);
        return "values: " + name + " restored " + v + ", the host's copy right after the load " + v
               + ", a moment after the restart " + v + ", the controller's " + v;
    };

    // The hall at +9 dB (0.6875 of the range), on and switched off.
    struct Case { const char* name; bool switchedOff; };
    for (const auto& c : { Case { "hall at +9 dB", false }, Case { "hall at +9 dB, switched off", true } })
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock restored;
        {
            OrbisonicAudioProcessor processor;
            processor.selectSpace (6);
            processor.parameters.getParameter ("Volume")->setValueNotifyingHost (0.6875f);
            if (c.switchedOff)
                processor.parameters.getParameter ("PluginState")->setValueNotifyingHost (0.0f);
            processor.getStateInformation (restored);
        }
        const auto name = juce::String (c.name).replaceCharacters (" ,+", "___");
        const auto seeded = folder.getChildFile (name + ".state"), preset = folder.getChildFile (name + ".vstpreset");
        HostStateFile state (hostDefault);
        ASSERT_NE (state.hostXml, nullptr);
        state.setPluginBlock (restored);
        ASSERT_TRUE (state.write (seeded));
        std::tie (code, output) = HostProgram::run ({ "--load-state", HostProgram::path (seeded), "--seconds", "0.05",
                                                      "--save-preset", HostProgram::path (preset) });
        ASSERT_EQ (code, 0) << output;

        // As a session restores it, and as a preset is loaded, with the transport stopped.
        for (const auto* option : { "--load-state", "--load-preset" })
        {
            SCOPED_TRACE (option);
            const auto file = juce::String (option) == "--load-state" ? seeded : preset;
            std::tie (code, output) = HostProgram::run ({ "--strict", option, HostProgram::path (file), "--seconds", "0.05" });
            EXPECT_EQ (code, 0) << output;
            EXPECT_TRUE (output.contains ("values: setComponentState answered kResultOk")) << output;
            EXPECT_TRUE (output.contains (valueLine ("Volume", 0.6875))) << output;
            if (c.switchedOff)
                EXPECT_TRUE (output.contains (valueLine ("Plugin State", 0.0))) << output;
            EXPECT_TRUE (output.contains ("values: the plug-in's own state is the restored state, byte for byte")) << output;
            EXPECT_TRUE (output.contains ("strict: every restored value reached the host's copies and stayed")) << output;
        }
    }
}
