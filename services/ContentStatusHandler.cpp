#include "services/ContentStatusHandler.h"

#include "content/OrbisonicDCLoader.h"
#include "content/OrbisonicDCParserDownloader.h"
#include "core/JsonFiles.h"
#include "platform/PlatformFolders.h"
#include "platform/SharedFileLock.h"
#include "services/EventTracker.h"
#include "services/OVAPIWrapper.h"
#include "services/StartUpRoutine.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

namespace
{
    /** The process's part of the token file's lock. */
    std::mutex& tokenFileMutex()
    {
        static std::mutex lock;
        return lock;
    }

    /** Every operation on the token file, by any handler of any host of the user, holds this
        lock: the process's own first, so that its handlers queue there, then the one shared with
        the other processes. When that cannot be had (a folder that refuses the lock's companion
        file, a process that never lets go) the operation goes on under the process's own. */
    struct TokenFileLock
    {
        const std::lock_guard<std::mutex> inThisProcess { tokenFileMutex() };
        const SharedFileLock acrossProcesses { ContentStatusHandler::getTokensFile() };
    };

    /** Reads the token file; nothing when it is missing or cannot be deciphered or parsed. The
        caller holds the token file's lock. */
    std::optional<TokensDescription> readTokensFile()
    {
        const auto file = ContentStatusHandler::getTokensFile();
        juce::var value;

        if (file.existsAsFile()
            && readEncryptedJSONFile (file, value, TokensDescription::getFileKeyText()).wasOk() && value.isObject())
            return TokensDescription::fromJSON (value);

        return std::nullopt;
    }

    constexpr int tokenFileMode = 0600;
    constexpr mode_t accountFolderMode = 0700;

    /** The account folder, created when missing and made private to the user where its file
        system allows. A folder that cannot be made private (a drive without owner permissions)
        still holds the enciphered file: that is logged once per process, and the save goes on;
        `isPrivate` tells which it was. A link in the account folder's place leads to a folder
        that is not ours (a shared or synchronised one, say): its mode is left as it is. */
    juce::Result prepareAccountFolder (const juce::File& folder, bool& isPrivate)
    {
        isPrivate = false;

        if (! folder.isDirectory())
            if (const auto created = folder.createDirectory(); created.failed())
                return created;

        // Never through a link in the folder's own place (the call refuses one).
        const auto path = folder.getFullPathName();

        if (::fchmodat (AT_FDCWD, path.toRawUTF8(), accountFolderMode, AT_SYMLINK_NOFOLLOW) != 0)
        {
            const int error = errno;
            struct stat node {};

            if (::lstat (path.toRawUTF8(), &node) == 0 && S_ISLNK (node.st_mode))
                return juce::Result::ok();

            static std::atomic<bool> logged { false };

            if (! logged.exchange (true))
                juce::Logger::writeToLog ("The account folder could not be made private to the user: "
                                          + juce::String (std::strerror (error)));

            return juce::Result::ok();
        }

        isPrivate = true;
        return juce::Result::ok();
    }
}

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
      tracker (std::make_shared<EventTracker> (facade))
{
    startUpRoutine->body = std::make_unique<::StartUpRoutine>();

    {
        const TokenFileLock locked;
        bool isPrivate = false;
        prepareAccountFolder (getTokensFile().getParentDirectory(), isPrivate);     // a failure shows when saving
    }
}

ContentStatusHandler::~ContentStatusHandler()
{
    {
        const std::lock_guard<std::mutex> guard (startLock);
        stopping = true;        // from here on nothing starts
    }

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
    const TokenFileLock locked;
    return writeTokensLocked (record);
}

juce::String ContentStatusHandler::writeTokensLocked (const TokensDescription& record)
{
    const auto file = getTokensFile();

    bool folderIsPrivate = false;

    if (const auto folder = prepareAccountFolder (file.getParentDirectory(), folderIsPrivate); folder.failed())
        return folder.getErrorMessage();

    auto stamped = record;
    stamped.timeStamp = juce::String (juce::Time::currentTimeMillis());

    const auto json = stamped.toJSON();
    auto written = writeEncryptedJSONFile (file, json, TokensDescription::getFileKeyText(), tokenFileMode);

    // A drive that refused the folder's mode refuses the file's too: the file then keeps the
    // mode the drive gives it, its content enciphered all the same.
    if (written.failed() && ! folderIsPrivate)
        written = writeEncryptedJSONFile (file, json, TokensDescription::getFileKeyText(), AtomicFileWriter::keepCurrentMode);

    return written.getErrorMessage();
}

