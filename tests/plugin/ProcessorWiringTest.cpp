#include "plugin/OrbisonicAudioProcessor.h"
#include "content/ContentFolders.h"
#include "core/JsonText.h"
#include "platform/PlatformFolders.h"
#include "support/FileSizeLimit.h"
#include "support/IsolatedInstall.h"
#include "support/OtherProcessLock.h"
#include "support/RecordingLogger.h"
#include "support/TestEnvironment.h"
#include "tests/plugin/SpatialWrapperTestAccess.h"
#include "tests/plugin/SpatialWrapperTestSupport.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/RenderDataWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using fixtures::ContentTreeWriter;

    /** Each test starts on its own documents folder and factory install. */
    class ProcessorWiringTest : public ::testing::Test
    {
    protected:
        std::filesystem::path factoryFolder (eDCType kind) const { return install.factoryFolder (kind); }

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

        /** A room whose whole answer is one tap on each input with these gains. */
        static ContentTreeWriter::Room tapRoom (int64_t id, int64_t sort, float leftGain, float rightGain)
        {
            auto r = room (id, sort);
            r.renderData = fixtures::RenderDataWriter::writeRoom (spatialWrapperTests::singleTapRoom (leftGain, rightGain));
            return r;
        }

        /** An order-5 profile whose W filters put the left input on the left ear at once and on
            the right ear, at -0.5, five samples later. */
        void writeProfile (int id, bool isDefault) const
        {
            ContentTreeWriter::BinauralProfile profile;
            profile.id = id;
            profile.order = 5;
            profile.binFileBaseName = "profile" + std::to_string (id);
            profile.isDefaultProfile = isDefault;
            ContentTreeWriter::writeBinauralProfile (factoryFolder (dcBinauralProfile), profile);
        }

        void writeSettings (const juce::String& text) const
        {
            const auto file = PersistanceSettingsHandler::getDefaultFile();
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (text));
        }

        static juce::var readSettings()
        {
            juce::var settings;
            EXPECT_TRUE (JsonText::parse (PersistanceSettingsHandler::getDefaultFile().loadFileAsString(), settings).wasOk());
            return settings;
        }

        static juce::int64 entry (OrbisonicAudioProcessor& processor, int index)
        {
            return (juce::int64) processor.getNonParameterData (index);
        }

        /** Prepares the processor at 48 kHz, lets its room load and fade in over half a second of
            silence, then plays one impulse of 0.5 on the left: the output from the impulse on. */
        static juce::AudioBuffer<float> playLeftImpulse (OrbisonicAudioProcessor& processor)
        {
            constexpr int blockSize = 480;
            processor.prepareToPlay (48000.0, blockSize);
            SpatialWrapperTestAccess::waitForLoader (processor.getAudioPath().getSpatialWrapper());

            juce::AudioBuffer<float> signal (2, 24000 + 4800);
            signal.clear();
            signal.setSample (0, 24000, 0.5f);

            juce::MidiBuffer midi;
            for (int start = 0; start < signal.getNumSamples(); start += blockSize)
            {
                juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, blockSize);
                processor.processBlock (block, midi);
            }

            juce::AudioBuffer<float> answer (2, 4800);
            for (int channel = 0; channel < 2; ++channel)
                answer.copyFrom (channel, 0, signal, channel, 24000, 4800);

            return answer;
        }

        /** The sample of the channel with the greatest magnitude and its position. */
        static std::pair<int, float> peakOf (const juce::AudioBuffer<float>& signal, int channel)
        {
            const auto* samples = signal.getReadPointer (channel);
            const auto peak = std::max_element (samples, samples + signal.getNumSamples(),
                                                [] (float a, float b) { return std::abs (a) < std::abs (b); });
            return { (int) (peak - samples), *peak };
        }

        IsolatedInstall install;
    };
}

