#include "support/TestEnvironment.h"
#include "tests/tools/FactorySetFolder.h"
#include "tests/tools/HostAudioFiles.h"
#include "tests/tools/HostProgram.h"

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>
#include <unistd.h>

// The install step of the demo lies in the checkout: its path is given to this file alone.
#if ! defined (VS_INSTALL_FACTORY_CONTENT_SCRIPT)
 #error "VS_INSTALL_FACTORY_CONTENT_SCRIPT names scripts/install-factory-content (set by tests/CMakeLists.txt)"
#endif

namespace
{
    /** A machine made of scratch folders: an install prefix, two XDG config folders and a home
        folder. The programs run on it find them through the standard variables, and none of the
        product's own VS_ variables reach them. */
    struct ScratchMachine
    {
        const juce::File root { TestEnvironment::makeTemporaryFolder ("machine") };
        const juce::File prefix { root.getChildFile ("usr/local") };
        const juce::File configFolders[2] { root.getChildFile ("etc/xdg"), root.getChildFile ("etc/xdg-vendor") };
        const juce::File home { root.getChildFile ("home") };

        juce::File registry (int configFolder = 0) const
        {
            return configFolders[configFolder].getChildFile ("ORVANE/Venue Simulacrum/registry.json");
        }

        juce::File installFolder() const { return prefix.getChildFile ("share/ORVANE/Venue Simulacrum"); }

        std::pair<int, juce::String> run (const juce::StringArray& command) const
        {
            juce::StringArray line { "env" };
            for (auto** entry = environ; *entry != nullptr; ++entry)
                if (const auto name = juce::String (*entry).upToFirstOccurrenceOf ("=", false, false); name.startsWith ("VS_"))
                    line.addArray ({ "-u", name });

            line.addArray ({ "HOME=" + home.getFullPathName(),
                             "XDG_CONFIG_DIRS=" + configFolders[0].getFullPathName() + ":" + configFolders[1].getFullPathName(),
                             "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName(),
                             "XDG_CACHE_HOME=" + home.getChildFile (".cache").getFullPathName(),
                             "XDG_DATA_HOME=" + home.getChildFile (".local/share").getFullPathName() });
            line.addArray (command);
            return HostProgram::runCommand (line);
        }

        /** The demo's install step, with the factory set of this test program. */
        std::pair<int, juce::String> installFactoryContent() const
        {
            return run ({ VS_INSTALL_FACTORY_CONTENT_SCRIPT, FactorySetFolder::get().string(), prefix.getFullPathName() });
        }

        /** The hidden entries (a staging folder, a temporary registry file) in the folders that
            the install step writes to, by path. */
        juce::StringArray hiddenEntries() const
        {
            juce::StringArray found;
            for (const auto& folder : { prefix.getChildFile ("share/ORVANE"), registry().getParentDirectory() })
                for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".*", juce::File::FollowSymlinks::no))
                    found.add (entry.getFullPathName());
            return found;
        }
    };

    /** Every entry below the folder by its relative path: a file with its bytes, a folder with
        none. */
    std::map<juce::String, std::string> snapshot (const juce::File& folder)
    {
        std::map<juce::String, std::string> entries;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        {
            juce::MemoryBlock bytes;
            if (entry.getFile().existsAsFile())
                entry.getFile().loadFileAsData (bytes);
            entries[entry.getFile().getRelativePathFrom (folder)] = bytes.isEmpty() ? std::string() : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }
        return entries;
    }

    double energy (const juce::AudioBuffer<float>& audio, int channel, int from, int to)
    {
        double sum = 0.0;
        for (int i = std::max (0, from); i < std::min (to, audio.getNumSamples()); ++i)
            sum += (double) audio.getSample (channel, i) * audio.getSample (channel, i);
        return sum;
    }
}

