// GoogleTest comes first: the REST library defines a macro "U" that breaks its templates.
#include <gtest/gtest.h>

#include "content/ContentFolders.h"
#include "content/FavouritesStore.h"
#include "platform/PlatformFolders.h"
#include "plugin/OrbisonicAudioProcessor.h"
#include "services/EventTracker.h"
#include "support/FakeContentService.h"
#include "support/FakeServiceEnvironment.h"
#include "support/FileSizeLimit.h"
#include "support/GuiHarness.h"
#include "support/IsolatedInstall.h"
#include "support/OtherProcessLock.h"
#include "support/RecordingLogger.h"
#include "support/SmallFileSystem.h"
#include "support/TestEnvironment.h"
#include "tools/fixtures/ScopedEnvironment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

// Several instances in one host, and several hosts at once, share the user's settings and
// favourites files: each instance's changes reach the files without undoing the others'.

namespace
{
    constexpr const char* childFolderVariable = "VS_SHARED_FILES_CHILD_FOLDER";
    constexpr int rounds = 60;

    /** The changes that each of the two processes makes: its own setting and its own favourites,
        every third of them removed again. */
    void changeSharedFiles (bool isChild)
    {
        PersistanceSettingsHandler settings;
        FavouritesStore favourites;
        const juce::int64 base = isChild ? 1000 : 2000;

        for (int i = 1; i <= rounds; ++i)
        {
            if (isChild)
                settings.setUserHeadphoneCompensation (i);
            else
                settings.setUserBinauralProfile (i);

            favourites.set (dcSpace, base + i, true, "Room " + juce::String (base + i));
            if (i % 3 == 0)
                favourites.set (dcSpace, base + i, false, {});
        }

        // A change that found the other process holding a lock for long lands a moment later.
        EXPECT_TRUE (OtherProcessLock::eventually ([&]
        {
            PersistanceSettingsHandler reader;
            reader.load();
            const auto held = FavouritesStore().load (dcSpace);
            return (isChild ? reader.getUserHeadphoneCompensation() : reader.getUserBinauralProfile()) == rounds
                && held.count (base + rounds - 1) == 1 && held.count (base + rounds) == 0;
        }));
    }

    class SharedUserFilesTest : public ::testing::Test
    {
    protected:
        SharedUserFilesTest()
        {
            service.reset();
        }

        int countUsageEvents()
        {
            int count = 0;
            for (const auto& request : service.getRequests())
                count += request.path.endsWith ("/track") ? 1 : 0;
            return count;
        }

        /** Waits until the processor's usage events have been answered. */
        static bool eventsSent (OrbisonicAudioProcessor& processor)
        {
            const auto tracker = processor.getServices().getEventTracker();
            return GuiHarness::pumpUntil ([&] { return tracker->getNumEventThreads() == 0; }, 60000);
        }

        static bool startUpEnded (OrbisonicAudioProcessor& processor)
        {
            auto& services = processor.getServices();
            return GuiHarness::pumpUntil ([&] { return ! services.isStartUpRoutineRunning(); }, 60000);
        }

        IsolatedInstall install;
        FakeContentService& service = FakeContentService::shared();
        ScopedEnvironment offlineOrigin { "VS_SERVICE_ORIGIN", nullptr }, offlineProbe { "VS_PROBE_ENDPOINT", nullptr };
        FakeServiceEnvironment serviceEnvironment { service };
    };
}

