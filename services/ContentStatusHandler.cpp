#include "services/ContentStatusHandler.h"

#include "content/OrbisonicDCLoader.h"
#include "content/OrbisonicDCParserDownloader.h"
#include "core/JsonFiles.h"
#include "platform/PlatformFolders.h"
#include "platform/SharedFileLock.h"
#include "services/AccountTokenFile.h"
#include "services/EventTracker.h"
#include "services/OVAPIWrapper.h"
#include "services/StartUpRoutine.h"

#include <algorithm>
#include <chrono>
#include <deque>

//==============================================================================
/** A thread of the handler: never killed; its destructor waits for it to end. */
class ContentStatusHandler::ServiceThread : public juce::Thread
{
public:
    using juce::Thread::Thread;

    ~ServiceThread() override
    {
        signalThreadShouldExit();
        notify();
        waitForThreadToExit (-1);
    }
};

/** The start-up routine's thread: runs the replaceable routine body. */
class ContentStatusHandler::StartUpRoutine final : public ServiceThread
{
public:
    explicit StartUpRoutine (ContentStatusHandler& owner) : ServiceThread ("Service start-up"), handler (owner) {}

    void run() override
    {
        if (body != nullptr)
            body->run (handler, *this);
    }

    std::unique_ptr<StartUpRoutineBody> body;       // replaced only while the thread is idle

private:
    ContentStatusHandler& handler;
};

/** The log-in thread: one log-in per start with the credentials it was given. */
class ContentStatusHandler::LoginThread final : public ServiceThread
{
public:
    explicit LoginThread (ContentStatusHandler& owner) : ServiceThread ("Service log-in"), handler (owner) {}

    void setCredentials (const juce::String& name, const juce::String& secret)
    {
        const std::lock_guard<std::mutex> guard (credentialsLock);
        userName = name;
        password = secret;
    }

    void run() override
    {
        juce::String name, secret;

        {
            // The password leaves the thread object for the request and goes with it.
            const std::lock_guard<std::mutex> guard (credentialsLock);
            name = userName;
            secret = std::exchange (password, juce::String());
        }

        handler.runLogin (std::move (name), std::move (secret));
    }

private:
    ContentStatusHandler& handler;
    std::mutex credentialsLock;
    juce::String userName, password;
};

/** The update-check thread: one query per start. */
class ContentStatusHandler::CheckForUpdatesThread final : public ServiceThread
{
public:
    explicit CheckForUpdatesThread (ContentStatusHandler& owner) : ServiceThread ("Service update check"), handler (owner) {}

    void run() override
    {
        if (! handler.checkForUpdatesNow())
            handler.callListener ([] (ContentStatusListener& l) { l.softwareUpdateCheckFailed(); });
    }

private:
    ContentStatusHandler& handler;
};

/** Runs queued jobs one after another; started with the first job, it waits for more until the
    handler stops. Jobs not begun by then are dropped, or, for a thread made to finish its queue,
    still run before it ends. */
class ContentStatusHandler::JobThread final : public ServiceThread
{
public:
    enum class AtStop { dropQueuedJobs, finishQueuedJobs };

    JobThread (const juce::String& name, AtStop whatToDoAtStop) : ServiceThread (name), atStop (whatToDoAtStop) {}

    /** Queues the job and makes sure the thread runs; the caller checked that the handler is
        not stopping. */
    bool add (std::function<void()> job)
    {
        {
            const std::lock_guard<std::mutex> guard (jobsLock);
            jobs.push_back (std::move (job));
        }

        startThread();      // nothing when it runs already
        notify();
        return true;
    }

    void run() override
    {
        for (;;)
        {
            const bool finishing = atStop == AtStop::finishQueuedJobs;

            if (threadShouldExit() && ! finishing)
                return;

            std::function<void()> job;

            {
                const std::lock_guard<std::mutex> guard (jobsLock);

                if (! jobs.empty())
                {
                    job = std::move (jobs.front());
                    jobs.pop_front();
                }
            }

            if (job)
                job();
            else if (threadShouldExit())
                return;
            else
                wait (-1);
        }
    }

private:
    const AtStop atStop;
    std::mutex jobsLock;
    std::deque<std::function<void()>> jobs;
};

