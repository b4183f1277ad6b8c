#pragma once

#include "core/TokensDescription.h"
#include "platform/BackgroundFileWriter.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class OVAPIWrapper;
class SharedFileLock;

/** The account's token file ("Tokens.json") as one instance keeps it: the one session of every
    instance and host of the user, which the held record follows.

    A change of the held record here (a log-in, a log-out, a renewal) is written under the file's
    shared lock. A log-out, and a log-in that replaces the file's session, ends the session that
    the file holds when the change is written (which another instance may have renewed since this
    one last read it), and any session made here that never reached the file: the owner hears of
    them, to end them at the service as well. A thread the host or the user waits on tries that lock once, briefly; a change
    it could not write goes to a writer thread that tries again until it is written or the
    instance closes (then once more, briefly, else the log names it). Before each request of the
    held session the file's stamp is compared with the one last seen here: when another instance
    or host changed the file (a log-out, a log-in, a renewal, a refused session), the held record
    becomes what the file holds (nothing, when it is gone) before the token is sent.
*/
class AccountTokenFile
{
public:
    /** The sessions that a change written here ended. One of them may be the session that the
        file held (`fileToken`): a renewal of it written elsewhere keeps its record's time stamp
        (`fileStamp`). The others were made here and never reached the file. */
    struct EndedSessions
    {
        juce::StringArray tokens;
        juce::String fileToken, fileStamp;
    };

    /** `followed` hears the record then held whenever the file's change made elsewhere replaced
        the held one (on the requesting thread, never under a lock of this object's). `ended`
        hears the sessions that a written change ended, on the thread that wrote it, after the
        file's lock is let go; it answers whether the service will be told (else the log says
        that it was not). */
    AccountTokenFile (const juce::File& tokenFile, std::shared_ptr<OVAPIWrapper> facade,
                      std::function<void (const TokensDescription&)> followed,
                      std::function<bool (const EndedSessions&)> ended);

    /** Stops the writer; a change it has not written gets one short try, else the log says
        which change was not saved. */
    ~AccountTokenFile();

    /** The longest a thread the host or the user waits on tries the file's lock. */
    static constexpr double shortTryMs = BackgroundFileWriter::shortTryMs;

    //==============================================================================
    /** The file's record, read without the lock (the file is only ever replaced all at once or
        removed); nothing when it is missing or cannot be deciphered or parsed. */
    static std::optional<TokensDescription> read (const juce::File& file);

    /** The file's lock, waited for up to timeoutMs or until shouldStop says so. A lock that is
        not had although nobody asked to stop is logged, once until the lock is had again. */
    static std::unique_ptr<SharedFileLock> lock (const juce::File& file, double timeoutMs,
                                                 const std::function<bool()>& shouldStop = {});

    /** Writes the record stamped with stampMs, enciphered (mode 0600, folder 0700 where its file
        system allows); the caller holds the lock. Empty on success, else the failure text. */
    static juce::String writeLocked (const juce::File& file, const TokensDescription& record, juce::int64 stampMs);

    /** Creates the account folder when missing and makes it private to the user where its file
        system allows (a failure there is logged once per process); `isPrivate` tells which. */
    static juce::Result prepareFolder (const juce::File& folder, bool& isPrivate);

    //==============================================================================
    /** Reads the file into the held record (without the lock) and remembers its stamp. */
    TokensDescription load (bool& wasRead);

    /** A change of the held record begins here (a log-in under way): the file is not followed
        until endChange. */
    void beginChange();

    /** The change ends; when `persist`, the held record (none: the file removed) is to become
        the file's, written by writePending or the writer: a log-in or a log-out, which ends the
        session the file holds then.

        The file's changes are ordered by what each instance saw, never by the clocks of the
        hosts that wrote them: the change lands over the file as it was when the change was made
        here (whatever this instance had read of it), over a renewal of that record (which keeps
        its time stamp), and over a missing or unreadable file. A log-in or log-out that another
        instance or host wrote after the change was made stands instead; this instance then
        follows it. */
    void endChange (bool persist);

