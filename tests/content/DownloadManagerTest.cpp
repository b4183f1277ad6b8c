/*
 * Runs the download manager against the fixture's local fake content service, through starting a
 * download, reading its progress, waiting for its result, collecting it, and installing it into
 * the user's content folders. A started download stays registered under its identifier after it
 * ends, whether it succeeded or failed, until collect removes it; while it is registered, a second
 * start with that identifier is refused. Failure cases check the status code and message in the
 * result and that the item's download folder is gone. The tests for cancellation, concurrent
 * starts, two managers over the same folders and destroying the manager mid-work run inside
 * runBounded, so a hang ends in a failed test.
 */
#include "DownloadTestSupport.h"

#include "platform/SharedFileLock.h"
#include "tools/fixtures/ContentTreeWriter.h"

#include <atomic>
#include <random>

using namespace DownloadTestSupport;
using fixtures::ContentTreeWriter;
using fixtures::ZipArchiveWriter;

namespace
{
    /** A small room archive: one top-level folder with a description and a playback system. */
    juce::MemoryBlock roomArchive (juce::int64 id, const juce::String& name)
    {
        // Written into a fresh temporary folder, and only its "Room" subfolder is zipped, so the
        // archive has one top-level folder named Room.
        const auto scratch = TestEnvironment::makeTemporaryFolder ("room");
        ContentTreeWriter::Room room;
        room.id = id;
        room.name = name.toStdString();
        room.folderName = "Room";
        ContentTreeWriter::writeRoom (ContentTestSupport::toPath (scratch), room);
        return zipFolder (scratch.getChildFile ("Room"), "Room");
    }

    class DownloadManagerTest : public DownloadFixture {};
}

//==================================================================================================
TEST_F (DownloadManagerTest, DownloadRunsThroughStartFinishAndCollection)
{
    // The served name is percent-encoded; the installed folder takes the record's name instead,
    // with its space made an underscore: "7_Room_One".
    const auto url = serve ("Room%20One.zip", roomArchive (7, "Room One"));
    juce::StringArray errors;

    std::map<juce::int64, float> before;
    // A return of 0 means the download started; refusals return -1 and fill errors.
    ASSERT_EQ (manager->startDownload (7, dcSpace, url, errors, roomRecord (7, "Room One")), 0) << errors.joinIntoString ("\n");
    EXPECT_TRUE (manager->isDownloading (7));

    manager->getProgress (before);
    // The download is in the progress map as soon as it starts, at a value of zero or more.
    ASSERT_EQ (before.count (7), 1u);
    EXPECT_GE (before[7], 0.0f);

    const auto result = waitForResult (7);
    EXPECT_EQ (result.id, 7);
    EXPECT_EQ (result.kind, dcSpace);
    EXPECT_TRUE (result.installed) << result.message;
    // A room install never reports a version update; the bundle in the two-instance test does.
    EXPECT_FALSE (result.versionUpdated);
    EXPECT_EQ (result.statusCode, 200);
    // On success the result's message is the full path of the installed item's folder.
    EXPECT_EQ (result.message, getUserContentFolder (dcSpace).getChildFile ("7_Room_One").getFullPathName());
    EXPECT_TRUE (getUserContentFolder (dcSpace).getChildFile ("7_Room_One/Description.json").existsAsFile());

    // The archive went to the item's own download folder, which is gone after the installation.
    EXPECT_FALSE (OrbisonicDCParserDownloader::getItemDownloadFolder (7).exists());

    // Progress was reported; a reader consumes the flag once.
    EXPECT_TRUE (manager->consumeProgressChanged());
    EXPECT_FALSE (manager->consumeProgressChanged());
    std::map<juce::int64, float> after { { 99, 0.5f } };
    manager->getProgress (after);
    // getProgress adds or overwrites its own entries and leaves the others: 99 keeps 0.5 while 7
    // reads 1.0 once done.
    EXPECT_FLOAT_EQ (after[7], 1.0f);
    EXPECT_FLOAT_EQ (after[99], 0.5f);

    // Finished but not collected: still downloading, and a second start is refused.
    EXPECT_TRUE (manager->isDownloading (7));
    errors.clear();
    EXPECT_EQ (manager->startDownload (7, dcSpace, url, errors, roomRecord (7, "Room One")), -1);
    EXPECT_EQ (errors, juce::StringArray ("Downloader for this task already exists!"));

    // Collection removes both the entry and its result, which frees the identifier.
    collect (7);
    EXPECT_FALSE (manager->isDownloading (7));
    EXPECT_TRUE (manager->getResults().empty());

    errors.clear();
    // Once collected, the same identifier starts again and installs once more.
    EXPECT_EQ (manager->startDownload (7, dcSpace, url, errors, roomRecord (7, "Room One")), 0) << errors.joinIntoString ("\n");
    EXPECT_TRUE (waitForResult (7).installed);
}

