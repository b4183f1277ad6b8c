/*
 * Checks that the plug-in's content selections survive a save by one host instance, a restore by
 * another, and a second save. The selections checked are the item, playback system, compensation
 * and binaural profile in the processor's store, plus the render mode and the ids the engines were
 * asked for. writeContent builds an isolated install with two rooms, a headphone emulation,
 * compensations and profiles. throughTheHost seeds a host state file with a processor's block,
 * runs the host twice and returns the block the host saved. Selection::of snapshots both store and
 * engines, so one comparison covers both. Each case selects through the processor, round-trips,
 * restores into a fresh processor and compares.
 */
#include "plugin/OrbisonicAudioProcessor.h"
#include "support/IsolatedInstall.h"
#include "tests/tools/HostProgram.h"
#include "tests/tools/HostStateFile.h"
#include "tools/fixtures/ContentTreeWriter.h"

#include <gtest/gtest.h>

namespace
{
    using fixtures::ContentTreeWriter;

    /** The selection as the processor's store and engine hold it. */
    struct Selection
    {
        // Non-parameter slots 0 to 3 of the processor's store, in that order, as Selection::of
        // reads them.
        juce::int64 item, playbackSystem, compensation, profile;
        int renderMode;
        // The ids the audio path's engines were asked for, which can differ from the store: in
        // emulation mode the store's item is the headphones while engineRoom still names the room.
        juce::int64 engineRoom, engineSystem, engineProfile, engineEmulation, engineCompensation;

        // Reads store and engine requests at one moment, so a selection that reached only one of
        // them fails the comparison.
        static Selection of (OrbisonicAudioProcessor& processor)
        {
            auto& wrapper = processor.getAudioPath().getSpatialWrapper();
            return { (juce::int64) processor.getNonParameterData (0), (juce::int64) processor.getNonParameterData (1),
                     (juce::int64) processor.getNonParameterData (2), (juce::int64) processor.getNonParameterData (3),
                     processor.getAudioPath().getRequestedRenderMode(),
                     wrapper.getRequestedRoomId(), wrapper.getRequestedPlaybackSystemId(), wrapper.getRequestedBinauralProfileId(),
                     processor.getAudioPath().getHeadphoneEmulation().getRequestedId(), processor.getAudioPath().getHeadphoneCompensation().getRequestedId() };
        }

        // Compares every field, so a mismatch in any engine id fails a case just as one in the
        // store does.
        bool operator== (const Selection& o) const
        {
            return item == o.item && playbackSystem == o.playbackSystem && compensation == o.compensation && profile == o.profile
                && renderMode == o.renderMode && engineRoom == o.engineRoom && engineSystem == o.engineSystem
                && engineProfile == o.engineProfile && engineEmulation == o.engineEmulation && engineCompensation == o.engineCompensation;
        }

        // Lets GoogleTest print both sides of a failed EXPECT_EQ field by field.
        friend std::ostream& operator<< (std::ostream& out, const Selection& s)
        {
            return out << "{ item " << s.item << ", system " << s.playbackSystem << ", compensation " << s.compensation
                       << ", profile " << s.profile << ", mode " << s.renderMode << ", engine room " << s.engineRoom
                       << " system " << s.engineSystem << " profile " << s.engineProfile << " emulation " << s.engineEmulation
                       << " compensation " << s.engineCompensation << " }";
        }
    };

    /** An install with two rooms (the first, with two playback systems, is the default room), a
        headphone emulation, a compensation bundle and two binaural profiles. */
    void writeContent (const IsolatedInstall& install)
    {
        ContentTreeWriter::Room studio;
        studio.id = 4;
        studio.name = "Studio";
        studio.sort = 1;
        // Studio is the default room, and its second playback system, 105, is the one the test
        // selects, so a restored state must keep a choice other than the first.
        studio.playbackSystems = { { "Stereo.json", 104, "Stereo", "Stereo.png", "stereo" },
                                   { "Surround.json", 105, "Surround", "Surround.png", "surround" } };
        ContentTreeWriter::writeRoom (install.factoryFolder (dcSpace), studio);

        ContentTreeWriter::Room hall;
        hall.id = 6;
        hall.name = "Hall";
        hall.sort = 2;
        // The hall keeps the writer's default playback system list and only renumbers its first
        // entry, so selecting room 6 expects system 106.
        hall.playbackSystems.front().id = 106;
        ContentTreeWriter::writeRoom (install.factoryFolder (dcSpace), hall);

        ContentTreeWriter::Headphones headphones;
        headphones.id = 11;
        ContentTreeWriter::writeHeadphones (install.factoryFolder (dcHeadphones), headphones);

        // Two compensations let the test select 22 while the host's fresh instances read 21 from
        // the settings.
        ContentTreeWriter::writeCompensationsFolder (install.factoryFolder (dcHeadphoneCompensation), { 21, 22 });

        for (const auto id : { 31, 32 })
        {
            ContentTreeWriter::BinauralProfile profile;
            profile.id = id;
            profile.name = "Profile " + std::to_string (id);
            profile.binFileBaseName = "profile" + std::to_string (id);
            // Only 31 is the default profile, so 32 appearing after a restore cannot be the
            // default choice.
            profile.isDefaultProfile = id == 31;
            ContentTreeWriter::writeBinauralProfile (install.factoryFolder (dcBinauralProfile), profile);
        }
    }

