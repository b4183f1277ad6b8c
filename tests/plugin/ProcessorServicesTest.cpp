// GoogleTest comes first: the REST library defines a macro "U" that breaks its templates.
#include <gtest/gtest.h>

#include "content/ContentFolders.h"
#include "content/OrbisonicDCParserDownloader.h"
#include "content/SpaceDescriptionFiles.h"
#include "plugin/OrbisonicAudioProcessor.h"
#include "platform/PlatformFolders.h"
#include "platform/SharedFileLock.h"
#include "services/AccountTokenFile.h"
#include "services/ContentStatusHandler.h"
#include "services/EventTracker.h"
#include "services/OVAPIWrapper.h"
#include "support/FakeContentService.h"
#include "support/FakeServiceEnvironment.h"
#include "support/GuiHarness.h"
#include "support/IsolatedInstall.h"
#include "support/OtherProcessLock.h"
#include "support/RecordingLinkLauncher.h"
#include "support/RecordingLogger.h"
#include "support/RoomArchive.h"
#include "support/SessionAnswers.h"
#include "core/ImageFileRegistry.h"
#include "ui/toolkit/MRImagesContainer.h"
#include "tools/fixtures/CompensationsBinWriter.h"
#include "tools/fixtures/ContentSet.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/JpegWriter.h"
#include "tools/fixtures/PictureWriter.h"
#include "tools/fixtures/ScopedEnvironment.h"
#include "tools/fixtures/ZipArchiveWriter.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <latch>
#include <thread>
#include <vector>

namespace
{
    using fixtures::ContentTreeWriter;
    using fixtures::ZipArchiveWriter;

    constexpr int itemEntry = 0;

    /** An editor as far as the processor sees it: it counts the direct updates, and registers
        with the processor for its life when given the processor. */
    class TestEditor final : public OrbisonicEditorInterface
    {
    public:
        TestEditor() = default;

        explicit TestEditor (OrbisonicAudioProcessor& processor)
            : registration (&processor.getServices().getEditorRegistration())
        {
            registration->attach (*this);
        }

        ~TestEditor() override
        {
            if (registration != nullptr)
                registration->detach (*this);
        }

        void updateFromNonParameterData() override    { ++directUpdates; }
        std::atomic<int> directUpdates { 0 };

    private:
        EditorRegistration* const registration = nullptr;
    };

    /** Runs the message loop until the condition holds; false when it did not within the bound
        (a bound for a broken build, far beyond what a loaded machine needs). */
    bool pumpUntil (const std::function<bool()>& condition)
    {
        return GuiHarness::pumpUntil (condition, 60000);
    }

    /** Lets the start-up routine end, then applies its reports. */
    bool finishStartUp (ProcessorServices& services)
    {
        if (! pumpUntil ([&] { return ! services.isStartUpRoutineRunning(); }))
            return false;

        services.applyServiceReports();
        return true;
    }

    /** Waits without running the message loop, so that the processor's timer collects nothing
        meanwhile. */
    bool waitWithoutMessages (const std::function<bool()>& condition)
    {
        for (int waited = 0; ! condition(); waited += 10)
        {
            if (waited > 60000)
                return false;

            juce::Thread::sleep (10);
        }

        return true;
    }

    /** A flat grey PNG picture of the size. */
    std::vector<uint8_t> greyPng (int width, int height)
    {
        return fixtures::PictureWriter::encodeGreyPng (width, height, std::vector<uint8_t> ((size_t) (width * height), 128));
    }

    ContentTreeWriter::Room roomFixture (int64_t id, int64_t sort)
    {
        ContentTreeWriter::Room room;
        room.id = id;
        room.name = "Room " + std::to_string (id);
        room.sort = sort;
        room.playbackSystems.front().id = 100 + id;
        return room;
    }

    /** A room of Sort 1 as the catalogue hands it to a download, of the version of the rooms
        that the fixtures write. */
    SpaceContentDescription roomRecord (juce::int64 id)
    {
        SpaceContentDescription record;
        record.ID = id;
        record.Version = 1;
        record.Sort = 1;
        record.Name = "Room " + juce::String (id);
        record.DescriptionType = 1;
        return record;
    }

    /** The catalogue's previews of the rooms, as an instance finds them at its start. */
    void writeRoomPreviews (juce::int64 firstId, int count)
    {
        for (juce::int64 id = firstId; id < firstId + count; ++id)
        {
            auto preview = roomFixture (id, 1);
            preview.descriptionType = 1;
            preview.playbackSystems.clear();
            ContentTreeWriter::writeRoom (getUserContentFolder (dcSpace).getFullPathName().toStdString(), preview);
        }
    }

    /** Collects the room's download in the instance as its timer would, and tells what the user
        sees: "ok " and the editor's text when the download succeeded and the library holds the
        room in full, otherwise what went wrong. */
    juce::String collectRoomDownload (OrbisonicAudioProcessor& processor, TestEditor& editor, juce::int64 id)
    {
        auto& services = processor.getServices();

        if (! waitWithoutMessages ([&] { return services.getDownloadManager()->getResults().count (id) == 1; }))
            return "no result";

        services.checkAsyncDownloadsResults();
        const auto texts = editor.takeDownloadTexts();

        if (texts.count (id) == 0)
            return "no text for the editor";

        const auto& outcome = texts.at (id);
        const auto room = services.getContentStatusHandler()->getContentLibrary()->findSpace (id);

        if (room == nullptr || room->isPreview() || room->playbackSystems.empty())
            return "not shown: " + outcome.text;

        return (outcome.success ? "ok " : "failed ") + outcome.text;
    }

    /** A compensation bundle archive holding compensation 3. */
    juce::MemoryBlock makeBundleArchive()
    {
        auto filters = ZipArchiveWriter::file ("Bundle/compensations.bin", {});
        filters.data = fixtures::CompensationsBinWriter::write (fixtures::CompensationsBinWriter::makeFile ({ 3 }));
        const auto archive = ZipArchiveWriter::write ({
            filters,
            ZipArchiveWriter::file ("Bundle/compensations.json",
                                    R"([ { "id": 3, "version": 1, "name": "Pro 3", "brand": "CD", "binFileBaseName": "c3" } ])"),
        });
        return { archive.data(), archive.size() };
    }

    /** Names the control folder of the other processes in the three-host start-up test. */
    constexpr const char* startUpPeerVariable = "VS_TEST_START_UP_PEER";

    /** What the full start-up catalogue offers: rooms 11 (in full, version 2), 12 and 13 (previews),
        the headphone emulation 21 (in full), the binaural profile 31 (32 is another user's), the compensation
        bundle 41 (version 3, holding compensation 3) and the news item 77. */
    void serveStartUpCatalogue (FakeContentService& service)
    {
        using Writer = ContentTreeWriter;
        service.loadScenario (FakeContentService::getScenarioFolder ("full-catalogue"));

        juce::Image image (juce::Image::RGB, 8, 6, true);
        juce::MemoryOutputStream jpeg;
        juce::JPEGImageFormat().writeImageToStream (image, jpeg);

        for (const auto* name : { "tile-11", "preview-11", "tile-12", "preview-12", "tile-13", "preview-13", "tile-21", "preview-21", "news" })
            service.addFile (juce::String (name) + ".jpg", jpeg.getMemoryBlock());

        auto room = roomFixture (11, 1);
        room.version = 2;
        service.addFile ("room-11.zip", makeRoomArchive (room));

        Writer::Headphones headphones;
        headphones.id = 21;
        headphones.name = "Open Back";
        headphones.sort = 1;
        service.addFile ("headphones-21.zip", makeItemArchive ([&] (const auto& folder) { return Writer::writeHeadphones (folder, headphones); }));

        Writer::BinauralProfile profile;
        profile.id = 31;
        profile.binauralId = 5;
        profile.binFileBaseName = "Default";
        service.addFile ("profile-31.zip", makeItemArchive ([&] (const auto& folder) { return Writer::writeBinauralProfile (folder, profile); }));

        service.addFile ("bundle-41.zip", makeBundleArchive());
    }

    /** Lets the instance's start-up routine and the downloads it started end, and tells what the
        instance lists against what the start-up catalogue offers: empty when it lists every item
        as offered and showed no error, otherwise one line per fault. */
    juce::String checkStartUpListing (OrbisonicAudioProcessor& processor, TestEditor& editor)
    {
        auto& services = processor.getServices();
        const auto manager = services.getDownloadManager();
        const auto library = services.getContentStatusHandler()->getContentLibrary();
        const auto downloading = [&]
        {
            for (const juce::int64 id : { 11, 12, 21, 31, 32, 41 })
                if (manager->isDownloading (id) || ! manager->getResults().empty())
                    return true;

            return false;
        };

        juce::StringArray faults;

        // The timer applies the reports and collects the downloads.
        if (! pumpUntil ([&] { return ! services.isStartUpRoutineRunning() && ! downloading(); }))
            faults.add ("the start-up or its downloads did not end");

        services.applyServiceReports();
        services.checkAsyncDownloadsResults();

        for (const auto& [id, outcome] : editor.takeDownloadTexts())
            if (! outcome.success)
                faults.add ("download " + juce::String (id) + " failed: " + outcome.text);

        for (const auto& [id, outcome] : editor.takeRefusedDownloadStarts())
            faults.add ("download " + juce::String (id) + " refused: " + outcome.text);

        for (const juce::int64 id : { 11, 12, 13 })
        {
            const auto room = library->findSpace (id);
            const bool full = id == 11;

            if (room == nullptr)
                faults.add ("room " + juce::String (id) + " not listed");
            else if (room->isPreview() == full || (full && room->playbackSystems.empty()))
                faults.add ("room " + juce::String (id) + (full ? " not listed in full" : " not listed as a preview"));
        }

        if (const auto headphones = library->findHeadphones (21); headphones == nullptr || headphones->description.isPreview())
            faults.add ("headphone emulation 21 not listed in full");

        if (library->findBinauralProfile (31) == nullptr)
            faults.add ("binaural profile 31 not listed");

        // The compensations are read again on the library's own thread.
        if (! waitWithoutMessages ([&] { return library->findCompensation (3) != nullptr; }))
            faults.add ("compensation 3 of the bundle not listed");

        if (const auto news = library->getNews(); news.empty() || news.front().ID != 77)
            faults.add ("news item 77 not listed");

        return faults.joinIntoString ("\n");
    }

    /** The user content folders against the start-up catalogue: empty when every item is
        installed as offered and nothing else is there (no staging or parked folder, no download
        folder), otherwise one line per fault. */
    juce::String checkStartUpFolders()
    {
        juce::StringArray faults;

        const auto expectEntries = [&] (eDCType kind, const juce::StringArray& expected, int findWhat)
        {
            juce::StringArray names;

            for (const auto& entry : getUserContentFolder (kind).findChildFiles (findWhat, false, "*", juce::File::FollowSymlinks::no))
                names.add (entry.getFileName());

            names.sort (false);

            if (names != expected)
                faults.add (getUserKindFolderName (kind) + " holds [" + names.joinIntoString (", ") + "], not ["
                            + expected.joinIntoString (", ") + "]");
        };

        expectEntries (dcSpace, { "11_Studio_A", "12_Hall", "13_Booth" }, juce::File::findFilesAndDirectories);
        expectEntries (dcHeadphones, { "21_Open_Back" }, juce::File::findFilesAndDirectories);
        expectEntries (dcBinauralProfile, { "31_Default" }, juce::File::findFilesAndDirectories);
        expectEntries (dcHeadphoneCompensation, { "CompensationsBundle.json", "compensations.bin" }, juce::File::findFilesAndDirectories);
        expectEntries (dcNews, { "News.json", "NewsImage.jpg", "NewsImage@2x.jpg" }, juce::File::findFilesAndDirectories);

        const auto spaces = getUserContentFolder (dcSpace);
        const auto isPreview = [&] (const juce::String& name)
        {
            return parseSpaceDescription (juce::JSON::parse (spaces.getChildFile (name).getChildFile ("Description.json"))).isPreview();
        };

        if (isPreview ("11_Studio_A") || ! isPreview ("12_Hall") || ! isPreview ("13_Booth"))
            faults.add ("room 11 is not installed in full or room 12 or 13 not as a preview");

        for (const auto* name : { "12_Hall", "13_Booth" })
            for (const auto* picture : { "TileImage.jpg", "TileImage@2x.jpg", "PreviewImage.jpg", "PreviewImage@2x.jpg" })
                if (spaces.getChildFile (name).getChildFile (picture).getSize() == 0)
                    faults.add (juce::String (name) + "/" + picture + " is missing or empty");

        if (const auto left = PlatformFolders::getDownloadsFolder().findChildFiles (juce::File::findDirectories, false); ! left.isEmpty())
            faults.add ("download folders left over: " + left.getFirst().getFileName());

        return faults.joinIntoString ("\n");
    }