//==============================================================================
TEST_F (SharedUserFilesTest, ProcessorsKeepEachOthersSettingsAndFavouritesAndANewOneSeesThem)
{
    {
        OrbisonicAudioProcessor first, second;
        auto& firstSettings = first.getSettingsHandler();
        auto& secondSettings = second.getSettingsHandler();

        // Unrelated settings, then settings changed by both: the later change holds.
        firstSettings.setTooltipsEnabled (false);
        second.setSendUsageData (false);
        firstSettings.setSkipThisVersion (true);
        secondSettings.setSkipThisVersion (false);
        secondSettings.setNewUpdateInfo ("1.2.0", "https://example.invalid/second");
        firstSettings.setNewUpdateInfo ("1.2.0", "https://example.invalid/first");

        // Favourites added and removed by both.
        first.getContentLoader().setSpaceFavourite (1, true);
        second.getContentLoader().setSpaceFavourite (2, true);
        first.getContentLoader().setSpaceFavourite (1, false);
        second.getContentLoader().setSpaceFavourite (3, true);
        first.getContentLoader().setHeadphonesFavourite (5, true);
        second.getContentLoader().setHeadphonesFavourite (6, true);

        ASSERT_TRUE (startUpEnded (first));
        ASSERT_TRUE (startUpEnded (second));
    }

    OrbisonicAudioProcessor later;
    const auto v = later.getSettingsHandler().getValues();
    EXPECT_FALSE (v.tooltips_enabled);
    EXPECT_FALSE (v.send_usage_data);
    EXPECT_FALSE (v.new_update_skip_this_version);
    EXPECT_EQ (v.new_update_link, juce::String ("https://example.invalid/first"));

    auto& library = later.getContentLoader();
    for (const juce::int64 id : { 1, 2, 3 })
        EXPECT_EQ (library.isSpaceFavourite (id), id != 1) << id;
    EXPECT_TRUE (library.isHeadphonesFavourite (5));
    EXPECT_TRUE (library.isHeadphonesFavourite (6));

    ASSERT_TRUE (startUpEnded (later));
}

TEST_F (SharedUserFilesTest, UsageDataTurnedOffInOneProcessorSendsNoEventFromAnother)
{
    serviceEnvironment.goOnline();

    OrbisonicAudioProcessor first, second;
    ASSERT_TRUE (startUpEnded (first));
    ASSERT_TRUE (startUpEnded (second));
    ASSERT_TRUE (eventsSent (first) && eventsSent (second));

    // On by default: a selection is an event.
    service.clearRequests();
    second.selectHeadphoneCompensation (0);
    ASSERT_TRUE (eventsSent (second));
    ASSERT_EQ (countUsageEvents(), 1);

    first.setSendUsageData (false);
    second.selectHeadphoneCompensation (0);
    second.getServices().getEventTracker()->trackLogIn();
    ASSERT_TRUE (eventsSent (second));
    EXPECT_EQ (countUsageEvents(), 1) << "the other instance sent an event after usage data was turned off";

    // Turned on again in the second, the first sends again too.
    second.setSendUsageData (true);
    first.selectHeadphoneCompensation (0);
    ASSERT_TRUE (eventsSent (first));
    EXPECT_EQ (countUsageEvents(), 2);

    // Turned off while another process holds the settings file: the other instance stops once the
    // change is written, which needs no further change.
    {
        const OtherProcessLock held (PersistanceSettingsHandler::getDefaultFile());
        ASSERT_TRUE (held.isHeld());
        first.setSendUsageData (false);
    }

    EXPECT_TRUE (OtherProcessLock::eventually ([&]
    {
        PersistanceSettingsHandler reader;
        reader.load();
        return ! reader.getSendUsageData();
    }));

    service.clearRequests();
    second.selectHeadphoneCompensation (0);
    second.getServices().getEventTracker()->trackLogIn();
    ASSERT_TRUE (eventsSent (second));
    EXPECT_EQ (countUsageEvents(), 0) << "the other instance sent an event after usage data was turned off";
}