TEST (FactoryInstallTest, OnAFreshMachineTheHostWithoutProductVariablesPlaysTheDefaultFactoryRoomAndASecondInstallChangesNothing)
{
    ScratchMachine machine;
    auto [code, output] = machine.installFactoryContent();
    ASSERT_EQ (code, 0) << output;

    // The set in the data folder of the prefix, named by the registry in the first config folder.
    const auto registry = juce::JSON::parse (machine.registry().loadFileAsString());
    EXPECT_EQ (registry["InstallFolder"].toString(), machine.installFolder().getFullPathName());
    EXPECT_TRUE (machine.installFolder().getChildFile ("Spaces").isDirectory());
    EXPECT_TRUE (machine.installFolder().getChildFile ("BinauralProfiles").isDirectory());
    EXPECT_FALSE (machine.registry (1).exists());

    // An impulse on the left input: through the default room (the studio) both ears hear it and
    // its reverberation follows; the plug-in without a room would leave the right channel silent.
    // The room loads in the background while the host plays silence, and the output stays silent
    // until it has, then fades in over 100 ms: a busy machine (or a sanitizer build) may need
    // longer than a second for the whole set, so a render that does not show the room yet (silent
    // or still fading in) is tried again with a longer wait.
    const auto impulse = machine.root.getChildFile ("impulse.wav"), rendered = machine.root.getChildFile ("rendered.wav");
    ASSERT_TRUE (HostAudioFiles::writeImpulse (impulse, 48000.0));
    const int latency = 192, reverberation = latency + 4800;   // 100 ms after the direct sound
    juce::AudioBuffer<float> audio;
    double total = 0.0;
    const auto showsTheRoom = [&]
    {
        return total > 1.0e-4 && energy (audio, 1, 0, audio.getNumSamples()) > 0.1 * total
            && energy (audio, 0, reverberation, audio.getNumSamples()) > 1.0e-3 * total;
    };
    for (const auto* settle : { "1", "5", "20" })
    {
        std::tie (code, output) = machine.run (HostProgram::command ({ "--rate", "48000", "--block", "512", "--settle", settle,
                                                                        "--in", HostProgram::path (impulse), "--out", HostProgram::path (rendered) }));
        ASSERT_EQ (code, 0) << output;
        audio = HostAudioFiles::read (rendered);
        ASSERT_EQ (audio.getNumChannels(), 2);
        total = energy (audio, 0, 0, audio.getNumSamples());
        if (showsTheRoom())
        {
            std::cout << "[ figures  ] the default room played after " << settle << " s of silence" << std::endl;
            break;
        }
    }
    const auto input = HostAudioFiles::read (impulse);
    EXPECT_GT (total, 1.0e-4) << output;
    EXPECT_GT (energy (audio, 1, 0, audio.getNumSamples()), 0.1 * total);
    EXPECT_GT (energy (audio, 0, reverberation, audio.getNumSamples()), 1.0e-3 * total);
    EXPECT_NE (energy (audio, 1, 0, audio.getNumSamples()), energy (input, 1, 0, input.getNumSamples()));

    // Run again, the machine has content now: nothing changes.
    const auto before = snapshot (machine.root.getChildFile ("etc")), installed = snapshot (machine.prefix);
    std::tie (code, output) = machine.installFactoryContent();
    EXPECT_EQ (code, 0) << output;
    EXPECT_TRUE (output.contains ("left " + machine.registry().getFullPathName() + " as it is")) << output;
    EXPECT_TRUE (snapshot (machine.root.getChildFile ("etc")) == before);
    EXPECT_TRUE (snapshot (machine.prefix) == installed);
}