    /** The rounds of the start-up tests: 3, or VS_TEST_START_UP_ROUNDS (for measuring). */
    int startUpRounds()
    {
        return juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("VS_TEST_START_UP_ROUNDS", "3").getIntValue());
    }

    /** Empties the user content folders and the download folder, as on a fresh user folder. */
    void clearUserContent()
    {
        for (const auto kind : { dcSpace, dcHeadphones, dcHeadphoneCompensation, dcBinauralProfile, dcNews })
            for (const auto& entry : getUserContentFolder (kind).findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                                                 juce::File::FollowSymlinks::no))
                entry.deleteRecursively (false);

        for (const auto& entry : PlatformFolders::getDownloadsFolder().findChildFiles (juce::File::findDirectories, false))
            entry.deleteRecursively (false);
    }

    /** Names the control folder of the second process in the two-host download test. */
    constexpr const char* downloadPeerVariable = "VS_TEST_DOWNLOAD_PEER";

    /** Each test gets its own install; the service's origin and probe are set only when a test
        goes online. */
    class ProcessorServicesTest : public ::testing::Test
    {
    protected:
        ProcessorServicesTest()
        {
            service.reset();
        }

        void installFactoryContent()
        {
            fixtures::ContentSet::write (install.factoryFolder (dcSpace).parent_path());
        }

        static void writeTokens (int userId, const juce::String& token)
        {
            ASSERT_TRUE (ContentStatusHandler::saveTokens (recordOf (userId, token)).isEmpty());
        }

        static TokensDescription recordOf (int userId, const juce::String& token)
        {
            TokensDescription tokens;
            tokens.user_id = userId;
            tokens.token = token;
            tokens.loginSuccessful = true;
            return tokens;
        }

        /** Writes the token file as a host whose clock is `clockAheadMs` ahead of this one's does
            (behind it when negative); the caller stands for that host, which holds the lock. */
        static void writeTokensByAnotherClock (int userId, const juce::String& token, juce::int64 clockAheadMs)
        {
            ASSERT_EQ (AccountTokenFile::writeLocked (ContentStatusHandler::getTokensFile(), recordOf (userId, token),
                                                      juce::Time::currentTimeMillis() + clockAheadMs), juce::String());
        }

        /** Online against a service that keeps sessions and rotates their tokens; the token file
            (returned) holds its one live session, "token-5" of user 5, stamped by a clock that was
            `clockAheadMs` ahead of this one's. */
        juce::File shareOneLiveSession (juce::int64 clockAheadMs = 0)
        {
            service.keepSessions ({ "token-5" });

            {
                const auto locked = AccountTokenFile::lock (ContentStatusHandler::getTokensFile(), SharedFileLock::defaultTimeoutMs);
                EXPECT_TRUE (locked->isLocked());
                writeTokensByAnotherClock (5, "token-5", clockAheadMs);
            }

            serviceEnvironment.goOnline();
            return ContentStatusHandler::getTokensFile();
        }

        /** What the user does in one of two instances that hold the one session. */
        enum class SessionStep { logOut, logOutWhileAnotherProcessHoldsTheFileAndTheOtherRenewsAgain, logInAsAnotherUser };

        static juce::String describe (SessionStep step)
        {
            return step == SessionStep::logOut ? "log-out"
                 : step == SessionStep::logInAsAnotherUser ? "log-in as another user"
                                                           : "log-out while another process holds the file";
        }

        /** Two instances hold the one session of the token file, stamped by a clock `clockAheadMs`
            ahead of this one's; one of them renews it (the acting one when `renewedHere`), then
            the user takes the step in the acting one. */
        void stepAfterARenewal (SessionStep step, bool renewedHere, juce::int64 clockAheadMs);

        /** The requests that the service received on the route. */
        int countRequests (const juce::String& route)
        {
            int count = 0;
            for (const auto& request : service.getRequests())
                count += request.path.endsWith (route) ? 1 : 0;
            return count;
        }

        /** The usage events of the type that the service received. */
        int countEvents (const juce::String& eventType)
        {
            int count = 0;
            for (const auto& request : service.getRequests())
                if (request.path.endsWith ("/track") && request.getBodyText().contains ("\"" + eventType + "\""))
                    ++count;
            return count;
        }

        /** Starts the download of a room of Sort 1 from a file that the service serves under the
            name (none: a file it does not have). */
        bool startRoomDownload (OrbisonicDCParserDownloader& manager, juce::int64 id, const juce::String& servedName)
        {
            const auto record = roomRecord (id);
            const auto url = servedName.isEmpty() ? service.getOrigin() + "/files/missing.zip"
                                                  : service.addFile (servedName, makeRoomArchive (roomFixture (id, 1)));
            juce::StringArray errors;
            const auto started = manager.startDownload (id, dcSpace, juce::URL (url), errors, ContentDescriptionVariant (record));
            EXPECT_EQ (started, 0) << errors.joinIntoString ("; ");
            return started == 0;
        }

        /** The catalogue's preview images, which the scenario leaves to the test. */
        void serveCatalogueImages()
        {
            juce::Image image (juce::Image::RGB, 8, 6, true);
            juce::MemoryOutputStream jpeg;
            juce::JPEGImageFormat().writeImageToStream (image, jpeg);

            for (const auto* name : { "tile-11", "preview-11", "tile-12", "preview-12", "tile-13", "preview-13", "tile-21", "preview-21" })
                service.addFile (juce::String (name) + ".jpg", jpeg.getMemoryBlock());
        }

        IsolatedInstall install;
        FakeContentService& service = FakeContentService::shared();
        ScopedEnvironment offlineOrigin { "VS_SERVICE_ORIGIN", nullptr }, offlineProbe { "VS_PROBE_ENDPOINT", nullptr };
        FakeServiceEnvironment serviceEnvironment { service };
    };
}

//==============================================================================
TEST_F (ProcessorServicesTest, ConstructionMakesTheFoldersAndTakesTheTokenFileWithoutSendingAnything)
{
    writeTokens (7, "token-7");

    {
        OrbisonicAudioProcessor processor;
        auto& services = processor.getServices();

        const auto documents = PlatformFolders::getProductDocumentsFolder();
        for (const auto* name : { "News", "BinauralProfiles", "Compensations", "Spaces", "Headphones" })
            EXPECT_TRUE (documents.getChildFile (name).isDirectory()) << name;

        EXPECT_TRUE (PersistanceSettingsHandler::getDefaultFile().existsAsFile());
        EXPECT_EQ (services.getEventTracker()->getUserId(), 7);
        EXPECT_EQ (services.getContentStatusHandler()->getAPIWrapper()->getTokens().token, "token-7");
        EXPECT_EQ (services.getContentStatusHandler()->getDownloadManager(), services.getDownloadManager());

        // Offline: the start-up routine ends without a request.
        ASSERT_TRUE (pumpUntil ([&] { return ! services.isStartUpRoutineRunning(); }));
    }

    EXPECT_TRUE (service.getRequests().empty());
}

TEST_F (ProcessorServicesTest, ConstructionReturnsWhileTheServiceHangsAndDestructionStillEnds)
{
    service.loadScenario (FakeContentService::getScenarioFolder ("hanging"));
    serviceEnvironment.goOnline();

    {
        OrbisonicAudioProcessor processor;

        // The constructor has returned; the routine's first request hangs on its own thread.
        ASSERT_TRUE (service.waitForRequests (1, 60.0));
        EXPECT_TRUE (processor.getServices().isStartUpRoutineRunning());
        EXPECT_TRUE (service.getRequests().front().path.endsWith ("/status"));

        service.release();
    }
}

TEST_F (ProcessorServicesTest, StartUpWithTheServiceUpdatesContentSettingsAndEditor)
{
    installFactoryContent();
    service.loadScenario (FakeContentService::getScenarioFolder ("full-catalogue"));
    serveCatalogueImages();
    writeTokens (5, "token-5");
    serviceEnvironment.goOnline();

    OrbisonicAudioProcessor processor;
    auto& services = processor.getServices();
    TestEditor editor (processor);

    ASSERT_TRUE (finishStartUp (services));

    // The catalogue's rooms are there as previews, the update offer is stored and shown.
    const auto library = services.getContentStatusHandler()->getContentLibrary();
    for (const juce::int64 id : { 11, 12, 13 })
        EXPECT_NE (library->findSpace (id), nullptr) << id;


    EXPECT_EQ (processor.getSettingsHandler().getNewUpdateVersion(), "2.0.0");
    const auto status = editor.takeStartUpStatus();
    ASSERT_TRUE (status.has_value());
    EXPECT_FALSE (status->running);
    EXPECT_FALSE (status->noInternet);
    EXPECT_FALSE (status->backendProblem);
    EXPECT_TRUE (editor.takeContentChanged());
    const auto update = editor.takeUpdateInfo();
    ASSERT_TRUE (update.has_value());
    EXPECT_EQ (update->version.toString(), "2.0.0");
}

TEST_F (ProcessorServicesTest, StartUpWithoutTheServiceEndsOfflineAndKeepsTheInstalledContent)
{
    installFactoryContent();
    OrbisonicAudioProcessor processor;
    auto& services = processor.getServices();
    TestEditor editor (processor);
    const auto roomsBefore = services.getContentStatusHandler()->getContentLibrary()->getSpaces()->size();

    services.startStartUpRoutine();
    ASSERT_TRUE (finishStartUp (services));

    // A routine that started before the editor registered may have reported before it.
    if (const auto status = editor.takeStartUpStatus())
    {
        EXPECT_FALSE (status->running);
        EXPECT_TRUE (status->noInternet);
        EXPECT_TRUE (status->backendProblem);
    }

    EXPECT_EQ (services.getContentStatusHandler()->getContentLibrary()->getSpaces()->size(), roomsBefore);
    EXPECT_GT (roomsBefore, 0u);}

TEST_F (ProcessorServicesTest, ServiceRequestsNeverLeaveLoopback)
{
    const ScopedEnvironment remoteOrigin ("VS_SERVICE_ORIGIN", "http://192.0.2.1:8080");
    const ScopedEnvironment remoteProbe ("VS_PROBE_ENDPOINT", "192.0.2.1:53");

    OrbisonicAudioProcessor processor;
    auto& services = processor.getServices();
    ASSERT_TRUE (pumpUntil ([&] { return ! services.isStartUpRoutineRunning(); }));

    const auto& facade = *services.getContentStatusHandler()->getAPIWrapper();
    juce::String message;
    EXPECT_FALSE (facade.getBackendStatus (message));
    EXPECT_TRUE (message.contains ("loopback hosts only")) << message;
    EXPECT_FALSE (facade.isInternetAvailable());
}

//==============================================================================
TEST_F (ProcessorServicesTest, ListenerReportFromAServiceThreadUpdatesContentWhileAudioRuns)
{
    installFactoryContent();
    OrbisonicAudioProcessor processor;
    auto& services = processor.getServices();
    ASSERT_TRUE (finishStartUp (services));

    const auto library = services.getContentStatusHandler()->getContentLibrary();
    juce::Array<juce::int64> listed;
    for (const auto& [id, room] : *library->getSpaces())
        listed.add (id);

    const auto newRoom = ContentTreeWriter::writeRoom (getUserContentFolder (dcSpace).getFullPathName().toStdString(), roomFixture (77, 5));
    listed.add (77);

    processor.prepareToPlay (48000.0, 256);
    std::atomic<bool> audioRuns { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        while (audioRuns)
        {
            buffer.clear();
            buffer.setSample (0, 0, 0.5f);
            processor.processBlock (buffer, midi);
        }
    });

    std::thread serviceThread ([&]
    {
        services.getContentStatusHandler()->callListener ([&] (ContentStatusListener& listener)
        {
            listener.roomsUpdated ({ juce::String (newRoom.string()) }, listed);
            listener.headphonesUpdated ({}, {});
            listener.newsUpdated();
        });
    });
    serviceThread.join();

    // Nothing has changed until the message thread applies the reports.
    EXPECT_EQ (library->findSpace (77), nullptr);
    services.applyServiceReports();
    ASSERT_NE (library->findSpace (77), nullptr);

    processor.selectSpace (77);
    EXPECT_EQ ((juce::int64) processor.getNonParameterData (itemEntry), 77);

    audioRuns = false;
    audio.join();
}

