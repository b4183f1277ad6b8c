/*
 * Drives the start-up routine of ContentStatusHandler against a FakeContentService, and checks
 * three things: what its listener hears, which service paths it requests, and what it leaves in
 * the user content folders and the token file. SetUp rebuilds a known start state each time it
 * runs: empty content folders, no token file, the full-catalogue scenario and JPEG bytes for nine
 * picture paths. makeHandler wires a parser-downloader, a loader sharing it and the handler, then
 * attaches ListListener. A test then optionally calls logIn, arranges answers or faults on the
 * service, and calls runToEnd. requestLog, snapshot and ListListener turn the outcome into strings
 * and maps to compare. Some tests call the routine's static merge and update steps directly
 * instead of running it whole.
 */
#include "FacadeFixture.h"

#include "content/ContentFolders.h"
#include "content/OrbisonicDCLoader.h"
#include "content/OrbisonicDCParserDownloader.h"
#include "content/NewsDescriptionFiles.h"
#include "core/JsonFiles.h"
#include "platform/PlatformFolders.h"
#include "platform/SharedFileLock.h"
#include "services/ContentStatusHandler.h"
#include "services/StartUpRoutine.h"
#include "support/RecordingLinkLauncher.h"
#include "support/SessionAnswers.h"
#include "support/TestEnvironment.h"

#include <juce_graphics/juce_graphics.h>

#include <sys/stat.h>

#include <condition_variable>
#include <map>
#include <thread>

namespace
{
    /** Records every call with the lists it carried. */
    class ListListener final : public ContentStatusListener
    {
    public:
        // An empty token is recorded as "login empty"; otherwise the token text becomes part of
        // the call name, so two different tokens give two different entries.
        void loginStateChanged (TokensDescription tokens) override
        {
            record (tokens.token.isEmpty() ? "login empty" : "login " + tokens.token);
        }

        // The folder and id lists are stored under the call name, so folders ("rooms") and ids
        // ("rooms") return the lists of the latest rooms report only.
        void roomsUpdated (const juce::StringArray& folders, const juce::Array<juce::int64>& ids) override
        {
            record ("rooms", folders, ids);
        }

        void headphonesUpdated (const juce::StringArray& folders, const juce::Array<juce::int64>& ids) override
        {
            record ("headphones", folders, ids);
        }

        // Profiles carry ids alone, so an empty folder list is stored with them.
        void binauralProfilesUpdated (const juce::Array<juce::int64>& ids) override  { record ("profiles", {}, ids); }
        void newsUpdated() override                                               { record ("news"); }
        void startUpRoutineStarted() override                                     { record ("started"); }
        void startUpRoutineFinished() override                                    { record ("finished"); }
        // The version is joined into the call name, which is why the complete run expects the
        // single entry "update 2.0.0".
        void softwareUpdateAvailable (SoftwareUpdateDescription update) override  { record ("update " + update.version.toString()); }
        void sessionEnded() override                                              { record ("session ended"); }
        void softwareUpdateCheckFailed() override                                 { record ("update check failed"); }

        /** The calls so far, joined by ", ". */
        juce::String getCalls()             { const std::lock_guard<std::mutex> guard (lock); return calls.joinIntoString (", "); }
        // operator[] inserts an empty entry for a call never recorded, so asking about an absent
        // call returns an empty list rather than failing. The lock is held because records may
        // arrive while a test reads.
        juce::StringArray folders (const juce::String& call)             { const std::lock_guard<std::mutex> guard (lock); return foldersOf[call]; }
        juce::Array<juce::int64> ids (const juce::String& call)          { const std::lock_guard<std::mutex> guard (lock); return idsOf[call]; }

        // runToEnd calls this before each run, so getCalls and the per-call lists describe that
        // run only.
        void clear()
        {
            const std::lock_guard<std::mutex> guard (lock);
            calls.clear();
            foldersOf.clear();
            idsOf.clear();
        }

    private:
        // Each call is appended to the list, keeping duplicates, while its lists overwrite those
        // of an earlier call of the same name.
        void record (const juce::String& call, const juce::StringArray& folders = {}, const juce::Array<juce::int64>& ids = {})
        {
            const std::lock_guard<std::mutex> guard (lock);
            calls.add (call);
            foldersOf[call] = folders;
            idsOf[call] = ids;
        }

        // Guards all three containers below; every public accessor and record take it.
        std::mutex lock;
        // Call names in arrival order; tests compare them joined by ", ".
        juce::StringArray calls;
        // Latest folder list per call name; an earlier call of the same name is overwritten.
        std::map<juce::String, juce::StringArray> foldersOf;
        // Latest id list per call name, overwritten the same way.
        std::map<juce::String, juce::Array<juce::int64>> idsOf;
    };

    // Produces real JPEG data for the fake service to hand out, so the picture files it serves are
    // encoded images rather than arbitrary bytes.
    juce::MemoryBlock jpegBytes (juce::Colour colour)
    {
        // A 16 by 8 RGB image, cleared at creation and then filled wholly with the colour.
        juce::Image image (juce::Image::RGB, 16, 8, true);
        image.clear (image.getBounds(), colour);
        juce::MemoryOutputStream stream;
        juce::JPEGImageFormat().writeImageToStream (image, stream);
        return stream.getMemoryBlock();
    }

    /** Every file below the folder with its size and modification time. */
    std::map<juce::String, juce::String> snapshot (const juce::File& folder)
    {
        // Keys are paths relative to the folder and values are "size@milliseconds". Equal maps
        // therefore mean nothing below the folder was added, removed, resized or given a new
        // modification time.
        std::map<juce::String, juce::String> files;

        // The iteration is recursive and includes directories, so a new empty folder also changes
        // the map.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
            files[entry.getFile().getRelativePathFrom (folder)] = juce::String (entry.getFileSize()) + "@"
                                                                  + juce::String (entry.getModificationTime().toMilliseconds());
        return files;
    }

