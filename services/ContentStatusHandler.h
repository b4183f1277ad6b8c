#pragma once

#include "core/ContentDescriptionVariant.h"
#include "core/TokensDescription.h"
#include "services/AccountTokenFile.h"
#include "services/ContentStatusListener.h"
#include "webapi/api/ServiceEndpoints.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class EventTracker;
class OrbisonicDCLoader;
class OrbisonicDCParserDownloader;
class OVAPIWrapper;
class SharedFileLock;

/** The plug-in's online side in one object: the service facade, the start-up routine's thread,
    the log-in and update-check threads, the threads that run the editor's log-outs and download
    starts, the token file (AccountTokenFile) and the usage-event tracker. It reports to one ContentStatusListener.

    Nothing here runs a web request on the caller's thread except the operations meant for the
    service threads (loginSync, refreshTokens, checkForUpdatesNow, startContentDownload).
    Destruction refuses new starts, signals every thread, gives the requests under way (usage
    events included) a short grace, then cancels them and waits for every thread; no listener
    call begins once destruction has begun.
*/
class ContentStatusHandler
{
public:
    /** The work of one start-up run, executed on the handler's start-up thread. It should return
        soon after `thread.threadShouldExit()` becomes true, and reports through
        `handler.callListener`. */
    class StartUpRoutineBody
    {
    public:
        virtual ~StartUpRoutineBody() = default;
        virtual void run (ContentStatusHandler& handler, juce::Thread& thread) = 0;
    };

    /** A download started for the editor, as the processor's timer collects it. */
    struct DownloadStart
    {
        juce::int64 id = 0;
        eDCType kind = dcNone;
        int result = -1;                ///< 0 started, -1 refused
        juce::StringArray errors;
    };

    /** The folder below the product's documents folder that holds the token file. */
    static constexpr const char* accountFolderName = "Account";
    static constexpr const char* tokensFileName = "Tokens.json";
    /** Beside the token file: the file whose shared lock the session check holds (never written). */
    static constexpr const char* sessionCheckName = "Tokens.check";

    //==============================================================================
    /** Makes the facade, the (idle) threads with the StartUpRoutine as the start-up work, the
        tracker and the account folder; sends nothing and starts no thread. */
    ContentStatusHandler (std::shared_ptr<OrbisonicDCParserDownloader> downloadManager,
                          std::shared_ptr<OrbisonicDCLoader> contentLibrary,
                          const juce::String& pluginFormatName,
                          const ServiceEndpoints& endpoints = ServiceEndpoints::fromEnvironment());
    ~ContentStatusHandler();

    void setListener (ContentStatusListener* newListener);
    /** Returns once no listener call is under way; none starts afterwards. */
    void removeListener();
    /** Calls the listener, if one is set, under the lock that removeListener takes. */
    void callListener (const std::function<void (ContentStatusListener&)>& call) const;

    //==============================================================================
    /** Replaces the work of the start-up routine; refused (false) while it runs. */
    bool setStartUpRoutine (std::unique_ptr<StartUpRoutineBody> body);
    /** Starts a run; false when one runs already (nothing is queued) or the handler is stopping. */
    bool startStartUpRoutine();
    bool isStartUpRoutineRunning() const;
    /** Asks the run to stop and waits for it. */
    bool stopStartUpRoutine();

    TokensDescription getTokens() const;
    std::shared_ptr<OVAPIWrapper> getAPIWrapper() const           { return facade; }
    std::shared_ptr<EventTracker> getEventTracker() const         { return tracker; }
    std::shared_ptr<OrbisonicDCParserDownloader> getDownloadManager() const   { return downloadManager; }
    std::shared_ptr<OrbisonicDCLoader> getContentLibrary() const              { return contentLibrary; }

    //==============================================================================
    /** "Tokens.json" in the account folder of the product's documents folder. */
    static juce::File getTokensFile();

    /** Writes the record, stamped with the current time, enciphered into the token file (mode
        0600, folder mode 0700 where the folder's file system allows it, replaced all at once),
        under the file's lock (waited for up to its default limit). Empty on success, else the
        failure text; nothing is written without the lock. */
    static juce::String saveTokens (const TokensDescription& record);