TEST (FactoryInstallTest, AMachineWithContentSettingsOrAnInstallFolderKeepsThemByteForByte)
{
    struct Case
    {
        const char* name;
        int registryFolder;             // the config folder that holds a registry, or -1
        const char* registryText;
        bool installFolder;             // an install folder is there already
    };

    const Case cases[] {
        { "a registry naming another folder", 0, "{ \"InstallFolder\": \"/opt/elsewhere\" }\n", false },
        { "a registry in the second config folder", 1, "{ \"InstallFolder\": \"/opt/elsewhere\" }", false },
        { "a registry that is not JSON", 0, "InstallFolder = /opt/elsewhere", false },
        { "a registry and an install folder", 0, "{ \"InstallFolder\": \"/opt/elsewhere\" }", true },
        { "an install folder without a registry", -1, "", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchMachine machine;
        if (c.registryFolder >= 0)
        {
            ASSERT_TRUE (machine.registry (c.registryFolder).getParentDirectory().createDirectory());
            ASSERT_TRUE (machine.registry (c.registryFolder).replaceWithText (c.registryText));
        }
        if (c.installFolder)
        {
            ASSERT_TRUE (machine.installFolder().getChildFile ("Spaces").createDirectory());
            ASSERT_TRUE (machine.installFolder().getChildFile ("Spaces/notes.txt").replaceWithText ("the user's own"));
        }

        const auto before = snapshot (machine.root);
        const auto installedBefore = snapshot (machine.installFolder());
        const auto [code, output] = machine.installFactoryContent();
        EXPECT_EQ (code, 0) << output;

        // The user's install folder stays as it is.
        EXPECT_TRUE (snapshot (machine.installFolder()) == installedBefore);

        if (c.registryFolder >= 0)
        {
            // Nothing at all is written.
            EXPECT_TRUE (snapshot (machine.root) == before);
            EXPECT_TRUE (output.contains ("left " + machine.registry (c.registryFolder).getFullPathName() + " as it is")) << output;
        }
        else
        {
            // The folder is left as it is, and registered.
            EXPECT_TRUE (output.contains ("left the existing install folder " + machine.installFolder().getFullPathName() + " as it is")) << output;
            EXPECT_EQ (juce::JSON::parse (machine.registry().loadFileAsString())["InstallFolder"].toString(), machine.installFolder().getFullPathName());
        }
    }
}

TEST (FactoryInstallTest, AnInstallThatFailsOrIsInterruptedLeavesNoStagingBehind)
{
    // A small set of its own: a file that a full disk cuts off between two that fit.
    const auto writeFile = [] (const juce::File& file, size_t size)
    {
        juce::MemoryBlock bytes (size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = (char) (i * 7 + 1);
        return file.getParentDirectory().createDirectory().wasOk() && file.replaceWithData (bytes.getData(), bytes.getSize());
    };

    // Ctrl-C (or a TERM or a hang-up) while a step runs: the terminal interrupts the script and
    // the step alike. The steps are the only callers of chmod: "-R" for the staged set, "644"
    // for the staged registry file. A stand-in that interrupts leaves a mark beside itself, after
    // which every rm (the clean-up's) is interrupted again the same way before it runs.
    const auto interruptAt = [] (const char* firstArgument, const char* signal)
    {
        return juce::String ("#!/bin/sh\n"
                             "if [ \"$1\" = \"") + firstArgument + "\" ]; then touch \"${0%/*}/interrupted\"; kill -" + signal + " \"$PPID\"; kill -" + signal + " $$; fi\n"
               "PATH=${PATH#*:} exec chmod \"$@\"\n";
    };
    const auto interruptCleanUp = [] (const char* signal)
    {
        return juce::String ("#!/bin/sh\n"
                             "if [ -e \"${0%/*}/interrupted\" ]; then kill -") + signal + " \"$PPID\"; kill -" + signal + " $$; fi\n"
               "PATH=${PATH#*:} exec rm \"$@\"\n";
    };

    struct Case
    {
        const char* what;
        juce::String chmodStandIn;      // an interrupting chmod, or none
        juce::String rmStandIn;         // an rm interrupted once the run has been, or none
        int status;                     // the run's exit status, or 0 for any failure
        bool installed;                 // the set was moved in before the run ended
    };

    const Case cases[] {
        { "a copy that fails half-way (a full disk)", {}, {}, 0, false },
        { "Ctrl-C while the set is staged", interruptAt ("-R", "INT"), {}, 130, false },
        { "Ctrl-C before the registry file is moved in", interruptAt ("644", "INT"), {}, 130, true },
        { "Ctrl-C while the set is staged, and again during the clean-up", interruptAt ("-R", "INT"), interruptCleanUp ("INT"), 130, false },
        { "a hang-up while the set is staged, then TERM during the clean-up", interruptAt ("-R", "HUP"), interruptCleanUp ("TERM"), 129, false },
        { "TERM before the registry file is moved in, then Ctrl-C during the clean-up", interruptAt ("644", "TERM"), interruptCleanUp ("INT"), 143, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchMachine machine;
        const auto set = machine.root.getChildFile ("set");
        ASSERT_TRUE (writeFile (set.getChildFile ("Spaces/Room/a.bin"), 1024));
        ASSERT_TRUE (writeFile (set.getChildFile ("Spaces/Room/b.bin"), 256 * 1024));
        ASSERT_TRUE (writeFile (set.getChildFile ("BinauralProfiles/Profile/c.bin"), 1024));

        juce::StringArray command { VS_INSTALL_FACTORY_CONTENT_SCRIPT, set.getFullPathName(), machine.prefix.getFullPathName() };

        if (c.chmodStandIn.isEmpty())
        {
            // No file beyond 64 KiB can be written.
            juce::StringArray limited { "bash", "-c", "ulimit -f 64 && exec \"$@\"", "bash" };
            limited.addArray (command);
            command = limited;
        }
        else
        {
            const auto standIns = machine.root.getChildFile ("bin");
            ASSERT_TRUE (standIns.createDirectory().wasOk());
            for (const auto& [name, text] : { std::pair { "chmod", c.chmodStandIn }, std::pair { "rm", c.rmStandIn } })
                if (text.isNotEmpty())
                {
                    ASSERT_TRUE (standIns.getChildFile (name).replaceWithText (text, false, false, "\n"));
                    ASSERT_TRUE (standIns.getChildFile (name).setExecutePermission (true));
                }
            command.insert (0, "PATH=" + standIns.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"));
        }

        const auto [code, output] = machine.run (command);
        EXPECT_NE (code, 0) << output;
        if (c.status != 0)
            EXPECT_EQ (code, c.status) << output;

        EXPECT_TRUE (machine.hiddenEntries().isEmpty()) << machine.hiddenEntries().joinIntoString ("\n");
        EXPECT_EQ (machine.installFolder().isDirectory(), c.installed);
        EXPECT_FALSE (machine.registry().exists());
    }
}