    /** The paths of the service requests below its base path and of its image files, in order;
        archive downloads run on threads of their own and are left out. */
    juce::StringArray requestLog (FakeContentService& service)
    {
        // Stripping the base path makes entries read like "/rooms" or "/files/tile-11.jpg", the
        // form every expectation in this file uses.
        juce::StringArray log;

        for (const auto& request : service.getRequests())
            if (! request.path.endsWith (".zip"))
                log.add (request.path.replace (service.getBasePath(), ""));

        // The order is that of getRequests, which lets tests compare the joined log to check the
        // order of requests as well as their presence.
        return log;
    }

    // Every test here derives from this fixture; the table-driven tests call SetUp again per row
    // to return to the start state.
    class StartUpRoutineTest : public ::testing::Test, public FacadeFixture
    {
    protected:
        // This must give the same start state however often it runs, because the table tests call
        // it once per row on top of gtest's own call.
        void SetUp() override
        {
            // Clears the service's state from any earlier run or row before the scenario is loaded
            // again below.
            service.reset();

            // All five user content kinds are removed, so installs, news and bundles from an
            // earlier test cannot be mistaken for this test's results.
            for (auto kind : { dcSpace, dcHeadphones, dcHeadphoneCompensation, dcBinauralProfile, dcNews })
                getUserContentFolder (kind).deleteRecursively();

            // Without the token file a new handler starts logged out. A token then comes only from
            // logIn or from saveTokens before makeHandler.
            ContentStatusHandler::getTokensFile().deleteFile();
            service.loadScenario (FakeContentService::getScenarioFolder ("full-catalogue"));

            // These nine picture paths are added after the scenario is loaded; each is an orange
            // 16 by 8 JPEG.
            for (const auto* name : { "tile-11.jpg", "preview-11.jpg", "tile-12.jpg", "preview-12.jpg", "tile-13.jpg",
                                      "preview-13.jpg", "tile-21.jpg", "preview-21.jpg", "news.jpg" })
                service.addFile (name, jpegBytes (juce::Colours::orange));
        }

        // Each call replaces manager, library and handler. The 10 s default timeout is shortened
        // by the tests that measure how long a run or a stop takes.
        void makeHandler (std::chrono::milliseconds requestTimeout = std::chrono::seconds (10))
        {
            // The parser-downloader gets the folders for rooms, headphones, headphone
            // compensations, binaural profiles and news, in that order.
            manager = std::make_shared<OrbisonicDCParserDownloader> (getUserContentFolder (dcSpace), getUserContentFolder (dcHeadphones),
                                                                     getUserContentFolder (dcHeadphoneCompensation),
                                                                     getUserContentFolder (dcBinauralProfile), getUserContentFolder (dcNews));
            library = std::make_shared<OrbisonicDCLoader> (manager);
            auto settings = endpoints();
            settings.setRequestTimeout (requestTimeout);
            // The handler shares manager and library with the fixture, so tests can inspect
            // installs through manager after a run.
            handler = std::make_unique<ContentStatusHandler> (manager, library, "VST3", settings);
            handler->setListener (&listener);
        }

        // Gives the API wrapper a successful login record holding "tok-held" without any request
        // to the service. The complete run then expects this token to be replaced by
        // "tok-renewed".
        void logIn()
        {
            TokensDescription record;
            record.loginSuccessful = true;
            record.token = "tok-held";
            handler->getAPIWrapper()->setTokens (record);
        }

        /** Starts a run and waits until it has ended. */
        void runToEnd()
        {
            // Clearing both recorders first leaves only this run's listener calls and requests for
            // the assertions that follow.
            listener.clear();
            service.clearRequests();
            // An ASSERT in this void helper returns only from the helper; gtest still marks the
            // test failed.
            ASSERT_TRUE (handler->startStartUpRoutine());

            // Polls every 5 ms; a routine that never ends would keep the test waiting here.
            while (handler->isStartUpRoutineRunning())
                juce::Thread::sleep (5);
        }

        static juce::File roomFolder (const juce::String& name)     { return getUserContentFolder (dcSpace).getChildFile (name); }

        // Writes a Description.json into a new folder under the rooms folder, so a later merge
        // finds a room already there. In these tests DescriptionType 0 marks a full install and 1
        // a catalogue preview, as their expectations show.
        static void writeRoomDescription (const juce::String& folderName, juce::int64 id, int version, juce::int64 sort, int descriptionType)
        {
            SpaceContentDescription room;
            room.ID = id;
            room.Version = version;
            room.Sort = sort;
            room.DescriptionType = descriptionType;
            room.Name = "Installed";
            room.TileImage = "TileImage.jpg";
            const auto folder = roomFolder (folderName);
            // createDirectory also succeeds when the folder exists, so writing twice to one folder
            // only rewrites the description.
            ASSERT_TRUE (folder.createDirectory().wasOk());
            ASSERT_TRUE (saveJSONFile (folder.getChildFile ("Description.json"), room.toVar()).wasOk());
        }

        // Reads back only ID, Version, Sort, DescriptionType and TileImage. The load result is not
        // checked; a missing file leaves a void var whose lookups convert to 0 and an empty
        // string.
        static SpaceContentDescription readRoom (const juce::String& folderName)
        {
            juce::var value;
            loadJSONFile (roomFolder (folderName).getChildFile ("Description.json"), value);
            SpaceContentDescription room;
            room.ID = (juce::int64) value["ID"];
            room.Version = (int) value["Version"];
            room.Sort = (juce::int64) value["Sort"];
            room.DescriptionType = (int) value["DescriptionType"];
            room.TileImage = value["TileImage"].toString();
            return room;
        }

