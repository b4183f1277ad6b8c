/*
 * Checks what constructing OrbisonicAudioProcessor does against a fresh tree: it creates the
 * documents folders and settings file, reconciles stored selections with installed content, and
 * lets later selections switch the render mode, trim and engine. The fixture points two
 * environment variables at a per-test temporary folder and writes a registry naming a factory
 * folder, restoring the variables afterwards. Content and settings are written before the
 * processor is constructed, because the assertions check what the constructor chose. The last test
 * drives ActiveTimeCounter from a clock the test controls.
 */
#include "core/OrbisonicAudioProcessor.h"
#include "content/ContentFolders.h"
#include "core/JsonText.h"
#include "platform/PlatformFolders.h"
#include "platform/PlatformRegistry.h"
#include "support/TestEnvironment.h"
#include "tools/fixtures/ContentTreeWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    using fixtures::ContentTreeWriter;

    /** Points the documents folder and the registry (and with it the factory content folder) at
        a fresh tree for one test, and back afterwards. */
    class ProcessorWiringTest : public ::testing::Test
    {
    protected:
        // Order matters: the registry file is looked up only after VS_REGISTRY_FILE is set, so it
        // is written inside the temporary tree. A failed ASSERT here stops the test before its
        // body runs.
        void SetUp() override
        {
            root = TestEnvironment::makeTemporaryFolder ("wiring");
            remember ("VS_DOCUMENTS_DIR", root.getChildFile ("documents"));
            remember ("VS_REGISTRY_FILE", root.getChildFile ("registry.json"));

            factory = root.getChildFile ("factory");
            ASSERT_TRUE (factory.createDirectory());
            // The path goes through juce::JSON::toString so that backslashes or quotes in it still
            // give valid JSON.
            ASSERT_TRUE (PlatformRegistry::getRegistryFile().replaceWithText (
                "{ \"InstallFolder\": " + juce::JSON::toString (factory.getFullPathName()) + " }"));
        }

        void TearDown() override
        {
            // Puts back each value captured by remember, overwriting whatever the test left
            // behind.
            for (const auto& [name, value] : saved)
                setenv (name.toRawUTF8(), value.toRawUTF8(), 1);
        }

        void remember (const juce::String& name, const juce::File& folder)
        {
            // The previous value is captured before setenv overwrites it, so TearDown can restore
            // it.
            saved.emplace_back (name, PlatformFolders::getEnvironment (name.toRawUTF8()));
            setenv (name.toRawUTF8(), folder.getFullPathName().toRawUTF8(), 1);
        }

        // The factory content folder depends on the registry written in SetUp, so this works only
        // after SetUp. The folder is created on demand and returned as a std::filesystem::path for
        // ContentTreeWriter.
        std::filesystem::path factoryFolder (eDCType kind) const
        {
            const auto folder = getFactoryContentFolder (kind);
            folder.createDirectory();
            return std::filesystem::path (folder.getFullPathName().toStdString());
        }

        // Gives each room a playback system numbered 100 + id. For example, room (4, 1) carries
        // playback system 104, which the selection tests expect.
        static ContentTreeWriter::Room room (int64_t id, int64_t sort, int descriptionType = 0)
        {
            ContentTreeWriter::Room r;
            r.id = id;
            r.name = "Room " + std::to_string (id);
            r.sort = sort;
            r.descriptionType = descriptionType;
            r.playbackSystems.front().id = 100 + id;
            return r;
        }

        // Must run before the processor is constructed, because the constructor reads this file.
        void writeSettings (const juce::String& text) const
        {
            const auto file = PersistanceSettingsHandler::getDefaultFile();
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (text));
        }

        // A parse failure is reported without stopping the test, and then whatever settings holds
        // is returned.
        static juce::var readSettings()
        {
            juce::var settings;
            EXPECT_TRUE (JsonText::parse (PersistanceSettingsHandler::getDefaultFile().loadFileAsString(), settings).wasOk());
            return settings;
        }

        // In these tests, index 0 holds the selected room or headphones, 1 its playback system, 2
        // the headphone compensation and 3 the binaural profile.
        static juce::int64 entry (OrbisonicAudioProcessor& processor, int index)
        {
            return (juce::int64) processor.getNonParameterData (index);
        }

        juce::File root, factory;
        std::vector<std::pair<juce::String, juce::String>> saved;
    };
}