TEST_F (SharedUserFilesTest, ProcessorsLoadChangeAndCloseWithoutWaitingForAnotherProcessHoldingTheFiles)
{
    const auto settingsFile = PersistanceSettingsHandler::getDefaultFile();
    const auto favouritesFile = getFavouritesFile (dcSpace);
    const RecordingLogger log;
    auto settingsHeld = std::make_unique<OtherProcessLock> (settingsFile);
    auto favouritesHeld = std::make_unique<OtherProcessLock> (favouritesFile);
    ASSERT_TRUE (settingsHeld->isHeld() && favouritesHeld->isHeld());

    // Generous bounds: loading used to wait 10 s for each of several changes.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto closing = std::make_unique<OrbisonicAudioProcessor>();
    OrbisonicAudioProcessor staying;
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 20000.0);

    const auto changing = juce::Time::getMillisecondCounterHiRes();
    closing->getSettingsHandler().setTooltipsEnabled (false);
    closing->getContentLoader().setSpaceFavourite (5, true);
    staying.setSendUsageData (false);
    staying.getContentLoader().setSpaceFavourite (6, true);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - changing, 5000.0);
    EXPECT_EQ (log.getLines ("could not be locked").size(), 4) << "once for each file and instance\n"
                                                                 << log.getLines().joinIntoString ("\n");

    // Closed while the files are held: its changes are named in the log.
    ASSERT_TRUE (startUpEnded (*closing));
    const auto closeStart = juce::Time::getMillisecondCounterHiRes();
    closing.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closeStart, 5000.0);
    const auto notSaved = log.getLines ("not saved").joinIntoString ("\n");
    EXPECT_TRUE (notSaved.contains ("tooltips_enabled") && notSaved.contains ("added 5")) << notSaved;

    // The other's changes land once the files are free.
    settingsHeld.reset();
    favouritesHeld.reset();
    EXPECT_TRUE (OtherProcessLock::eventually ([&]
    {
        PersistanceSettingsHandler reader;
        reader.load();
        return ! reader.getSendUsageData() && FavouritesStore().load (dcSpace).count (6) == 1;
    }));

    PersistanceSettingsHandler reader;
    reader.load();
    EXPECT_TRUE (reader.getTooltipsEnabled()) << "the change named in the log as not saved";
    ASSERT_TRUE (startUpEnded (staying));
}

TEST_F (SharedUserFilesTest, AChangeKeptWhileLockedWhoseWriteThenFailsStaysUnwrittenUntilItLandsOrIsNamedAtClose)
{
    struct Case
    {
        const char* what;
        juce::File file;
        std::function<void()> change;       // on a store of the case's own, made by `open`
        std::function<bool()> landed;       // read from the file by a reader of its own
        const char* failure;                // the log's words for a write that failed
        const char* named;                  // what the close's log line names
    };

    std::unique_ptr<PersistanceSettingsHandler> settings;
    std::unique_ptr<FavouritesStore> favourites;

    const Case stores[] {
        { "settings", PersistanceSettingsHandler::getDefaultFile(),
          [&] { settings = std::make_unique<PersistanceSettingsHandler>(); settings->setTooltipsEnabled (false); },
          [] { PersistanceSettingsHandler reader; reader.load(); return ! reader.getTooltipsEnabled(); },
          "could not be saved", "tooltips_enabled" },
        { "favourites", getFavouritesFile (dcSpace),
          [&] { favourites = std::make_unique<FavouritesStore>(); favourites->set (dcSpace, 7, true, "Seven"); },
          [] { return FavouritesStore().load (dcSpace).count (7) == 1; },
          "could not be written", "added 7 (Seven)" },
    };

    for (const auto& store : stores)
    {
        for (const bool folderGoneBeforeClose : { false, true })
        {
            SCOPED_TRACE (juce::String (store.what) + (folderGoneBeforeClose ? ", the folder gone before close" : ", the folder there at close"));
            ASSERT_TRUE (store.file.getParentDirectory().deleteRecursively());
            RecordingLogger log;

            auto held = std::make_unique<OtherProcessLock> (store.file);
            ASSERT_TRUE (held->isHeld());
            store.change();

            // The file's place is taken while the change waits; then the lock comes free.
            ASSERT_TRUE (store.file.createDirectory().wasOk());
            held.reset();

            const auto path = store.file.getFullPathName();
            const auto tried = [&] { return ! log.getLines (store.failure).isEmpty() || ! log.getLines ("is written").isEmpty(); };
            ASSERT_TRUE (OtherProcessLock::eventually (tried)) << log.getLines().joinIntoString ("\n");

            // Tried again meanwhile, without another word.
            juce::Thread::sleep (3 * (int) BackgroundFileWriter::retryWaitMs);
            EXPECT_TRUE (log.getLines ("is written").isEmpty()) << log.getLines().joinIntoString ("\n");
            EXPECT_EQ (log.getLines (store.failure).size(), 1) << log.getLines().joinIntoString ("\n");
            EXPECT_FALSE (store.landed());

            if (folderGoneBeforeClose)
                ASSERT_TRUE (store.file.deleteRecursively());

            settings.reset();
            favourites.reset();

            const auto notSaved = log.getLines ("not saved");

            if (folderGoneBeforeClose)
            {
                EXPECT_TRUE (store.landed());
                EXPECT_TRUE (notSaved.isEmpty()) << notSaved.joinIntoString ("\n");
                EXPECT_EQ (log.getLines ("is written").size(), 1) << log.getLines().joinIntoString ("\n");
            }
            else
            {
                ASSERT_EQ (notSaved.size(), 1) << log.getLines().joinIntoString ("\n");
                EXPECT_TRUE (notSaved[0].contains (path) && notSaved[0].contains (store.named)) << notSaved[0];
                EXPECT_TRUE (notSaved[0].contains ("could not be written")) << "not the lock: " << notSaved[0];
                EXPECT_TRUE (store.file.isDirectory());
            }
        }
    }
}