        // Declared before handler, so the handler is destroyed first and never reports to a
        // destroyed listener.
        ListListener listener;
        // Shared with library and handler; tests call its install and news methods directly.
        std::shared_ptr<OrbisonicDCParserDownloader> manager;
        std::shared_ptr<OrbisonicDCLoader> library;
        // Reset explicitly by tests that need the old handler gone before building the next one or
        // checking files.
        std::unique_ptr<ContentStatusHandler> handler;
    };
}

//==============================================================================
TEST_F (StartUpRoutineTest, EveryExitPathGivesItsReportsAndRequestsInOrder)
{
    // A row gives: arrange, which sets answers or faults; loggedIn, whether logIn runs; calls and
    // requests, the expected listener record and request log in order; and tokenHeldAfter, whether
    // a token remains.
    struct Case
    {
        const char* what;
        std::function<void (StartUpRoutineTest&)> arrange;
        bool loggedIn;
        juce::StringArray calls, requests;
        bool tokenHeldAfter;
    };

    // Order of a full run: service status, session check and renewal, profiles, rooms with their
    // pictures, headphones with theirs, the two automatic downloads, news with its picture, the
    // compensation bundle query and the update check.
    const juce::StringArray completeRequests {
        "/status", "/user/loginstatus", "/user/refresh", "/binauralprofiles",
        "/rooms", "/files/tile-11.jpg", "/files/preview-11.jpg", "/files/tile-12.jpg", "/files/preview-12.jpg",
        "/files/tile-13.jpg", "/files/preview-13.jpg",
        "/headphoneEmulations", "/files/tile-21.jpg", "/files/preview-21.jpg",
        "/rooms/id/11/download", "/headphoneEmulations/id/21/download",
        "/news", "/files/news.jpg", "/compensationsbundle", "/update/software" };

    // A status 0 answer or a 401 on either session request expects "session ended" and no token. A
    // 500 or a refused connection ends the run without it and keeps the token. Without a login,
    // only /status is asked.
    const Case table[] = {
        { "backend down", [] (auto& t) { t.answer ("/status", R"({"message":"Maintenance"})", 503, "Unavailable"); }, true,
          { "started", "finished" }, { "/status" }, true },
        { "nobody logged in", [] (auto&) {}, false,
          { "started", "finished" }, { "/status" }, false },
        { "no connection", [] (auto& t) { t.service.setProbeMode (FakeContentService::ProbeMode::refuse); }, true,
          { "started", "finished" }, { "/status", "/user/loginstatus", "/user/refresh" }, true },
        { "log-in no longer valid", [] (auto& t) { t.answer ("/user/loginstatus", R"({"status":0})"); }, true,
          { "started", "session ended", "finished" }, { "/status", "/user/loginstatus" }, false },
        { "status check failed on the server", [] (auto& t) { t.answer ("/user/loginstatus", "{}", 500); }, true,
          { "started", "finished" }, { "/status", "/user/loginstatus" }, true },
        { "status check refused", [] (auto& t) { t.answer ("/user/loginstatus", "{}", 401); }, true,
          { "started", "session ended", "finished" }, { "/status", "/user/loginstatus" }, false },
        { "renewal refused", [] (auto& t) { t.answer ("/user/refresh", "{}", 401); }, true,
          { "started", "session ended", "finished" }, { "/status", "/user/loginstatus", "/user/refresh" }, false },
        { "renewal failed on the server", [] (auto& t) { t.answer ("/user/refresh", "{}", 500); }, true,
          { "started", "finished" }, { "/status", "/user/loginstatus", "/user/refresh" }, true },
        { "complete", [] (auto&) {}, true,
          { "started", "profiles", "rooms", "headphones", "news", "update 2.0.0", "finished" }, completeRequests, true },
    };

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.what);
        // SetUp runs again per row because gtest ran it once for the whole test. The next lines
        // also undo the previous row's probe mode and faults and reload the scenario.
        SetUp();
        service.setProbeMode (FakeContentService::ProbeMode::accept);
        service.clearFaults();
        service.loadScenario (FakeContentService::getScenarioFolder ("full-catalogue"));
        // Every row starts from an empty-object status answer; "backend down" replaces it with a
        // 503 in its arrange.
        answer ("/status", "{}");
        makeHandler();

        if (c.loggedIn)
            logIn();

        // arrange runs after logIn and makeHandler, so its answers and probe mode are the ones
        // this row's run meets.
        c.arrange (*this);
        runToEnd();

        EXPECT_EQ (listener.getCalls(), c.calls.joinIntoString (", "));
        EXPECT_EQ (requestLog (service).joinIntoString (" "), c.requests.joinIntoString (" "));
        // The token is read from the handler, not the file, so this checks what the running
        // handler still holds.
        EXPECT_EQ (handler->getTokens().token.isNotEmpty(), c.tokenHeldAfter);
        // Resetting here means the next row's SetUp and makeHandler never overlap with this row's
        // handler.
        handler.reset();
    }
}