TEST_F (ProcessorWiringTest, FirstStartWithoutContentCreatesFoldersWritesSettingsAndAppliesTheEmptySelection)
{
    OrbisonicAudioProcessor processor;

    const auto documents = PlatformFolders::getProductDocumentsFolder();
    for (const auto* name : { "News", "BinauralProfiles", "Compensations", "Spaces", "Headphones" })
        EXPECT_TRUE (documents.getChildFile (name).isDirectory()) << name;

    EXPECT_TRUE (PersistanceSettingsHandler::getDefaultFile().existsAsFile());

    auto& wrapper = processor.getAudioPath().getSpatialWrapper();
    EXPECT_EQ (wrapper.getRequestedRoomId(), 0);
    EXPECT_EQ (wrapper.getRequestedBinauralProfileId(), 0);
    EXPECT_EQ (wrapper.getRequestedPlaybackSystemId(), 0);
    EXPECT_EQ (processor.getAudioPath().getRequestedRenderMode(), ProcessorAudioPath::roomRenderMode);
    EXPECT_FLOAT_EQ (processor.getAudioPath().getRequestedOutputTrimDb(), ProcessorAudioPath::defaultTrimDb);

    // The host heard of it through "InternalState".
    EXPECT_TRUE (processor.publicParameterChanged.at (2).load());
}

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

TEST_F (ProcessorWiringTest, AnUnreadableSettingsFileIsKeptBesideItOnceBeforeTheDefaultsReplaceIt)
{
    const auto file = PersistanceSettingsHandler::getDefaultFile();
    const auto copy = file.getSiblingFile ("Settings.unreadable.json");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());

    // A hand edit with a typo, then bytes that are not text at all: the copy must match to the byte.
    const std::string typo = "{ \"tooltips_enabled\": false, \"send_usage_data\": fals }\n";
    juce::MemoryBlock unreadable (typo.data(), typo.size());
    const unsigned char binary[] = { 0x00, 0xff, 0xfe, 0x7b, 0x0d, 0x0a, 0x80 };
    unreadable.append (binary, sizeof (binary));

    const auto startWith = [&] (const juce::MemoryBlock& bytes)
    {
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        OrbisonicAudioProcessor processor;
        const auto values = processor.getSettingsHandler().getValues();
        EXPECT_TRUE (values.tooltips_enabled);
        EXPECT_TRUE (values.send_usage_data);
    };

    {
        RecordingLogger log;
        startWith (unreadable);
        EXPECT_EQ (log.getLines (copy.getFullPathName()).size(), 1) << log.getLines().joinIntoString ("\n");
    }

    juce::MemoryBlock kept;
    ASSERT_TRUE (copy.loadFileAsData (kept));
    EXPECT_TRUE (kept == unreadable) << "the copy holds the file's bytes, byte for byte";

    // The defaults are in place of the unreadable file.
    const auto settings = readSettings();
    EXPECT_EQ (settings.getDynamicObject()->getProperties().size(), 8);
    EXPECT_TRUE ((bool) settings["tooltips_enabled"]);
    EXPECT_TRUE ((bool) settings["send_usage_data"]);

    // The same unreadable file again (a file that could not be replaced, say) is not kept twice;
    // another one is kept beside the first.
    startWith (unreadable);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 2)
        << "the shared lock's hidden companion aside";

    juce::MemoryBlock other ("not JSON either", 15);
    startWith (other);
    juce::MemoryBlock second;
    ASSERT_TRUE (file.getSiblingFile ("Settings.unreadable-2.json").loadFileAsData (second));
    EXPECT_TRUE (second == other);
    juce::MemoryBlock first;
    ASSERT_TRUE (copy.loadFileAsData (first));
    EXPECT_TRUE (first == unreadable);
}