//==============================================================================
ContentStatusHandler::ContentStatusHandler (std::shared_ptr<OrbisonicDCParserDownloader> manager,
                                            std::shared_ptr<OrbisonicDCLoader> library,
                                            const juce::String& pluginFormatName,
                                            const ServiceEndpoints& endpoints)
    : downloadManager (std::move (manager)),
      contentLibrary (std::move (library)),
      facade (std::make_shared<OVAPIWrapper> (pluginFormatName, endpoints)),
      startUpRoutine (std::make_unique<StartUpRoutine> (*this)),
      loginThread (std::make_unique<LoginThread> (*this)),
      updateThread (std::make_unique<CheckForUpdatesThread> (*this)),
      // A log-out that was asked for still reaches the service when the plug-in closes at once
      // (within the closing grace, when the service answers).
      logoutThread (std::make_unique<JobThread> ("Service log-out", JobThread::AtStop::finishQueuedJobs)),
      downloadThread (std::make_unique<JobThread> ("Service download start", JobThread::AtStop::dropQueuedJobs)),
      tracker (std::make_shared<EventTracker> (facade)),
      tokenFile (std::make_shared<AccountTokenFile> (getTokensFile(), facade, [this] (const TokensDescription& record)
      {
          // Another instance or host logged out, in or anew, or renewed: this one follows.
          tracker->setUserId (record.user_id);
          callListener ([&record] (ContentStatusListener& l) { l.sessionFollowed (record); });
      },
      [this] (const AccountTokenFile::EndedSessions& ended) { return endSessionsAtService (ended); }))
{
    startUpRoutine->body = std::make_unique<::StartUpRoutine>();

    bool isPrivate = false;
    AccountTokenFile::prepareFolder (getTokensFile().getParentDirectory(), isPrivate);     // a failure shows when saving

    // Before each request of the held session: has the file of the one session changed?
    facade->setBeforeRequest ([weakFile = std::weak_ptr<AccountTokenFile> (tokenFile)]
    {
        if (const auto file = weakFile.lock())
            file->follow();
    });
}

ContentStatusHandler::~ContentStatusHandler()
{
    {
        const std::lock_guard<std::mutex> guard (startLock);
        stopping = true;        // from here on nothing starts
    }

    // The facade may outlive the handler (the tracker holds it): nothing follows the file for it.
    facade->setBeforeRequest ({});
    tokenFile->stopReporting();

    removeListener();

    juce::Thread* const threads[] = { startUpRoutine.get(), loginThread.get(), updateThread.get(),
                                      logoutThread.get(), downloadThread.get() };

    for (auto* thread : threads)
    {
        thread->signalThreadShouldExit();
        thread->notify();
    }

    // The requests under way, the usage events' among them, get a short grace together: a
    // service that answers still hears a log-out asked for just before closing, or the session's
    // last event. Then they are cancelled, so that a service that stalls never holds the host up
    // for the request time-out, and the threads end with them.
    const auto deadline = std::chrono::steady_clock::now() + OVAPIWrapper::closingGrace;

    for (auto* thread : threads)
        thread->waitForThreadToExit (OVAPIWrapper::millisecondsUntil (deadline));

    tracker->finishRunningEvents (deadline);
    facade->cancelRequests();

    for (auto* thread : threads)
        thread->waitForThreadToExit (-1);
}

//==============================================================================
void ContentStatusHandler::setListener (ContentStatusListener* newListener)
{
    const std::lock_guard<std::recursive_mutex> guard (listenerLock);
    listener = newListener;
}

void ContentStatusHandler::removeListener()
{
    setListener (nullptr);
}

void ContentStatusHandler::callListener (const std::function<void (ContentStatusListener&)>& call) const
{
    const std::lock_guard<std::recursive_mutex> guard (listenerLock);

    if (listener != nullptr)
        call (*listener);
}

bool ContentStatusHandler::startServiceThread (juce::Thread& thread)
{
    const std::lock_guard<std::mutex> guard (startLock);
    return ! stopping && thread.startThread();
}

//==============================================================================
bool ContentStatusHandler::setStartUpRoutine (std::unique_ptr<StartUpRoutineBody> body)
{
    const std::lock_guard<std::mutex> guard (startLock);

    if (startUpRoutine->isThreadRunning())
        return false;

    startUpRoutine->body = std::move (body);
    return true;
}