TEST_F (ProcessorServicesTest, DownloadResultsReachTheLibraryTheSelectionAndTheEditor)
{
    OrbisonicAudioProcessor processor;        // no content: the empty selection
    auto& services = processor.getServices();
    TestEditor editor (processor);
    auto manager = services.getDownloadManager();

    ASSERT_TRUE (startRoomDownload (*manager, 41, "room41.zip"));
    ASSERT_TRUE (startRoomDownload (*manager, 42, {}));         // the service has no such file
    ASSERT_TRUE (waitWithoutMessages ([&] { return manager->getResults().size() == 2; }));
    services.checkAsyncDownloadsResults();

    const auto library = services.getContentStatusHandler()->getContentLibrary();
    const auto installed = library->findSpace (41);
    ASSERT_NE (installed, nullptr);
    EXPECT_TRUE (installed->isNew);
    EXPECT_EQ ((juce::int64) processor.getNonParameterData (itemEntry), 41);

    EXPECT_TRUE (manager->getResults().empty());
    EXPECT_FALSE (manager->isDownloading (41));
    EXPECT_FALSE (manager->isDownloading (42));

    const auto texts = editor.takeDownloadTexts();
    ASSERT_EQ (texts.size(), 2u);
    EXPECT_EQ (texts.at (41).text, "Room 41");
    EXPECT_TRUE (texts.at (41).success);
    EXPECT_EQ (texts.at (42).text, "Status code: 404");
    EXPECT_FALSE (texts.at (42).success);
    EXPECT_TRUE (editor.takeContentChanged());
}

TEST_F (ProcessorServicesTest, DownloadedRoomsLoadWithEveryPictureOrLeaveTheFoldersAsTheyWere)
{
    using System = ContentTreeWriter::PlaybackSystem;

    const auto room = [] (int64_t id, const std::string& name)
    {
        auto layout = roomFixture (id, 0);
        layout.name = name;
        return layout;
    };

    // Good archives: names with spaces and dots, ".jpeg" pictures, playback systems in the item
    // folder, in a sub-folder and deeper.
    auto spaced = room (61, "Hall 2.0");
    spaced.tileImage = "Tile Image.jpg";
    spaced.previewImage = "Preview.v2.jpg";
    spaced.playbackSystems = { System { "Systems/Near_Speakers.json", 611, "Near", "Near View.png", "near", true } };

    auto jpeg = room (62, "Jpeg");
    jpeg.tileImage = "TileImage.jpeg";
    jpeg.previewImage = "Preview Image.JPEG";
    jpeg.playbackSystems = { System { "Stereo_Speakers.json", 621, "Stereo", "Stereo.jpeg", "stereo", true } };

    auto placed = room (63, "Placed");
    placed.playbackSystems = { System { "Studio_Speakers.json", 631, "Studio", "Studio.png", "studio", true },
                               System { "Systems/Near_Speakers.json", 632, "Near", "Near.png", "near", true },
                               System { "Systems/Far/Far_Speakers.json", 633, "Far", "Far.png", "far", true } };

    // A room of the pictures named (tile, preview, playback systems'), some of them given.
    const auto picturedRoom = [&room] (int64_t id, const std::string& name, const std::string& tile, const std::string& preview,
                                       std::vector<System> systems, decltype (ContentTreeWriter::Room::extraFiles) givenPictures)
    {
        auto layout = room (id, name);
        layout.tileImage = tile;
        layout.previewImage = preview;
        layout.playbackSystems = std::move (systems);
        layout.extraFiles = std::move (givenPictures);
        return layout;
    };

    // Upper-case extensions: a JPEG tile and playback-system picture without their double-scale
    // partners (each gets its half-size copy), PNG pictures in the item folder and below it.
    const auto upperCase = picturedRoom (67, "Upper", "Tile.JPG", "Preview.PNG",
                                         { System { "Sys_Speakers.json", 671, "Sys", "Sys.JPG", "sys", true },
                                           System { "Systems/N_Speakers.json", 672, "N", "N.PNG", "n", true } },
                                         { { "Tile.JPG", fixtures::JpegWriter::pattern (168, 72) },
                                           { "Sys.JPG", fixtures::JpegWriter::pattern (96, 48) } });

    // Pictures in sub-folders of the item.
    auto subFolders = room (68, "Pictures");
    subFolders.tileImage = "Pics/Tile.jpg";
    subFolders.previewImage = "Pics/More/Preview Image.png";

    // Every picture with its double-scale partner: both are kept as they came.
    auto bothScales = room (69, "Both");
    bothScales.tileImage = "Tile Image.jpg";
    bothScales.realPictures = true;

    // Pictures whose names end in "x" before the extension, which is no scale marker: a JPEG tile
    // that came with its double-scale partner (both kept), an upper-case PNG preview, and
    // playback-system JPEGs without partners (each gets its half-size copy), one with a space and
    // one below the item folder.
    const auto endsInX = picturedRoom (74, "Max Box", "Max.jpg", "Box.PNG",
                                       { System { "Complex_Speakers.json", 741, "Complex", "Studio Complex.jpg", "complex", true },
                                         System { "Systems/Fox_Speakers.json", 742, "Fox", "Fox.jpg", "fox", true } },
                                       { { "Max.jpg", fixtures::JpegWriter::pattern (168, 72) },
                                         { "Max@2x.jpg", fixtures::JpegWriter::pattern (336, 144) },
                                         { "Systems/Fox.jpg", fixtures::JpegWriter::pattern (96, 48) } });

    // Scale pairs whose extensions differ in case: paired all the same, both kept as they came.
    const auto caseMixed = [&room] (int64_t id, const std::string& plain, const std::string& doubled)
    {
        auto layout = room (id, "Cases " + std::to_string (id));
        layout.tileImage = plain;
        layout.extraFiles = { { plain, fixtures::JpegWriter::pattern (168, 72) }, { doubled, fixtures::JpegWriter::pattern (336, 144) } };
        return layout;
    };

    const auto upperPlain = caseMixed (75, "T.JPG", "T@2x.jpg"), upperDouble = caseMixed (76, "T.jpg", "T@2x.JPG");

    // Two rooms holding the same nested playback-system path, with pictures of different sizes.
    const auto farRoom = [&room] (int64_t id, int width)
    {
        auto layout = room (id, "Far " + std::to_string (id));
        layout.playbackSystems = { System { "Systems/Far/Far_Speakers.json", id * 10 + 1, "Far", "Far.png", "far", true } };
        layout.extraFiles = { { "Systems/Far/Far.png", greyPng (width, width / 2) } };
        return layout;
    };

    const auto farA = farRoom (104, 40), farB = farRoom (105, 64);

    // Bad ones: pictures missing (over nothing), no playback system (over an earlier version),
    // not an archive at all (over the catalogue's preview).
    auto missingPictures = room (64, "Missing");
    missingPictures.writeImages = false;

    auto noSystem = room (65, "Earlier");
    noSystem.playbackSystems.clear();
    ContentTreeWriter::writeRoom (getUserContentFolder (dcSpace).getFullPathName().toStdString(), room (65, "Earlier"));

    auto preview = room (66, "Preview");
    preview.descriptionType = 1;
    preview.playbackSystems.clear();
    ContentTreeWriter::writeRoom (getUserContentFolder (dcSpace).getFullPathName().toStdString(), preview);

    // Two files that would become one: a ".jpeg" beside the ".jpg" of its name, and two names
    // that the registry writes alike (over an earlier version).
    auto jpegBesideJpg = room (70, "Twins");
    jpegBesideJpg.tileImage = "T.jpg";
    jpegBesideJpg.extraFiles = { { "T.jpeg", fixtures::JpegWriter::pattern (16, 8) } };

    auto alikeNames = room (71, "Alike");
    alikeNames.tileImage = "Tile Image.jpg";
    alikeNames.previewImage = "Tile_Image.jpg";
    ContentTreeWriter::writeRoom (getUserContentFolder (dcSpace).getFullPathName().toStdString(), room (71, "Alike"));

    // A playback system's picture that the checking decoder refuses, and one missing further down.
    auto refusedSystemPicture = room (72, "Refused");
    refusedSystemPicture.playbackSystems = { System { "N_Speakers.json", 721, "N", "N.png", "n", true } };
    refusedSystemPicture.extraFiles = { { "N.png", { 'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G' } } };

    auto missingSystemPicture = room (73, "Gone");
    missingSystemPicture.playbackSystems = { System { "Systems/Far/Gone_Speakers.json", 731, "Gone", "Gone.png", "gone", false } };

    struct Case
    {
        ContentTreeWriter::Room layout;
        juce::MemoryBlock archive;
        const char* reason;         ///< empty for an archive that installs
        juce::Point<int> tileSize;  ///< the tile's size at scale 1, where the row pins it
        bool givenPicturesKept = false;     ///< the pictures the row gives are installed byte for byte
    };

    const juce::String doesNotLoad ("The downloaded item does not load: ");
    const Case cases[] {
        { spaced, makeRoomArchive (spaced), "", {} },
        { jpeg, makeRoomArchive (jpeg), "", {} },
        { placed, makeRoomArchive (placed), "", {} },
        { upperCase, makeRoomArchive (upperCase), "", { 84, 36 } },
        { subFolders, makeRoomArchive (subFolders), "", {} },
        { bothScales, makeRoomArchive (bothScales), "", { 168, 72 } },
        { endsInX, makeRoomArchive (endsInX), "", { 168, 72 } },
        { upperPlain, makeRoomArchive (upperPlain), "", { 168, 72 }, true },
        { upperDouble, makeRoomArchive (upperDouble), "", { 168, 72 }, true },
        { farA, makeRoomArchive (farA), "", {} },
        { farB, makeRoomArchive (farB), "", {} },
        { missingPictures, makeRoomArchive (missingPictures),
          "The downloaded item does not load: the picture \"TileImage.jpg\" that the description names is missing", {} },
        { noSystem, makeRoomArchive (noSystem), "The downloaded item does not load: the room lists no playback system that reads", {} },
        { preview, juce::MemoryBlock ("not an archive", 14), "The download is not a ZIP archive, or the archive is empty", {} },
        { jpegBesideJpg, makeRoomArchive (jpegBesideJpg),
          "The downloaded item does not load: the pictures \"T.jpg\" and \"T.jpeg\" would both be installed as \"T.jpg\"", {} },
        { alikeNames, makeRoomArchive (alikeNames),
          "The downloaded item does not load: the pictures \"Tile Image.jpg\" and \"Tile_Image.jpg\" would go by the same name", {} },
        { refusedSystemPicture, makeRoomArchive (refusedSystemPicture),
          "The downloaded item does not load: the picture \"N.png\" that the playback system \"N\" names is missing", {} },
        { missingSystemPicture, makeRoomArchive (missingSystemPicture),
          "The downloaded item does not load: the picture \"Gone.png\" that the playback system \"Gone\" names is missing", {} },
    };

    // The editor's registry finds every picture the room names, each at the size its file has,
    // and only among the room's own files.
    const auto expectEveryPicture = [] (const OrbisonicDCLoader& library, MRImagesContainer& images, const Case& entry)
    {
        SCOPED_TRACE (entry.layout.name);
        const auto loaded = library.findSpace ((juce::int64) entry.layout.id);
        ASSERT_NE (loaded, nullptr);
        EXPECT_FALSE (loaded->isPreview());
        ASSERT_EQ (loaded->playbackSystems.size(), entry.layout.playbackSystems.size());

        const auto folder = juce::File (loaded->folderPath);
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, true, "*@2x@2x*").isEmpty());

        juce::StringArray names { loaded->TileImage, loaded->PreviewDialogImage };
        for (const auto& [position, system] : loaded->playbackSystems)
            names.add (system.ImageName);

        for (const auto& name : names)
        {
            SCOPED_TRACE (name);
            const auto files = library.getImageRegistry()->findRasterFiles (name);
            const auto image = images.getImage (*library.getImageRegistry(), name);
            ASSERT_NE (image, nullptr);
            ASSERT_FALSE (files.empty());

            // A downloaded JPEG picture is held at both scales: as it came with its double-scale
            // partner, or as the double-scale picture with its half-size copy.
            if (name.endsWithIgnoreCase ("_jpg"))
            {
                std::vector<float> scales;
                for (const auto& [scale, registered] : files)
                    scales.push_back (scale);
                EXPECT_EQ (scales, (std::vector<float> { 1.0f, 2.0f }));
            }

            for (const auto& [scale, registered] : files)
            {
                EXPECT_TRUE (registered.file.isAChildOf (folder)) << registered.file.getFullPathName();
                const auto decoded = juce::ImageFileFormat::loadFrom (registered.file);
                auto shown = scale;
                const auto drawn = image->getBestImage (shown);
                EXPECT_FLOAT_EQ (shown, scale);
                EXPECT_EQ (juce::Point<int> (drawn.getWidth(), drawn.getHeight()), juce::Point<int> (decoded.getWidth(), decoded.getHeight()));

                if (scale == 1.0f)
                    EXPECT_EQ (image->getLogicalSize(), juce::Point<int> (decoded.getWidth(), decoded.getHeight()));
            }
        }

        if (entry.tileSize != juce::Point<int>())
            EXPECT_EQ (images.getImage (*library.getImageRegistry(), loaded->TileImage)->getLogicalSize(), entry.tileSize);

        if (entry.givenPicturesKept)
            for (const auto& [name, bytes] : entry.layout.extraFiles)
            {
                juce::MemoryBlock installed;
                EXPECT_TRUE (folder.getChildFile (name).loadFileAsData (installed)
                             && installed == juce::MemoryBlock (bytes.data(), bytes.size())) << name << " as it came";
            }
    };

    const auto snapshot = []
    {
        std::map<juce::String, juce::int64> files;
        const auto folder = getUserContentFolder (dcSpace);
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            files[entry.getRelativePathFrom (folder)] = entry.isDirectory() ? -1 : entry.getSize();
        return files;
    };

    {
        OrbisonicAudioProcessor processor;
        auto& services = processor.getServices();
        TestEditor editor (processor);
        auto manager = services.getDownloadManager();
        const auto library = services.getContentStatusHandler()->getContentLibrary();
        MRImagesContainer images { juce::StringArray() };     // the interface's decoding of the registered files
        ASSERT_NE (library->findSpace (65), nullptr);
        ASSERT_TRUE (library->findSpace (66)->isPreview());
        ASSERT_NE (library->findSpace (71), nullptr);

        for (const auto& entry : cases)
        {
            const auto id = (juce::int64) entry.layout.id;
            SCOPED_TRACE (entry.layout.name);

            SpaceContentDescription record;
            record.ID = id;
            record.Name = entry.layout.name;
            record.Version = 2;         // newer than the folders written above
            record.DescriptionType = 1;
            const auto url = service.addFile ("room" + juce::String (id) + ".zip", entry.archive);

            const auto before = snapshot();
            juce::StringArray errors;
            ASSERT_EQ (manager->startDownload (id, dcSpace, juce::URL (url), errors, ContentDescriptionVariant (record)), 0);
            ASSERT_TRUE (waitWithoutMessages ([&] { return manager->getResults().size() == 1; }));
            services.checkAsyncDownloadsResults();

            const auto texts = editor.takeDownloadTexts();
            ASSERT_EQ (texts.count (id), 1u);
            const auto& outcome = texts.at (id);
            const juce::String reason (entry.reason);

            if (reason.isEmpty())
            {
                // Installed and loaded: the editor finds every picture the room names.
                EXPECT_TRUE (outcome.success) << outcome.text;
                expectEveryPicture (*library, images, entry);
                continue;
            }

            // Refused: the folders are as they were, the reason is the installer's, and the item
            // can be downloaded again.
            EXPECT_FALSE (outcome.success);
            EXPECT_EQ (outcome.text, reason);
            EXPECT_EQ (snapshot(), before);
            EXPECT_FALSE (manager->isDownloading (id));
            errors.clear();
            EXPECT_EQ (manager->startDownload (id, dcSpace, juce::URL (url), errors, ContentDescriptionVariant (record)), 0);
            ASSERT_TRUE (waitWithoutMessages ([&] { return manager->getResults().size() == 1; }));
            services.checkAsyncDownloadsResults();
            EXPECT_EQ (editor.takeDownloadTexts().at (id).text, reason);
        }

        // A room installed later takes no picture of an earlier one.
        for (const auto& entry : cases)
            if (juce::String (entry.reason).isEmpty())
                expectEveryPicture (*library, images, entry);

        // What was there before the refused downloads is still there: the earlier versions and
        // the catalogue's preview, which offers the download again.
        ASSERT_NE (library->findSpace (65), nullptr);
        EXPECT_FALSE (library->findSpace (65)->playbackSystems.empty());
        ASSERT_NE (library->findSpace (66), nullptr);
        EXPECT_TRUE (library->findSpace (66)->isPreview());
        EXPECT_EQ (library->findSpace (64), nullptr);
        EXPECT_NE (library->findSpace (71), nullptr);

        // The ".jpeg" pictures are installed and named as ".jpg".
        const auto jpegFolder = juce::File (library->findSpace (62)->folderPath);
        for (const auto* file : { "TileImage.jpg", "TileImage@2x.jpg", "Preview Image.jpg", "Stereo.jpg" })
            EXPECT_TRUE (jpegFolder.getChildFile (file).existsAsFile()) << file;
        EXPECT_TRUE (jpegFolder.findChildFiles (juce::File::findFiles, true, "*.jpeg").isEmpty());
    }

    // After a restart the installed rooms find their pictures under the same names.
    OrbisonicAudioProcessor restarted;
    const auto library = restarted.getServices().getContentStatusHandler()->getContentLibrary();
    library->registerItemImages();
    MRImagesContainer images { juce::StringArray() };

    for (const auto& entry : cases)
        if (juce::String (entry.reason).isEmpty())
            expectEveryPicture (*library, images, entry);
}