TEST_F (StartUpRoutineTest, CompleteRunInstallsPreviewsNewsAndStartsTheAutomaticDownloads)
{
    makeHandler();
    logIn();
    runToEnd();

    // The renewed token is held and saved.
    EXPECT_EQ (handler->getTokens().token, "tok-renewed");
    // The file is checked for existence only; its content is covered by the session tests further
    // down.
    EXPECT_TRUE (ContentStatusHandler::getTokensFile().existsAsFile());

    EXPECT_EQ (listener.ids ("profiles"), (juce::Array<juce::int64> { 31 }));
    // Rooms 11, 12 and 13 are reported in that order with their three folders, each named from the
    // id and the room's name.
    EXPECT_EQ (listener.ids ("rooms"), (juce::Array<juce::int64> { 11, 12, 13 }));
    EXPECT_EQ (listener.folders ("rooms"), (juce::StringArray { roomFolder ("11_Studio_A").getFullPathName(),
                                                                roomFolder ("12_Hall").getFullPathName(),
                                                                roomFolder ("13_Booth").getFullPathName() }));
    EXPECT_EQ (listener.ids ("headphones"), (juce::Array<juce::int64> { 21 }));

    // Each file name is streamed into the failure message so a missing picture is named.
    for (const auto* name : { "Description.json", "TileImage.jpg", "TileImage@2x.jpg", "PreviewImage.jpg", "PreviewImage@2x.jpg" })
        EXPECT_TRUE (roomFolder ("11_Studio_A").getChildFile (name).existsAsFile()) << name;

    // DescriptionType 1 with the catalogue's Version 2 shows the room stays a preview. The stored
    // tile image is the local file name, not the download link.
    const auto room = readRoom ("11_Studio_A");
    EXPECT_EQ (room.DescriptionType, 1);
    EXPECT_EQ (room.Version, 2);
    EXPECT_EQ (room.TileImage, "TileImage.jpg");

    // Two rooms share Sort 1: only the first is downloaded; the download link of 12 is never asked.
    const auto log = requestLog (service);
    EXPECT_TRUE (log.contains ("/rooms/id/11/download"));
    EXPECT_FALSE (log.contains ("/rooms/id/12/download"));

    // The news item with its image, unread (no earlier item).
    juce::var news;
    // ASSERT stops the test if News.json is absent, since the checks after it would only read an
    // empty value.
    ASSERT_TRUE (loadJSONFile (getUserContentFolder (dcNews).getChildFile ("News.json"), news).wasOk());
    const auto item = parseNewsDescription (news);
    EXPECT_EQ (item.ID, 77);
    EXPECT_EQ (item.ImgName, "NewsImage.jpg");
    EXPECT_FALSE (item.WasRead);
    EXPECT_TRUE (getUserContentFolder (dcNews).getChildFile ("NewsImage@2x.jpg").existsAsFile());

    // Marking the item read rewrites News.json; reading it back shows the mark persisted.
    manager->markNewsAsRead();
    ASSERT_TRUE (loadJSONFile (getUserContentFolder (dcNews).getChildFile ("News.json"), news).wasOk());
    EXPECT_TRUE (parseNewsDescription (news).WasRead);

    // The same item again stays read; a new one is unread.
    for (const auto& [id, read] : { std::pair<juce::int64, bool> { 77, true }, { 78, false } })
    {
        answer ("/news", R"({"id":)" + juce::String (id) + R"(,"title":"T","photoUrls":"{origin}/files/news.jpg"})");
        runToEnd();
        ASSERT_TRUE (loadJSONFile (getUserContentFolder (dcNews).getChildFile ("News.json"), news).wasOk());
        EXPECT_EQ (parseNewsDescription (news).ID, id);
        EXPECT_EQ (parseNewsDescription (news).WasRead, read) << id;
    }

    // The item read, and its picture refused by the service at the next start: the stored item,
    // its pictures and its read mark stay as they were.
    manager->markNewsAsRead();
    // Taken after marking 78 read, so the comparison below also covers the read mark's file.
    const auto newsBefore = snapshot (getUserContentFolder (dcNews));
    // Only the picture fails with a 500; the /news answer itself still arrives.
    service.setFault (FakeContentService::Answer::path ("/files/news.jpg").status (500, "Internal Server Error"));
    runToEnd();
    // Faults are cleared straight after the run so the later no-news run meets only its own
    // answer.
    service.clearFaults();
    EXPECT_TRUE (listener.getCalls().contains ("news"));
    EXPECT_EQ (snapshot (getUserContentFolder (dcNews)), newsBefore);
    ASSERT_TRUE (loadJSONFile (getUserContentFolder (dcNews).getChildFile ("News.json"), news).wasOk());
    EXPECT_EQ (parseNewsDescription (news).ID, 78);
    EXPECT_TRUE (parseNewsDescription (news).WasRead);

    // No news: the stored item stays and the listener still hears of the news step.
    answer ("/news", "{}", 404, "Not Found");
    runToEnd();
    EXPECT_TRUE (listener.getCalls().contains ("news"));
    EXPECT_TRUE (getUserContentFolder (dcNews).getChildFile ("News.json").existsAsFile());
}

TEST_F (StartUpRoutineTest, MergeKeepsRenewsOrDropsPreviews)
{
    makeHandler();
    const juce::File spaces = getUserContentFolder (dcSpace);

    // 11: installed in full at the catalogue's version, other sort. 12: an older version.
    writeRoomDescription ("11_Studio_A", 11, 2, 7, 0);
    writeRoomDescription ("12_Hall", 12, 0, 1, 0);
    // 13: its tile image cannot be downloaded.
    service.setFault (FakeContentService::Answer::path ("/files/tile-13.jpg").status (404, "Not Found"));

    std::vector<SpaceContentDescription> rooms;
    // The rooms arrive through the callback; ASSERT_TRUE checks the query itself succeeded, and
    // the next line that all three rooms came.
    ASSERT_TRUE (handler->getAPIWrapper()->getRoomPreviews ([&] (const auto& list) { rooms = list; }));
    ASSERT_EQ (rooms.size(), 3u);

    juce::StringArray folders;
    juce::Array<juce::int64> ids;
    // Filled by the merge with the rooms chosen for automatic download; it is reused by the second
    // merge below.
    StartUpRoutine::AutoDownloads<SpaceContentDescription> downloads;
    // Clearing here leaves only the merge's own requests, so image fetches can be checked.
    service.clearRequests();
    // The final callback always returns false here.
    StartUpRoutine::mergeRooms (*manager, *library, rooms, folders, ids, downloads, [] { return false; });

    // 13 is missing from both lists because its tile download failed with the 404.
    EXPECT_EQ (ids, (juce::Array<juce::int64> { 11, 12 }));
    EXPECT_EQ (folders, (juce::StringArray { roomFolder ("11_Studio_A").getFullPathName(), roomFolder ("12_Hall").getFullPathName() }));

    // 11 kept: the new sort written, still installed in full, no image fetched, not downloaded again.
    const auto kept = readRoom ("11_Studio_A");
    // Only the sort changes for 11, from 7 to the catalogue's 1, while DescriptionType stays 0.
    EXPECT_EQ (kept.Sort, 1);
    EXPECT_EQ (kept.DescriptionType, 0);
    EXPECT_FALSE (requestLog (service).contains ("/files/tile-11.jpg"));

    // 12 renewed as a preview with its images, and chosen for the automatic download of Sort 1.
    const auto renewed = readRoom ("12_Hall");
    EXPECT_EQ (renewed.Version, 1);
    EXPECT_EQ (renewed.DescriptionType, 1);
    EXPECT_TRUE (roomFolder ("12_Hall").getChildFile ("TileImage.jpg").existsAsFile());
    // 11 also has Sort 1, but being installed in full it is not chosen, so 12 is the one entry.
    ASSERT_EQ (downloads.size(), 1u);
    EXPECT_EQ (downloads.begin()->second.ID, 12);

    // 13 is gone.
    EXPECT_FALSE (roomFolder ("13_Booth").exists());
    // Two directories remain: 11_Studio_A and 12_Hall.
    EXPECT_EQ (spaces.getNumberOfChildFiles (juce::File::findDirectories), 2);

    // The same catalogue again: both kept, no image fetched, the kept room 11 not reported again.
    folders.clear();
    ids.clear();
    service.clearRequests();
    // Only rooms 11 and 12 are passed. Both ids are reported, but 11's folder path is absent from
    // folders.
    StartUpRoutine::mergeRooms (*manager, *library, { rooms[0], rooms[1] }, folders, ids, downloads, [] { return false; });
    EXPECT_EQ (ids, (juce::Array<juce::int64> { 11, 12 }));
    EXPECT_FALSE (folders.contains (roomFolder ("11_Studio_A").getFullPathName()));
    EXPECT_TRUE (requestLog (service).isEmpty());
}