    /** Reads the token file into the facade and the tracker's user id, without the file's lock
        (which another process may hold): the file is only ever replaced all at once. A missing
        file or one that cannot be deciphered or parsed gives the empty record (the file is left
        as it is). `wasRead` tells whether a record came from the file. */
    TokensDescription loadTokens (bool& wasRead);

    /** Takes up a change of the token file made by another instance or host (see
        AccountTokenFile::follow); done before every request of the held session as well. */
    void followTokenFile();

    /** Renews the held session (OVAPIWrapper::refreshTokens) while holding the token file's
        lock, waited for until `shouldStop` says so (or, without one, its default limit), and
        writes the renewal before letting go: the service never rotates away a token that the
        file keeps. False, with `refused` false, when the lock was not had. */
    bool renewHeldSession (bool& refused, const std::function<bool()>& shouldStop = {});

    /** Renews the held token under the session check's lock (lockSessionCheck): on success the
        token file is written again; when the service refuses the renewal (401, 403) the refusal
        goes to endRefusedSession with the held record kept. Any other failure keeps the file.
        True when the held session is renewed, here or (after a refusal) by the other instance
        whose renewal it took from the file and the service then accepted. Blocks for the
        requests. */
    bool refreshTokens();

    /** Waits until no other instance, in this process or another host, is asking the service
        about the session of the token file, and keeps them waiting while the returned lock
        lives: the status check, the renewal and what becomes of the file go together, so that
        where the service renews a token only once, the instance that comes second finds the
        renewal in the file. Gives up waiting when `shouldStop` says so, or once the holder has
        had far longer than its requests may take (the lock then holds nothing). */
    std::unique_ptr<SharedFileLock> lockSessionCheck (const std::function<bool()>& shouldStop) const;

    /** What becomes of the held record when the service has ended its session. */
    enum class HeldRecord { keep, clear };

    /** What endRefusedSession made of the refused session. */
    enum class RefusedSession
    {
        ended,              ///< the file held it (or nothing): the file is gone, the session over
        takenFromFile,      ///< the file holds another session, now held here as well
        endedElsewhere,     ///< another instance or host removed the file meanwhile (a log-out there, or a
                            ///< refusal told there): the held record follows, nothing to tell here
        replacedMeanwhile,  ///< a log-in, log-out or other record here replaced it: nothing changed
        notDecided          ///< the token file's lock was not had before the stop: nothing changed
    };

    /** The service said that the session of that generation (OVAPIWrapper::getSessionGeneration)
        is over: it refused its status check or renewal, or its log-in status says nobody is
        logged in. The token file is the one session of every instance and host, so under its
        lock it is read first: when it holds another session (renewed or logged in elsewhere),
        that one becomes the held record and the file stays as it is. When another instance or
        host removed the file since this one last read it, the session ended there (the user
        logged out, or was told there): the held record is emptied with HeldRecord::clear.
        Otherwise the file is removed, and with HeldRecord::clear the held record emptied. Nothing changes when a
        log-in, log-out or other record replaced the session here meanwhile, nor when the file's
        lock was not had before `shouldStop` said so (or, without one, its default limit). */
    RefusedSession endRefusedSession (std::uint64_t session, HeldRecord held, const std::function<bool()>& shouldStop = {});

    /** Logs out at once on this side (usage event without the token, user id 0, empty record)
        and removes the token file, after one short try for its lock (otherwise the token file's
        writer removes it once the lock is free). Once the file is removed, the service is told
        on a thread of the handler's to end the session that the file held then (which another
        instance may have renewed since this one read it); a refusal is tried again with the
        file's session then, or logged. Always true. */
    bool logout();

    /** Starts a log-in on the log-in thread; false (the credentials dropped) when one runs or the
        handler is stopping. The listener hears loginStateChanged when it ends. */
    bool loginAsync (const juce::String& userName, const juce::String& password);

    /** Logs in on the calling thread; returns the record then held. */
    TokensDescription loginSync (const juce::String& userName, const juce::String& password);