TEST_F (ProcessorServicesTest, LogInRunsOnItsThreadAndItsResultArrivesWithTheTimer)
{
    service.setAnswer (FakeContentService::Answer::route ("/user/login").body (
        R"({"current_user":{"uid":42,"name":"listener"},"token":"tok-1","logout_token":"out-1","hrtf_training_link":"https://example.invalid/h"})"));
    serviceEnvironment.goOnline();

    OrbisonicAudioProcessor processor;
    auto& services = processor.getServices();
    TestEditor editor (processor);
    ASSERT_TRUE (finishStartUp (services));

    EXPECT_FALSE (processor.getServices().logIn ("listener", "secret"));

    // The processor's own timer applies the report: the user, the editor's flag and a new start-up.
    ASSERT_TRUE (pumpUntil ([&] { return services.getEventTracker()->getUserId() == 42; }));
    EXPECT_TRUE (editor.takeLoginResult());
    EXPECT_EQ (services.getContentStatusHandler()->getAPIWrapper()->getTokens().token, "tok-1");
    ASSERT_TRUE (pumpUntil ([&] { return countRequests ("/user/loginstatus") > 0; }));
}

TEST_F (ProcessorServicesTest, FailedLogInReportSetsTheUserAndFlagsTheEditorWithoutAnotherStartUp)
{
    OrbisonicAudioProcessor processor;
    auto& services = processor.getServices();
    TestEditor editor (processor);
    ASSERT_TRUE (finishStartUp (services));
    editor.takeContentChanged();

    TokensDescription failed;
    failed.user_id = 12;
    failed.loginSuccessful = false;
    std::thread ([&] { services.getContentStatusHandler()->callListener ([&] (ContentStatusListener& l) { l.loginStateChanged (failed); }); }).join();

    EXPECT_FALSE (editor.takeLoginResult());
    services.applyServiceReports();

    EXPECT_EQ (services.getEventTracker()->getUserId(), 12);
    EXPECT_TRUE (editor.takeLoginResult());
    EXPECT_TRUE (editor.takeContentChanged());
    EXPECT_FALSE (services.isStartUpRoutineRunning());
}

TEST_F (ProcessorServicesTest, OnlyASuccessfulLogInSendsALogInEvent)
{
    using Answer = FakeContentService::Answer;
    service.setFault (Answer::route ("/user/login").status (401).body ("{}").times (1));
    service.setAnswer (Answer::route ("/user/login").body (R"({"current_user":{"uid":42,"name":"listener"},"token":"tok-1"})"));
    service.setAnswer (Answer::route ("/user/loginstatus").body (R"({"status":1})"));
    serviceEnvironment.goOnline();

    OrbisonicAudioProcessor processor;
    auto& services = processor.getServices();
    TestEditor editor (processor);
    ASSERT_TRUE (processor.getSettingsHandler().getSendUsageData()) << "usage data is on by default";
    ASSERT_TRUE (finishStartUp (services));

    const auto tracker = services.getEventTracker();
    const auto eventsSent = [&] { return pumpUntil ([&] { return tracker->getNumEventThreads() == 0; }); };

    // A logged-out start, a sync while logged out and a refused log-in: nobody logged in.
    services.startStartUpRoutine();
    ASSERT_TRUE (finishStartUp (services));
    services.logIn ("listener", "wrong");
    ASSERT_TRUE (pumpUntil ([&] { return editor.takeLoginResult(); }));
    ASSERT_TRUE (eventsSent());
    EXPECT_EQ (countEvents ("login"), 0);
    EXPECT_EQ (tracker->getUserId(), 0);

    // The log-in that happens is the one event, for its user.
    services.logIn ("listener", "secret");
    ASSERT_TRUE (pumpUntil ([&] { return editor.takeLoginResult(); }));
    ASSERT_TRUE (eventsSent());
    ASSERT_EQ (countEvents ("login"), 1);

    for (const auto& request : service.getRequests())
        if (request.path.endsWith ("/track") && request.getBodyText().contains ("\"login\""))
            EXPECT_TRUE (request.getBodyText().contains ("\"user_id\":42")) << request.getBodyText();
}

TEST_F (ProcessorServicesTest, AnEndedSessionReachesTrackerAndEditorAsSuchAndNotAsALogIn)
{
    service.setAnswer (FakeContentService::Answer::route ("/user/loginstatus").body (R"({"status":0})"));
    writeTokens (5, "token-5");
    serviceEnvironment.goOnline();

    OrbisonicAudioProcessor processor;
    auto& services = processor.getServices();
    TestEditor editor (processor);
    ASSERT_EQ (services.getEventTracker()->getUserId(), 5);
    ASSERT_TRUE (finishStartUp (services));

    EXPECT_TRUE (editor.takeSessionEnded());
    EXPECT_FALSE (editor.takeLoginResult());
    EXPECT_EQ (services.getEventTracker()->getUserId(), 0);
    EXPECT_FALSE (services.getContentStatusHandler()->getAPIWrapper()->hasToken());

    ASSERT_TRUE (pumpUntil ([&] { return services.getEventTracker()->getNumEventThreads() == 0; }));
    EXPECT_EQ (countEvents ("login"), 0);
}

TEST_F (ProcessorServicesTest, LinksOpenThroughTheLinkLauncher)
{
    RecordingLinkLauncher launcher;
    OrbisonicAudioProcessor processor;
    auto& services = processor.getServices();

    // Without news nothing opens; without an account link the product's own page does.
    services.openLatestNewsLink();
    services.openAccountLink (ProcessorServices::AccountLink::binauralProfile);

    TokensDescription tokens;
    tokens.token = "token";
    tokens.hrttfTrainingLink = "https://example.invalid/training?a=1&b=2";
    services.getContentStatusHandler()->getAPIWrapper()->setTokens (tokens);
    services.openAccountLink (ProcessorServices::AccountLink::binauralProfile);

    auto lines = launcher.waitForLines (2);
    lines.sort (false);
    EXPECT_EQ (lines, juce::StringArray ({ "https://example.invalid/training?a=1&b=2", "https://go.orvane.com/vs-binaural-profile" }));
}

TEST_F (ProcessorServicesTest, DownloadedDefaultRoomLeavesTheSelectionOfAnotherRoom)
{
    ContentTreeWriter::writeRoom (install.factoryFolder (dcSpace), roomFixture (5, 2));
    OrbisonicAudioProcessor processor;        // room 5 is no default room: the empty selection
    processor.selectSpace (5);
    auto& services = processor.getServices();
    auto manager = services.getDownloadManager();

    ASSERT_TRUE (startRoomDownload (*manager, 41, "room41-again.zip"));
    ASSERT_TRUE (waitWithoutMessages ([&] { return manager->getResults().size() == 1; }));
    services.checkAsyncDownloadsResults();

    const auto library = services.getContentStatusHandler()->getContentLibrary();
    ASSERT_NE (library->findDefaultSpace(), nullptr);
    EXPECT_EQ (library->findDefaultSpace()->ID, 41);
    EXPECT_EQ ((juce::int64) processor.getNonParameterData (itemEntry), 5);
}

TEST_F (ProcessorServicesTest, NewerCompensationBundleIsCollectedAndReloadedInTheBackground)
{
    HeadphoneCompensationBundleDescription bundle;
    bundle.ID = 1;
    bundle.Version = 4;
    bundle.Name = "Compensations";

    const auto url = service.addFile ("bundle.zip", makeBundleArchive());

    OrbisonicAudioProcessor processor;
    auto& services = processor.getServices();
    TestEditor editor (processor);
    auto manager = services.getDownloadManager();
    const auto library = services.getContentStatusHandler()->getContentLibrary();
    ASSERT_EQ (library->findCompensation (3), nullptr);

    juce::StringArray errors;
    ASSERT_EQ (manager->startDownload (1, dcHeadphoneCompensationBundle, juce::URL (url), errors, ContentDescriptionVariant (bundle)), 0)
        << errors.joinIntoString ("; ");
    ASSERT_TRUE (waitWithoutMessages ([&] { return manager->getResults().size() == 1; }));
    services.checkAsyncDownloadsResults();

    const auto texts = editor.takeDownloadTexts();
    ASSERT_EQ (texts.size(), 1u);
    EXPECT_EQ (texts.at (1).text, "Compensations bundle");
    EXPECT_TRUE (texts.at (1).success);

    // The compensations are read again on the library's own thread.
    EXPECT_TRUE (waitWithoutMessages ([&] { return library->findCompensation (3) != nullptr; }));
}

// The bundle's filter file, damaged after the bundle was installed, is whole again byte for byte
// once a new instance downloads the bundle again at its version, and the instance plays the
// repaired filters; where the file cannot be replaced the editor shows why, naming it.
TEST_F (ProcessorServicesTest, ADamagedCompensationBundleDownloadedAgainAtItsVersionIsWholeAgain)
{
    using fixtures::CompensationsBinWriter;

    HeadphoneCompensationBundleDescription bundle;
    bundle.ID = 1;
    bundle.Version = 4;
    bundle.Name = "Compensations";

    const auto url = service.addFile ("bundle.zip", makeBundleArchive());
    const auto filters = CompensationsBinWriter::write (CompensationsBinWriter::makeFile ({ 3 }));
    const auto binFile = getUserContentFolder (dcHeadphoneCompensation).getChildFile ("compensations.bin");
    const auto firstSample = CompensationsBinWriter::sampleValue (3, 0, 0);

    const auto isWhole = [&]
    {
        juce::MemoryBlock bytes;
        return binFile.loadFileAsData (bytes) && bytes.getSize() == filters.size()
            && std::memcmp (bytes.getData(), filters.data(), filters.size()) == 0;
    };

    /** Downloads the bundle in the instance and tells what its editor shows. */
    const auto download = [&] (OrbisonicAudioProcessor& processor, TestEditor& editor)
    {
        auto& services = processor.getServices();
        const auto manager = services.getDownloadManager();
        juce::StringArray errors;

        if (manager->startDownload (1, dcHeadphoneCompensationBundle, juce::URL (url), errors, ContentDescriptionVariant (bundle)) != 0
            || ! waitWithoutMessages ([&] { return manager->getResults().count (1) == 1; }))
            return DownloadOutcome { "not downloaded: " + errors.joinIntoString ("; "), false };

        services.checkAsyncDownloadsResults();
        const auto texts = editor.takeDownloadTexts();
        return texts.count (1) == 1 ? texts.at (1) : DownloadOutcome { "no text for the editor", false };
    };

    {
        OrbisonicAudioProcessor processor, earlier;
        TestEditor editor (processor), earlierEditor (earlier);
        const auto installed = download (processor, editor);
        ASSERT_TRUE (installed.success) << installed.text;
        ASSERT_TRUE (isWhole());

        // An instance whose library read the folder before another instance installed the bundle,
        // and whose own download of this version then finds it whole, reads the compensations too.
        const auto foundWhole = download (earlier, earlierEditor);
        EXPECT_TRUE (foundWhole.success) << foundWhole.text;
        const auto library = earlier.getServices().getContentStatusHandler()->getContentLibrary();
        EXPECT_TRUE (waitWithoutMessages ([&] { return library->findCompensation (3) != nullptr; }));
    }

    enum class Damage { deleted, halved, exponentBit, middleByte, folderInPlace };
    const std::pair<const char*, Damage> table[] = {
        { "deleted",                       Damage::deleted },
        { "cut to half",                   Damage::halved },
        { "a bit of a sample's exponent",  Damage::exponentBit },
        { "a byte in the middle",          Damage::middleByte },
        { "a folder in its place",         Damage::folderInPlace },
    };

    for (const auto& [name, damage] : table)
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (isWhole());

        auto bytes = filters;

        if (damage == Damage::halved)
            bytes.resize (bytes.size() / 2);
        else if (damage == Damage::exponentBit)
            bytes[83] ^= 0x40;
        else if (damage == Damage::middleByte)
            bytes[bytes.size() / 2] ^= 0xff;

        ASSERT_TRUE (binFile.deleteFile());

        if (damage == Damage::folderInPlace)
            ASSERT_TRUE (binFile.createDirectory() && binFile.getChildFile ("mine.txt").replaceWithText ("kept"));
        else if (damage != Damage::deleted)
            ASSERT_TRUE (binFile.replaceWithData (bytes.data(), bytes.size()));

        OrbisonicAudioProcessor processor;
        TestEditor editor (processor);
        const auto shown = download (processor, editor);

        if (damage == Damage::folderInPlace)
        {
            EXPECT_FALSE (shown.success);
            EXPECT_TRUE (shown.text.contains (binFile.getFullPathName())) << shown.text;
            EXPECT_EQ (binFile.getChildFile ("mine.txt").loadFileAsString(), "kept");
            continue;
        }

        EXPECT_TRUE (shown.success) << shown.text;
        EXPECT_EQ (shown.text, "Compensations bundle");
        EXPECT_TRUE (isWhole());

        // The compensations are read again on the library's own thread.
        const auto library = processor.getServices().getContentStatusHandler()->getContentLibrary();
        EXPECT_TRUE (waitWithoutMessages ([&]
        {
            const auto compensation = library->findCompensation (3);
            return compensation != nullptr && compensation->filter44100 != nullptr
                && compensation->filter44100->getSample (0, 0) == firstSample;
        }));
    }
}

//==============================================================================
// Several instances start the same download at once: a host opens a project whose instances all
// start the same automatic downloads, or the user clicks download in two editors.
TEST_F (ProcessorServicesTest, TheSameRoomDownloadedByTwoInstancesAtOnceIsInstalledAndShownByBoth)
{
    constexpr juce::int64 firstRoom = 51;
    constexpr int rounds = 12;
    writeRoomPreviews (firstRoom, rounds);

    OrbisonicAudioProcessor first, second;
    TestEditor firstEditor (first), secondEditor (second);

    for (auto id = firstRoom; id < firstRoom + rounds; ++id)
    {
        SCOPED_TRACE ("room " + std::to_string (id));
        const auto url = service.addFile ("room" + juce::String (id) + ".zip", makeRoomArchive (roomFixture (id, 1)));
        std::latch together (2);
        std::vector<std::thread> starts;

        for (auto* processor : { &first, &second })
            starts.emplace_back ([&, manager = processor->getServices().getDownloadManager()]
            {
                juce::StringArray errors;
                together.arrive_and_wait();
                EXPECT_EQ (manager->startDownload (id, dcSpace, juce::URL (url), errors, ContentDescriptionVariant (roomRecord (id))), 0)
                    << errors.joinIntoString ("; ");
            });

        for (auto& start : starts)
            start.join();

        EXPECT_EQ (collectRoomDownload (first, firstEditor, id), "ok Room " + juce::String (id));
        EXPECT_EQ (collectRoomDownload (second, secondEditor, id), "ok Room " + juce::String (id));

        for (const int slot : { 1, 2 })
            EXPECT_FALSE (OrbisonicDCParserDownloader::getItemDownloadFolder (id, slot).exists());
    }

    // One folder per room and nothing beside them (no half-installed copy, no lock file).
    EXPECT_EQ (getUserContentFolder (dcSpace).findChildFiles (juce::File::findFilesAndDirectories, false).size(), rounds);
}

// The second instance of the test below, in a process of its own (another host): it downloads
// each room of "rounds.txt" in its control folder when told to and writes what it shows.
// Skipped unless that test started this program.
TEST (ProcessorServicesPeer, DISABLED_DownloadsTheRoomsItIsToldTo)
{
    const char* control = std::getenv (downloadPeerVariable);

    if (control == nullptr)
        GTEST_SKIP() << "run by TheSameRoomDownloadedInTwoHostsAtOnceIsInstalledAndShownByBoth";

    const juce::File folder (juce::String::fromUTF8 (control));
    OrbisonicAudioProcessor processor;
    TestEditor editor (processor);
    ASSERT_TRUE (folder.getChildFile ("ready").create().wasOk());

    for (const auto& line : juce::StringArray::fromLines (folder.getChildFile ("rounds.txt").loadFileAsString().trim()))
    {
        const auto id = line.upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();
        ASSERT_TRUE (waitWithoutMessages ([&] { return folder.getChildFile ("go-" + juce::String (id)).exists(); }));

        juce::StringArray errors;
        const auto started = processor.getServices().getDownloadManager()->startDownload (
            id, dcSpace, juce::URL (line.fromFirstOccurrenceOf (" ", false, false)), errors, ContentDescriptionVariant (roomRecord (id)));

        const auto shown = started == 0 ? collectRoomDownload (processor, editor, id) : "not started: " + errors.joinIntoString ("; ");
        ASSERT_TRUE (folder.getChildFile ("done-" + juce::String (id)).replaceWithText (shown));
    }
}

TEST_F (ProcessorServicesTest, TheSameRoomDownloadedInTwoHostsAtOnceIsInstalledAndShownByBoth)
{
    constexpr juce::int64 firstRoom = 71;
    constexpr int rounds = 3;
    writeRoomPreviews (firstRoom, rounds);

    const auto control = TestEnvironment::makeTemporaryFolder ("peer");
    juce::StringArray lines;

    for (auto id = firstRoom; id < firstRoom + rounds; ++id)
        lines.add (juce::String (id) + " " + service.addFile ("room" + juce::String (id) + ".zip", makeRoomArchive (roomFixture (id, 1))));

    ASSERT_TRUE (control.getChildFile ("rounds.txt").replaceWithText (lines.joinIntoString ("\n")));

    juce::ChildProcess peer;
    ASSERT_TRUE (TestEnvironment::startChildTest (peer, "ProcessorServicesPeer.DISABLED_DownloadsTheRoomsItIsToldTo",
                                                  downloadPeerVariable, control));

    OrbisonicAudioProcessor processor;
    TestEditor editor (processor);
    ASSERT_TRUE (waitWithoutMessages ([&] { return control.getChildFile ("ready").exists() || ! peer.isRunning(); }));

    for (auto id = firstRoom; id < firstRoom + rounds; ++id)
    {
        SCOPED_TRACE ("room " + std::to_string (id));
        const auto done = control.getChildFile ("done-" + juce::String (id));
        ASSERT_TRUE (control.getChildFile ("go-" + juce::String (id)).create().wasOk());
        ASSERT_TRUE (startRoomDownload (*processor.getServices().getDownloadManager(), id, "room" + juce::String (id) + ".zip"));

        EXPECT_EQ (collectRoomDownload (processor, editor, id), "ok Room " + juce::String (id));
        ASSERT_TRUE (waitWithoutMessages ([&] { return done.exists() || ! peer.isRunning(); }));
        EXPECT_EQ (done.loadFileAsString(), "ok Room " + juce::String (id));
    }

    const auto output = peer.readAllProcessOutput();
    EXPECT_TRUE (peer.waitForProcessToFinish (60000));
    EXPECT_EQ (peer.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_EQ (getUserContentFolder (dcSpace).findChildFiles (juce::File::findFilesAndDirectories, false).size(), rounds);
}

//==============================================================================
// A session opens with the plug-in on five tracks on a fresh user folder while the service offers
// its start-up downloads: the instances install the same previews, items, news and bundle at once,
// one replacing an item folder while another reads it.
TEST_F (ProcessorServicesTest, FiveInstancesStartingTogetherInstallAndListEveryOfferedItem)
{
    const auto rounds = startUpRounds();
    serveStartUpCatalogue (service);
    writeTokens (5, "token-5");
    serviceEnvironment.goOnline();
    RecordingLogger log;

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        clearUserContent();

        {
            std::array<std::unique_ptr<OrbisonicAudioProcessor>, 5> processors;
            std::array<std::unique_ptr<TestEditor>, 5> editors;

            for (size_t i = 0; i < processors.size(); ++i)
            {
                processors[i] = std::make_unique<OrbisonicAudioProcessor>();
                editors[i] = std::make_unique<TestEditor> (*processors[i]);
            }

            for (size_t i = 0; i < processors.size(); ++i)
                EXPECT_EQ (checkStartUpListing (*processors[i], *editors[i]), "") << "instance " << i;

            editors = {};
        }

        EXPECT_EQ (checkStartUpFolders(), "");
        EXPECT_EQ (log.getLines ("was refused").joinIntoString ("\n"), "");
    }
}

// The other two hosts of the test below, each a process of its own: at each "go-<round>" in its
// control folder it starts an instance, and writes what the instance lists into "done-<round>".
// Skipped unless that test started this program.
TEST (ProcessorServicesPeer, DISABLED_StartsAnInstanceEachRound)
{
    const char* control = std::getenv (startUpPeerVariable);

    if (control == nullptr)
        GTEST_SKIP() << "run by ThreeHostsStartingTogetherInstallAndListEveryOfferedItem";

    const juce::File folder (juce::String::fromUTF8 (control));
    const auto rounds = folder.getChildFile ("rounds").loadFileAsString().getIntValue();
    RecordingLogger log;

    for (int round = 0; round < rounds; ++round)
    {
        ASSERT_TRUE (waitWithoutMessages ([&] { return folder.getChildFile ("go-" + juce::String (round)).exists(); }));
        juce::String listing;

        {
            OrbisonicAudioProcessor processor;
            TestEditor editor (processor);
            listing = checkStartUpListing (processor, editor);
        }

        listing << log.getLines ("was refused").joinIntoString ("\n");
        ASSERT_TRUE (folder.getChildFile ("done-" + juce::String (round)).replaceWithText (listing.isEmpty() ? "ok" : listing));
    }
}

TEST_F (ProcessorServicesTest, ThreeHostsStartingTogetherInstallAndListEveryOfferedItem)
{
    const auto rounds = startUpRounds();
    serveStartUpCatalogue (service);
    writeTokens (5, "token-5");
    serviceEnvironment.goOnline();
    RecordingLogger log;

    std::array<juce::File, 2> controls;
    std::array<juce::ChildProcess, 2> peers;

    for (size_t i = 0; i < peers.size(); ++i)
    {
        controls[i] = TestEnvironment::makeTemporaryFolder ("start-up-peer");
        ASSERT_TRUE (controls[i].getChildFile ("rounds").replaceWithText (juce::String (rounds)));
        ASSERT_TRUE (TestEnvironment::startChildTest (peers[i], "ProcessorServicesPeer.DISABLED_StartsAnInstanceEachRound",
                                                      startUpPeerVariable, controls[i]));
    }

    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        clearUserContent();

        for (const auto& control : controls)
            ASSERT_TRUE (control.getChildFile ("go-" + juce::String (round)).create().wasOk());

        {
            OrbisonicAudioProcessor processor;
            TestEditor editor (processor);
            EXPECT_EQ (checkStartUpListing (processor, editor), "");
        }

        for (size_t i = 0; i < peers.size(); ++i)
        {
            const auto done = controls[i].getChildFile ("done-" + juce::String (round));
            ASSERT_TRUE (waitWithoutMessages ([&] { return done.exists() || ! peers[i].isRunning(); }));
            EXPECT_EQ (done.loadFileAsString(), "ok") << "host " << i + 1;
        }

        EXPECT_EQ (checkStartUpFolders(), "");
        EXPECT_EQ (log.getLines ("was refused").joinIntoString ("\n"), "");
    }

    for (auto& peer : peers)
    {
        const auto output = peer.readAllProcessOutput();
        EXPECT_TRUE (peer.waitForProcessToFinish (60000));
        EXPECT_EQ (peer.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    }
}

//==============================================================================
TEST_F (ProcessorServicesTest, SessionLengthIsSentOnlyAfterMoreThanFiveSeconds)
{
    serviceEnvironment.goOnline();

    struct Case { juce::int64 sessionMs; int events; };
    for (const auto& c : { Case { 5000, 0 }, Case { 5100, 1 } })
    {
        service.clearRequests();
        std::atomic<juce::int64> now { 1000000 };

        {
            OrbisonicAudioProcessor processor ([&now] { return now.load(); });
            processor.setSendUsageData (true);
            processor.prepareToPlay (48000.0, 256);
            ASSERT_TRUE (pumpUntil ([&] { return ! processor.getServices().isStartUpRoutineRunning(); }));
            now += c.sessionMs;
        }

        EXPECT_EQ (countEvents ("timer"), c.events) << c.sessionMs;
    }
}

TEST_F (ProcessorServicesTest, DestroyingTheProcessorWhileTheServiceDripsEndsPromptlyAndLeavesNoThread)
{
    using Answer = FakeContentService::Answer;
    serviceEnvironment.goOnline();

    const auto threadsOfThisProcess = [] { return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories); };

    // A first life against a service that answers starts what stays for the process (the REST
    // library's thread pool, the framework's timer thread): the threads counted before.
    {
        OrbisonicAudioProcessor processor;
        ASSERT_TRUE (pumpUntil ([&] { return ! processor.getServices().isStartUpRoutineRunning(); }));
    }

    const auto threadsBefore = threadsOfThisProcess();

    // Then every request stalls: each answer drips a byte every 0.1 s, for minutes, and the
    // request time-out is two minutes; the archive of a download drips too.
    const ScopedEnvironment requestTimeout ("VS_REQUEST_TIMEOUT_MS", "120000");
    const auto stallingJson = "{}" + juce::String::repeatedString (" ", 4000);

    for (const auto* route : { "/status", "/user/login", "/update/software", "/track" })
        service.setFault (Answer::route (route).drip (1, 0.1).body (stallingJson));

    service.setFault (Answer::path ("/files/stalling.zip").contentType ("application/zip").drip (1, 0.1)
                          .body (juce::String::repeatedString ("x", 4000)));
    service.clearRequests();

    SpaceContentDescription room;
    room.ID = 9;
    room.Name = "Stalling room";

    std::atomic<juce::int64> now { 1000000 };
    auto processor = std::make_unique<OrbisonicAudioProcessor> ([&now] { return now.load(); });
    processor->setSendUsageData (true);

    // The start-up routine, a log-in, the update check, a usage event and a download, all
    // waiting on the service.
    auto& services = processor->getServices();
    services.logIn ("anna", "secret");
    ASSERT_TRUE (services.getContentStatusHandler()->startUpdateCheck());
    services.getEventTracker()->trackSelectContent (ContentDescriptionVariant (room));

    juce::StringArray errors;
    ASSERT_EQ (services.getDownloadManager()->startDownload (9, dcSpace, juce::URL (service.getOrigin() + "/files/stalling.zip"),
                                                            errors, ContentDescriptionVariant (room)), 0)
        << errors.joinIntoString ("; ");

    ASSERT_TRUE (service.waitForRequests (5, 60.0));

    // A session of ten seconds: its length goes out at destruction, into the same stall.
    now += 10000;

    const auto destroying = std::chrono::steady_clock::now();
    processor.reset();
    const auto destruction = std::chrono::steady_clock::now() - destroying;

    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds> (destruction).count();
    RecordProperty ("destructionMilliseconds", (int) milliseconds);
    std::cout << "destroying the processor while every answer drips took " << milliseconds << " ms" << std::endl;

    // About the closing grace on a quiet machine; without the cancellation it was the request
    // time-out (two minutes here). The limit leaves room for a loaded machine under a sanitizer.
    EXPECT_LT (destruction, std::chrono::seconds (10));

    // Nothing of the plug-in is left running: every thread it started has ended. A thread that
    // was waited for may take a moment to leave the system's list.
    EXPECT_TRUE (waitWithoutMessages ([&] { return threadsOfThisProcess() <= threadsBefore; }))
        << threadsOfThisProcess() << " threads, " << threadsBefore << " before";

    service.clearFaults();
}