TEST_F (ProcessorWiringTest, AStartUpSaveThatFailsIsLoggedOnceAndLeavesWhatIsInThePlaceOfTheFile)
{
    const auto file = PersistanceSettingsHandler::getDefaultFile();
    const auto path = file.getFullPathName();

    struct Case
    {
        const char* what;
        std::function<void()> make;         // puts something in the file's place
        bool diskFull;
        const char* logged;
    };

    const Case cases[] {
        { "a link loop", [&] { ASSERT_EQ (::symlink (path.toRawUTF8(), path.toRawUTF8()), 0); }, false, "could not be saved" },
        { "a folder", [&] { ASSERT_TRUE (file.createDirectory().wasOk()); }, false, "could not be saved" },
        { "a full disk", [] {}, true, "could not be saved" },
        { "a pipe, which the load names", [&] { ASSERT_EQ (::mkfifo (path.toRawUTF8(), 0600), 0); }, false, "is not a regular file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (file.getParentDirectory().deleteRecursively());
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        c.make();

        struct stat before {};
        ASSERT_TRUE (c.diskFull || ::lstat (path.toRawUTF8(), &before) == 0);

        RecordingLogger log;
        {
            std::unique_ptr<OrbisonicAudioProcessor> processor;
            {
                std::optional<FileSizeLimit> diskFull;
                if (c.diskFull)
                    diskFull.emplace (16);

                processor = std::make_unique<OrbisonicAudioProcessor>();
            }

            // Saves that go on failing say nothing more; once the disk has room, the next one
            // writes the file.
            processor->setSendUsageData (false);
            EXPECT_FALSE (processor->getSettingsHandler().getSendUsageData()) << "kept in memory";
        }

        // The failure is told once; besides it, only the close names the change it never wrote,
        // and the writer's thread may say that the file is written once the disk has room.
        const auto notSaved = log.getLines ("were not saved");
        auto failures = log.getLines (c.logged);
        for (const auto& line : notSaved)
            failures.removeString (line);       // which name the reason too
        ASSERT_EQ (failures.size(), 1) << log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (failures[0].contains (path)) << failures[0];
        EXPECT_EQ (log.getLines (path).size(), 1 + notSaved.size() + log.getLines ("is written").size())
            << log.getLines().joinIntoString ("\n");

        if (c.diskFull)
        {
            EXPECT_TRUE (notSaved.isEmpty()) << notSaved.joinIntoString ("\n");
            EXPECT_FALSE ((bool) readSettings()["send_usage_data"]);
            continue;
        }

        ASSERT_EQ (notSaved.size(), 1) << log.getLines().joinIntoString ("\n");
        EXPECT_TRUE (notSaved[0].contains (path) && notSaved[0].contains ("could not be written")
                     && notSaved[0].contains ("send_usage_data")) << notSaved[0];

        struct stat after {};
        ASSERT_EQ (::lstat (path.toRawUTF8(), &after), 0);
        EXPECT_EQ (after.st_mode, before.st_mode) << "the node stays what it was";
        EXPECT_EQ (after.st_ino, before.st_ino);
    }
}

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
    EXPECT_EQ (processor.getAudioPath().getSpatialWrapper().getRequestedRoomId(), 4);
    EXPECT_EQ (processor.getAudioPath().getSpatialWrapper().getRequestedPlaybackSystemId(), 104);
    EXPECT_EQ (processor.getContentLoader().findSpace (4)->selectedPlaybackSystem, 104);
    EXPECT_EQ (processor.getAudioPath().getRequestedRenderMode(), ProcessorAudioPath::roomRenderMode);
}