TEST_F (StartUpRoutineTest, BundleIsDownloadedOnlyWhenTheServiceHasANewerOne)
{
    // installed -1 means no bundle file is written; otherwise a bundle with ID 41 at that version
    // is saved first.
    struct Case { const char* what; juce::int64 installed; juce::int64 offered; bool expectDownload; };
    const Case table[] = {
        { "3 vs 3", 3, 3, false },
        { "3 vs 4", 3, 4, true },
        { "no bundle file", -1, 3, true },
    };

    makeHandler();

    for (const auto& c : table)
    {
        SCOPED_TRACE (c.what);
        const auto bundleFile = getUserContentFolder (dcHeadphoneCompensation).getChildFile ("CompensationsBundle.json");
        // Deleted first so each row starts without the previous row's bundle file.
        bundleFile.deleteFile();

        if (c.installed >= 0)
        {
            HeadphoneCompensationBundleDescription installed;
            installed.ID = 41;
            installed.Version = c.installed;
            ASSERT_TRUE (saveJSONFile (bundleFile, installed.toVar()).wasOk());
        }

        // The service offers bundle 41 at the row's offered version.
        answer ("/compensationsbundle", R"([{"id":41,"version":)" + juce::String (c.offered) + R"(,"zipFileLink":"{origin}/files/bundle-41.zip"}])");
        // Called directly on the handler, without a run, so only this step's effect is measured.
        StartUpRoutine::updateHeadphoneCompensations (*handler);

        // A download starts only when the offer is newer than the file or there is no file: 3
        // against 4 starts one, 3 against 3 does not.
        EXPECT_EQ (manager->isDownloading (41), c.expectDownload);
        // Cancelling leaves nothing downloading for the next row's check.
        manager->cancelDownload (41);

        // The installed file stays whether or not a download started.
        if (c.installed >= 0)
            EXPECT_TRUE (bundleFile.existsAsFile());
    }
}

TEST_F (StartUpRoutineTest, FailedCatalogueQueriesReportAndDeleteNothing)
{
    makeHandler();
    logIn();
    // Room 99 is not in the catalogue; the snapshot below shows a failed query does not remove it.
    writeRoomDescription ("99_Kept", 99, 1, 1, 0);
    const auto before = snapshot (getUserContentFolder (dcSpace));

    // Three catalogue queries fail three different ways: a 500 status, JSON cut short and an
    // object where a list is expected.
    answer ("/rooms", "[]", 500, "Internal Server Error");
    answer ("/binauralprofiles", R"([{"id":1})");      // cut short
    answer ("/headphoneEmulations", "{}");             // not a list
    runToEnd();

    // None of the three lists is reported, while news and the update check still run.
    EXPECT_EQ (listener.getCalls(), "started, news, update 2.0.0, finished");
    EXPECT_EQ (snapshot (getUserContentFolder (dcSpace)), before);
}

TEST_F (StartUpRoutineTest, StopDuringAHangingCatalogueRequestEndsWithoutReportingRooms)
{
    // A 1.5 s timeout bounds the hanging rooms request after the stop.
    makeHandler (std::chrono::milliseconds (1500));
    logIn();
    // The rooms answer would be an empty list but is held back, so the request stays open until
    // released or timed out.
    service.setAnswer (FakeContentService::Answer::route ("/rooms").json (juce::var (juce::Array<juce::var>())).hang());
    listener.clear();
    service.clearRequests();
    ASSERT_TRUE (handler->startStartUpRoutine());

    // Wait for the rooms request to be under way, then stop: the request ends within its time-out.
    while (! requestLog (service).contains ("/rooms"))
        juce::Thread::sleep (5);

    // startStartUpRoutine returned true above, so a stop is expected to find the routine running
    // and return true.
    EXPECT_TRUE (handler->stopStartUpRoutine());
    // Lets the held answer go now that the stop has been checked.
    service.release();

    // Profiles were reported before rooms were asked; nothing after the hanging request is
    // reported.
    EXPECT_EQ (listener.getCalls(), "started, profiles, finished");
}