TEST_F (ProcessorServicesTest, EditorRegistrationReachesOnlyARegisteredEditor)
{
    installFactoryContent();
    OrbisonicAudioProcessor processor;
    auto& editors = processor.getServices().getEditorRegistration();
    TestEditor editor;

    processor.selectSpace (1);
    EXPECT_EQ (editor.directUpdates.load(), 0);

    editors.attach (editor);
    const auto room = processor.getServices().getContentStatusHandler()->getContentLibrary()->findDefaultSpace();
    ASSERT_NE (room, nullptr);
    processor.selectSpace (room->ID);
    EXPECT_EQ (editor.directUpdates.load(), 1);

    // From another thread the editor is only flagged.
    std::thread ([&] { processor.reApplySelection (true); }).join();
    EXPECT_EQ (editor.directUpdates.load(), 1);
    EXPECT_TRUE (editor.takeNonParameterDataChanged());

    processor.deleteUserContent();
    EXPECT_TRUE (editor.takeContentChanged());

    editors.detach (editor);
    processor.selectSpace (room->ID);
    EXPECT_EQ (editor.directUpdates.load(), 2);
}

//==============================================================================
TEST_F (ProcessorServicesTest, OnlyASessionTheServiceEndedLosesItsTokenFileAndTheNextStartSendsNoToken)
{
    using Answer = FakeContentService::Answer;

    // A short time-out for the request that never gets its answer.
    const ScopedEnvironment requestTimeout ("VS_REQUEST_TIMEOUT_MS", "1500");
    serviceEnvironment.goOnline();
    const auto tokensFile = ContentStatusHandler::getTokensFile();

    for (const auto& c : SessionAnswers::cases (false))
    {
        SCOPED_TRACE (c.what);
        service.reset();
        service.setAnswer (Answer::route ("/user/loginstatus").body (R"({"status":1})"));
        service.setAnswer (Answer::route ("/user/refresh").body (R"({"token":"tok-renewed"})"));
        writeTokens (5, "token-5");
        const auto before = SessionAnswers::bytesOf (tokensFile);

        // The host loads the plug-in; its start-up routine meets the service's answer.
        service.setFault (c.fault);

        {
            OrbisonicAudioProcessor processor;
            auto& services = processor.getServices();
            ASSERT_TRUE (finishStartUp (services));
            service.release();

            EXPECT_EQ (services.getContentStatusHandler()->getAPIWrapper()->hasToken(), ! c.endsSession);
            EXPECT_EQ (services.getEventTracker()->getUserId(), c.endsSession ? 0 : 5);
            ASSERT_EQ (tokensFile.exists(), ! c.endsSession);

            if (! c.endsSession)
                EXPECT_TRUE (SessionAnswers::bytesOf (tokensFile) == before) << "the file is kept byte for byte";

            // The user hears of an ended session once, in the editor opened after it.
            EXPECT_EQ (TestEditor (processor).takeSessionEnded(), c.endsSession);
            EXPECT_FALSE (TestEditor (processor).takeSessionEnded());
        }

        // The next start: an ended session is not sent again, nor told again; a kept one is
        // asked about with its token.
        service.clearFaults();
        service.clearRequests();

        {
            OrbisonicAudioProcessor processor;
            auto& services = processor.getServices();
            TestEditor editor (processor);
            ASSERT_TRUE (finishStartUp (services));
            ASSERT_TRUE (pumpUntil ([&] { return services.getEventTracker()->getNumEventThreads() == 0; }));
            EXPECT_FALSE (editor.takeSessionEnded());
        }

        const auto bearers = SessionAnswers::bearersSent (service);

        if (c.endsSession)
            EXPECT_TRUE (bearers.isEmpty()) << bearers.joinIntoString (" ");
        else
            EXPECT_TRUE (bearers.contains ("Bearer token-5")) << bearers.joinIntoString (" ");
    }
}