bool ContentStatusHandler::startStartUpRoutine()
{
    return startServiceThread (*startUpRoutine);
}

bool ContentStatusHandler::isStartUpRoutineRunning() const
{
    return startUpRoutine->isThreadRunning();
}

bool ContentStatusHandler::stopStartUpRoutine()
{
    startUpRoutine->signalThreadShouldExit();
    return startUpRoutine->waitForThreadToExit (-1);
}

TokensDescription ContentStatusHandler::getTokens() const
{
    return facade->getTokens();
}

//==============================================================================
juce::File ContentStatusHandler::getTokensFile()
{
    return PlatformFolders::getProductDocumentsFolder().getChildFile (accountFolderName).getChildFile (tokensFileName);
}

juce::String ContentStatusHandler::saveTokens (const TokensDescription& record)
{
    const auto file = getTokensFile();
    const auto locked = AccountTokenFile::lock (file, SharedFileLock::defaultTimeoutMs);

    // Never written without the lock.
    if (! locked->isLocked())
        return "The token file could not be locked.";

    return AccountTokenFile::writeLocked (file, record, juce::Time::currentTimeMillis());
}

TokensDescription ContentStatusHandler::loadTokens (bool& wasRead)
{
    // Read without the lock, which another process may hold for long: the file is only ever
    // replaced all at once or removed.
    const auto record = tokenFile->load (wasRead);
    tracker->setUserId (record.user_id);
    return record;
}

void ContentStatusHandler::followTokenFile()
{
    tokenFile->follow();
}

double ContentStatusHandler::getLongestSessionCheckMs() const
{
    // The holder asks the service twice at most (status and renewal), each within the request
    // time-out: one that holds the lock far longer is stuck, and this check goes on without it.
    const std::chrono::duration<double, std::milli> longestWait = 2 * facade->getRequestTimeout() + std::chrono::seconds (10);
    return longestWait.count();
}

bool ContentStatusHandler::renewHeldSession (bool& refused, const std::function<bool()>& shouldStop)
{
    refused = false;
    bool renewed = false;

    tokenFile->renewLocked (shouldStop ? getLongestSessionCheckMs() : (double) SharedFileLock::defaultTimeoutMs, shouldStop,
                            [&] { return renewed = facade->refreshTokens (refused); });
    return renewed;
}

bool ContentStatusHandler::refreshTokens()
{
    const auto checking = lockSessionCheck ([] { return false; });
    tokenFile->follow();
    const auto session = facade->getSessionGeneration();
    bool refused = false;

    if (renewHeldSession (refused))
        return true;

    // Only a renewal that the service refused ends the remembered session: no network, a
    // time-out or a server error says nothing about it.
    if (! refused || endRefusedSession (session, HeldRecord::keep) != RefusedSession::takenFromFile)
        return false;

    // The session taken from the file is live only once the service has accepted it.
    const auto taken = facade->getSessionGeneration();
    bool answered = false;

    if (facade->checkLoginStatus (answered))
        return true;

    if (answered)
        endRefusedSession (taken, HeldRecord::keep);

    return false;
}

std::unique_ptr<SharedFileLock> ContentStatusHandler::lockSessionCheck (const std::function<bool()>& shouldStop) const
{
    return AccountTokenFile::lock (getTokensFile().getSiblingFile (sessionCheckName), getLongestSessionCheckMs(), shouldStop);
}

