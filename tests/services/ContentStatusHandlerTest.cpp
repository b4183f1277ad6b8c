/*
 * Tests ContentStatusHandler: the enciphered, private token file it saves and loads, and how
 * log-in, renewal and log-out change that file and the service's sessions. Also tested are waiting
 * on another host's file lock, races between renewal and log-out, keeping secrets out of logs and
 * files, and the handler's worker threads for the start-up routine, update check and download
 * starts. SetUp removes the account folder and scripts default log-in and renewal answers.
 * RecordingListener logs every callback under a mutex and counts those arriving after destroy
 * begins, and decipherTokenFile reads the file with a separate cipher implementation. The
 * destruction tests require that hanging requests are cancelled and that no callback runs late.
 */
#include "FacadeFixture.h"

#include "content/ContentFolders.h"
#include "content/OrbisonicDCLoader.h"
#include "content/OrbisonicDCParserDownloader.h"
#include "core/JsonText.h"
#include "platform/PlatformFolders.h"
#include "platform/SharedFileLock.h"
#include "services/AccountTokenFile.h"
#include "services/ContentStatusHandler.h"
#include "services/EventTracker.h"
#include "support/IndependentBlowFish.h"
#include "support/RecordingLogger.h"
#include "support/TestEnvironment.h"
#include "tools/fixtures/ScopedEnvironment.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace
{
    // Every token here is marked so that the leak test can search logs and files for it.
    constexpr const char* loginAnswer =
        R"({"current_user":{"uid":42,"name":"server-name"},"token":"tok-SECRET-1","logout_token":"out-SECRET-1",)"
        R"("hrtf_training_link":"h1","account_link":"a1","privacy_link":"p1","online_guide_link":"g1","online_support_form":"s1"})";
    constexpr const char* refreshAnswer =
        R"({"token":"tok-SECRET-2","hrtf_training_link":"h2","account_link":"a2","privacy_link":"p2","online_guide_link":"g2","online_support_form":"s2"})";
    constexpr const char* password = "pass-SECRET-word";

    /** Records every call; counts those that arrive once the owner's destruction has begun. */
    class RecordingListener final : public ContentStatusListener
    {
    public:
        // Notes whether the token file already existed when the listener heard of the log-in, so
        // tests can check that the write comes before the notification.
        void loginStateChanged (TokensDescription tokens) override
        {
            record ("login");
            const std::lock_guard<std::mutex> guard (lock);
            logins.push_back (tokens);
            tokenFileExistedAtLogin.push_back (ContentStatusHandler::getTokensFile().existsAsFile());
        }

        void roomsUpdated (const juce::StringArray&, const juce::Array<juce::int64>&) override   { record ("rooms"); }
        void headphonesUpdated (const juce::StringArray&, const juce::Array<juce::int64>&) override { record ("headphones"); }
        void binauralProfilesUpdated (const juce::Array<juce::int64>&) override                   { record ("profiles"); }
        void newsUpdated() override                                                                { record ("news"); }
        void startUpRoutineStarted() override                                                      { record ("started"); }
        void startUpRoutineFinished() override                                                     { record ("finished"); }
        void sessionEnded() override                                                               { record ("session ended"); }
        void softwareUpdateCheckFailed() override                                                  { record ("update check failed"); }
        void softwareUpdateAvailable (SoftwareUpdateDescription update) override
        {
            record ("update " + update.version.toString());
        }

        juce::StringArray getCalls()                    { const std::lock_guard<std::mutex> guard (lock); return calls; }
        std::vector<TokensDescription> getLogins()      { const std::lock_guard<std::mutex> guard (lock); return logins; }
        std::vector<bool> getFileAtLogin()              { const std::lock_guard<std::mutex> guard (lock); return tokenFileExistedAtLogin; }

        std::atomic<bool> ownerBeingDestroyed { false };
        std::atomic<int> callsDuringDestruction { 0 };

    private:
        // The flag is read before the lock and the counter is atomic, so a callback from any
        // thread during destruction is counted.
        void record (const juce::String& call)
        {
            if (ownerBeingDestroyed)
                ++callsDuringDestruction;

            const std::lock_guard<std::mutex> guard (lock);
            calls.add (call);
        }

        std::mutex lock;
        juce::StringArray calls;
        std::vector<TokensDescription> logins;
        std::vector<bool> tokenFileExistedAtLogin;
    };

    /** A start-up routine that makes one status request and reports around it. */
    class StatusRoutine final : public ContentStatusHandler::StartUpRoutineBody
    {
    public:
        // Reports started, makes one status request unless the thread was asked to exit, then
        // reports finished. A missing "finished" therefore shows the routine was cut off.
        void run (ContentStatusHandler& handler, juce::Thread& thread) override
        {
            handler.callListener ([] (ContentStatusListener& l) { l.startUpRoutineStarted(); });

            if (! thread.threadShouldExit())
                handler.getAPIWrapper()->checkBackendStatus();

            handler.callListener ([] (ContentStatusListener& l) { l.startUpRoutineFinished(); });
        }
    };

    // Reads raw bytes into a std::string so enciphered content compares exactly, including zero
    // bytes.
    std::string readBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // Returns only the permission bits, or -1 when stat fails. stat follows symbolic links, so for
    // a link it reports the mode of the folder it leads to.
    int modeOf (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
    }

    class ContentStatusHandlerTest : public ::testing::Test, public FacadeFixture
    {
    protected:
        // Starts each test with no account folder, so the handler's construction or a save has to
        // create it.
        void SetUp() override
        {
            ContentStatusHandler::getTokensFile().getParentDirectory().deleteRecursively();
            answer ("/user/login", loginAnswer);
            answer ("/user/refresh", refreshAnswer);
        }

        // The 10 s default is long enough for normal answers; tests with hanging answers pass a
        // shorter timeout so requests time out.
        std::unique_ptr<ContentStatusHandler> makeHandler (std::chrono::milliseconds requestTimeout = std::chrono::seconds (10))
        {
            auto settings = endpoints();
            settings.setRequestTimeout (requestTimeout);
            auto handler = makeHandlerFor (settings);
            handler->setListener (&listener);
            return handler;
        }

        /** A handler for the endpoints, with no listener. */
        static std::unique_ptr<ContentStatusHandler> makeHandlerFor (const ServiceEndpoints& settings)
        {
            // One parser-downloader serves as the download manager and is shared with the loader;
            // each content kind gets its own user folder.
            auto manager = std::make_shared<OrbisonicDCParserDownloader> (getUserContentFolder (dcSpace), getUserContentFolder (dcHeadphones),
                                                                          getUserContentFolder (dcHeadphoneCompensation),
                                                                          getUserContentFolder (dcBinauralProfile), getUserContentFolder (dcNews));
            return std::make_unique<ContentStatusHandler> (manager, std::make_shared<OrbisonicDCLoader> (manager), "VST3", settings);
        }

        /** The record that the token file holds, read with the independent implementation. */
        static juce::var decipherTokenFile()
        {
            // The key text comes from TokensDescription, but the cipher is a separate
            // implementation, so a fault in the handler's own cipher cannot also hide in the
            // check.
            const auto json = IndependentBlowFish::decipherFile (TokensDescription::getFileKeyText().toStdString(),
                                                                 readBytes (ContentStatusHandler::getTokensFile()));
            return juce::JSON::parse (juce::String::fromUTF8 (json.data(), (int) json.size()));
        }

        /** Whether the service accepted the handler's remote log-out, once it has ended (none
            when it did not within 30 s). */
        static std::optional<bool> awaitRemoteLogoutOutcome (ContentStatusHandler& handler)
        {
            std::optional<bool> outcome;
            // The condition assigns the outcome before testing it; polling every 5 ms gives up
            // after 30000 ms with no value.
            for (int waited = 0; ! (outcome = handler.collectRemoteLogoutOutcome()).has_value() && waited < 30000; waited += 5)
                juce::Thread::sleep (5);
            return outcome;
        }

        /** Destroys the handler, telling the listener first, so that late calls are counted. */
        void destroy (std::unique_ptr<ContentStatusHandler>& handler)
        {
            // The flag is set before reset, so any listener call made while the destructor runs is
            // counted.
            listener.ownerBeingDestroyed = true;
            handler.reset();
        }

        RecordingListener listener;
    };
}