TEST_F (ProcessorServicesTest, AnEndedSessionWaitsForTheNextEditorAndIsToldOnce)
{
    service.setAnswer (FakeContentService::Answer::route ("/user/loginstatus").body (R"({"status":1})"));
    service.setAnswer (FakeContentService::Answer::route ("/user/refresh").status (401).body ("{}"));
    writeTokens (5, "token-5");
    serviceEnvironment.goOnline();

    // The session ends while no editor is open.
    OrbisonicAudioProcessor processor;
    auto& services = processor.getServices();
    ASSERT_TRUE (finishStartUp (services));
    ASSERT_FALSE (services.getContentStatusHandler()->getAPIWrapper()->hasToken());

    // An editor that closes before its timer took the report hands it on; the one that takes it
    // is the last to hear of it.
    {
        TestEditor closedAtOnce (processor);
    }

    {
        TestEditor shows (processor);
        EXPECT_TRUE (shows.takeSessionEnded());
    }

    TestEditor next (processor);
    EXPECT_FALSE (next.takeSessionEnded());
}

//==============================================================================
TEST_F (ProcessorServicesTest, TwoInstancesKeepTheOneSessionThatAServiceRotatingItsTokensRenewedForOne)
{
    // The service renews a token once: the instance that asks second is refused the old token.
    const auto tokensFile = shareOneLiveSession();

    {
        // Both read the file before either asks the service (as when two hosts start at once):
        // until both are built, a third host holds the session check.
        auto thirdHost = std::make_unique<SharedFileLock> (tokensFile.getSiblingFile (ContentStatusHandler::sessionCheckName), 0);
        ASSERT_TRUE (thirdHost->isLocked());
        OrbisonicAudioProcessor first, second;
        thirdHost.reset();
        ASSERT_TRUE (finishStartUp (first.getServices()) && finishStartUp (second.getServices()));

        // The first to check sends the old token (status and renewal); the second finds the
        // renewal in the file before it asks, and never sends the token rotated away.
        int oldTokenRequests = 0;
        for (const auto& request : service.getRequests())
            oldTokenRequests += request.path.contains ("/user/") && request.getHeader ("Authorization") == "Bearer token-5" ? 1 : 0;
        EXPECT_EQ (oldTokenRequests, 2);

        // One live session; the file holds it, and it is what both instances hold (as they take
        // it up before their next request).
        const auto live = service.getLiveSessions();
        ASSERT_EQ (live.size(), 1) << live.joinIntoString (" ");
        EXPECT_EQ (SessionAnswers::storedToken (tokensFile), live[0]);

        for (auto* processor : { &first, &second })
        {
            processor->getServices().getContentStatusHandler()->followTokenFile();
            EXPECT_EQ (processor->getServices().getContentStatusHandler()->getTokens().token, live[0]);
            EXPECT_FALSE (TestEditor (*processor).takeSessionEnded());
        }

        ASSERT_TRUE (pumpUntil ([&] { return first.getServices().getEventTracker()->getNumEventThreads() == 0
                                             && second.getServices().getEventTracker()->getNumEventThreads() == 0; }));
    }

    // The next host start sends the live session and keeps it.
    const auto stored = SessionAnswers::storedToken (tokensFile);
    service.clearRequests();

    {
        OrbisonicAudioProcessor next;
        auto& services = next.getServices();
        ASSERT_TRUE (finishStartUp (services));
        EXPECT_TRUE (services.getContentStatusHandler()->getAPIWrapper()->hasToken());
        EXPECT_FALSE (TestEditor (next).takeSessionEnded());
        ASSERT_TRUE (pumpUntil ([&] { return services.getEventTracker()->getNumEventThreads() == 0; }));
    }

    EXPECT_TRUE (SessionAnswers::bearersSent (service).contains ("Bearer " + stored));
    EXPECT_TRUE (service.getLiveSessions().contains (SessionAnswers::storedToken (tokensFile)));
}