TEST_F (ProcessorWiringTest, SelectionsSwitchTheEngine)
{
    ContentTreeWriter::writeRoom (factoryFolder (dcSpace), room (4, 1));
    ContentTreeWriter::Headphones headphones;
    headphones.id = 11;
    ContentTreeWriter::writeHeadphones (factoryFolder (dcHeadphones), headphones);

    OrbisonicAudioProcessor processor;

    processor.selectHeadphones (11);
    EXPECT_EQ (entry (processor, 0), 11);
    EXPECT_EQ (entry (processor, 1), 0);
    EXPECT_EQ (processor.getAudioPath().getRequestedRenderMode(), ProcessorAudioPath::headphoneEmulationRenderMode);
    EXPECT_FLOAT_EQ (processor.getAudioPath().getRequestedOutputTrimDb(), ProcessorAudioPath::headphoneEmulationTrimDb);
    EXPECT_EQ (processor.getAudioPath().getHeadphoneEmulation().getRequestedId(), 11);

    // Back to the room: it keeps its own playback system.
    processor.selectSpace (4);
    EXPECT_EQ (entry (processor, 1), 104);
    EXPECT_EQ (processor.getAudioPath().getRequestedRenderMode(), ProcessorAudioPath::roomRenderMode);
    EXPECT_FLOAT_EQ (processor.getAudioPath().getRequestedOutputTrimDb(), ProcessorAudioPath::defaultTrimDb);

    // Unknown identifiers: a room keeps the engine as it is, a compensation or profile becomes 0.
    processor.selectSpace (999);
    EXPECT_EQ (entry (processor, 0), 999);
    EXPECT_EQ (processor.getAudioPath().getSpatialWrapper().getRequestedRoomId(), 4);

    processor.selectHeadphoneCompensation (123);
    processor.selectBinauralProfile (456);
    EXPECT_EQ (entry (processor, 2), 0);
    EXPECT_EQ (entry (processor, 3), 0);
    EXPECT_EQ ((juce::int64) readSettings()["user_binaural_profile"], 0);

    processor.setSpatialEngineOrder (5);
    processor.setSpatialEngineOn (true);
    EXPECT_EQ (processor.getAudioPath().getSpatialWrapper().getAmbisonicOrder(), 5);
    EXPECT_TRUE (processor.getAudioPath().getSpatialWrapper().isHeadTrackingEnabled());

    processor.deleteUserContent();
    EXPECT_EQ (entry (processor, 0), 0);
    EXPECT_EQ (entry (processor, 3), 0);
    EXPECT_EQ (processor.getAudioPath().getSpatialWrapper().getRequestedRoomId(), 0);
    EXPECT_EQ (processor.getAudioPath().getRequestedRenderMode(), ProcessorAudioPath::roomRenderMode);
}

TEST_F (ProcessorWiringTest, DefaultRoomIsRenderedThroughTheDefaultProfile)
{
    // The room answers the left input with one tap; the profile's W filters put it on the left
    // ear at once and on the right ear, at -0.5, five samples later.
    ContentTreeWriter::writeRoom (factoryFolder (dcSpace), tapRoom (4, 1, 1.0f, 0.0f));
    writeProfile (31, true);

    OrbisonicAudioProcessor processor;
    ASSERT_EQ (entry (processor, 0), 4);
    ASSERT_EQ (entry (processor, 3), 31);

    const auto answer = playLeftImpulse (processor);
    const auto latency = processor.getLatencySamples();
    ASSERT_EQ (latency, 192);

    float peaks[2] {};
    for (const auto [channel, delay] : { std::pair { 0, 0 }, std::pair { 1, 5 } })
    {
        const auto [position, value] = peakOf (answer, channel);
        EXPECT_EQ (position, latency + delay) << "channel " << channel;
        peaks[channel] = value;
    }

    EXPECT_GT (peaks[0], 0.1f);
    EXPECT_NEAR (peaks[1] / peaks[0], -0.5f, 1.0e-3f);
}