TEST_F (DownloadManagerTest, FailedDownloadsGiveResultsThatSaySoAndInstallNothing)
{
    struct Case
    {
        const char* name;
        FakeContentService::Answer answer;
        int status;
        const char* text;
    };

    // The expected status is what the result carries: the server's own status for 404 and 302, the
    // task's stalled code for a hang, 200 when the body ends early, and 0 when the connection
    // closes before any reply.
    const Case cases[] {
        { "not found", FakeContentService::Answer::path ("/files/missing.zip").status (404), 404, "status 404" },
        { "redirect", FakeContentService::Answer::path ("/files/moved.zip").status (302).header ("Location", "{origin}/files/other.zip"), 302, "status 302" },
        { "stall", FakeContentService::Answer::path ("/files/stall.zip").hang(), ContentDownloadTask::stalledStatusCode, "stalled" },
        { "truncated", FakeContentService::Answer::path ("/files/cut.zip").contentType ("application/zip").body (juce::String::repeatedString ("x", 4000)).truncate(), 200, "ended early" },
        { "closed", FakeContentService::Answer::path ("/files/closed.zip").closeConnection(), 0, "connection failed" },
    };

    // Incremented before each use, so the cases take 101 onwards and no result is mixed up with
    // another's.
    juce::int64 id = 100;

    for (const auto& entry : cases)
    {
        SCOPED_TRACE (entry.name);
        service.setFault (entry.answer);
        // The link is built from the answer's own path, so each case asks for exactly the faulty
        // file.
        const auto link = service.getOrigin() + entry.answer.toVar()["path"].toString();

        juce::StringArray errors;
        ++id;
        ASSERT_EQ (manager->startDownload (id, dcSpace, juce::URL (link), errors, roomRecord (id, "Room")), 0);

        const auto result = waitForResult (id);
        EXPECT_FALSE (result.installed);
        EXPECT_FALSE (result.versionUpdated);
        EXPECT_EQ (result.statusCode, entry.status);
        EXPECT_TRUE (result.message.contains (entry.text)) << result.message;
        // A failed download stays registered until it is collected, just like a successful one.
        EXPECT_TRUE (manager->isDownloading (id));

        // Its folder in the download cache went with it.
        EXPECT_FALSE (OrbisonicDCParserDownloader::getItemDownloadFolder (id).exists());
    }

    // A redirect is not followed: its target was never asked for.
    for (const auto& request : service.getRequests())
        EXPECT_NE (request.path, "/files/other.zip");

    // No case left anything in the room folder, not even a partial item.
    EXPECT_TRUE (getUserContentFolder (dcSpace).findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
}

TEST_F (DownloadManagerTest, StartRefusesBadRequestsWithTheirTexts)
{
    struct Case
    {
        const char* name;
        int kind;
        juce::String link;
        ContentDescriptionVariant description;
        juce::StringArray errors;
    };

    const auto origin = service.getOrigin();
    // The empty link gives the same two-line form as a refused address below, with an empty second
    // line; the other refusals give a single line.
    const Case cases[] {
        { "empty link", dcSpace, "", roomRecord (1, "R"), juce::StringArray ("Wrong download URL by backend!", "") },
        { "no slash", dcSpace, "archive.zip", roomRecord (1, "R"), juce::StringArray ("Could not parse file name from URL!") },
        { "kind does not match", dcHeadphones, origin + "/files/a.zip", roomRecord (1, "R"),
          juce::StringArray ("The item's description does not match its content kind") },
        { "kind that is not downloaded", dcNews, origin + "/files/a.zip", NewsDescription(),
          juce::StringArray ("The item's description does not match its content kind") },
        { "no description", dcSpace, origin + "/files/a.zip", ContentDescriptionVariant(),
          juce::StringArray ("The item's description does not match its content kind") },
    };

    for (const auto& entry : cases)
    {
        SCOPED_TRACE (entry.name);
        juce::StringArray errors;
        // kind is stored as an int and cast back, so a kind that is not downloaded can be passed
        // alongside the others.
        EXPECT_EQ (manager->startDownload (1, (eDCType) entry.kind, juce::URL (entry.link), errors, entry.description), -1);
        EXPECT_EQ (errors, entry.errors);
        // A refused start registers nothing under the identifier.
        EXPECT_FALSE (manager->isDownloading (1));
    }

    // Links that would leave the machine or use plain http elsewhere are refused before any connection.
    for (const juce::String link : { "https://content.example.com/files/a.zip", "http://10.0.0.1/files/a.zip", "ftp://127.0.0.1/a.zip" })
    {
        SCOPED_TRACE (link);
        juce::StringArray errors;
        EXPECT_EQ (manager->startDownload (1, dcSpace, juce::URL (link), errors, roomRecord (1, "R")), -1);
        ASSERT_EQ (errors.size(), 2);
        EXPECT_EQ (errors[0], "Wrong download URL by backend!");
        EXPECT_TRUE (errors[1].startsWith ("refused address")) << errors[1];
    }

    // No refused start reached the service or produced a result.
    EXPECT_TRUE (service.getRequests().empty());
    EXPECT_TRUE (manager->getResults().empty());
}

TEST_F (DownloadManagerTest, FileNameComesFromTheLastPathPartMadeSafe)
{
    // Only the last path part counts: query and fragment are dropped and percent-escapes decoded.
    // Slashes, backslashes and control characters become underscores, and an escape that is not
    // valid, as in "%zz", is kept as written. A name that comes out empty, made only of dots, or
    // not valid UTF-8 falls back to "download.zip".
    const std::pair<const char*, const char*> cases[] {
        { "http://127.0.0.1:1/files/Item.zip", "Item.zip" },
        { "http://127.0.0.1:1/files/Item.zip?token=a/b#part", "Item.zip" },
        { "http://127.0.0.1:1/files/Room%20One.zip", "Room One.zip" },
        { "http://127.0.0.1:1/files/a%2Fb%5Cc.zip", "a_b_c.zip" },
        { "http://127.0.0.1:1/files/a%00b%0A.zip", "a_b_.zip" },
        { "http://127.0.0.1:1/files/..%2F..%2Fevil", ".._.._evil" },
        { "http://127.0.0.1:1/files/%2e%2e", "download.zip" },
        { "http://127.0.0.1:1/files/.", "download.zip" },
        { "http://127.0.0.1:1/files/", "download.zip" },
        { "http://127.0.0.1:1", "download.zip" },
        { "http://127.0.0.1:1/files/%zz.zip", "%zz.zip" },
        { "http://127.0.0.1:1/files/Z%C3%BCrich.zip", "Z\xC3\xBCrich.zip" },
        { "http://127.0.0.1:1/files/x%F0%BF", "download.zip" },       // decodes to a cut sequence
        { "http://127.0.0.1:1/files/%C0%AF.zip", "download.zip" },    // overlong "/"
    };

    for (const auto& [link, expected] : cases)
        EXPECT_EQ (OrbisonicDCParserDownloader::fileNameFromUrl (link), juce::String::fromUTF8 (expected)) << link;

    const auto downloads = PlatformFolders::getDownloadsFolder();
    // The download folder is named by the identifier's decimal text, negative ones included: -5
    // gives "-5".
    EXPECT_EQ (OrbisonicDCParserDownloader::getItemDownloadFolder (42), downloads.getChildFile ("42"));
    EXPECT_EQ (OrbisonicDCParserDownloader::getItemDownloadFolder (-5), downloads.getChildFile ("-5"));
}

TEST_F (DownloadManagerTest, CancelledDownloadLeavesNoResult)
{
    service.setFault (FakeContentService::Answer::path ("/files/slow.zip").hang());
    juce::StringArray errors;
    ASSERT_EQ (manager->startDownload (5, dcSpace, juce::URL (service.getOrigin() + "/files/slow.zip"), errors, roomRecord (5, "R")), 0);
    // Waits until the request is held open at the service, so the cancel meets a download that is
    // in flight.
    ASSERT_TRUE (service.waitForRequests (1));

    runBounded ("cancelDownload", [this] { manager->cancelDownload (5); });

    EXPECT_FALSE (manager->isDownloading (5));
    EXPECT_FALSE (OrbisonicDCParserDownloader::getItemDownloadFolder (5).exists());
    std::map<juce::int64, float> progress;
    manager->getProgress (progress);
    // Cancelling also drops the item's progress entry.
    EXPECT_TRUE (progress.empty());

    service.release();
    std::this_thread::sleep_for (200ms);
    // The held answer is released and the pause gives the ended task time in which any late result
    // would appear.
    EXPECT_TRUE (manager->getResults().empty());

    // Cancelling an identifier that is not downloading does nothing.
    manager->cancelDownload (5);
    manager->cancelDownload (12345);
}

TEST_F (DownloadManagerTest, CancelRacingCompletionNeverHangsAndLeavesNoResult)
{
    const auto url = serve ("race.zip", roomArchive (9, "Race"));
    // A fixed seed, so the same delays come back on every run.
    std::mt19937 random (1234);

    runBounded ("cancel racing completion", [&]
    {
        for (int round = 0; round < 200; ++round)
        {
            juce::StringArray errors;

            if (manager->startDownload (9, dcSpace, url, errors, roomRecord (9, "Race")) != 0)
            {
                ADD_FAILURE() << "round " << round << ": " << errors.joinIntoString ("; ").toStdString();
                return;
            }

            // Delays of 0 to 3999 microseconds, so some cancels land before the download ends and
            // others after it has installed.
            std::this_thread::sleep_for (std::chrono::microseconds (random() % 4000));
            manager->cancelDownload (9);

            // Whatever the timing, a cancel leaves neither the entry nor a result.
            if (manager->isDownloading (9) || ! manager->getResults().empty())
            {
                ADD_FAILURE() << "round " << round << ": the cancelled download left its entry or a result";
                return;
            }
        }
    }, 300s);
}

TEST_F (DownloadManagerTest, TwoStartsOfOneIdentifierNeverBothDownload)
{
    // The held answer keeps whichever start wins in flight while the other threads try.
    service.setFault (FakeContentService::Answer::path ("/files/held.zip").hang());
    const juce::URL url (service.getOrigin() + "/files/held.zip");
    std::atomic<int> started { 0 };

    runBounded ("concurrent starts", [&]
    {
        std::vector<std::thread> threads;

        // Eight threads all start identifier 11 at once; only one may return 0.
        for (int i = 0; i < 8; ++i)
            threads.emplace_back ([&]
            {
                juce::StringArray errors;
                if (manager->startDownload (11, dcSpace, url, errors, roomRecord (11, "R")) == 0)
                    ++started;
            });

        for (auto& thread : threads)
            thread.join();
    });

    EXPECT_EQ (started.load(), 1);
    service.waitForRequests (1, 5.0);
    // The service gets a few seconds in which any second download would arrive, then must have
    // seen only one request.
    EXPECT_EQ (service.getRequests().size(), 1u);
}

// Two instances (two managers over the same folders) download one item at once: each downloads
// into a folder of its own, the installations wait for each other, and both report the item.
TEST_F (DownloadManagerTest, OneItemDownloadedByTwoInstancesAtOnceIsInstalledForBoth)
{
    // A second manager over the same folders, standing in for another running instance.
    auto other = makeManager();

    HeadphoneCompensationBundleDescription bundle;
    bundle.ID = 1;
    bundle.Version = 5;
    bundle.Name = "Compensations";

    struct Case
    {
        const char* name;
        juce::int64 id;
        eDCType kind;
        ContentDescriptionVariant description;
        juce::MemoryBlock archive;
        juce::File kindFolder, installed;
    };

    const auto spaces = getUserContentFolder (dcSpace), compensations = getUserContentFolder (dcHeadphoneCompensation);
    // A room installs into its own subfolder, "51_Hall", while the bundle's installed path is the
    // compensation folder itself.
    const Case cases[] {
        { "room", 51, dcSpace, roomRecord (51, "Hall"), roomArchive (51, "Hall"), spaces, spaces.getChildFile ("51_Hall") },
        { "bundle", 1, dcHeadphoneCompensationBundle, bundle,
          toBlock (ZipArchiveWriter::write ({ ZipArchiveWriter::file ("Bundle/compensations.bin", "filters"),
                                              ZipArchiveWriter::file ("Bundle/compensations.json", "[]") })),
          compensations, compensations },
    };

    for (const auto& entry : cases)
    {
        SCOPED_TRACE (entry.name);
        const juce::String fileName = juce::String (entry.name) + ".zip";
        const auto url = serve (fileName, entry.archive);

        {
            // The installations wait while this holds the kind folder, as for another host's.
            const SharedFileLock installing (entry.kindFolder);
            // Holding this lock keeps both installs waiting, so both downloads are in flight at
            // once.
            ASSERT_TRUE (installing.isLocked());

            for (auto* instance : { manager.get(), other.get() })
            {
                juce::StringArray errors;
                ASSERT_EQ (instance->startDownload (entry.id, entry.kind, url, errors, entry.description), 0)
                    << errors.joinIntoString ("; ");
            }

            // Each archive arrives and is unpacked in a folder of its own.
            for (const int slot : { 1, 2 })
            {
                const auto folder = OrbisonicDCParserDownloader::getItemDownloadFolder (entry.id, slot);
                ASSERT_TRUE (waitUntil ([&] { return folder.getChildFile ("unzip").isDirectory() && ! folder.getChildFile (fileName).exists(); }));
            }
        }

        for (auto* instance : { manager.get(), other.get() })
        {
            // The lock is released when the block above ends, so both installs can now finish one
            // after the other.
            const auto result = waitForResult (*instance, entry.id);
            EXPECT_TRUE (result.installed) << result.message;
            EXPECT_EQ (result.message, entry.installed.getFullPathName());

            // The second instance reads the bundle again too: it is new to its library.
            EXPECT_EQ (result.versionUpdated, entry.kind == dcHeadphoneCompensationBundle);
            collect (*instance, entry.id);
        }

        // Neither download folder is left, and the kind folder holds nothing but the item.
        for (const int slot : { 1, 2 })
            EXPECT_FALSE (OrbisonicDCParserDownloader::getItemDownloadFolder (entry.id, slot).exists());
    }

    EXPECT_TRUE (spaces.getChildFile ("51_Hall/Description.json").existsAsFile());
    // The room folder has exactly one child: both installs ended in the single 51_Hall folder.
    EXPECT_EQ (spaces.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
    // The bundle's description file records Version 5, taken from the description passed to
    // startDownload.
    EXPECT_EQ (readJson (compensations.getChildFile ("CompensationsBundle.json"))["Version"], juce::var (5));

    // The second manager is destroyed within a bound, so a teardown that hangs fails the test.
    runBounded ("destroying the second manager", [&] { other.reset(); });
}

TEST_F (DownloadManagerTest, SizeCapEndsALargerDownloadAndLeavesNoPartialFile)
{
    ContentDownloadTask::Options options;
    options.timeout = 1500ms;
    options.maximumBytes = 100000;
    // A 100000-byte cap with a short timeout, set on the manager before any of the downloads
    // starts.
    manager->setDownloadOptions (options);

    struct Case
    {
        const char* name;
        FakeContentService::Answer answer;
    };

    // Announced beyond the cap (refused before writing), and with no length at all, found out
    // only after the cap's worth of bytes was written.
    const Case cases[] {
        { "announced", FakeContentService::Answer::path ("/files/big.zip").contentType ("application/zip").body (juce::String::repeatedString ("x", 200000)) },
        { "endless", FakeContentService::Answer::path ("/files/endless.zip").contentType ("application/zip").endless().body ("PK") },
    };

    juce::int64 id = 3;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service.setFault (c.answer);
        juce::StringArray errors;
        ++id;
        ASSERT_EQ (manager->startDownload (id, dcSpace, juce::URL (service.getOrigin() + c.answer.toVar()["path"].toString()),
                                           errors, roomRecord (id, "Big")), 0);

        const auto result = waitForResult (id);
        EXPECT_FALSE (result.installed);
        // The server answered 200 in both cases; the failure comes from the cap, not from the
        // status.
        EXPECT_EQ (result.statusCode, 200);
        EXPECT_TRUE (result.message.contains ("larger than the limit")) << result.message;

        // Nothing of the refused download stays in the item's download folder.
        EXPECT_TRUE (OrbisonicDCParserDownloader::getItemDownloadFolder (id)
                         .findChildFiles (juce::File::findFiles, true).isEmpty());
    }
}

//==================================================================================================
// The completion handler holds its own reference while it installs; releasing the table's entry
// meanwhile (collection or cancel) must neither hang nor release it on the handler's thread.
TEST_F (DownloadManagerTest, ReleasingADownloaderWhileItsHandlerRunsDoesNotHang)
{
    const auto archive = roomArchive (21, "Held");
    const auto url = serve ("held.zip", archive);

    for (const bool cancel : { false, true })
    {
        SCOPED_TRACE (cancel ? "cancelDownload" : "eraseDownloader");
        // Holding the room folder's lock blocks the completion handler inside its install.
        auto installs = std::make_unique<SharedFileLock> (getUserContentFolder (dcSpace));
        ASSERT_TRUE (installs->isLocked());

        juce::StringArray errors;
        ASSERT_EQ (manager->startDownload (21, dcSpace, url, errors, roomRecord (21, "Held")), 0);

        // The download is complete and unpacked in its own folder; its handler now waits for the
        // installation lock.
        const auto folder = OrbisonicDCParserDownloader::getItemDownloadFolder (21);
        ASSERT_TRUE (waitUntil ([&] { return folder.getChildFile ("unzip").isDirectory() && ! folder.getChildFile ("held.zip").exists(); }));
        // The archive is unpacked and removed; the short pause lets the handler reach the lock
        // before the entry is released.
        std::this_thread::sleep_for (100ms);

        // Both ways of releasing the entry are tried: cancelDownload on one pass and
        // eraseDownloader on the other.
        runBounded ("releasing the downloader", [&]
        {
            if (cancel)
                manager->cancelDownload (21);
            else
                manager->eraseDownloader (21);
        });

        // Freeing the lock lets the handler go on; the released download must still not install.
        installs.reset();

        EXPECT_FALSE (manager->isDownloading (21));
        std::this_thread::sleep_for (100ms);
        EXPECT_TRUE (manager->getResults().empty());
        EXPECT_FALSE (getUserContentFolder (dcSpace).getChildFile ("21_Held").exists());
    }
}

TEST_F (DownloadManagerTest, DestroyingTheManagerDuringAnInstallationEnds)
{
    // Many entries, so that unpacking takes a while.
    const auto scratch = TestEnvironment::makeTemporaryFolder ("many");
    // Description.json plus 3000 entries of 2000 bytes each, about 6 MB to unpack.
    std::vector<ZipArchiveWriter::Entry> entries { ZipArchiveWriter::file ("Room/Description.json", "{}") };

    for (int i = 0; i < 3000; ++i)
        entries.push_back (ZipArchiveWriter::file ("Room/data/" + std::to_string (i) + ".bin", std::string (2000, 'a')));

    const auto url = serve ("many.zip", toBlock (ZipArchiveWriter::write (entries)));
    juce::StringArray errors;
    ASSERT_EQ (manager->startDownload (22, dcSpace, url, errors, roomRecord (22, "Many")), 0);

    // Unpacking has begun, or (on a quick machine) the installation has already ended.
    ASSERT_TRUE (waitUntil ([this] { return OrbisonicDCParserDownloader::getItemDownloadFolder (22).getChildFile ("unzip").exists()
                                            || ! manager->getResults().empty(); }));
    runBounded ("destroying the manager during an installation", [this] { manager.reset(); });

    // Stopped before anything was put in place, or finished: never half an item.
    const auto folder = getUserContentFolder (dcSpace).getChildFile ("22_Many");
    // Either no folder or the last data file present: a partly copied item fails this check.
    EXPECT_TRUE (! folder.exists() || folder.getChildFile ("data/2999.bin").existsAsFile());
    // A new manager is put back in the fixture's member after reset emptied it.
    manager = makeManager();
}

TEST_F (DownloadManagerTest, DestroyingTheManagerDuringDownloadsAndInstallsEnds)
{
    const auto url = serve ("room.zip", roomArchive (31, "Room"));
    // Both faults stay set for the whole test: one path hangs and the other drips its body.
    service.setFault (FakeContentService::Answer::path ("/files/hanging.zip").hang());

    // A body that drips for minutes never stalls; destroying the manager must end it all the same.
    service.setFault (FakeContentService::Answer::path ("/files/dripping.zip").contentType ("application/zip")
                          .drip (4, 0.01).body (juce::String::repeatedString ("x", 100000)));

    for (int round = 0; round < 20; ++round)
    {
        juce::StringArray errors;
        ASSERT_EQ (manager->startDownload (31, dcSpace, url, errors, roomRecord (31, "Room")), 0);
        ASSERT_EQ (manager->startDownload (32, dcSpace, juce::URL (service.getOrigin() + "/files/hanging.zip"), errors,
                                           roomRecord (32, "Hanging")), 0);
        ASSERT_EQ (manager->startDownload (33, dcSpace, juce::URL (service.getOrigin() + "/files/dripping.zip"), errors,
                                           roomRecord (33, "Dripping")), 0);
        // The manager is destroyed after a delay that grows by 3 ms each round, from 0 to 57 ms,
        // so it meets the three downloads at different stages.
        std::this_thread::sleep_for (std::chrono::milliseconds (round * 3));

        runBounded ("destroying the manager", [this] { manager.reset(); });
        // Each round starts over with a new manager, which begins with no downloads.
        manager = makeManager();
    }
}

//==================================================================================================
TEST_F (DownloadManagerTest, SynchronousDownloadIsBoundedAndEndsWhenItsThreadMustExit)
{
    const auto target = TestEnvironment::makeTemporaryFolder ("sync").getChildFile ("image.jpg");
    const auto image = jpegImage (8, 8);

    {
        Downloader downloader (serve ("image.jpg", image), 1, ContentDescriptionVariant());
        EXPECT_TRUE (downloader.downloadSynchronously (target));
        juce::MemoryBlock written;
        target.loadFileAsData (written);
        // The synchronous download writes exactly the served bytes.
        EXPECT_EQ (written, image);
    }

    {
        Downloader downloader (juce::URL (service.getOrigin() + "/files/none.jpg"), 1, ContentDescriptionVariant());
        // A path the service does not serve makes the synchronous download return false.
        EXPECT_FALSE (downloader.downloadSynchronously (target));
    }

    service.setFault (FakeContentService::Answer::path ("/files/hang.jpg").hang());
    const juce::URL hanging (service.getOrigin() + "/files/hang.jpg");

    runBounded ("synchronous download with a time limit", [&]
    {
        Downloader downloader (hanging, 1, ContentDescriptionVariant());
        // Given a 300 ms limit against a hanging answer, the call must come back false within the
        // bound.
        EXPECT_FALSE (downloader.downloadSynchronously (target, 300ms));
    });

    // A thread that is asked to exit stops waiting.
    struct Waiter : juce::Thread
    {
        explicit Waiter (juce::URL link) : juce::Thread ("sync download"), url (std::move (link)) {}
        void run() override
        {
            Downloader downloader (url, 1, ContentDescriptionVariant());
            // The limit is 600 s, so within the test only the thread's exit signal can end the
            // wait.
            result = downloader.downloadSynchronously (TestEnvironment::makeTemporaryFolder ("wait").getChildFile ("a.jpg"), 600s);
            done = true;
        }
        juce::URL url;
        // result starts true, so reading false afterwards shows the call itself returned false.
        std::atomic<bool> result { true }, done { false };
    } waiter (hanging);

    // Cleared first, so waitForRequests counts only the waiter's request.
    service.clearRequests();
    waiter.startThread();
    ASSERT_TRUE (service.waitForRequests (1));
    waiter.signalThreadShouldExit();
    // Allowed up to 60 s to notice the exit signal and return.
    ASSERT_TRUE (waitUntil ([&] { return waiter.done.load(); }, 60s));
    EXPECT_FALSE (waiter.result);
    // An unlimited wait is fine here: done is already set, so run has returned.
    waiter.waitForThreadToExit (-1);
}