// Nothing is installed, so every requested identifier stays 0.
TEST_F (ProcessorWiringTest, FirstStartWithoutContentCreatesFoldersWritesSettingsAndAppliesTheEmptySelection)
{
    OrbisonicAudioProcessor processor;

    const auto documents = PlatformFolders::getProductDocumentsFolder();
    for (const auto* name : { "News", "BinauralProfiles", "Compensations", "Spaces", "Headphones" })
        EXPECT_TRUE (documents.getChildFile (name).isDirectory()) << name;

    EXPECT_TRUE (PersistanceSettingsHandler::getDefaultFile().existsAsFile());

    auto& wrapper = processor.getSpatialWrapper();
    EXPECT_EQ (wrapper.getRequestedRoomId(), 0);
    EXPECT_EQ (wrapper.getRequestedBinauralProfileId(), 0);
    EXPECT_EQ (wrapper.getRequestedPlaybackSystemId(), 0);
    EXPECT_EQ (processor.getRequestedRenderMode(), OrbisonicAudioProcessor::roomRenderMode);
    EXPECT_FLOAT_EQ (processor.getRequestedOutputTrimDb(), OrbisonicAudioProcessor::defaultTrimDb);

    // The host heard of it through "InternalState".
    EXPECT_TRUE (processor.publicParameterChanged.at (2).load());
}

// Profile 77 is not installed, so it gives way to installed default profile 5. Compensation 55
// becomes 0 because no compensation is installed. The rewritten settings keep the unrelated
// send_usage_data value.
TEST_F (ProcessorWiringTest, StoredProfileAndCompensationThatAreNotInstalledAreReplacedAndSaved)
{
    ContentTreeWriter::BinauralProfile profile;
    profile.id = 5;
    profile.isDefaultProfile = true;
    ContentTreeWriter::writeBinauralProfile (factoryFolder (dcBinauralProfile), profile);

    writeSettings ("{ \"user_binaural_profile\": 77, \"user_headphone_compensation\": 55, \"send_usage_data\": false }");

    OrbisonicAudioProcessor processor;

    EXPECT_EQ (entry (processor, 3), 5);
    EXPECT_EQ (entry (processor, 2), 0);

    const auto settings = readSettings();
    EXPECT_EQ ((juce::int64) settings["user_binaural_profile"], 5);
    EXPECT_EQ ((juce::int64) settings["user_headphone_compensation"], 0);
    EXPECT_FALSE ((bool) settings["send_usage_data"]);
}

// Profile 6 is not marked as the default, yet it is kept because it is installed and stored.
TEST_F (ProcessorWiringTest, InstalledStoredSelectionIsKeptFromTheSettings)
{
    ContentTreeWriter::BinauralProfile profile;
    profile.id = 6;
    ContentTreeWriter::writeBinauralProfile (factoryFolder (dcBinauralProfile), profile);

    writeSettings ("{ \"user_binaural_profile\": 6 }");

    OrbisonicAudioProcessor processor;
    EXPECT_EQ (entry (processor, 3), 6);
    EXPECT_EQ ((juce::int64) readSettings()["user_binaural_profile"], 6);
}

// Room 2 has sort 2 and room 3 is a preview, so the choice falls between rooms 4 and 7, and room 4
// wins. Its playback system is 100 + 4 = 104.
TEST_F (ProcessorWiringTest, DefaultRoomIsTheFirstInstalledRoomWithSortOne)
{
    const auto rooms = factoryFolder (dcSpace);
    ContentTreeWriter::writeRoom (rooms, room (2, 2));
    ContentTreeWriter::writeRoom (rooms, room (3, 1, 1));  // a catalogue preview
    ContentTreeWriter::writeRoom (rooms, room (4, 1));
    ContentTreeWriter::writeRoom (rooms, room (7, 1));

    OrbisonicAudioProcessor processor;

    EXPECT_EQ (entry (processor, 0), 4);
    EXPECT_EQ (entry (processor, 1), 104);
    EXPECT_EQ (processor.getSpatialWrapper().getRequestedRoomId(), 4);
    EXPECT_EQ (processor.getSpatialWrapper().getRequestedPlaybackSystemId(), 104);
    // The chosen playback system is also recorded on the loaded space itself.
    EXPECT_EQ (processor.getContentLoader().findSpace (4)->selectedPlaybackSystem, 104);
    EXPECT_EQ (processor.getRequestedRenderMode(), OrbisonicAudioProcessor::roomRenderMode);
}