    /** Puts the processor's state into the host's state file, has a new host instance restore it,
        play and save it, and returns the plug-in block that the host saved. */
    juce::MemoryBlock throughTheHost (OrbisonicAudioProcessor& processor, const juce::File& folder, const juce::String& name)
    {
        // File names carry the case name, so cases don't overwrite each other's states in the
        // shared folder.
        const auto hostDefault = folder.getChildFile (name + "-default.state");
        const auto seeded = folder.getChildFile (name + "-seeded.state");
        const auto saved = folder.getChildFile (name + "-saved.state");

        // This first run only produces a host state file whose plug-in block is then replaced.
        // EXPECT is used throughout because ASSERT cannot be used in a function that returns a
        // value.
        auto [code, output] = HostProgram::run ({ "--seconds", "0.05", "--save-state", HostProgram::path (hostDefault) });
        EXPECT_EQ (code, 0) << output;

        juce::MemoryBlock block;
        processor.getStateInformation (block);
        HostStateFile state (hostDefault);
        // With no host state there is nothing to seed; the empty block returned then fails the
        // caller's size check.
        if (state.hostXml == nullptr)
        {
            ADD_FAILURE() << "the host wrote no state";
            return {};
        }
        state.setPluginBlock (block);
        EXPECT_TRUE (state.write (seeded));

        // The second run restores the seeded state, then settles and plays before saving. The
        // saved block therefore reflects what the restored instance holds after running, not only
        // what it loaded.
        std::tie (code, output) = HostProgram::run ({ "--load-state", HostProgram::path (seeded), "--settle", "0.1", "--seconds", "0.2",
                                                      "--save-state", HostProgram::path (saved) });
        EXPECT_EQ (code, 0) << output;
        EXPECT_TRUE (output.contains ("latency: 192 samples")) << output;

        return HostStateFile (saved).pluginBlock();
    }
}

TEST (Vst3HostSelectionTest, SelectionsSurviveASaveAndRestoreThroughTheHost)
{
    IsolatedInstall install;
    writeContent (install);
    const auto folder = TestEnvironment::makeTemporaryFolder ("host-selection");

    OrbisonicAudioProcessor processor;
    // A fresh processor must already request the default room, since the room case reselects room
    // 4 and expects those engine ids.
    ASSERT_EQ (processor.getAudioPath().getSpatialWrapper().getRequestedRoomId(), 4);

    // The default room with its second playback system, a compensation and the second profile.
    processor.getContentLoader().updateSpace (4, [] (SpaceContentDescription& r) { r.selectedPlaybackSystem = 105; });
    processor.selectPlaybackSystem (105);
    processor.selectHeadphoneCompensation (22);
    processor.selectBinauralProfile (32);
    const auto roomSelection = Selection::of (processor);
    // Engine emulation is 0 because no headphones have been selected yet on this processor; the
    // engine's compensation and profile follow the store.
    EXPECT_EQ (roomSelection, (Selection { 4, 105, 22, 32, ProcessorAudioPath::roomRenderMode, 4, 105, 32, 0, 22 }));

    // The headphone emulation, from the same store.
    processor.selectHeadphones (11);
    const auto emulationSelection = Selection::of (processor);
    // Selecting headphones replaces the store's item and zeroes its playback system, while the
    // engine keeps the room, system and profile it had and now also requests emulation 11.
    EXPECT_EQ (emulationSelection, (Selection { 11, 0, 22, 32, ProcessorAudioPath::headphoneEmulationRenderMode, 4, 105, 32, 11, 22 }));

    struct Case { const char* name; std::function<void()> select; Selection expected; };
    // The other-room case expects engine emulation 11 because this processor ran the emulation in
    // the case before. The comparison below zeroes that field for a freshly restored instance.
    const std::vector<Case> cases {
        { "room", [&] { processor.selectSpace (4); processor.selectPlaybackSystem (105); }, roomSelection },
        { "emulation", [&] { processor.selectHeadphones (11); }, emulationSelection },
        { "other-room", [&] { processor.selectSpace (6); }, Selection { 6, 106, 22, 32, ProcessorAudioPath::roomRenderMode, 6, 106, 32, 11, 22 } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        // Compensation and profile are set again before each case's own selection, so every case
        // seeds 22 and 32 whatever the previous case left.
        processor.selectHeadphoneCompensation (22);
        processor.selectBinauralProfile (32);
        testCase.select();

        // The instances the host starts read another compensation and profile from the settings:
        // what they restore comes from the state.
        OrbisonicAudioProcessor settingsWriter;
        settingsWriter.selectHeadphoneCompensation (21);
        settingsWriter.selectBinauralProfile (31);

        const auto block = throughTheHost (processor, folder, testCase.name);
        // A block of nine bytes or fewer counts as no plug-in block; the empty block from a failed
        // throughTheHost also stops here.
        ASSERT_GT (block.getSize(), 9u);

        OrbisonicAudioProcessor restored;
        restored.setStateInformation (block.getData(), (int) block.getSize());
        const auto selection = Selection::of (restored);

        // A new instance has not run the emulation before: only the selection's own engine counts.
        auto expected = testCase.expected;
        // Example: for other-room, expected engineEmulation goes from 11 to 0. For emulation,
        // engineRoom, engineSystem and engineProfile are copied from the result, so only the
        // store, the render mode, the emulation id and the compensation id are compared.
        if (expected.renderMode == ProcessorAudioPath::roomRenderMode)
            expected.engineEmulation = 0;
        else
            std::tie (expected.engineRoom, expected.engineSystem, expected.engineProfile) = std::tuple { selection.engineRoom, selection.engineSystem, selection.engineProfile };

        EXPECT_EQ (selection, expected);
    }
}