TEST_F (SharedUserFilesTest, AChangeWhoseOwnWriteFailsIsTriedAgainUntilItLandsOrIsNamedAtClose)
{
    // Nobody holds the lock: the change's own write fails, and the change waits for the file's
    // writer all the same. Made through a store of its own, or through a processor (made before
    // the file's place is taken: it writes the settings as it starts).
    struct Store
    {
        const char* what;
        juce::File file;
        std::function<void (OrbisonicAudioProcessor*)> change;
        std::function<bool()> landed;       // read from the file by a reader of its own
        const char* named;                  // what the close's log line names
    };

    std::unique_ptr<OrbisonicAudioProcessor> processor;
    std::unique_ptr<PersistanceSettingsHandler> settings;
    std::unique_ptr<FavouritesStore> favourites;

    const Store stores[] {
        { "settings", PersistanceSettingsHandler::getDefaultFile(),
          [&] (OrbisonicAudioProcessor* through)
          {
              if (through == nullptr)
                  settings = std::make_unique<PersistanceSettingsHandler>();
              (through != nullptr ? through->getSettingsHandler() : *settings).setTooltipsEnabled (false);
          },
          [] { PersistanceSettingsHandler reader; reader.load(); return ! reader.getTooltipsEnabled(); },
          "tooltips_enabled" },
        { "favourites", getFavouritesFile (dcSpace),
          [&] (OrbisonicAudioProcessor* through)
          {
              if (through != nullptr)
              {
                  through->getContentLoader().setSpaceFavourite (7, true);
                  return;
              }

              favourites = std::make_unique<FavouritesStore>();
              favourites->set (dcSpace, 7, true, "Seven");
          },
          [] { return FavouritesStore().load (dcSpace).count (7) == 1; },
          "added 7" },
    };

    // Both leave the file's lock (a hidden file beside it) working.
    struct Way { const char* what; bool throughProcessor, fullDisk; };
    const Way ways[] {
        { "a folder in the file's place", false, false },
        { "a full disk", false, true },
        { "a folder in the file's place, through a processor", true, false },
    };

    for (const auto& store : stores)
    {
        for (const auto& way : ways)
        {
            for (const bool freed : { true, false })
            {
                const auto what = juce::String (store.what) + ", " + way.what + (freed ? ", freed about 1 s after the write" : ", never freed");
                SCOPED_TRACE (what);

                for (const auto& each : stores)
                    ASSERT_TRUE (each.file.getParentDirectory().deleteRecursively());

                if (way.throughProcessor)
                {
                    processor = std::make_unique<OrbisonicAudioProcessor>();
                    ASSERT_TRUE (startUpEnded (*processor));
                    ASSERT_TRUE (store.file.deleteFile());
                }

                RecordingLogger log;
                std::optional<FileSizeLimit> diskFull;

                if (way.fullDisk)
                    diskFull.emplace (16);
                else
                    ASSERT_TRUE (store.file.createDirectory().wasOk());

                store.change (processor.get());
                const auto path = store.file.getFullPathName();
                const auto failures = [&] { return log.getLines ("kept in memory and tried again"); };
                ASSERT_EQ (failures().size(), 1) << log.getLines().joinIntoString ("\n");
                EXPECT_TRUE (failures()[0].contains (path)) << failures()[0];
                EXPECT_TRUE (log.getLines ("could not be locked").isEmpty()) << "not the lock's words";

                // Tried again meanwhile without another word, and never written where the file's
                // place is taken. The writer tries every retryWaitMs from the write: freed about
                // 1 s after it, half-way between two tries, the figure is the usual wait rather
                // than one that a try made right then would hide.
                juce::Thread::sleep (1000 + (int) BackgroundFileWriter::retryWaitMs / 2);
                EXPECT_FALSE (store.landed());

                if (freed)
                {
                    if (way.fullDisk)
                        diskFull.reset();
                    else
                        ASSERT_TRUE (store.file.deleteRecursively());

                    // No further change is needed to carry it.
                    const auto freedAt = juce::Time::getMillisecondCounterHiRes();
                    EXPECT_TRUE (OtherProcessLock::eventually (store.landed));
                    std::cout << "[ figures  ] " << what << ": in the file "
                              << juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - freedAt)
                              << " ms after its place was freed" << std::endl;
                }

                processor.reset();
                settings.reset();
                favourites.reset();
                diskFull.reset();

                EXPECT_EQ (failures().size(), 1) << log.getLines().joinIntoString ("\n");
                const auto notSaved = log.getLines ("not saved"), written = log.getLines ("is written");

                if (freed)
                {
                    EXPECT_TRUE (notSaved.isEmpty()) << notSaved.joinIntoString ("\n");
                    ASSERT_EQ (written.size(), 1) << log.getLines().joinIntoString ("\n");
                    EXPECT_TRUE (written[0].contains (path) && written[0].contains ("kept while it could not be written"))
                        << written[0];
                }
                else
                {
                    EXPECT_TRUE (written.isEmpty()) << written.joinIntoString ("\n");
                    ASSERT_EQ (notSaved.size(), 1) << log.getLines().joinIntoString ("\n");
                    EXPECT_TRUE (notSaved[0].contains (path) && notSaved[0].contains ("could not be written")
                                 && notSaved[0].contains (store.named)) << notSaved[0];
                    EXPECT_FALSE (store.landed());
                }
            }
        }
    }
}