//==============================================================================
TEST_F (ContentStatusHandlerTest, TokenFileIsPrivateEncipheredAndReadBack)
{
    TokensDescription record;
    record.loginSuccessful = true;
    record.token = "tok-A";
    record.logout_token = "out-A";
    // The name holds UTF-8 bytes for a non-ASCII letter, so the round trip must keep multibyte
    // text intact; the user id is negative.
    record.username = juce::String::fromUTF8 ("Zo\xc3\xab");
    record.user_id = -7;
    record.account_link = "https://my.example/account";

    // saveTokens returns an empty string on success and error text on failure, as the
    // blocked-folder test below expects.
    ASSERT_EQ (ContentStatusHandler::saveTokens (record), juce::String());

    const auto file = ContentStatusHandler::getTokensFile();
    EXPECT_EQ (file.getFileName(), "Tokens.json");
    EXPECT_EQ (modeOf (file), 0600);
    EXPECT_EQ (modeOf (file.getParentDirectory()), 0700);
    // The plaintext token must not appear in the file's bytes.
    EXPECT_EQ (readBytes (file).find ("tok-A"), std::string::npos);

    const auto deciphered = decipherTokenFile();
    ASSERT_TRUE (deciphered.isObject());
    auto expected = record;
    // The save adds a timestamp of at least 13 digits; it is copied into the expected record so
    // the rest can be compared whole.
    expected.timeStamp = deciphered["timeStamp"].toString();
    EXPECT_TRUE (expected.timeStamp.containsOnly ("0123456789") && expected.timeStamp.length() >= 13);
    EXPECT_EQ (TokensDescription::fromJSON (deciphered), expected);

    auto handler = makeHandler();
    bool wasRead = false;
    // Loading must set wasRead, make the record the handler's held tokens and pass the user id to
    // the event tracker.
    EXPECT_EQ (handler->loadTokens (wasRead), expected);
    EXPECT_TRUE (wasRead);
    EXPECT_EQ (handler->getTokens(), expected);
    EXPECT_EQ (handler->getEventTracker()->getUserId(), -7);
}

TEST_F (ContentStatusHandlerTest, AnAccountFolderThatIsALinkKeepsTheModeOfTheFolderItLeadsTo)
{
    // The account folder is a link to a shared (or synchronised) folder of the group.
    const auto accountFolder = ContentStatusHandler::getTokensFile().getParentDirectory();
    // A group folder with mode 0775, which the account folder's link will point to.
    const auto shared = TestEnvironment::makeTemporaryFolder ("shared").getChildFile ("Account");
    ASSERT_TRUE (shared.createDirectory().wasOk());
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 0775), 0);
    ASSERT_TRUE (accountFolder.getParentDirectory().createDirectory().wasOk());
    // Puts a symbolic link where the account folder belongs, after creating that folder's parent.
    ASSERT_EQ (::symlink (shared.getFullPathName().toRawUTF8(), accountFolder.getFullPathName().toRawUTF8()), 0);

    // Both the handler's construction and the save prepare the folder.
    auto handler = makeHandler();
    // The braces fill loginSuccessful and token in that order; the other fields keep their
    // defaults.
    ASSERT_EQ (ContentStatusHandler::saveTokens ({ true, "tok-LINKED" }), juce::String());

    EXPECT_EQ (modeOf (shared), 0775) << "never changed through the link";
    EXPECT_TRUE (accountFolder.isSymbolicLink());
    EXPECT_EQ (modeOf (shared.getChildFile ("Tokens.json")), 0600);
    EXPECT_EQ (decipherTokenFile()["token"].toString(), "tok-LINKED");

    // A folder of our own in that place is made private.
    ASSERT_TRUE (accountFolder.deleteFile());
    ASSERT_EQ (ContentStatusHandler::saveTokens ({ true, "tok-OWN" }), juce::String());
    EXPECT_EQ (modeOf (accountFolder), 0700);
    EXPECT_EQ (modeOf (ContentStatusHandler::getTokensFile()), 0600);
}