ContentStatusHandler::RefusedSession ContentStatusHandler::endRefusedSession (std::uint64_t session, HeldRecord held,
                                                                              const std::function<bool()>& shouldStop)
{
    auto outcome = RefusedSession::notDecided;

    // Under the file's lock, so that a log-in that replaces the session meanwhile writes its file
    // after this removal, never before it, and a renewal elsewhere is either in the file already
    // or not made at all.
    tokenFile->changeLocked (shouldStop ? getLongestSessionCheckMs() : (double) SharedFileLock::defaultTimeoutMs, shouldStop, [&] (bool changedElsewhere)
    {
        const auto refusedToken = facade->getTokens().token;

        // Another instance or host renewed the session, or logged in anew: the file holds the
        // live session of them all, which this instance takes. (A session replaced here
        // meanwhile is not taken over: replaceTokensOf refuses it.)
        if (const auto stored = AccountTokenFile::read (getTokensFile());
            stored.has_value() && stored->token.isNotEmpty() && stored->token != refusedToken)
        {
            if (! facade->replaceTokensOf (session, *stored))
            {
                outcome = RefusedSession::replacedMeanwhile;
                return;
            }

            tracker->setUserId (stored->user_id);
            outcome = RefusedSession::takenFromFile;
            return;
        }

        const bool stillHeld = held == HeldRecord::clear ? facade->clearTokensOf (session)
                                                         : facade->getSessionGeneration() == session;

        // A log-in or log-out that happened meanwhile has its own file (or none): left alone.
        if (! stillHeld)
        {
            outcome = RefusedSession::replacedMeanwhile;
            return;
        }

        // Removed elsewhere since this instance read it: the user logged out there (or heard
        // there that the session ended), which is no news to tell here.
        if (changedElsewhere && ! getTokensFile().exists())
        {
            if (held == HeldRecord::clear)
                tracker->setUserId (0);

            outcome = RefusedSession::endedElsewhere;
            return;
        }

        getTokensFile().deleteFile();
        outcome = RefusedSession::ended;
    });

    return outcome;
}

bool ContentStatusHandler::logout()
{
    // The record goes first, so that no request from here on (the log-out's usage event
    // included) carries the session; the event still carries the user id.
    tokenFile->beginChange();
    facade->clearTokens();
    tokenFile->endChange (true);

    tracker->trackLogOut();
    tracker->setUserId (0);

    // The session that ends is the one the file holds when the removal is written, under its
    // lock: another instance or host may have renewed the one held here. One short try for the
    // lock; while another process holds it, the token file's writer removes the file once it is
    // free, and the service hears of the log-out then (endSessionsAtService).
    tokenFile->writePending (AccountTokenFile::shortTryMs);
    return true;
}

bool ContentStatusHandler::endSessionsAtService (const AccountTokenFile::EndedSessions& ended)
{
    const std::lock_guard<std::mutex> guard (startLock);

    if (stopping)
        return false;

    return logoutThread->add ([this, ended]
    {
        bool accepted = true;

        for (const auto& token : ended.tokens)
            accepted = endSessionAtService (token, token == ended.fileToken ? std::optional<juce::String> (ended.fileStamp)
                                                                            : std::nullopt) && accepted;

        const std::lock_guard<std::mutex> outcomes (outcomesLock);
        remoteLogoutOutcome = accepted;
    });
}

bool ContentStatusHandler::endSessionAtService (const juce::String& token, const std::optional<juce::String>& recordStamp)
{
    bool refused = false;

    if (facade->userLogout (token, refused))
        return true;

    // Refused: another instance or host may have renewed the file's session after the change
    // read the file (one that did not follow it). The session the file holds now ends too when
    // it is such a renewal, which keeps the ended record's time stamp; a log-in written there
    // since stands, whatever its host's clock said.
    juce::String renewed;

    if (refused && recordStamp.has_value())
    {
        const auto& thread = *logoutThread;

        tokenFile->changeLocked (getLongestSessionCheckMs(), [&thread] { return thread.threadShouldExit(); }, [&] (bool)
        {
            const auto file = getTokensFile();

            if (const auto stored = AccountTokenFile::read (file);
                stored.has_value() && stored->token.isNotEmpty() && stored->token != token && stored->timeStamp == *recordStamp)
            {
                renewed = stored->token;
                file.deleteFile();
            }
        });
    }

    if (renewed.isNotEmpty() && facade->userLogout (renewed, refused))
        return true;

    juce::Logger::writeToLog (refused ? juce::String ("The service refused to end the account's session: it had ended already.")
                                      : juce::String ("The service could not be told that the account's session ended: it stays "
                                                      "open there until it expires."));
    return false;
}

std::optional<bool> ContentStatusHandler::collectRemoteLogoutOutcome()
{
    const std::lock_guard<std::mutex> guard (outcomesLock);
    return std::exchange (remoteLogoutOutcome, std::nullopt);
}