TEST_F (ProcessorWiringTest, SelectionsSwitchTheEngine)
{
    ContentTreeWriter::writeRoom (factoryFolder (dcSpace), room (4, 1));
    ContentTreeWriter::Headphones headphones;
    headphones.id = 11;
    ContentTreeWriter::writeHeadphones (factoryFolder (dcHeadphones), headphones);

    OrbisonicAudioProcessor processor;

    // Headphones take slot 0 and clear the playback system in slot 1 to 0.
    processor.selectHeadphones (11);
    EXPECT_EQ (entry (processor, 0), 11);
    EXPECT_EQ (entry (processor, 1), 0);
    EXPECT_EQ (processor.getRequestedRenderMode(), OrbisonicAudioProcessor::headphoneEmulationRenderMode);
    EXPECT_FLOAT_EQ (processor.getRequestedOutputTrimDb(), OrbisonicAudioProcessor::headphoneEmulationTrimDb);
    EXPECT_EQ (processor.getHeadphoneEmulation().getRequestedId(), 11);

    // Back to the room: it keeps its own playback system.
    processor.selectSpace (4);
    EXPECT_EQ (entry (processor, 1), 104);
    EXPECT_EQ (processor.getRequestedRenderMode(), OrbisonicAudioProcessor::roomRenderMode);
    EXPECT_FLOAT_EQ (processor.getRequestedOutputTrimDb(), OrbisonicAudioProcessor::defaultTrimDb);

    // Unknown identifiers: a room keeps the engine as it is, a compensation or profile becomes 0.
    processor.selectSpace (999);
    // The slot records 999 while the engine still requests room 4.
    EXPECT_EQ (entry (processor, 0), 999);
    EXPECT_EQ (processor.getSpatialWrapper().getRequestedRoomId(), 4);

    processor.selectHeadphoneCompensation (123);
    processor.selectBinauralProfile (456);
    EXPECT_EQ (entry (processor, 2), 0);
    EXPECT_EQ (entry (processor, 3), 0);
    EXPECT_EQ ((juce::int64) readSettings()["user_binaural_profile"], 0);

    // setSpatialEngineOn(true) turns on head tracking.
    processor.setSpatialEngineOrder (5);
    processor.setSpatialEngineOn (true);
    EXPECT_EQ (processor.getSpatialWrapper().getAmbisonicOrder(), 5);
    EXPECT_TRUE (processor.getSpatialWrapper().isHeadTrackingEnabled());

    // Resets the room and profile slots to 0 and returns the engine to room render mode with no
    // room requested.
    processor.deleteUserContent();
    EXPECT_EQ (entry (processor, 0), 0);
    EXPECT_EQ (entry (processor, 3), 0);
    EXPECT_EQ (processor.getSpatialWrapper().getRequestedRoomId(), 0);
    EXPECT_EQ (processor.getRequestedRenderMode(), OrbisonicAudioProcessor::roomRenderMode);
}

TEST (ActiveTimeCounterTest, CountsSessionAndActiveTimeOnTheGivenClock)
{
    juce::int64 now = 1000;
    // The clock reads now by reference, so each change to now advances time. The steps of 2000
    // giving 2.0 show that the clock counts milliseconds.
    ActiveTimeCounter counter ([&now] { return now; });

    // Before start only the flag is recorded.
    counter.setActive (true);
    now += 2000;
    counter.setActive (false);
    EXPECT_DOUBLE_EQ (counter.getActiveSeconds(), 0.0);
    // Elapsed time here is 3000 − 1000 ms since construction, while active time is still 0 before
    // start().
    EXPECT_DOUBLE_EQ (counter.getElapsedSeconds(), 2.0);

    counter.start();
    now += 1000;
    counter.setActive (true);
    now += 1500;
    counter.setActive (true);   // no change
    now += 500;
    counter.stop();

    // Active time runs from 4000 to 6000 (the repeated true adds no interval): 2.0 s. Elapsed time
    // runs from start at 3000 to stop at 6000: 3.0 s.
    EXPECT_DOUBLE_EQ (counter.getActiveSeconds(), 2.0);
    EXPECT_FALSE (counter.isRunning());
    EXPECT_DOUBLE_EQ (counter.getElapsedSeconds(), 3.0);
}