TEST_F (StartUpRoutineTest, HostileNamesAndLinksChangeNothingOutsideTheUsersFolders)
{
    makeHandler();
    // The folder that holds the user content and download folders for the tests.
    const auto root = TestEnvironment::getScratchFolder();
    const auto spaces = getUserContentFolder (dcSpace);
    const auto downloadsFolder = PlatformFolders::getDownloadsFolder();   // where pictures wait while they are checked
    // A snapshot of the scratch folder minus the rooms folder and the downloads folder, the two
    // places the merge may change. Any other difference means a file was written elsewhere.
    const auto outside = [&]
    {
        auto files = snapshot (root);

        for (auto it = files.begin(); it != files.end();)
            it = it->first.startsWith (spaces.getRelativePathFrom (root)) || it->first.startsWith (downloadsFolder.getRelativePathFrom (root))
                   ? files.erase (it) : std::next (it);

        return files;
    };
    const auto before = outside();
    // Counted without hidden files so only visible leftover downloads change the number.
    const auto waitingBefore = downloadsFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles);
    const auto tile = service.getOrigin() + "/files/tile-11.jpg";

    // The first three entries pair a bad folder name with a working tile link. The last three pair
    // ordinary names with links that are not http or https addresses.
    const std::pair<juce::String, juce::String> entries[] = {
        { "../../escaped", tile },
        { "/absolute/path", tile },
        { juce::String ("control\x01\x1b") + "chars", tile },
        { "good name", "javascript:alert(1)" },
        { "good name 2", "file:///etc/passwd" },
        { "good name 3", "ftp://127.0.0.1/x.jpg" },
    };

    std::vector<SpaceContentDescription> rooms;
    juce::int64 id = 500;

    // Ids run from 500 upward in table order, and every room is given a preview image link that
    // works.
    for (const auto& [name, link] : entries)
    {
        SpaceContentDescription room;
        room.ID = id++;
        room.Name = name;
        room.DescriptionType = 1;
        room.TileImage = link;
        room.PreviewDialogImage = tile;
        rooms.push_back (room);
    }

    juce::StringArray folders;
    juce::Array<juce::int64> ids;
    StartUpRoutine::AutoDownloads<SpaceContentDescription> downloads;
    StartUpRoutine::mergeRooms (*manager, *library, rooms, folders, ids, downloads, [] { return false; });

    // Names are made safe as single folder names inside the rooms folder; bad links give no preview.
    EXPECT_EQ (ids, (juce::Array<juce::int64> { 500, 501, 502 }));

    for (const auto& folder : folders)
        EXPECT_EQ (juce::File (folder).getParentDirectory(), spaces) << folder;

    // Exactly one directory for each of the three kept rooms.
    EXPECT_EQ (spaces.getNumberOfChildFiles (juce::File::findDirectories), 3);
    EXPECT_EQ (outside(), before);
    // Every picture that waited in the downloads folder has been removed again, leaving the same
    // count as before.
    EXPECT_EQ (downloadsFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), waitingBefore);

    // A news item whose image link is not a web address leaves no item.
    NewsDescription news;
    news.ID = 5;
    news.ImgName = "javascript:alert(1)";
    news.Link = "file:///etc/passwd";
    // Both the image link and the link are not web addresses, so installNewsItem returns false and
    // writes nothing.
    EXPECT_FALSE (manager->installNewsItem (news));
    EXPECT_FALSE (getUserContentFolder (dcNews).getChildFile ("News.json").exists());

    // Stored news links that are not web addresses open nothing; a web address does.
    RecordingLinkLauncher launcher;

    // Each pass installs the item with a working image link and a new Link, then reloads the news
    // folder and asks to open its link.
    for (const auto* link : { "javascript:alert(1)", "file:///etc/passwd", "https://example.invalid/news" })
    {
        news.ImgName = service.getOrigin() + "/files/news.jpg";
        news.Link = link;
        ASSERT_TRUE (manager->installNewsItem (news));
        library->loadNewsFolder();
        library->openNewsLink();
    }

    // Only the https link is recorded, so the two earlier links opened nothing.
    EXPECT_EQ (launcher.waitForLines (1), juce::StringArray ("https://example.invalid/news"));
}

TEST_F (StartUpRoutineTest, PreviewInstallersKeepInstalledItemsAndRefuseInstalledRecords)
{
    makeHandler();

    // A record that is not a catalogue preview: refused, no folder, no folder path.
    SpaceContentDescription installedRoom;
    // DescriptionType is left at the type's default, not set to 1 as for the catalogue previews
    // elsewhere in this file.
    installedRoom.ID = 11;
    installedRoom.Name = "Studio A";
    // Out-parameters of the installers, reused by both calls below.
    bool kept = false, changed = false;
    EXPECT_FALSE (manager->installSpacePreview (installedRoom, kept, changed));
    EXPECT_TRUE (installedRoom.folderPath.isEmpty());
    EXPECT_FALSE (roomFolder ("11_Studio_A").exists());

    // A headphone emulation installed in full at the catalogue's version and sort: kept as it is,
    // the record taking its installed fields; the description is not rewritten.
    HeadphonesContentDescription installed;
    installed.ID = 21;
    installed.Name = "Open Back";
    installed.Version = 1;
    installed.Sort = 1;
    installed.BigImage = "Big.jpg";
    installed.BinFileBaseName = "HP";
    installed.TileImage = "Tile.jpg";
    const auto folder = getUserContentFolder (dcHeadphones).getChildFile ("21_Open_Back");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_TRUE (saveJSONFile (folder.getChildFile ("Description.json"), installed.toVar()).wasOk());
    // The exact text is kept so the description can be shown unchanged after the install.
    const auto written = folder.getChildFile ("Description.json").loadFileAsString();

    // A copy of the installed record with catalogue values: DescriptionType 1, no big image,
    // another bin file base name and a download link for the tile.
    auto record = installed;
    record.DescriptionType = 1;
    record.BigImage = {};
    record.BinFileBaseName = "catalogue";
    record.TileImage = service.getOrigin() + "/files/tile-21.jpg";
    service.clearRequests();

    // The installed copy wins: kept is true, changed false, and the record takes the installed
    // fields, type 0 and the folder path. No file is rewritten and no request is made.
    EXPECT_TRUE (manager->installHeadphonesPreview (record, kept, changed));
    EXPECT_TRUE (kept);
    EXPECT_FALSE (changed);
    EXPECT_EQ (record.DescriptionType, 0);
    EXPECT_EQ (record.BigImage, "Big.jpg");
    EXPECT_EQ (record.BinFileBaseName, "HP");
    EXPECT_EQ (record.TileImage, "Tile.jpg");
    EXPECT_EQ (record.folderPath, folder.getFullPathName());
    EXPECT_EQ (folder.getChildFile ("Description.json").loadFileAsString(), written);
    EXPECT_TRUE (requestLog (service).isEmpty());
}