// Another host replaces the user's room (a repair or an update) and stops between parking the
// old folder aside and putting the new one in its place, while an instance starts.
TEST_F (ProcessorWiringTest, AnInstanceStartedWhileItsRoomIsParkedAsideForAReplacementPlaysTheRoomOnceItEnds)
{
    writeProfile (31, true);
    const auto spaces = getUserContentFolder (dcSpace);
    const juce::File itemFolder (ContentTreeWriter::writeRoom (spaces.getFullPathName().toStdString(), tapRoom (11, 0, 1.0f, 0.0f)).string());
    const juce::File built (ContentTreeWriter::writeRoom (TestEnvironment::makeTemporaryFolder ("new").getFullPathName().toStdString(),
                                                          tapRoom (11, 0, 1.0f, 0.0f)).string());
    const auto staging = spaces.getChildFile (".staging-" + itemFolder.getFileName());
    const auto parked = spaces.getChildFile (".replaced-" + itemFolder.getFileName());
    ASSERT_TRUE (built.moveFileTo (staging));

    auto installation = std::make_unique<OtherProcessLock> (spaces);
    ASSERT_TRUE (installation->isHeld());
    ASSERT_TRUE (itemFolder.moveFileTo (parked));

    OrbisonicAudioProcessor processor;
    auto& library = processor.getContentLoader();

    // Never the parked folder, which goes once the replacement ends.
    if (const auto listed = library.findSpace (11))
        EXPECT_EQ (listed->folderPath, itemFolder.getFullPathName());

    ASSERT_TRUE (staging.moveFileTo (itemFolder));
    ASSERT_TRUE (parked.deleteRecursively());
    installation.reset();

    const auto listedInPlace = [&]
    {
        const auto listed = library.findSpace (11);
        return listed != nullptr && listed->folderPath == itemFolder.getFullPathName();
    };

    for (int waited = 0; waited < 30000 && ! listedInPlace(); waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    ASSERT_TRUE (listedInPlace());
    processor.selectSpace (11);

    // The room's answer, not the dry signal: the profile puts it on the right ear too.
    const auto answer = playLeftImpulse (processor);
    EXPECT_GT (peakOf (answer, 0).second, 0.1f);
    EXPECT_NEAR (peakOf (answer, 1).second / peakOf (answer, 0).second, -0.5f, 1.0e-3f);
}

TEST_F (ProcessorWiringTest, CompensationAndPlaybackSystemSelectionsReachTheEngine)
{
    auto twoSystems = room (4, 1);
    twoSystems.playbackSystems.push_back ({ "Surround.json", 105, "Surround", "Surround.png", "surround" });
    ContentTreeWriter::writeRoom (factoryFolder (dcSpace), twoSystems);
    ContentTreeWriter::writeCompensationsFolder (factoryFolder (dcHeadphoneCompensation), { 21, 22 });

    OrbisonicAudioProcessor processor;
    ASSERT_EQ (processor.getAudioPath().getSpatialWrapper().getRequestedPlaybackSystemId(), 104);

    processor.selectHeadphoneCompensation (22);
    EXPECT_EQ (entry (processor, 2), 22);
    EXPECT_EQ (processor.getAudioPath().getHeadphoneCompensation().getRequestedId(), 22);
    EXPECT_EQ ((juce::int64) readSettings()["user_headphone_compensation"], 22);

    // The room view marks the room's playback system before it selects it.
    processor.getContentLoader().updateSpace (4, [] (SpaceContentDescription& r) { r.selectedPlaybackSystem = 105; });
    processor.selectPlaybackSystem (105);
    EXPECT_EQ (entry (processor, 1), 105);
    EXPECT_EQ (processor.getAudioPath().getSpatialWrapper().getRequestedPlaybackSystemId(), 105);

    processor.selectHeadphoneCompensation (0);
    EXPECT_EQ (processor.getAudioPath().getHeadphoneCompensation().getRequestedId(), 0);
}

TEST_F (ProcessorWiringTest, RestoredStateKeepsItsPlaybackSystemForTheRoomANewInstanceStartsWith)
{
    auto twoSystems = room (4, 1);
    twoSystems.playbackSystems.push_back ({ "Surround.json", 105, "Surround", "Surround.png", "surround" });
    ContentTreeWriter::writeRoom (factoryFolder (dcSpace), twoSystems);

    juce::MemoryBlock state;
    {
        OrbisonicAudioProcessor first;
        first.getContentLoader().updateSpace (4, [] (SpaceContentDescription& r) { r.selectedPlaybackSystem = 105; });
        first.selectPlaybackSystem (105);
        first.getStateInformation (state);
    }

    // A new instance requests the default room with its default playback system first.
    OrbisonicAudioProcessor second;
    ASSERT_EQ (second.getAudioPath().getSpatialWrapper().getRequestedPlaybackSystemId(), 104);
    second.setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (entry (second, 0), 4);
    EXPECT_EQ (entry (second, 1), 105);
    EXPECT_EQ (second.getAudioPath().getSpatialWrapper().getRequestedPlaybackSystemId(), 105);
    EXPECT_EQ (second.getContentLoader().findSpace (4)->selectedPlaybackSystem, 105);
}

namespace
{
    /** Runs a constant input through the processor on an audio thread of its own, block after
        block, and records the output. The thread plays only as many samples as the test has
        granted it: free-running, it would race through the recording while a loader or a
        selection on a busy machine had not even started, and the test's waits would mean nothing. */
    class AudioThreadRecorder
    {
    public:
        AudioThreadRecorder (OrbisonicAudioProcessor& p, int maximumSeconds)
            : processor (p), recorded (2, 48000 * maximumSeconds)
        {
            recorded.clear();
            thread = std::thread ([this] { run(); });
        }

        ~AudioThreadRecorder()  { stop(); }

        void stop()
        {
            stopping.store (true);
            if (thread.joinable())
                thread.join();
        }

        /** Lets the audio thread play this many more samples (in whole blocks) and returns at once. */
        void play (int count)   { granted.fetch_add (count); }

        /** Waits until the audio thread has played what it was granted (or has run out of room). */
        void waitForPlayed() const
        {
            while (played.load() < granted.load() && ! full.load())
                std::this_thread::yield();
        }

        /** Lets the audio thread play this many more samples and waits until it has. */
        void waitForSamples (int count)
        {
            play (count);
            waitForPlayed();
        }

        int getPlayed() const   { return played.load(); }

        /** The largest step between neighbouring output samples from the given sample on, with
            where it lies, and the peak. */
        std::tuple<float, int, float> largestStep (int from = 1) const
        {
            float step = 0.0f, peak = 0.0f;
            int at = 0;
            for (int c = 0; c < 2; ++c)
                for (int t = std::max (1, from); t < played.load(); ++t)
                {
                    const auto d = std::abs (recorded.getSample (c, t) - recorded.getSample (c, t - 1));
                    if (d > step)
                        std::tie (step, at) = std::pair { d, t };
                    peak = std::max (peak, std::abs (recorded.getSample (c, t)));
                }
            return { step, at, peak };
        }

        static constexpr int blockSize = 256;
        static constexpr float level = 0.05f;

    private:
        void run()
        {
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;

            while (! stopping.load())
            {
                const auto start = played.load();
                if (start >= granted.load())
                {
                    std::this_thread::sleep_for (std::chrono::microseconds (100));
                    continue;
                }

                if (start + blockSize > recorded.getNumSamples())
                {
                    full.store (true);
                    break;
                }

                for (int c = 0; c < 2; ++c)
                    juce::FloatVectorOperations::fill (block.getWritePointer (c), level, blockSize);

                processor.processBlock (block, midi);

                for (int c = 0; c < 2; ++c)
                    recorded.copyFrom (c, start, block, c, 0, blockSize);

                played.store (start + blockSize);
            }
        }

        OrbisonicAudioProcessor& processor;
        juce::AudioBuffer<float> recorded;
        std::atomic<int> played { 0 }, granted { 0 };
        std::atomic<bool> stopping { false }, full { false };
        std::thread thread;
    };
}

TEST_F (ProcessorWiringTest, EverySelectionMadeWhileAudioRunsChangesTheOutputWithoutAClick)
{
    // Two rooms (the first with two playback systems), a headphone emulation, two compensations
    // and two profiles.
    auto first = tapRoom (4, 1, 1.0f, 0.0f);
    first.playbackSystems.push_back ({ "Surround.json", 105, "Surround", "Surround.png", "surround" });
    ContentTreeWriter::writeRoom (factoryFolder (dcSpace), first);
    ContentTreeWriter::writeRoom (factoryFolder (dcSpace), tapRoom (6, 2, 0.5f, 0.5f));

    ContentTreeWriter::Headphones headphones;
    headphones.id = 11;
    ContentTreeWriter::writeHeadphones (factoryFolder (dcHeadphones), headphones);
    ContentTreeWriter::writeCompensationsFolder (factoryFolder (dcHeadphoneCompensation), { 21, 22 });

    writeProfile (31, true);
    writeProfile (32, false);

    OrbisonicAudioProcessor processor;
    processor.prepareToPlay (48000.0, AudioThreadRecorder::blockSize);
    juce::MemoryBlock savedState;
    processor.getStateInformation (savedState);

    // A compensation with a real filter plays first: restarting its history would be heard.
    processor.selectHeadphoneCompensation (21);

    const std::vector<std::pair<const char*, std::function<void()>>> selections {
        { "same compensation again", [&] { processor.selectHeadphoneCompensation (21); } },
        { "other room", [&] { processor.selectSpace (6); } },
        { "first room", [&] { processor.selectSpace (4); } },
        { "playback system", [&] { processor.getContentLoader().updateSpace (4, [] (SpaceContentDescription& r) { r.selectedPlaybackSystem = 105; });
                                   processor.selectPlaybackSystem (105); } },
        { "profile", [&] { processor.selectBinauralProfile (32); } },
        { "order 5", [&] { processor.setSpatialEngineOrder (5); } },
        { "real-time engine", [&] { processor.setSpatialEngineOn (true); } },
        { "head tracker", [&] { processor.setHeadtrackerOnOff (true); } },
        { "order 3", [&] { processor.setSpatialEngineOrder (3); } },
        { "prerendered engine", [&] { processor.setSpatialEngineOn (false); } },
        { "views", [&] { processor.setSelectedSpacesFilter (2); processor.setSelectedSpacesOrder (2); processor.setSelectedSpacesOrderDirection (true);
                         processor.setSelectedHeadphonesFilter (2); processor.setSelectedHeadphonesOrder (2); processor.setSelectedHeadphonesOrderDirection (true); } },
        { "other compensation", [&] { processor.selectHeadphoneCompensation (22); } },
        { "headphone emulation", [&] { processor.selectHeadphones (11); } },
        { "room again", [&] { processor.selectSpace (4); } },
        { "state restore", [&] { processor.setStateInformation (savedState.getData(), (int) savedState.getSize()); } },
        { "no compensation", [&] { processor.selectHeadphoneCompensation (0); } },
        { "content deleted", [&] { processor.deleteUserContent(); } },
    };

    AudioThreadRecorder audio (processor, 60);
    std::vector<std::pair<int, const char*>> madeAt;

    auto& wrapper = processor.getAudioPath().getSpatialWrapper();
    SpatialWrapperTestAccess::waitForLoader (wrapper);
    audio.waitForSamples (48000 / 2);

    for (const auto& [name, select] : selections)
    {
        // Made while audio plays; the change completes (its load, then fades of 0.2 s, the
        // compensation's after the room's) before the next.
        audio.play (48000 / 4);
        madeAt.emplace_back (audio.getPlayed(), name);
        select();
        SpatialWrapperTestAccess::waitForLoader (wrapper);
        audio.waitForSamples (48000 / 2);
    }

    audio.waitForSamples (48000);
    audio.stop();

    // Steady output is constant; fades move by a fraction of the level per sample.
    const auto [step, at, peak] = audio.largestStep();
    EXPECT_GT (peak, AudioThreadRecorder::level);
    const auto* after = std::find_if (madeAt.rbegin(), madeAt.rend(), [at = at] (const auto& m) { return m.first <= at; }) != madeAt.rend()
                      ? std::find_if (madeAt.rbegin(), madeAt.rend(), [at = at] (const auto& m) { return m.first <= at; })->second : "nothing";
    EXPECT_LT (step, 0.02f * peak) << "at sample " << at << ", after the selection \"" << after << "\"";
}

TEST_F (ProcessorWiringTest, AModeChangeWhoseRoomRequestWaitsTakesItsTrimAtTheSilentPoint)
{
    // A room request waits while the wrapper's loader stops a running load; a slow load, or a
    // loaded machine, lets the audio thread finish the whole fade to the room meanwhile. The trim
    // of the room mode must not arrive only after that, as a step in the steady output.
    ContentTreeWriter::writeRoom (factoryFolder (dcSpace), tapRoom (4, 1, 1.0f, 0.0f));
    writeProfile (31, true);

    ContentTreeWriter::Headphones headphones;
    headphones.id = 11;
    ContentTreeWriter::writeHeadphones (factoryFolder (dcHeadphones), headphones);

    // The room plays, then the emulation.
    OrbisonicAudioProcessor processor;
    processor.prepareToPlay (48000.0, AudioThreadRecorder::blockSize);
    auto& path = processor.getAudioPath();
    SpatialWrapperTestAccess::waitForLoader (path.getSpatialWrapper());

    AudioThreadRecorder audio (processor, 10);
    audio.waitForSamples (48000 / 2);
    processor.selectHeadphones (11);
    audio.waitForSamples (48000 / 2);

    std::thread selection;
    {
        const auto held = SpatialWrapperTestAccess::holdRequests (path.getSpatialWrapper());
        selection = std::thread ([&processor] { processor.selectSpace (4); });

        // The room mode is asked for; its fade-out, silent point and fade-in (0.2 s) pass while
        // the selection still waits for the wrapper.
        while (path.getRequestedRenderMode() != ProcessorAudioPath::roomRenderMode)
            std::this_thread::yield();

        audio.waitForSamples (48000 / 2);
    }

    // From here on the room plays steadily (the emulation's own ringing lies before).
    const auto released = audio.getPlayed();
    selection.join();
    audio.waitForSamples (48000 / 2);
    audio.stop();

    EXPECT_FLOAT_EQ (path.getRequestedOutputTrimDb(), ProcessorAudioPath::defaultTrimDb);
    const auto [step, at, peak] = audio.largestStep (released);
    EXPECT_GT (peak, AudioThreadRecorder::level);
    EXPECT_LT (step, 0.001f * peak) << "at sample " << at;
}

TEST (ActiveTimeCounterTest, CountsSessionAndActiveTimeOnTheGivenClock)
{
    juce::int64 now = 1000;
    ActiveTimeCounter counter ([&now] { return now; });

    // Before start only the flag is recorded.
    counter.setActive (true);
    now += 2000;
    counter.setActive (false);
    EXPECT_DOUBLE_EQ (counter.getActiveSeconds(), 0.0);
    EXPECT_DOUBLE_EQ (counter.getElapsedSeconds(), 2.0);

    counter.start();
    now += 1000;
    counter.setActive (true);
    now += 1500;
    counter.setActive (true);   // no change
    now += 500;
    counter.stop();

    EXPECT_DOUBLE_EQ (counter.getActiveSeconds(), 2.0);
    EXPECT_FALSE (counter.isRunning());
    EXPECT_DOUBLE_EQ (counter.getElapsedSeconds(), 3.0);
}