TEST_F (SharedUserFilesTest, AReadOnlyOrFullFileSystemIsNamedWithTheSystemsReasonNeverAsAnotherProcesssLock)
{
    // The documents folder on a file system of its own, which is then mounted read-only, or left
    // without a file to make (so that the lock's file, there already, opens and the write does not).
    struct Way { const char* what; bool filesBefore, readOnly; const char* reason; };
    const Way ways[] {
        { "a read-only file system, the files written before", true, true, "Read-only file system" },
        { "a read-only file system, nothing written before", false, true, "Read-only file system" },
        { "no file left to make", true, false, "No space left on device" },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);
        SmallFileSystem documents (PlatformFolders::getDocumentsFolder(), 1024, way.readOnly ? 0 : 64);

        if (! documents.isMounted())
            GTEST_SKIP() << "no file system can be mounted here: " << std::strerror (errno);

        if (way.filesBefore)
        {
            ASSERT_TRUE (PersistanceSettingsHandler().save().wasOk());
            FavouritesStore().set (dcSpace, 1, true, "One");
            ASSERT_TRUE (getFavouritesFile (dcSpace).existsAsFile());
        }

        RecordingLogger log;
        ASSERT_TRUE (way.readOnly ? documents.setReadOnly (true) : documents.useUpFiles());

        {
            PersistanceSettingsHandler settings;
            FavouritesStore favourites;
            settings.setTooltipsEnabled (false);
            favourites.set (dcSpace, 7, true, "Seven");

            // Tried again meanwhile, without another word.
            juce::Thread::sleep (3 * (int) BackgroundFileWriter::retryWaitMs);
        }

        // One line for each file as its writes begin to fail, and one as it closes with its change
        // not written: each names the system's reason, and none another process.
        const auto all = log.getLines().joinIntoString ("\n");
        const auto failures = log.getLines ("kept in memory and tried again"), closing = log.getLines ("not saved");
        ASSERT_EQ (failures.size(), 2) << all;
        ASSERT_EQ (closing.size(), 2) << all;

        for (const auto& line : failures)
            EXPECT_TRUE (line.contains (way.reason)) << line;

        for (const auto& line : closing)
            EXPECT_TRUE (line.contains ("could not be written (") && line.contains (way.reason)) << line;

        EXPECT_TRUE (log.getLines ("another process").isEmpty()) << all;
        EXPECT_TRUE (log.getLines ("could not be locked").isEmpty()) << all;
    }
}