TEST_F (StartUpRoutineTest, EndlessAndDrippingAnswersEndTheRunWithinTheRequestTimeOut)
{
    using Answer = FakeContentService::Answer;

    // Each answer would take far longer than the run's request time-out (drips of 10 s and more)
    // or never end; the run, and stopping it, must end within that time-out for each request.
    const auto longJson = "[" + juce::String::repeatedString ("{},", 2000) + "{}]";

    struct Case
    {
        const char* what;
        juce::String route;
        Answer answer;
        bool stopWhileRunning;
    };

    // Each row's answer is slow or endless on one route. Only the rooms dripping row is stopped
    // while its request is open; the rest must end alone.
    const Case cases[] {
        { "status dripping", "/status", Answer::route ("/status").drip (8, 0.02).body (longJson), false },
        { "status endless", "/status", Answer::route ("/status").endless().body ("{"), false },
        { "rooms dripping, stopped (the plug-in unloads)", "/rooms", Answer::route ("/rooms").drip (8, 0.02).body (longJson), true },
        { "rooms announcing terabytes", "/rooms", Answer::route ("/rooms").drip (64, 0.01, true).body ("[{},"), false },
        { "news error dripping", "/news", Answer::route ("/news").status (500).drip (8, 0.02).body (longJson), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new handler per row with a 500 ms request timeout, so a few timed-out requests fit
        // well within the 9 s bound.
        makeHandler (std::chrono::milliseconds (500));
        logIn();
        // Clearing first leaves only this row's fault active.
        service.clearFaults();
        service.setFault (c.answer);
        listener.clear();
        service.clearRequests();

        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE (handler->startStartUpRoutine());

        // The stop is sent only once the slow request is open, so it lands during that request.
        if (c.stopWhileRunning)
        {
            while (! requestLog (service).contains (c.route))
                juce::Thread::sleep (5);

            EXPECT_TRUE (handler->stopStartUpRoutine());
        }

        while (handler->isStartUpRoutineRunning())
            juce::Thread::sleep (5);

        // The handler is reset before taking the time, so its teardown counts toward the 9 s
        // bound.
        handler.reset();

        // A few requests of 0.5 s each at most, against answers that last 10 s or never end.
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (9));
        // The route must have been asked, so the run really met the slow answer rather than ending
        // earlier.
        EXPECT_TRUE (requestLog (service).contains (c.route));
        service.clearFaults();
    }
}

TEST_F (StartUpRoutineTest, AccountFileThatIsAFifoOrADeviceReadsAsLoggedOut)
{
    // Reading a FIFO would block the plug-in's construction for ever; /dev/zero never ends.
    for (const auto fifo : { true, false })
    {
        SCOPED_TRACE (fifo ? "FIFO" : "link to /dev/zero");
        const auto file = ContentStatusHandler::getTokensFile();
        // Deleted first because mkfifo fails if the path already exists.
        file.deleteFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());

        // mkfifo returns 0 on success; 0600 gives read and write to the owner only.
        if (fifo)
            ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
        else
            ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (file, true));

        makeHandler();
        bool wasRead = true;
        // The read gives an empty token and reports wasRead false instead of blocking or reading
        // without end.
        EXPECT_TRUE (handler->loadTokens (wasRead).token.isEmpty());
        EXPECT_FALSE (wasRead);
        handler.reset();
        // Removed so the next pass and later tests find no special file at the token path.
        file.deleteFile();
    }
}

TEST_F (StartUpRoutineTest, OnlyAServiceThatEndedTheSessionRemovesTheTokenFile)
{
    const auto tokensFile = ContentStatusHandler::getTokensFile();

    // Every row gives the service's answer as a fault and whether that answer should end the
    // session.
    for (const auto& c : SessionAnswers::cases (true))
    {
        SCOPED_TRACE (c.what);
        SetUp();

        TokensDescription stored;
        stored.loginSuccessful = true;
        stored.token = "tok-stored";
        stored.username = "anna";
        // saveTokens returns an empty string when it succeeds.
        ASSERT_EQ (ContentStatusHandler::saveTokens (stored), juce::String());
        // The raw bytes are kept so a kept session can be shown to leave the file unchanged.
        const auto before = SessionAnswers::bytesOf (tokensFile);

        // The plug-in starts with the stored session and its routine meets the service's answer.
        makeHandler (std::chrono::milliseconds (1000));
        bool wasRead = false;
        ASSERT_EQ (handler->loadTokens (wasRead).token, "tok-stored");
        service.setFault (c.fault);
        runToEnd();
        // Release lets a held answer go before the faults are cleared for the second start.
        service.release();
        service.clearFaults();

        EXPECT_EQ (listener.getCalls().contains ("session ended"), c.endsSession);
        EXPECT_EQ (handler->getAPIWrapper()->hasToken(), ! c.endsSession);
        // ASSERT, because the byte comparison and the second start depend on whether the file
        // exists.
        ASSERT_EQ (tokensFile.exists(), ! c.endsSession);

        if (! c.endsSession)
            EXPECT_TRUE (SessionAnswers::bytesOf (tokensFile) == before) << "the file is kept byte for byte";

        // The next start: an ended session sends no token anywhere and ends nothing again; a kept
        // one is asked about again with its token.
        handler.reset();
        // The second start meets the plain scenario with no fault.
        makeHandler();
        ASSERT_EQ (handler->loadTokens (wasRead).token, c.endsSession ? "" : "tok-stored");
        runToEnd();

        // The Authorization values the service received across all its requests.
        const auto bearers = SessionAnswers::bearersSent (service);
        EXPECT_FALSE (listener.getCalls().contains ("session ended"));
        if (c.endsSession)
            EXPECT_TRUE (bearers.isEmpty()) << bearers.joinIntoString (" ");
        else
            EXPECT_TRUE (bearers.contains ("Bearer tok-stored")) << bearers.joinIntoString (" ");

        handler.reset();
    }
}