TEST_F (ContentStatusHandlerTest, TokenFilesThatCannotBeReadGiveTheEmptyRecordAndStay)
{
    ASSERT_EQ (ContentStatusHandler::saveTokens ({ true, "tok-A" }), juce::String());
    const auto file = ContentStatusHandler::getTokensFile();
    const auto good = readBytes (file);
    const auto key = TokensDescription::getFileKeyText().toStdString();
    const auto json = IndependentBlowFish::decipherFile (key, good);

    // Each entry is a way the file can be damaged. The wrong-key entry takes the same record
    // through base64 and padding, then enciphers it under another key, so only the key differs.
    const std::pair<const char*, std::string> table[] = {
        { "truncated by a block", good.substr (0, good.size() - 8) },
        { "truncated mid-block", good.substr (0, good.size() - 3) },
        { "not a multiple of 8", good + "xyz" },
        { "wrong key", IndependentBlowFish::blowfishEcb ("another key of thirty letters.", IndependentBlowFish::pad (IndependentBlowFish::toBase64 (json)), true) },
        { "empty", {} },
        { "plain JSON", json },
    };

    auto handler = makeHandler();

    for (const auto& [what, bytes] : table)
    {
        // replaceWithData deletes the file when given no bytes, so create makes it exist again for
        // the empty case.
        file.replaceWithData (bytes.data(), bytes.size());
        file.create();
        // A stale held token shows that a failed load also clears what the handler held.
        handler->getAPIWrapper()->setTokens ({ true, "stale" });

        bool wasRead = true;
        EXPECT_EQ (handler->loadTokens (wasRead), TokensDescription()) << what;
        EXPECT_FALSE (wasRead) << what;
        EXPECT_FALSE (handler->getAPIWrapper()->hasToken()) << what;
        EXPECT_EQ (readBytes (file), bytes) << what << ": left for the next log-in to replace";
    }

    bool wasRead = true;
    // A missing file behaves like an unreadable one.
    file.deleteFile();
    EXPECT_EQ (handler->loadTokens (wasRead), TokensDescription());
    EXPECT_FALSE (wasRead);
}

TEST_F (ContentStatusHandlerTest, AnAccountFolderThatCannotBeMadeFailsTheSaveAndKeepsTheLoginForThisRun)
{
    const auto folder = ContentStatusHandler::getTokensFile().getParentDirectory();
    ASSERT_TRUE (folder.replaceWithText ("in the way"));      // a file where the folder belongs

    // A file where the folder belongs makes the save fail and return an error, and the file is
    // left alone.
    EXPECT_NE (ContentStatusHandler::saveTokens ({ true, "tok-A" }), juce::String());
    EXPECT_TRUE (folder.existsAsFile());

    auto handler = makeHandler();
    // The log-in still succeeds and holds its token for this run, though it cannot be saved.
    EXPECT_TRUE (handler->loginSync ("anna", password).loginSuccessful);
    EXPECT_TRUE (handler->getAPIWrapper()->hasToken());
    EXPECT_EQ (folder.loadFileAsString(), "in the way");
    folder.deleteFile();
}

TEST_F (ContentStatusHandlerTest, LoginRefreshAndLogoutHaveTheirFileEffects)
{
    auto handler = makeHandler();

    // A failed log-in leaves an existing file as it is.
    ASSERT_EQ (ContentStatusHandler::saveTokens ({ true, "tok-old" }), juce::String());
    // The file's bytes before the failed log-in, so any rewrite shows.
    const auto before = readBytes (ContentStatusHandler::getTokensFile());
    answer ("/user/login", "{}", 401);
    EXPECT_FALSE (handler->loginSync ("anna", password).loginSuccessful);
    EXPECT_EQ (readBytes (ContentStatusHandler::getTokensFile()), before);

    // A log-in writes the file before the listener hears of it.
    answer ("/user/login", loginAnswer);
    EXPECT_EQ (handler->loginSync ("anna", password).token, "tok-SECRET-1");
    EXPECT_EQ (decipherTokenFile()["token"].toString(), "tok-SECRET-1");
    EXPECT_EQ (decipherTokenFile()["user_id"].toString(), "42");
    // The listener hears of the failed log-in too; both times the file already existed, the first
    // time because the old file was left.
    EXPECT_EQ (listener.getFileAtLogin(), (std::vector<bool> { true, true }));
    ASSERT_EQ (listener.getLogins().size(), 2u);
    EXPECT_FALSE (listener.getLogins()[0].loginSuccessful);
    EXPECT_EQ (listener.getLogins()[1].token, "tok-SECRET-1");

    // A refresh writes the renewed record; a refused one removes the file.
    EXPECT_TRUE (handler->refreshTokens());
    EXPECT_EQ (decipherTokenFile()["token"].toString(), "tok-SECRET-2");
    answer ("/user/refresh", "{}", 401);
    EXPECT_FALSE (handler->refreshTokens());
    EXPECT_FALSE (ContentStatusHandler::getTokensFile().exists());

    // A log-out removes the file at once and tells the service with the token the file held.
    answer ("/user/refresh", refreshAnswer);
    // The renewal answer is restored and a new log-in made, so that log-out has a file to remove;
    // clearing requests leaves log-out's request the only one.
    handler->loginSync ("anna", password);
    ASSERT_TRUE (ContentStatusHandler::getTokensFile().existsAsFile());
    service.clearRequests();
    EXPECT_TRUE (handler->logout());
    EXPECT_FALSE (ContentStatusHandler::getTokensFile().exists());
    // Log-out clears the held tokens and the tracker's user id at once, without waiting for the
    // service.
    EXPECT_EQ (handler->getTokens(), TokensDescription());
    EXPECT_EQ (handler->getEventTracker()->getUserId(), 0);

    // The remote log-out is sent in the background and carries the token of the session it ends.
    ASSERT_TRUE (service.waitForRequests (1));
    EXPECT_EQ (lastRequest().path, service.getBasePath() + "/user/logout");
    EXPECT_EQ (lastRequest().getHeaderValues ("Authorization"), juce::StringArray ("Bearer tok-SECRET-1"));

    const auto outcome = awaitRemoteLogoutOutcome (*handler);
    ASSERT_TRUE (outcome.has_value());
    EXPECT_TRUE (*outcome);
}