//==============================================================================
bool ContentStatusHandler::loginAsync (const juce::String& userName, const juce::String& password)
{
    const std::lock_guard<std::mutex> guard (startLock);

    // While a log-in runs the new credentials are not kept: no password waits in memory.
    if (stopping || loginThread->isThreadRunning())
        return false;

    loginThread->setCredentials (userName, password);

    if (loginThread->startThread())
        return true;

    loginThread->setCredentials ({}, {});
    return false;
}

TokensDescription ContentStatusHandler::loginSync (const juce::String& userName, const juce::String& password)
{
    runLogin (userName, password);
    return facade->getTokens();
}

void ContentStatusHandler::runLogin (juce::String userName, juce::String password)
{
    // The held session is being replaced: the file is not followed meanwhile.
    tokenFile->beginChange();
    const auto result = facade->userLogin (userName, password);
    password = {};
    tokenFile->endChange (result.loginSuccessful);

    // The file is written before anyone hears of the log-in, unless another process holds its
    // lock: then the log-in is told at once and the token file's writer writes it.
    if (result.loginSuccessful)
        tokenFile->writePending (AccountTokenFile::shortTryMs);

    callListener ([this] (ContentStatusListener& l) { l.loginStateChanged (facade->getTokens()); });
}

//==============================================================================
bool ContentStatusHandler::startUpdateCheck()
{
    return startServiceThread (*updateThread);
}

bool ContentStatusHandler::checkForUpdatesNow()
{
    return facade->checkSoftwareUpdate ([this] (SoftwareUpdateDescription update)
    {
        callListener ([&update] (ContentStatusListener& l) { l.softwareUpdateAvailable (update); });
    });
}

//==============================================================================
int ContentStatusHandler::startContentDownload (juce::int64 id, eDCType kind, juce::StringArray& errors,
                                                ContentDescriptionVariant description)
{
    const auto link = facade->getFullFileDownloadLink (id, kind);
    return downloadManager->startDownload (id, kind, link, errors, std::move (description));
}

bool ContentStatusHandler::startContentDownloadAsync (juce::int64 id, eDCType kind, ContentDescriptionVariant description)
{
    const std::lock_guard<std::mutex> guard (startLock);

    if (stopping)
        return false;

    juce::uint64 serial = 0;

    {
        const std::lock_guard<std::mutex> outcomes (outcomesLock);
        serial = ++lastStartSerial;
        pendingStarts[serial] = { id, false };
    }

    return downloadThread->add ([this, serial, id, kind, item = std::move (description)]
    {
        if (isStartCancelled (serial, false))
            return;     // cancelled before it began: no request, nothing to report

        DownloadStart start;
        start.id = id;
        start.kind = kind;
        start.result = startContentDownload (id, kind, start.errors, item);

        if (isStartCancelled (serial, true))
        {
            // Cancelled while the link was asked for: the download goes as soon as it exists,
            // and a refusal is no news to the user who cancelled.
            if (start.result == 0)
                downloadManager->cancelDownload (id);
            return;
        }

        const std::lock_guard<std::mutex> outcomes (outcomesLock);
        downloadStarts.push_back (std::move (start));
    });
}

bool ContentStatusHandler::isStartCancelled (juce::uint64 serial, bool finished)
{
    const std::lock_guard<std::mutex> guard (outcomesLock);
    const auto found = pendingStarts.find (serial);

    if (found == pendingStarts.end())
        return false;

    const bool cancelled = found->second.cancelled;

    if (finished || cancelled)
        pendingStarts.erase (found);

    return cancelled;
}

void ContentStatusHandler::cancelContentDownload (juce::int64 id)
{
    {
        const std::lock_guard<std::mutex> guard (outcomesLock);

        for (auto& [serial, pending] : pendingStarts)
            if (pending.id == id)
                pending.cancelled = true;
    }

    // A download that exists already stops here; one whose start is still under way stops as
    // soon as the start has made it.
    downloadManager->cancelDownload (id);
}

bool ContentStatusHandler::isDownloadStartPending (juce::int64 id) const
{
    const std::lock_guard<std::mutex> guard (outcomesLock);
    return std::any_of (pendingStarts.begin(), pendingStarts.end(), [id] (const auto& entry) { return entry.second.id == id; });
}

std::vector<ContentStatusHandler::DownloadStart> ContentStatusHandler::collectDownloadStarts()
{
    const std::lock_guard<std::mutex> guard (outcomesLock);
    return std::exchange (downloadStarts, {});
}