TokensDescription ContentStatusHandler::loadTokens (bool& wasRead)
{
    TokensDescription record;
    wasRead = false;

    {
        const TokenFileLock locked;

        // A file that cannot be deciphered or parsed counts as "not logged in"; it stays for the
        // next successful log-in to replace.
        if (const auto stored = readTokensFile())
        {
            record = *stored;
            wasRead = true;
        }
    }

    facade->setTokens (record);
    tracker->setUserId (record.user_id);
    return facade->getTokens();
}

void ContentStatusHandler::saveHeldTokens()
{
    const TokenFileLock locked;
    const auto held = facade->getTokens();

    // A log-out since the answer arrived has emptied the record: then nothing is written.
    if (held.token.isNotEmpty())
        writeTokensLocked (held);
}

bool ContentStatusHandler::refreshTokens()
{
    const auto checking = lockSessionCheck ([] { return false; });
    const auto session = facade->getSessionGeneration();
    bool refused = false;

    if (facade->refreshTokens (refused))
    {
        saveHeldTokens();
        return true;
    }

    // Only a renewal that the service refused ends the remembered session: no network, a
    // time-out or a server error says nothing about it.
    return refused && endRefusedSession (session, HeldRecord::keep) == RefusedSession::takenFromFile;
}

std::unique_ptr<SharedFileLock> ContentStatusHandler::lockSessionCheck (const std::function<bool()>& shouldStop) const
{
    // The holder asks the service twice at most (status and renewal), each within the request
    // time-out: one that holds the lock far longer is stuck, and this check goes on without it.
    const std::chrono::duration<double, std::milli> longestWait = 2 * facade->getRequestTimeout() + std::chrono::seconds (10);

    return std::make_unique<SharedFileLock> (getTokensFile().getSiblingFile (sessionCheckName), longestWait.count(), shouldStop);
}

ContentStatusHandler::RefusedSession ContentStatusHandler::endRefusedSession (std::uint64_t session, HeldRecord held)
{
    // Under the file's lock, so that a log-in that replaces the session meanwhile writes its file
    // after this removal, never before it, and a renewal elsewhere is either in the file already
    // or not made at all.
    const TokenFileLock locked;

    const auto refusedToken = facade->getTokens().token;

    // Another instance or host renewed the session, or logged in anew: the file holds the live
    // session of them all, which this instance takes. (A session replaced here meanwhile is not
    // taken over: replaceTokensOf refuses it.)
    if (const auto stored = readTokensFile(); stored.has_value() && stored->token.isNotEmpty() && stored->token != refusedToken)
    {
        if (! facade->replaceTokensOf (session, *stored))
            return RefusedSession::replacedMeanwhile;

        tracker->setUserId (stored->user_id);
        return RefusedSession::takenFromFile;
    }

    const bool stillHeld = held == HeldRecord::clear ? facade->clearTokensOf (session)
                                                     : facade->getSessionGeneration() == session;

    // A log-in or log-out that happened meanwhile has its own file (or none): left alone.
    if (! stillHeld)
        return RefusedSession::replacedMeanwhile;

    getTokensFile().deleteFile();
    return RefusedSession::ended;
}

bool ContentStatusHandler::logout()
{
    const auto heldToken = facade->getTokens().token;

    tracker->trackLogOut();     // still carries the user id
    tracker->setUserId (0);

    {
        const TokenFileLock locked;
        facade->clearTokens();
        getTokensFile().deleteFile();
    }

    const std::lock_guard<std::mutex> guard (startLock);

    if (! stopping && heldToken.isNotEmpty())
    {
        logoutThread->add ([this, heldToken]
        {
            const bool accepted = facade->userLogout (heldToken);
            const std::lock_guard<std::mutex> outcomes (outcomesLock);
            remoteLogoutOutcome = accepted;
        });
    }

    return true;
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
    const auto result = facade->userLogin (userName, password);
    password = {};

    // The file is written before anyone hears of the log-in.
    if (result.loginSuccessful)
        saveHeldTokens();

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