TEST_F (ProcessorServicesTest, AStaleInstanceFollowsTheNewerSessionOfTheFileAndNeverSendsItsEndedOne)
{
    const auto tokensFile = shareOneLiveSession();

    OrbisonicAudioProcessor stale, current;
    auto& staleServices = stale.getServices();
    auto& currentServices = current.getServices();
    ASSERT_TRUE (finishStartUp (staleServices) && finishStartUp (currentServices));

    // The user logs out in one instance and in again: its session is new, its file too (after
    // the run that the log-in starts, which renews it once more).
    const auto held = staleServices.getContentStatusHandler()->getTokens().token;
    auto& handler = *currentServices.getContentStatusHandler();
    handler.logout();
    ASSERT_TRUE (pumpUntil ([&] { return ! service.getLiveSessions().contains (held); }));
    ASSERT_TRUE (handler.loginSync ("anna", "secret").loginSuccessful);
    currentServices.applyServiceReports();
    ASSERT_TRUE (finishStartUp (currentServices));

    const auto newerToken = SessionAnswers::storedToken (tokensFile);
    ASSERT_TRUE (service.getLiveSessions().contains (newerToken));

    // The other instance's next run asks about the newer session, not its ended one.
    service.clearRequests();
    staleServices.startStartUpRoutine();
    ASSERT_TRUE (finishStartUp (staleServices));

    const auto statusBearers = [&]
    {
        juce::StringArray bearers;
        for (const auto& request : service.getRequests())
            if (request.path.endsWith ("/user/loginstatus"))
                bearers.add (request.getHeader ("Authorization"));
        return bearers;
    }();

    EXPECT_EQ (statusBearers, juce::StringArray ("Bearer " + newerToken));
    EXPECT_FALSE (SessionAnswers::bearersSent (service).contains ("Bearer " + held)) << "no request carries the ended session";
    EXPECT_EQ (staleServices.getContentStatusHandler()->getTokens().token, SessionAnswers::storedToken (tokensFile));
    EXPECT_TRUE (service.getLiveSessions().contains (SessionAnswers::storedToken (tokensFile)));
    EXPECT_EQ (staleServices.getEventTracker()->getUserId(), 42);
    EXPECT_FALSE (TestEditor (stale).takeSessionEnded());
    EXPECT_FALSE (TestEditor (current).takeSessionEnded());
    ASSERT_TRUE (pumpUntil ([&] { return staleServices.getEventTracker()->getNumEventThreads() == 0
                                         && currentServices.getEventTracker()->getNumEventThreads() == 0; }));
}

TEST_F (ProcessorServicesTest, AnotherProcessHoldingTheTokenFileOrTheSessionCheckHoldsUpNoLoadLogOutLogInOrClose)
{
    // A step that waited for the other process would take 10 s or more.
    constexpr double freezeSeconds = 5.0;
    const auto secondsOf = [] (const std::function<void()>& step)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        step();
        return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    };

    for (const auto* lockedName : { ContentStatusHandler::tokensFileName, ContentStatusHandler::sessionCheckName })
    {
        SCOPED_TRACE (lockedName);
        service.reset();
        const auto tokensFile = shareOneLiveSession();
        const bool tokenFileLocked = juce::String (lockedName) == ContentStatusHandler::tokensFileName;
        RecordingLogger log;

        // A host stopped in the middle of its work on the file holds the lock.
        auto otherHost = std::make_unique<OtherProcessLock> (tokensFile.getSiblingFile (lockedName));
        ASSERT_TRUE (otherHost->isHeld());

        std::unique_ptr<OrbisonicAudioProcessor> processor;
        EXPECT_LT (secondsOf ([&] { processor = std::make_unique<OrbisonicAudioProcessor>(); }), freezeSeconds);
        auto& services = processor->getServices();
        auto& handler = *services.getContentStatusHandler();
        EXPECT_EQ (handler.getTokens().user_id, 5) << "the file is read without its lock";

        if (tokenFileLocked)
        {
            // The start-up checks the session, but renews it only once the renewal can be
            // written: the service never rotates away the token that the file keeps.
            ASSERT_TRUE (pumpUntil ([&] { return countRequests ("/user/loginstatus") == 1; }));
            juce::Thread::sleep (200);
            EXPECT_EQ (countRequests ("/user/refresh"), 0);
            EXPECT_EQ (service.getLiveSessions(), juce::StringArray ("token-5"));
        }

        EXPECT_LT (secondsOf ([&] { handler.logout(); }), freezeSeconds);
        EXPECT_FALSE (handler.getAPIWrapper()->hasToken());

        TokensDescription loggedIn;
        EXPECT_LT (secondsOf ([&] { loggedIn = handler.loginSync ("anna", "secret"); }), freezeSeconds);
        EXPECT_TRUE (loggedIn.loginSuccessful);

        if (tokenFileLocked)
        {
            EXPECT_EQ (SessionAnswers::storedToken (tokensFile), "token-5") << "never written without the lock";
            EXPECT_EQ (log.getLines ("could not be locked").size(), 1) << log.getLines().joinIntoString ("\n");
        }

        // Once the other host lets go, the file holds the session this instance holds.
        otherHost.reset();
        EXPECT_TRUE (pumpUntil ([&] { return SessionAnswers::storedToken (tokensFile) == handler.getTokens().token
                                             && ! services.isStartUpRoutineRunning(); }));
        EXPECT_EQ (SessionAnswers::storedToken (tokensFile), handler.getTokens().token);

        // Closing while the other host holds the lock again, with a log-out not yet written.
        otherHost = std::make_unique<OtherProcessLock> (tokensFile.getSiblingFile (lockedName));
        ASSERT_TRUE (otherHost->isHeld());
        services.startStartUpRoutine();
        handler.logout();
        EXPECT_LT (secondsOf ([&] { processor.reset(); }), freezeSeconds);
        EXPECT_EQ (tokensFile.existsAsFile(), tokenFileLocked);
        EXPECT_EQ (log.getLines ("was not saved").size(), tokenFileLocked ? 1 : 0) << log.getLines().joinIntoString ("\n");
    }
}