TEST_F (SharedUserFilesTest, TwoProcessesChangingTheFilesAtOnceLoseNoChange)
{
    // This test program again, running only the child's half below, with the same documents
    // folder (from the environment) but a scratch folder and shard of its own.
    const auto folder = TestEnvironment::makeTemporaryFolder ("child");
    const auto ready = folder.getChildFile ("ready");

    juce::ChildProcess child;
    ASSERT_TRUE (TestEnvironment::startChildTest (child, "SharedUserFilesChild.DISABLED_ChangesTheFilesBesideTheParent",
                                                  childFolderVariable, folder));

    // Both start changing at about the same moment.
    ASSERT_TRUE (GuiHarness::pumpUntil ([&] { return ready.exists() || ! child.isRunning(); }, 60000));
    changeSharedFiles (false);

    ASSERT_TRUE (child.waitForProcessToFinish (120000));
    const auto output = child.readAllProcessOutput();
    ASSERT_EQ (child.getExitCode(), 0u) << output;
    ASSERT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;

    PersistanceSettingsHandler settings;
    settings.load();
    EXPECT_EQ (settings.getUserHeadphoneCompensation(), rounds);
    EXPECT_EQ (settings.getUserBinauralProfile(), rounds);

    FavouritesStore favourites;
    const auto held = favourites.load (dcSpace);
    for (const juce::int64 base : { 1000, 2000 })
        for (juce::int64 i = 1; i <= rounds; ++i)
            EXPECT_EQ (held.count (base + i), i % 3 != 0 ? 1u : 0u) << base + i;
    EXPECT_EQ (held.size(), (size_t) (2 * (rounds - rounds / 3)));
}

// The child's half of the test above; skipped unless that test started this program.
TEST (SharedUserFilesChild, DISABLED_ChangesTheFilesBesideTheParent)
{
    const char* folder = std::getenv (childFolderVariable);
    if (folder == nullptr)
        GTEST_SKIP() << "run by TwoProcessesChangingTheFilesAtOnceLoseNoChange";

    ASSERT_TRUE (juce::File (juce::String::fromUTF8 (folder)).getChildFile ("ready").create().wasOk());
    changeSharedFiles (true);
}