TEST_F (StartUpRoutineTest, ALogInWhileTheServiceEndsTheOldSessionKeepsTheNewOnesFile)
{
    using Answer = FakeContentService::Answer;

    // The old session's status or renewal is out when the user logs in; its refusal then belongs
    // to a session that is gone and touches neither the new record nor its file.
    const Answer held[] {
        // Each answer would end the old session, a 401 on renewal or status 0 on the session
        // check, but it is held back until released.
        Answer::route ("/user/refresh").status (401).body ("{}").hang(),
        Answer::route ("/user/loginstatus").body (R"({"status":0})").hang(),
    };

    for (const auto& fault : held)
    {
        // The route is read back from the answer's own description to know which request to wait
        // for.
        const auto route = fault.toVar()["route"].toString();
        SCOPED_TRACE (route);
        SetUp();
        ASSERT_EQ (ContentStatusHandler::saveTokens ({ true, "tok-old" }), juce::String());
        makeHandler();
        bool wasRead = false;
        ASSERT_EQ (handler->loadTokens (wasRead).token, "tok-old");

        // The login answer gives "tok-new" while the old session's request is still open.
        service.setAnswer (Answer::route ("/user/login").body (R"({"current_user":{"uid":42},"token":"tok-new"})"));
        service.setFault (fault);
        listener.clear();
        service.clearRequests();
        ASSERT_TRUE (handler->startStartUpRoutine());

        // Waits up to 60 s for the held request to arrive; the log is printed if it never does.
        for (int waited = 0; ! requestLog (service).contains (route); waited += 5)
        {
            ASSERT_LT (waited, 60000) << requestLog (service).joinIntoString (" ");
            juce::Thread::sleep (5);
        }

        // The login completes before the old request's answer is released.
        ASSERT_EQ (handler->loginSync ("anna", "secret").token, "tok-new");
        // Only now does the refusal reach the routine, after the new session exists.
        service.release();

        while (handler->isStartUpRoutineRunning())
            juce::Thread::sleep (5);

        service.clearFaults();

        EXPECT_FALSE (listener.getCalls().contains ("session ended")) << listener.getCalls();
        EXPECT_EQ (handler->getTokens().token, "tok-new");
        ASSERT_TRUE (ContentStatusHandler::getTokensFile().existsAsFile());

        handler.reset();
        // A new handler reads the token file back, showing "tok-new" was saved and not removed.
        makeHandler();
        EXPECT_EQ (handler->loadTokens (wasRead).token, "tok-new");
        handler.reset();
    }
}

TEST_F (StartUpRoutineTest, TheSessionIsCheckedOnlyWhileNoOtherHostChecksItAndAStopEndsTheWait)
{
    // Another host asking the service about the same session, as this process sees it: the
    // shared lock of the session check beside the token file.
    const auto checkLock = ContentStatusHandler::getTokensFile().getSiblingFile (ContentStatusHandler::sessionCheckName);

    // Both passes start with the lock held by "another host". One ends the wait by destroying the
    // handler, the other by releasing the lock.
    for (const bool stop : { false, true })
    {
        SCOPED_TRACE (stop ? "stopped while waiting" : "waits, then checks");
        SetUp();
        ASSERT_EQ (ContentStatusHandler::saveTokens ({ true, "tok-stored" }), juce::String());
        // Held before the handler exists, so the routine finds the session check already taken.
        auto otherHost = std::make_unique<SharedFileLock> (checkLock, 0);
        ASSERT_TRUE (otherHost->isLocked());

        makeHandler();
        bool wasRead = false;
        ASSERT_EQ (handler->loadTokens (wasRead).token, "tok-stored");
        listener.clear();
        service.clearRequests();
        ASSERT_TRUE (handler->startStartUpRoutine());
        // After the first request, 300 ms more shows no session request follows while the lock is
        // held.
        ASSERT_TRUE (service.waitForRequests (1));
        juce::Thread::sleep (300);
        EXPECT_EQ (requestLog (service).joinIntoString (" "), "/status");

        if (stop)
        {
            // Far sooner than the other host's check may take (two requests of 10 s).
            const auto started = std::chrono::steady_clock::now();
            // Destroying the handler ends the wait; it must take under 15 s, and neither the
            // session nor the token file is touched.
            handler.reset();
            EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (15));
            EXPECT_FALSE (listener.getCalls().contains ("session ended"));
            EXPECT_TRUE (ContentStatusHandler::getTokensFile().existsAsFile());
            continue;
        }

        // Releasing the lock lets the waiting routine go on to ask about the session and finish.
        otherHost.reset();

        while (handler->isStartUpRoutineRunning())
            juce::Thread::sleep (5);

        EXPECT_TRUE (requestLog (service).contains ("/user/loginstatus"));
        EXPECT_TRUE (listener.getCalls().endsWith ("finished"));
        handler.reset();
    }
}