TEST_F (ProcessorServicesTest, AnInstanceFollowsALogOutOrRefusalElsewhereAndNeverSendsTheEndedToken)
{
    using Answer = FakeContentService::Answer;
    enum class Elsewhere { logOut, logOutWhileThisOneChecks, refusal };

    for (const auto elsewhere : { Elsewhere::logOut, Elsewhere::logOutWhileThisOneChecks, Elsewhere::refusal })
    {
        SCOPED_TRACE (elsewhere == Elsewhere::logOut ? "the user logs out in the other instance"
                      : elsewhere == Elsewhere::refusal ? "the other instance is refused"
                                                        : "the user logs out in the other instance while this one asks about the session");
        service.reset();
        const auto tokensFile = shareOneLiveSession();

        OrbisonicAudioProcessor first, second;
        auto& firstServices = first.getServices();
        auto& secondServices = second.getServices();
        ASSERT_TRUE (finishStartUp (firstServices) && finishStartUp (secondServices));
        ASSERT_TRUE (pumpUntil ([&] { return firstServices.getEventTracker()->getNumEventThreads() == 0
                                             && secondServices.getEventTracker()->getNumEventThreads() == 0; }));

        // Both hold the one live session.
        const auto live = service.getLiveSessions();
        ASSERT_EQ (live.size(), 1);
        const auto ended = live[0];
        firstServices.getContentStatusHandler()->followTokenFile();
        ASSERT_EQ (firstServices.getContentStatusHandler()->getTokens().token, ended);

        TestEditor firstEditor (first), secondEditor (second);

        if (elsewhere == Elsewhere::logOutWhileThisOneChecks)
        {
            // The other instance's status check is out (with the live token) when the user logs
            // out here; the service answers it once the session has ended.
            service.setFault (Answer::route ("/user/loginstatus").status (401).body ("{}").hang().times (1));
            service.clearRequests();
            secondServices.startStartUpRoutine();
            ASSERT_TRUE (pumpUntil ([&] { return countRequests ("/user/loginstatus") == 1; }));
        }

        if (elsewhere == Elsewhere::refusal)
        {
            service.keepSessions ({});      // a changed password, say: the service ends the session
            firstServices.startStartUpRoutine();
            ASSERT_TRUE (finishStartUp (firstServices));
            ASSERT_FALSE (tokensFile.exists());
        }
        else
        {
            firstServices.getContentStatusHandler()->logout();
            ASSERT_TRUE (pumpUntil ([&] { return ! service.getLiveSessions().contains (ended); }));
        }

        ASSERT_TRUE (pumpUntil ([&] { return firstServices.getEventTracker()->getNumEventThreads() == 0; }));
        service.clearRequests();
        service.release();
        ASSERT_TRUE (finishStartUp (secondServices));

        // The other instance goes on: a usage event, then its next start-up.
        secondServices.trackRoomSelected (1);
        secondServices.startStartUpRoutine();
        ASSERT_TRUE (finishStartUp (secondServices));
        ASSERT_TRUE (pumpUntil ([&] { return secondServices.getEventTracker()->getNumEventThreads() == 0; }));

        const auto bearers = SessionAnswers::bearersSent (service);
        EXPECT_TRUE (bearers.isEmpty()) << bearers.joinIntoString (" ");
        EXPECT_GE (countEvents ("select_content") + countRequests ("/status"), 1) << "the other instance did send";

        EXPECT_FALSE (secondServices.getContentStatusHandler()->getAPIWrapper()->hasToken());
        EXPECT_EQ (secondServices.getEventTracker()->getUserId(), 0);
        ASSERT_TRUE (pumpUntil ([&] { return secondEditor.takeAccountChanged(); }));
        EXPECT_FALSE (secondEditor.takeSessionEnded()) << "nobody's session ended there";
        EXPECT_EQ (firstEditor.takeSessionEnded(), elsewhere == Elsewhere::refusal) << "told once, where the service refused it";
        EXPECT_FALSE (TestEditor (first).takeSessionEnded());
    }
}

void ProcessorServicesTest::stepAfterARenewal (SessionStep step, bool renewedHere, juce::int64 clockAheadMs)
{
    service.reset();
    const auto tokensFile = shareOneLiveSession (clockAheadMs);

    OrbisonicAudioProcessor acting, other;
    auto& actingServices = acting.getServices();
    auto& otherServices = other.getServices();
    auto& handler = *actingServices.getContentStatusHandler();
    ASSERT_TRUE (finishStartUp (actingServices) && finishStartUp (otherServices));
    ASSERT_TRUE (pumpUntil ([&] { return actingServices.getEventTracker()->getNumEventThreads() == 0
                                         && otherServices.getEventTracker()->getNumEventThreads() == 0; }));
    handler.followTokenFile();

    // One of them renews the session: the service rotates the token that both held.
    const auto held = handler.getTokens().token;
    auto& renewing = renewedHere ? actingServices : otherServices;
    renewing.startStartUpRoutine();
    ASSERT_TRUE (finishStartUp (renewing));
    const auto renewed = SessionAnswers::storedToken (tokensFile);
    ASSERT_EQ (service.getLiveSessions(), juce::StringArray (renewed));
    ASSERT_EQ (handler.getTokens().token, renewedHere ? renewed : held);
    ASSERT_NE (held, renewed);

    service.clearRequests();

    if (step == SessionStep::logInAsAnotherUser)
    {
        // With the run that the log-in starts.
        ASSERT_TRUE (handler.loginSync ("bob", "secret").loginSuccessful);
        actingServices.applyServiceReports();
        ASSERT_TRUE (finishStartUp (actingServices));
    }
    else if (step == SessionStep::logOut)
    {
        handler.logout();
    }
    else
    {
        // The log-out waits for the file; the other instance's next renewal too, and either may
        // have the file first once it is free.
        auto otherHost = std::make_unique<OtherProcessLock> (tokensFile);
        ASSERT_TRUE (otherHost->isHeld());
        handler.logout();
        otherServices.startStartUpRoutine();
        ASSERT_TRUE (pumpUntil ([&] { return countRequests ("/user/loginstatus") == 1; }));
        otherHost.reset();
    }

    // No session but the one the file holds (none after a log-out) stays live at the service,
    // and every instance holds that one once it follows the file (which it does not while a
    // change of its own waits to be written).
    const auto onlyTheFilesSessionIsLive = [&]
    {
        const auto stored = SessionAnswers::storedToken (tokensFile);
        const auto live = service.getLiveSessions();

        for (auto* processor : { &acting, &other })
        {
            auto& instance = *processor->getServices().getContentStatusHandler();
            instance.followTokenFile();

            if (instance.getTokens().token != stored)
                return false;
        }

        return ! actingServices.isStartUpRoutineRunning() && ! otherServices.isStartUpRoutineRunning()
            && (tokensFile.exists() ? live == juce::StringArray (stored) : live.isEmpty());
    };

    ASSERT_TRUE (pumpUntil (onlyTheFilesSessionIsLive))
        << "live: " << service.getLiveSessions().joinIntoString (" ") << "; file: " << SessionAnswers::storedToken (tokensFile)
        << "; held here: " << handler.getTokens().token;
    EXPECT_EQ (tokensFile.exists(), step == SessionStep::logInAsAnotherUser);

    for (auto* processor : { &acting, &other })
        EXPECT_EQ (processor->getServices().getContentStatusHandler()->getTokens().user_id, step == SessionStep::logInAsAnotherUser ? 42 : 0);

    // The session held before the renewal had ended with it: no log-out sent it.
    for (const auto& request : service.getRequests())
        if (request.path.endsWith ("/user/logout"))
            EXPECT_NE (request.getHeader ("Authorization"), "Bearer " + held);

    ASSERT_TRUE (pumpUntil ([&] { return actingServices.getEventTracker()->getNumEventThreads() == 0
                                         && otherServices.getEventTracker()->getNumEventThreads() == 0; }));
}

TEST_F (ProcessorServicesTest, ALogOutOrLogInInTheInstanceThatDidNotRenewLeavesNoOtherSessionLive)
{
    const int rounds = juce::jmax (1, juce::SystemStats::getEnvironmentVariable ("VS_TEST_SESSION_ROUNDS", "3").getIntValue());

    for (const auto step : { SessionStep::logOut, SessionStep::logOutWhileAnotherProcessHoldsTheFileAndTheOtherRenewsAgain,
                             SessionStep::logInAsAnotherUser })
    {
        for (int round = 0; round < rounds && ! HasFatalFailure(); ++round)
        {
            SCOPED_TRACE (describe (step) + ", round " + juce::String (round + 1));
            stepAfterARenewal (step, false, 0);
        }
    }
}

TEST_F (ProcessorServicesTest, ALogOutOrLogInEndsTheSessionOfATokenFileStampedAheadOfTheClock)
{
    // The file was written while the clock ran an hour ahead (set right since, or the clock of a
    // host that shares the documents folder): its stamp is later than any change made here now.
    // Renewed here (the file then written here) or in the other instance, the session ends with
    // a log-out or with a log-in as another user, and the file follows.
    constexpr juce::int64 anHourMs = 3600000;

    for (const bool renewedHere : { true, false })
    {
        for (const auto step : { SessionStep::logOut, SessionStep::logOutWhileAnotherProcessHoldsTheFileAndTheOtherRenewsAgain,
                                 SessionStep::logInAsAnotherUser })
        {
            SCOPED_TRACE ((renewedHere ? "renewed here, then a " : "renewed in the other instance, then a ") + describe (step));
            stepAfterARenewal (step, renewedHere, anHourMs);
        }
    }
}

TEST_F (ProcessorServicesTest, ALogInWrittenElsewhereAfterALogOutOrLogInHereWasMadeStandsWhateverTheClocksSay)
{
    // Another host has the token file's lock when the user logs out or in here: it writes a
    // log-in of its own (user 7) before letting go, stamped by a clock an hour behind this one's
    // or an hour ahead of it. That log-in came after the change here: it stands, and this
    // instance follows it.
    const auto logInElsewhereAfter = [this] (bool logInHere, juce::int64 otherClockMs)
    {
        service.reset();
        const auto tokensFile = shareOneLiveSession();

        OrbisonicAudioProcessor processor;
        auto& services = processor.getServices();
        auto& handler = *services.getContentStatusHandler();
        ASSERT_TRUE (finishStartUp (services));
        ASSERT_TRUE (pumpUntil ([&] { return services.getEventTracker()->getNumEventThreads() == 0; }));

        auto otherHost = std::make_unique<OtherProcessLock> (tokensFile);
        ASSERT_TRUE (otherHost->isHeld());
        service.clearRequests();

        if (logInHere)
            ASSERT_TRUE (handler.loginSync ("bob", "secret").loginSuccessful);
        else
            handler.logout();

        // The other host's log-in ends the session that the file held, at the service too.
        auto live = service.getLiveSessions();
        live.removeString (SessionAnswers::storedToken (tokensFile));
        live.add ("token-7");
        service.keepSessions (live);
        writeTokensByAnotherClock (7, "token-7", otherClockMs);
        otherHost.reset();

        // Without the message loop: the run that a log-in here starts would renew the session.
        ASSERT_TRUE (waitWithoutMessages ([&]
        {
            handler.followTokenFile();
            return handler.getTokens().token == "token-7" && service.getLiveSessions() == juce::StringArray ("token-7");
        })) << "held: " << handler.getTokens().token << "; live: " << service.getLiveSessions().joinIntoString (" ");

        EXPECT_EQ (SessionAnswers::storedToken (tokensFile), "token-7");
        EXPECT_EQ (services.getEventTracker()->getUserId(), 7);

        for (const auto& request : service.getRequests())
            if (request.path.endsWith ("/user/logout"))
                EXPECT_NE (request.getHeader ("Authorization"), "Bearer token-7");

        ASSERT_TRUE (pumpUntil ([&] { return services.getEventTracker()->getNumEventThreads() == 0; }));
    };

    constexpr juce::int64 anHourMs = 3600000;

    for (const bool logInHere : { false, true })
    {
        for (const auto otherClockMs : { -anHourMs, anHourMs })
        {
            SCOPED_TRACE (juce::String (logInHere ? "a log-in here" : "a log-out here") + ", the other host's clock "
                          + (otherClockMs < 0 ? "behind" : "ahead"));
            logInElsewhereAfter (logInHere, otherClockMs);
        }
    }
}

TEST_F (ProcessorServicesTest, ASessionTakenFromTheFileThatTheServiceRefusesTooEndsAndIsToldOnce)
{
    using Answer = FakeContentService::Answer;

    // No session is live (a changed password): every bearer is refused.
    service.keepSessions ({});
    writeTokens (5, "token-5");
    serviceEnvironment.goOnline();
    const auto tokensFile = ContentStatusHandler::getTokensFile();

    // While the service considers this instance's session, another host writes its own, which
    // has ended as well.
    service.setFault (Answer::route ("/user/loginstatus").status (401).body ("{}").hang().times (1));
    OrbisonicAudioProcessor processor;
    auto& services = processor.getServices();
    ASSERT_TRUE (pumpUntil ([&] { return countRequests ("/user/loginstatus") == 1; }));
    writeTokens (6, "token-other");
    service.release();
    ASSERT_TRUE (finishStartUp (services));

    EXPECT_FALSE (services.getContentStatusHandler()->getAPIWrapper()->hasToken());
    EXPECT_EQ (services.getEventTracker()->getUserId(), 0);
    EXPECT_FALSE (tokensFile.exists());
    EXPECT_TRUE (TestEditor (processor).takeSessionEnded());
    EXPECT_FALSE (TestEditor (processor).takeSessionEnded());

    // The taken session was asked about once, and nothing went with either session past the
    // service's status and the session's check.
    ASSERT_TRUE (pumpUntil ([&] { return services.getEventTracker()->getNumEventThreads() == 0; }));
    EXPECT_EQ (SessionAnswers::bearersSent (service).indexOf ("Bearer token-other"), SessionAnswers::bearersSent (service).size() - 1);

    for (const auto& request : service.getRequests())
        if (request.hasHeader ("Authorization"))
            EXPECT_TRUE (request.path.endsWith ("/user/loginstatus") || request.path.endsWith ("/status")) << request.path;
}