    /** Starts the update check on its thread; false when it runs or the handler is stopping.
        A check that gets no answer reports softwareUpdateCheckFailed. */
    bool startUpdateCheck();
    /** Runs the update check on the calling thread; returns whether the service answered. */
    bool checkForUpdatesNow();

    //==============================================================================
    /** Asks for the item's download link (blocking) and hands the download to the download
        manager: 0 when it started, -1 with the manager's error texts added when not. For the
        service threads. */
    int startContentDownload (juce::int64 id, eDCType kind, juce::StringArray& errors, ContentDescriptionVariant description);

    /** The same on a thread of the handler's, for the editor; false when the handler is
        stopping. The outcome is collected with collectDownloadStarts. */
    bool startContentDownloadAsync (juce::int64 id, eDCType kind, ContentDescriptionVariant description);

    /** Stops the item's download: at once when it runs, otherwise as soon as a start queued by
        startContentDownloadAsync has made it (a cancelled start reports nothing). Waits until
        the download's thread has ended. */
    void cancelContentDownload (juce::int64 id);

    /** True while a start of the item queued by startContentDownloadAsync has not ended. */
    bool isDownloadStartPending (juce::int64 id) const;

    /** The outcomes of the editor's download starts since the last call, oldest first. */
    std::vector<DownloadStart> collectDownloadStarts();

    /** Whether the service accepted the last remote log-out that ended since the last call. */
    std::optional<bool> collectRemoteLogoutOutcome();

private:
    class ServiceThread;
    class StartUpRoutine;
    class LoginThread;
    class CheckForUpdatesThread;
    class JobThread;

    /** Starts the thread unless the handler is stopping or it runs already. */
    bool startServiceThread (juce::Thread& thread);
    /** Runs one log-in with the credentials and reports it; the password goes with the call. */
    void runLogin (juce::String userName, juce::String password);
    /** Whether the queued start was cancelled; it is forgotten when it was, or when it has
        `finished`. */
    bool isStartCancelled (juce::uint64 serial, bool finished);
    /** The longest wait of a service thread for the session check's or the token file's lock. */
    double getLongestSessionCheckMs() const;
    /** Queues the end of the sessions at the service on the log-out thread; false when stopping. */
    bool endSessionsAtService (const AccountTokenFile::EndedSessions& ended);
    /** Asks the service to end the session (on the log-out thread); true when it did. When the
        service refuses it and it was the session of the file's record stamped `recordStamp`, a
        renewal of it that the file holds now (same time stamp) is ended instead. */
    bool endSessionAtService (const juce::String& token, const std::optional<juce::String>& recordStamp);

    const std::shared_ptr<OrbisonicDCParserDownloader> downloadManager;
    const std::shared_ptr<OrbisonicDCLoader> contentLibrary;

    mutable std::recursive_mutex listenerLock;
    ContentStatusListener* listener = nullptr;      // guarded by listenerLock

    const std::shared_ptr<OVAPIWrapper> facade;

    std::mutex startLock;
    bool stopping = false;                          // guarded by startLock

    std::unique_ptr<StartUpRoutine> startUpRoutine;
    std::unique_ptr<LoginThread> loginThread;
    std::unique_ptr<CheckForUpdatesThread> updateThread;
    std::unique_ptr<JobThread> logoutThread, downloadThread;

    /** A start queued for an item, and whether it was cancelled. */
    struct PendingStart
    {
        juce::int64 id = 0;
        bool cancelled = false;
    };

    mutable std::mutex outcomesLock;
    std::vector<DownloadStart> downloadStarts;      // guarded by outcomesLock
    std::map<juce::uint64, PendingStart> pendingStarts;  // by serial; guarded by outcomesLock
    juce::uint64 lastStartSerial = 0;                   // guarded by outcomesLock
    std::optional<bool> remoteLogoutOutcome;        // guarded by outcomesLock

    const std::shared_ptr<EventTracker> tracker;
    const std::shared_ptr<AccountTokenFile> tokenFile;

    JUCE_DECLARE_NON_COPYABLE (ContentStatusHandler)
};