TEST_F (ContentStatusHandlerTest, TokenFileChangesWaitWhileAnotherHostHoldsTheFilesLock)
{
    // Another host at work on the file, as this process sees it: its shared lock.
    const auto file = ContentStatusHandler::getTokensFile();
    auto handler = makeHandler();
    handler->loginSync ("anna", password);

    // Save writes while it holds the lock; log-out returns at once and leaves the file's removal
    // to a writer that waits.
    const std::pair<const char*, std::function<void()>> changes[] {
        { "save",    [] { ContentStatusHandler::saveTokens ({ true, "tok-B" }); } },
        { "log-out", [&handler] { handler->logout(); } },
    };

    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE (what);
        const auto before = readBytes (file);
        // A shared lock on the token file stands for another host.
        auto otherHost = std::make_unique<SharedFileLock> (file, 0);
        ASSERT_TRUE (otherHost->isLocked());

        std::thread changer (change);
        // 300 ms gives a change time to land, so the unchanged check means something.
        juce::Thread::sleep (300);
        EXPECT_EQ (readBytes (file), before) << "nothing changes under the other host's lock";

        // The save waits for the lock; the log-out has returned, and its writer waits.
        otherHost.reset();
        changer.join();

        // After the lock is freed, the change must land within 10 s.
        for (int waited = 0; readBytes (file) == before && waited < 10000; waited += 5)
            juce::Thread::sleep (5);

        EXPECT_NE (readBytes (file), before);
    }

    destroy (handler);
}

TEST_F (ContentStatusHandlerTest, LogoutRacingARefreshLeavesNoFile)
{
    for (const bool refreshFirst : { true, false })
    {
        auto handler = makeHandler();
        handler->loginSync ("anna", password);
        ASSERT_TRUE (ContentStatusHandler::getTokensFile().existsAsFile());

        // The renewal hangs until release, so the log-out can be put before or after its answer.
        service.setAnswer (FakeContentService::Answer::route ("/user/refresh").body (refreshAnswer).hang());
        service.clearRequests();

        std::thread refresher ([&] { handler->refreshTokens(); });
        // Waits until the renewal is at the service before choosing the order.
        ASSERT_TRUE (service.waitForRequests (1));

        if (refreshFirst)
        {
            service.release();      // the renewal lands, then the log-out follows at once
            refresher.join();
            handler->logout();
        }
        else
        {
            handler->logout();      // the log-out lands while the renewal is out
            service.release();
            refresher.join();
        }

        // In both orders the log-out wins: no file and no held token, so a late renewal must not
        // bring the session back.
        EXPECT_FALSE (ContentStatusHandler::getTokensFile().exists()) << refreshFirst;
        EXPECT_FALSE (handler->getAPIWrapper()->hasToken()) << refreshFirst;
        // Restores a normal renewal answer so the hang does not carry into the next round or the
        // destruction.
        answer ("/user/refresh", refreshAnswer);
        destroy (handler);
    }
}

TEST_F (ContentStatusHandlerTest, NoSecretLeavesTheTokenFileThroughLogsOrFiles)
{
    struct CapturingLogger final : juce::Logger
    {
        // Keeps every logged line so the whole log can be searched after the run.
        void logMessage (const juce::String& message) override  { const std::lock_guard<std::mutex> g (lock); text << message << "\n"; }
        std::mutex lock;
        juce::String text;
    } logger;

    juce::Logger::setCurrentLogger (&logger);
    // The folders are read before the run; every file under them is then searched.
    const auto documents = PlatformFolders::getProductDocumentsFolder();
    const auto downloads = PlatformFolders::getDownloadsFolder();

    {
        auto handler = makeHandler();
        handler->getEventTracker()->setEnabled (true);
        bool wasRead = false;
        handler->loadTokens (wasRead);
        // The asynchronous log-in reports to the listener, so the loop waits for that instead of
        // for the request.
        EXPECT_TRUE (handler->loginAsync ("anna", password));
        while (listener.getLogins().empty())
            juce::Thread::sleep (5);
        EXPECT_TRUE (handler->refreshTokens());
        handler->getEventTracker()->trackLogIn();
        handler->logout();
        // Waits for the requests that this sequence sends, including the tracker's event, before
        // the handler goes.
        ASSERT_TRUE (service.waitForRequests (5));
        destroy (handler);
    }

    juce::Logger::setCurrentLogger (nullptr);

    // "Bearer" catches an authorization header written out whole.
    const juce::StringArray secrets { "tok-SECRET-1", "out-SECRET-1", "tok-SECRET-2", password, "Bearer" };

    for (const auto& secret : secrets)
        EXPECT_FALSE (logger.text.contains (secret)) << secret;

    for (const auto& folder : { documents, downloads })
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        {
            // The token file is skipped: it holds the tokens, but enciphered.
            if (entry.getFile() == ContentStatusHandler::getTokensFile())
                continue;

            juce::MemoryBlock bytes;
            entry.getFile().loadFileAsData (bytes);
            const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());

            for (const auto& secret : secrets)
                EXPECT_FALSE (text.contains (secret)) << entry.getFile().getFullPathName() << ": " << secret;
        }
}

//==============================================================================
TEST_F (ContentStatusHandlerTest, ConstructionSendsNothingAndStartsNoServiceThread)
{
    auto handler = makeHandler();
    // Construction creates the private account folder but starts no thread, sends no request and
    // calls no listener.
    EXPECT_FALSE (handler->isStartUpRoutineRunning());
    EXPECT_TRUE (ContentStatusHandler::getTokensFile().getParentDirectory().isDirectory());
    EXPECT_EQ (modeOf (ContentStatusHandler::getTokensFile().getParentDirectory()), 0700);
    destroy (handler);
    EXPECT_TRUE (service.getRequests().empty());
    EXPECT_TRUE (listener.getCalls().isEmpty());
}

TEST_F (ContentStatusHandlerTest, ASecondStartWhileTheRoutineRunsIsRefused)
{
    // The status answer hangs, which keeps the routine running while the second start is tried.
    service.setAnswer (FakeContentService::Answer::route ("/status").json (juce::var (new juce::DynamicObject())).hang());
    auto handler = makeHandler();
    EXPECT_TRUE (handler->setStartUpRoutine (std::make_unique<StatusRoutine>()));

    EXPECT_TRUE (handler->startStartUpRoutine());
    ASSERT_TRUE (service.waitForRequests (1));
    EXPECT_TRUE (handler->isStartUpRoutineRunning());
    // While the routine runs, both a second start and a routine change are refused.
    EXPECT_FALSE (handler->startStartUpRoutine());
    EXPECT_FALSE (handler->setStartUpRoutine (nullptr));

    // Once the status answer is released, the routine finishes normally: one request, reported on
    // both sides.
    service.release();
    handler->stopStartUpRoutine();
    EXPECT_EQ (listener.getCalls(), juce::StringArray ("started", "finished"));
    EXPECT_EQ (service.getRequests().size(), 1u);
}