    /** Writes a change marked for writing when the lock comes within the time (or before the
        stop); otherwise leaves it to the writer thread. True when nothing is left to write. */
    bool writePending (double timeoutMs, const std::function<bool()>& shouldStop = {});

    /** Takes up a change of the file made elsewhere, unless a change here is under way or not
        yet written (that one is newer). Cheap when the file did not change: one stat call. */
    void follow();

    /** Runs `change` under the file's lock (waited for as `lock` does) and under this object's
        state, after writing any change pending here; `change` hears whether the file changed
        elsewhere since this instance last read or wrote it, may read, write or remove the file,
        whose stamp is remembered afterwards. False when the lock was not had. */
    bool changeLocked (double timeoutMs, const std::function<bool()>& shouldStop,
                       const std::function<void (bool changedElsewhere)>& change);

    /** Holds the file's lock (waited for as `lock` does) while `renew` asks the service to renew
        the held session, and writes the held record when it did (returned true): a token the
        service rotates away is never left in the file because its lock could not be had
        afterwards. The renewed record keeps the time stamp of the file's record: a renewal is not
        a change that a log-out or log-in made meanwhile elsewhere gives way to. False, without
        calling `renew`, when the lock was not had. */
    bool renewLocked (double timeoutMs, const std::function<bool()>& shouldStop, const std::function<bool()>& renew);

    /** No `followed` or `ended` call starts after this returns. */
    void stopReporting();

    /** Whether a change here is still to be written. */
    bool hasPendingChange() const;

    juce::File getFile() const              { return file; }

private:
    /** The file's identity and change: node, size and modification time; all zero when missing. */
    struct Stamp
    {
        bool exists = false;
        juce::uint64 device = 0, node = 0;
        juce::int64 size = 0, modifiedNs = 0;
        bool operator== (const Stamp&) const = default;
    };

    static Stamp stampOf (const juce::File& file);

    /** The file as a change is made over it: its stamp, and the time stamp of the record it
        holds (none when it is missing or cannot be read). */
    struct Base
    {
        Stamp stamp;
        std::optional<juce::String> recordStamp;
    };

    static Base baseOf (const juce::File& file);

    /** writeLocked of a record that carries its time stamp already. */
    static juce::String writeRecordLocked (const juce::File& file, const TokensDescription& record);

    /** writePending without handing a change it could not write to the writer. */
    BackgroundFileWriter::Outcome tryWritePending (double timeoutMs, const std::function<bool()>& shouldStop);

    /** The write of the pending change; the caller holds the file's lock and stateLock. False when
        it failed: the change stays pending (the failure is logged once until a write succeeds). */
    bool writePendingLocked();

    /** Hands the sessions that written changes ended to `ended`; called without stateLock. */
    void reportEnded();

    const juce::File file;
    const std::shared_ptr<OVAPIWrapper> facade;

    mutable std::mutex stateLock;               // never held while waiting for the file's lock
    Stamp knownStamp;                           // guarded by stateLock: the file as last read or written here
    int changesUnderWay = 0;                    // guarded by stateLock
    bool pending = false;                       // guarded by stateLock
    bool pendingIsRenewal = false;              // guarded by stateLock: the pending change replaces no session
    juce::String pendingTimeStamp;              // guarded by stateLock: the time stamp of the record to write
    Base pendingBase;                           // guarded by stateLock: the file when the pending change was made
    juce::String unwrittenSession;              // guarded by stateLock: a session made here that the file does not hold yet
    juce::StringArray abandonedSessions;        // guarded by stateLock: such sessions a later change replaced
    EndedSessions endedSessions;                // guarded by stateLock: to report once the locks are let go
    bool writeFailureLogged = false;            // guarded by stateLock: the log has said that writes fail

    std::mutex reportLock;
    std::function<void (const TokensDescription&)> followed;    // guarded by reportLock
    std::function<bool (const EndedSessions&)> ended;           // guarded by reportLock

    BackgroundFileWriter writer;                // last: its thread ends before the rest goes

    JUCE_DECLARE_NON_COPYABLE (AccountTokenFile)
};