TEST_F (ContentStatusHandlerTest, UpdateCheckReportsOnItsThreadAndRefusesASecondStart)
{
    // The check's request hangs, so a second start can be tried while it is still out.
    service.setAnswer (FakeContentService::Answer::route ("/update/software").json (juce::JSON::parse (R"({"version":"2.0.0.1","link":"https://x"})")).hang());
    auto handler = makeHandler();

    EXPECT_TRUE (handler->startUpdateCheck());
    ASSERT_TRUE (service.waitForRequests (1));
    EXPECT_FALSE (handler->startUpdateCheck());
    service.release();

    while (listener.getCalls().isEmpty())
        juce::Thread::sleep (5);
    EXPECT_EQ (listener.getCalls().joinIntoString ("|"), "update 2.0.0");
}

TEST_F (ContentStatusHandlerTest, DestroyingDuringHangingRequestsCancelsThemWithNoLateListenerCall)
{
    // Every route hangs, and each body holds a token and a version so that any one released would
    // read as valid.
    for (const char* route : { "/status", "/user/login", "/update/software", "/user/logout", "/rooms/id/5/download" })
        service.setAnswer (FakeContentService::Answer::route (route).body (R"({"token":"t","version":"1.0.0.0"})").hang());

    ASSERT_EQ (ContentStatusHandler::saveTokens ({ true, "tok-X" }), juce::String());
    // A 500 ms timeout bounds each request, whatever else cancels it.
    auto handler = makeHandler (std::chrono::milliseconds (500));
    handler->setStartUpRoutine (std::make_unique<StatusRoutine>());
    bool wasRead = false;
    handler->loadTokens (wasRead);

    EXPECT_TRUE (handler->startStartUpRoutine());
    EXPECT_TRUE (handler->loginAsync ("anna", password));
    EXPECT_TRUE (handler->startUpdateCheck());
    // Log-out returns at once; its remote request is what hangs.
    handler->logout();
    EXPECT_TRUE (handler->startContentDownloadAsync (5, dcSpace, SpaceContentDescription()));
    // Five requests are out: status, log-in, update check, log-out and the download link.
    ASSERT_TRUE (service.waitForRequests (5));
    // A log-in or update check already running makes a new one fail instead of queueing.
    EXPECT_FALSE (handler->loginAsync ("bob", password));     // one log-in at a time, nothing queued
    EXPECT_FALSE (handler->startUpdateCheck());

    destroy (handler);      // returns once every hanging request was cancelled
    service.release();

    // No callback during destruction, and the routine never reports finished.
    EXPECT_EQ (listener.callsDuringDestruction.load(), 0);
    EXPECT_FALSE (listener.getCalls().contains ("finished"));
}

TEST_F (ContentStatusHandlerTest, EditorDownloadStartsRunOnTheHandlersThreadAndAreCollected)
{
    auto handler = makeHandler();
    // An empty link makes the room's start fail with -1 and an error.
    answer ("/rooms/id/5/download", R"({"zipFileLink":""})");

    SpaceContentDescription room;
    room.ID = 5;
    room.Name = "Hall";

    EXPECT_TRUE (handler->startContentDownloadAsync (5, dcSpace, room));
    EXPECT_TRUE (handler->startContentDownloadAsync (42, dcBinauralProfile, BinauralProfileDescription()));

    std::vector<ContentStatusHandler::DownloadStart> starts;
    // Starts finish on the handler's thread; collecting them drains what has finished so far, so
    // this polls until both arrive.
    while (starts.size() < 2)
    {
        for (auto& start : handler->collectDownloadStarts())
            starts.push_back (std::move (start));
        juce::Thread::sleep (5);
    }

    EXPECT_EQ (starts[0].id, 5);
    EXPECT_EQ (starts[0].result, -1);
    EXPECT_FALSE (starts[0].errors.isEmpty());
    EXPECT_EQ (starts[1].id, 42);
    EXPECT_EQ (starts[1].kind, dcBinauralProfile);
    EXPECT_EQ (starts[1].result, -1);           // no link request for this kind
    EXPECT_FALSE (starts[1].errors.isEmpty());
    // Only the room asked for a link.
    EXPECT_EQ (service.getRequests().size(), 1u);
}

TEST_F (ContentStatusHandlerTest, TrackerOutlivesTheHandler)
{
    auto handler = makeHandler();
    // The tracker is shared, so this pointer keeps it alive past the handler.
    auto tracker = handler->getEventTracker();
    tracker->setEnabled (true);
    tracker->setUserId (9);
    tracker->trackLogIn();
    destroy (handler);

    // One event before destroy and one after: both must reach the service, so two requests in all.
    tracker->trackSessionLength (12.5, 0.0);     // the processor's last event, after the handler went
    ASSERT_TRUE (service.waitForRequests (2));
    tracker.reset();

    EXPECT_EQ (service.getRequests().size(), 2u);
}

TEST_F (ContentStatusHandlerTest, CancellingEditorDownloadStartsLeavesNoDownloadWhetherTheStartHadBegunOrNot)
{
    auto handler = makeHandler();
    const auto manager = handler->getDownloadManager();
    // The file is not an archive, so a download that got past its link would leave a result or a
    // download behind.
    const auto archive = service.addFile ("room5.zip", juce::MemoryBlock ("not an archive", 14));
    service.setAnswer (FakeContentService::Answer::route ("/rooms/id/5/download").body (R"({"zipFileLink":")" + archive + R"("})").hang());

    // The start of 5 waits for its link; the start of 6 waits behind it on the same thread.
    EXPECT_TRUE (handler->startContentDownloadAsync (5, dcSpace, SpaceContentDescription()));
    // Start 6 waits behind start 5 on the same thread, so one is cancelled while running and one
    // before it begins.
    EXPECT_TRUE (handler->startContentDownloadAsync (6, dcSpace, SpaceContentDescription()));
    ASSERT_TRUE (service.waitForRequests (1));
    EXPECT_TRUE (handler->isDownloadStartPending (5));
    EXPECT_TRUE (handler->isDownloadStartPending (6));

    handler->cancelContentDownload (5);
    handler->cancelContentDownload (6);
    service.release();

    // Both starts are pending until the thread has dealt with them; the cancels take effect only
    // then.
    while (handler->isDownloadStartPending (5) || handler->isDownloadStartPending (6))
        juce::Thread::sleep (5);

    EXPECT_FALSE (manager->isDownloading (5));
    EXPECT_TRUE (manager->getResults().empty());
    EXPECT_TRUE (handler->collectDownloadStarts().empty());

    for (const auto& request : service.getRequests())
        EXPECT_FALSE (request.path.contains ("/rooms/id/6")) << "a start cancelled before it began asks for nothing";

    // A later start of the same item is not cancelled by the earlier cancel.
    answer ("/rooms/id/5/download", R"({"zipFileLink":""})");
    EXPECT_TRUE (handler->startContentDownloadAsync (5, dcSpace, SpaceContentDescription()));
    std::vector<ContentStatusHandler::DownloadStart> starts;
    while (starts.empty())
    {
        starts = handler->collectDownloadStarts();
        juce::Thread::sleep (5);
    }
    EXPECT_EQ (starts.front().id, 5);
    EXPECT_EQ (starts.front().result, -1);
}

TEST_F (ContentStatusHandlerTest, ALogOutJustBeforeClosingStillReachesTheService)
{
    auto handler = makeHandler();
    handler->loginSync ("anna", password);
    service.clearRequests();

    handler->logout();
    // The log-out was asked for before destroy, so its request must still reach the service with
    // the session's token.
    destroy (handler);      // waits for the remote log-out that was asked for

    const auto requests = service.getRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests.front().path, service.getBasePath() + "/user/logout");
    EXPECT_EQ (requests.front().getHeaderValues ("Authorization"), juce::StringArray ("Bearer tok-SECRET-1"));
}

TEST_F (ContentStatusHandlerTest, ALogInWhoseWriteFailsIsKeptAndTriedAgainUntilItLandsOrIsNamedAtClose)
{
    const auto file = ContentStatusHandler::getTokensFile();

    for (const bool freedBeforeClose : { true, false })
    {
        SCOPED_TRACE (freedBeforeClose ? "the file's place freed before close" : "still in the way at close");
        RecordingLogger log;
        // create also makes the missing parents, so Tokens.json becomes a folder and every write
        // of the file fails.
        ASSERT_TRUE (file.getChildFile ("in the way").create().wasOk());     // a folder in the file's place

        auto handler = makeHandler();
        ASSERT_TRUE (handler->loginSync ("anna", password).loginSuccessful);
        // 600 ms allows several tries of the writer, which must log only once until a write
        // succeeds.
        juce::Thread::sleep (600);      // the writer's tries meanwhile
        EXPECT_TRUE (file.isDirectory());
        EXPECT_EQ (log.getLines ("could not be written").size(), 1) << "one line until a write succeeds";

        if (freedBeforeClose)
        {
            // Once the folder is gone, the kept log-in must be written within 10 s.
            ASSERT_TRUE (file.deleteRecursively());

            for (int waited = 0; ! file.existsAsFile() && waited < 10000; waited += 5)
                juce::Thread::sleep (5);

            EXPECT_EQ (decipherTokenFile()["token"].toString(), "tok-SECRET-1");
        }

        destroy (handler);

        const auto notSaved = log.getLines ("was not saved");
        // At close, a record still unwritten is named once, for the write failure and not for a
        // lock.
        EXPECT_EQ (notSaved.size(), freedBeforeClose ? 0 : 1) << log.getLines().joinIntoString ("\n");

        for (const auto& line : notSaved)
            EXPECT_TRUE (line.contains ("could not be written")) << "not the lock: " << line;

        // The log names the failure but never the token.
        EXPECT_TRUE (log.getLines ("tok-SECRET").isEmpty());
        file.deleteRecursively();
    }
}

TEST_F (ContentStatusHandlerTest, ALogOutTheServiceRefusesEndsTheFilesSessionThenOrIsLogged)
{
    using Answer = FakeContentService::Answer;
    const auto file = ContentStatusHandler::getTokensFile();

    // While the log-out's request is out, a host that did not follow the file renews the session
    // (the service rotates its token) and writes the renewal, stamped as the session was; or the
    // user logs in anew there, after the log-out. The stamps come from the hosts' clocks: the
    // session's may be an hour ahead of this clock, the new log-in's an hour behind it.
    struct Case
    {
        const char* what;
        bool renewedElsewhere;
        // Offsets in ms from now. The session's stamp is -1000 or an hour ahead; the new log-in's
        // is +1000 or an hour behind.
        juce::int64 sessionStampMs, newLogInStampMs;    // from this clock's time
    };

    constexpr juce::int64 anHourMs = 3600000;
    const Case cases[] {
        { "renewed elsewhere",                                      true,  -1000,    0 },
        { "renewed elsewhere, the session stamped an hour ahead",   true,  anHourMs, 0 },
        { "logged in anew elsewhere",                               false, -1000,    1000 },
        { "logged in anew elsewhere by a clock an hour behind",     false, -1000,    -anHourMs },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RecordingLogger log;
        // The service knows only tok-A as a live session, so ending it can succeed.
        service.keepSessions ({ "tok-A" });
        const auto sessionMadeMs = juce::Time::currentTimeMillis() + c.sessionStampMs;
        ASSERT_EQ (AccountTokenFile::writeLocked (file, { true, "tok-A" }, sessionMadeMs), juce::String());

        auto handler = makeHandler();
        bool wasRead = false;
        ASSERT_EQ (handler->loadTokens (wasRead).token, "tok-A");

        // The log-out answer is refused with 401 and hangs, for one request only.
        service.setFault (Answer::route ("/user/logout").status (401).body ("{}").hang().times (1));
        service.clearRequests();
        handler->logout();
        ASSERT_TRUE (service.waitForRequests (1));
        // The file goes at once, while the log-out is still out.
        ASSERT_FALSE (file.exists());

        service.keepSessions ({ "tok-B" });
        // A renewal keeps the session's stamp; a new log-in gets its own. In the cases, the same
        // stamp counts as the same session even an hour ahead, and another stamp counts as a new
        // log-in even an hour behind.
        const auto stampMs = c.renewedElsewhere ? sessionMadeMs : juce::Time::currentTimeMillis() + c.newLogInStampMs;
        ASSERT_EQ (AccountTokenFile::writeLocked (file, { true, "tok-B" }, stampMs), juce::String());
        service.release();

        const auto outcome = awaitRemoteLogoutOutcome (*handler);

        ASSERT_TRUE (outcome.has_value());
        // For a renewal, the session is ended (true, no live session left) and the file goes. For
        // a new log-in, its file stays and the refusal is logged once.
        EXPECT_EQ (*outcome, c.renewedElsewhere);
        EXPECT_EQ (service.getLiveSessions().isEmpty(), c.renewedElsewhere);
        EXPECT_EQ (file.exists(), ! c.renewedElsewhere) << "a later log-in stands";
        EXPECT_EQ (log.getLines ("refused to end the account's session").size(), c.renewedElsewhere ? 0 : 1);

        destroy (handler);
        file.deleteFile();
        service.reset();
    }
}

TEST_F (ContentStatusHandlerTest, ALogInWhoseFormerSessionTheServiceHadEndedKeepsTheNewSession)
{
    // The file's session ended at the service meanwhile (it expired, say); the user logs in as
    // another user, just after the file was written (within the same millisecond, may be) or later.
    const auto file = ContentStatusHandler::getTokensFile();

    for (const juce::int64 writtenAgoMs : { 0, 1000 })
    {
        SCOPED_TRACE (writtenAgoMs == 0 ? "the file written just before the log-in" : "the file written a second before the log-in");
        RecordingLogger log;
        // No live session at the service, so ending tok-A is refused.
        service.keepSessions ({});
        ASSERT_EQ (AccountTokenFile::writeLocked (file, { true, "tok-A" }, juce::Time::currentTimeMillis() - writtenAgoMs), juce::String());

        auto handler = makeHandler();
        bool wasRead = false;
        ASSERT_EQ (handler->loadTokens (wasRead).token, "tok-A");
        // Logging in as another user must end the old session and keep the new one, even when the
        // file was stamped in the same millisecond.
        const auto made = handler->loginSync ("bob", password);
        ASSERT_TRUE (made.loginSuccessful);

        const auto outcome = awaitRemoteLogoutOutcome (*handler);

        ASSERT_TRUE (outcome.has_value());
        EXPECT_FALSE (*outcome) << "the former session had ended";
        // The new session is the one in the file and the only one at the service.
        EXPECT_EQ (decipherTokenFile()["token"].toString(), made.token);
        EXPECT_EQ (service.getLiveSessions(), juce::StringArray (made.token));
        EXPECT_EQ (log.getLines ("refused to end the account's session").size(), 1);

        destroy (handler);
        file.deleteFile();
        service.reset();
    }
}

//==============================================================================
namespace
{
    constexpr const char* newSessionAnswer =
        R"({"current_user":{"uid":43,"name":"server-name"},"token":"tok-NEW","logout_token":"out-NEW"})";

    /** Runs the call on a thread of its own that may not change the mode of a file it does not
        own, as nobody may on a drive without owner permissions. Capabilities belong to a thread,
        so the rest of the program keeps its own. False when the thread could not give it up. */
    bool withoutOwnerOverride (const std::function<void()>& call)
    {
        bool dropped = false;

        // Capabilities belong to a thread, so only this thread loses CAP_FOWNER, and join waits
        // for the call to finish.
        std::thread ([&]
        {
            // Version 3 capability sets are read and written as two 32-bit words.
            __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
            __user_cap_data_struct data[2] {};

            if (::syscall (SYS_capget, &header, data) != 0)
                return;

            // CAP_FOWNER / 32 picks the word and CAP_FOWNER % 32 the bit; only the effective set
            // is cleared.
            data[CAP_FOWNER / 32].effective &= ~(1u << (CAP_FOWNER % 32));

            if (::syscall (SYS_capset, &header, data) != 0)
                return;

            // The call runs only after the drop succeeds, so a false return means it never ran.
            dropped = true;
            call();
        }).join();

        return dropped;
    }

    /** A loopback port on which nothing listens. */
    int refusedPort()
    {
        juce::StreamingSocket socket;
        // Port 0 lets the system choose a free port. Reading it and closing the socket leaves a
        // port on which nothing listens; 0 when no listener could be made.
        if (! socket.createListener (0, "127.0.0.1"))
            return 0;
        const auto port = socket.getBoundPort();
        socket.close();
        return port;
    }
}

TEST_F (ContentStatusHandlerTest, ARenewalThatLostTheRaceToANewLogInLeavesTheNewSessionAlone)
{
    // A login status of 1 lets the handler's own start-up routine go on to renew the loaded
    // session.
    answer ("/user/loginstatus", R"({"status":1})");
    ASSERT_EQ (ContentStatusHandler::saveTokens ({ true, "tok-OLD" }), juce::String());

    auto handler = makeHandler();
    bool wasRead = false;
    ASSERT_EQ (handler->loadTokens (wasRead).token, "tok-OLD");

    // The start-up routine's renewal of the old session is held by the service.
    service.setAnswer (FakeContentService::Answer::route ("/user/refresh").body (refreshAnswer).hang());
    service.clearRequests();
    ASSERT_TRUE (handler->startStartUpRoutine());
    // Three requests are out, the last of them the held renewal.
    ASSERT_TRUE (service.waitForRequests (3));
    ASSERT_TRUE (lastRequest().path.endsWith ("/user/refresh"));

    // Meanwhile the user logs out and in again.
    handler->logout();
    answer ("/user/login", newSessionAnswer);
    // The new session is made while the old one's renewal is still held.
    ASSERT_EQ (handler->loginSync ("anna", password).token, "tok-NEW");

    service.release();
    while (handler->isStartUpRoutineRunning())
        juce::Thread::sleep (5);

    // After the release, the stale renewal must not replace the new token in the handler or in the
    // file.
    EXPECT_EQ (handler->getTokens().token, "tok-NEW");
    EXPECT_EQ (handler->getEventTracker()->getUserId(), 0) << "the tracker's user is the processor's to set";
    EXPECT_EQ (decipherTokenFile()["token"].toString(), "tok-NEW");
    // The listener hears of one log-in only: not of the ended session, and not again from the
    // renewal.
    EXPECT_EQ (listener.getCalls(), juce::StringArray ("started", "login", "finished"))
        << "neither an ended session nor a second log-in is reported";
    ASSERT_EQ (listener.getLogins().size(), 1u);
    EXPECT_TRUE (listener.getLogins().front().loginSuccessful);
}

TEST_F (ContentStatusHandlerTest, OnlyARenewalTheServiceRefusedRemovesTheTokenFile)
{
    struct Case
    {
        const char* what;
        FakeContentService::Answer refresh;
        bool fileKept;
    };

    using Answer = FakeContentService::Answer;
    // Only 401 and 403 remove the file. Server errors, a closed connection, a timeout and an
    // answer without a token keep it.
    const Case cases[] {
        { "refused 401",          Answer::route ("/user/refresh").status (401).body ("{}"),         false },
        { "forbidden 403",        Answer::route ("/user/refresh").status (403).body ("{}"),         false },
        { "server error 500",     Answer::route ("/user/refresh").status (500).body ("{}"),         true },
        { "unavailable 503",      Answer::route ("/user/refresh").status (503).body ("<p/>").contentType ("text/html"), true },
        { "connection closed",    Answer::route ("/user/refresh").closeConnection(),                 true },
        { "time-out",             Answer::route ("/user/refresh").body (refreshAnswer).hang(),       true },
        { "answer without token", Answer::route ("/user/refresh").body ("{}"),                       true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        answer ("/user/refresh", refreshAnswer);
        // A 2 s timeout makes the hanging case end as a timeout.
        auto handler = makeHandler (std::chrono::seconds (2));
        ASSERT_EQ (handler->loginSync ("anna", password).token, "tok-SECRET-1");

        service.setAnswer (c.refresh);
        EXPECT_FALSE (handler->refreshTokens());
        // Releases a hanging answer so it cannot hold up the next round.
        service.release();

        EXPECT_EQ (ContentStatusHandler::getTokensFile().existsAsFile(), c.fileKept);
        // A failed renewal leaves the held token as it was, whether or not the file goes.
        EXPECT_EQ (handler->getTokens().token, "tok-SECRET-1") << "a failed renewal changes nothing held";

        if (c.fileKept)
            EXPECT_EQ (decipherTokenFile()["token"].toString(), "tok-SECRET-1");
    }

    // No network at all: nothing answers where the service should be.
    ASSERT_EQ (ContentStatusHandler::saveTokens ({ true, "tok-A" }), juce::String());
    // Nothing answers on this loopback port, so the refused connection must keep the file like any
    // other failure that is not a refusal.
    const auto unreachable = makeHandlerFor (ServiceEndpoints ("http://127.0.0.1:" + juce::String (refusedPort()), {}, {}));
    bool wasRead = false;
    ASSERT_EQ (unreachable->loadTokens (wasRead).token, "tok-A");
    EXPECT_FALSE (unreachable->refreshTokens());
    EXPECT_EQ (decipherTokenFile()["token"].toString(), "tok-A");
}

TEST_F (ContentStatusHandlerTest, ALogInIsRememberedWhereTheAccountFolderCannotBeMadePrivate)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a folder owned by another user, which only root can make";

    struct CapturingLogger final : juce::Logger
    {
        void logMessage (const juce::String& message) override  { const std::lock_guard<std::mutex> g (lock); lines.add (message); }
        std::mutex lock;
        juce::StringArray lines;
    } logger;

    // The folder belongs to someone else, as every folder of a drive without owners seems to.
    const auto folder = ContentStatusHandler::getTokensFile().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // Only root can give the folder to another user; if that fails, the test is skipped.
    if (::chown (folder.getFullPathName().toRawUTF8(), 65534, 65534) != 0)
        GTEST_SKIP() << "no other user to give the folder to";

    auto handler = makeHandler();
    juce::Logger::setCurrentLogger (&logger);

    TokensDescription held;
    // Without CAP_FOWNER the folder's mode cannot be changed, yet the log-in must be saved; false
    // means the capability could not be dropped.
    ASSERT_TRUE (withoutOwnerOverride ([&]
    {
        // The failing chmod shows the folder's mode is out of reach; an assertion in this lambda
        // returns only from the lambda.
        ASSERT_NE (::chmod (folder.getFullPathName().toRawUTF8(), 0700), 0) << "the folder's mode must be out of reach";
        held = handler->loginSync ("anna", password);
        ASSERT_EQ (ContentStatusHandler::saveTokens (held), juce::String());
    }));

    juce::Logger::setCurrentLogger (nullptr);

    // Saved, enciphered and private as a file; a restart finds the log-in.
    EXPECT_EQ (decipherTokenFile()["token"].toString(), "tok-SECRET-1");
    // The file itself is still private, and a new handler can read it back.
    EXPECT_EQ (modeOf (ContentStatusHandler::getTokensFile()), 0600);
    auto restarted = makeHandler();
    bool wasRead = false;
    EXPECT_EQ (restarted->loadTokens (wasRead).token, "tok-SECRET-1");
    EXPECT_TRUE (wasRead);

    int folderLines = 0;
    for (const auto& line : logger.lines)
    {
        folderLines += line.contains ("account folder") ? 1 : 0;
        EXPECT_FALSE (line.contains ("tok-SECRET")) << line;
    }
    // The folder's problem is logged once, though construction, log-in and save each meet it, and
    // no line may hold the token.
    EXPECT_EQ (folderLines, 1) << "said once, however often the file is saved";
}

TEST_F (ContentStatusHandlerTest, AReleaseBuildTakesNeitherTheServiceNorItsCertificateFromTheEnvironment)
{
    answer ("/user/login", loginAnswer);
    const auto caFile = ContentStatusHandler::getTokensFile().getSiblingFile ("ca.pem");
    // Both variables point at the fake service and at a certificate file beside the tokens.
    const ScopedEnvironment origin ("VS_SERVICE_ORIGIN", service.getOrigin().toRawUTF8());
    const ScopedEnvironment certificates ("VS_TEST_CA_FILE", caFile.getFullPathName().toRawUTF8());

    using Policy = ServiceEndpoints::HostPolicy;

    for (const auto policy : { Policy::loopbackOnly, Policy::anyHost })
    {
        const bool release = policy == Policy::anyHost;
        SCOPED_TRACE (release ? "release build" : "test build");

        // loopbackOnly takes the service origin and CA file from the environment; anyHost ignores
        // both, leaving no extra CA file.
        const auto fromEnvironment = ServiceEndpoints::fromEnvironment (policy);
        EXPECT_EQ (fromEnvironment.getExtraCaFile(), release ? juce::File() : caFile);

        const auto handler = makeHandlerFor (fromEnvironment);
        service.clearRequests();

        // With anyHost the log-in must fail without sending anything to the origin the environment
        // named.
        EXPECT_EQ (handler->loginSync ("anna", password).loginSuccessful, ! release);
        EXPECT_EQ (service.getRequests().size(), release ? 0u : 1u) << "no log-in goes where the environment says";
    }
}
