#include "services/AccountTokenFile.h"

#include "core/JsonFiles.h"
#include "platform/SharedFileLock.h"
#include "services/OVAPIWrapper.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>

namespace
{
    constexpr int tokenFileMode = 0600;
    constexpr mode_t accountFolderMode = 0700;

    /** Whether a failure of the path begins an episode (then it is logged); `failing` false ends
        the path's episode. Shared by every instance in the process. */
    bool beginsFailureEpisode (const juce::File& path, bool failing)
    {
        static std::mutex lock;
        static std::set<juce::String> failingPaths;

        const std::lock_guard<std::mutex> guard (lock);

        if (! failing)
        {
            failingPaths.erase (path.getFullPathName());
            return false;
        }

        return failingPaths.insert (path.getFullPathName()).second;
    }

    /** What a change not written would have put in the file, for the log (never the token). */
    juce::String describeChange (const TokensDescription& held)
    {
        return held.token.isEmpty() ? juce::String ("the log-out (the file keeps the session, and the service was not told: it stays open there)")
                                    : "the session of user " + juce::String (held.user_id);
    }
}

//==============================================================================
AccountTokenFile::AccountTokenFile (const juce::File& tokenFile, std::shared_ptr<OVAPIWrapper> facadeToUse,
                                    std::function<void (const TokensDescription&)> onFollowed,
                                    std::function<bool (const EndedSessions&)> onEnded)
    : file (tokenFile), facade (std::move (facadeToUse)), followed (std::move (onFollowed)), ended (std::move (onEnded)),
      // The lock's episodes are logged by `lock`, once for every instance in the process.
      writer ({}, [this] (double timeoutMs, const std::function<bool()>& shouldStop)
                  { return tryWritePending (timeoutMs, shouldStop); })
{
}

AccountTokenFile::~AccountTokenFile()
{
    stopReporting();

    // The writer's wait hears the stop within its pause; then a change it has not written gets
    // one short try, so that a process that holds the lock never holds the host up.
    if (writer.close (true, shortTryMs) && ! hasPendingChange())
        return;

    juce::Logger::writeToLog ("The account's token file " + file.getFullPathName()
                              + (writer.lastTryFailedToWrite() ? " could not be written (" + writer.getLastWriteFailure() + ")" : juce::String (" was locked by another process"))
                              + " while the plug-in closed: " + describeChange (facade->getTokens()) + " was not saved.");
}

//==============================================================================
std::optional<TokensDescription> AccountTokenFile::read (const juce::File& tokenFile)
{
    juce::var value;

    if (tokenFile.existsAsFile()
        && readEncryptedJSONFile (tokenFile, value, TokensDescription::getFileKeyText()).wasOk() && value.isObject())
        return TokensDescription::fromJSON (value);

    return std::nullopt;
}

std::unique_ptr<SharedFileLock> AccountTokenFile::lock (const juce::File& guarded, double timeoutMs,
                                                        const std::function<bool()>& shouldStop)
{
    auto held = std::make_unique<SharedFileLock> (guarded, timeoutMs, shouldStop);

    if (held->isLocked())
        beginsFailureEpisode (guarded, false);
    else if (! (shouldStop && shouldStop()) && beginsFailureEpisode (guarded, true))
        juce::Logger::writeToLog ("The account's file " + guarded.getFullPathName()
                                  + (held->getFailure().isNotEmpty()
                                         ? " could not be locked (" + held->getFailure() + "): what needs it waits until it can be."
                                         : juce::String (" could not be locked (another instance or host holds it): what needs it waits until it is free.")));

    return held;
}

juce::Result AccountTokenFile::prepareFolder (const juce::File& folder, bool& isPrivate)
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

        // A link in the account folder's place leads to a folder that is not ours (a shared or
        // synchronised one, say): its mode is left as it is.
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

juce::String AccountTokenFile::writeLocked (const juce::File& tokenFile, const TokensDescription& record, juce::int64 stampMs)
{
    auto stamped = record;
    stamped.timeStamp = juce::String (stampMs);
    return writeRecordLocked (tokenFile, stamped);
}

juce::String AccountTokenFile::writeRecordLocked (const juce::File& tokenFile, const TokensDescription& record)
{
    bool folderIsPrivate = false;

    if (const auto folder = prepareFolder (tokenFile.getParentDirectory(), folderIsPrivate); folder.failed())
        return folder.getErrorMessage();

    const auto json = record.toJSON();
    auto written = writeEncryptedJSONFile (tokenFile, json, TokensDescription::getFileKeyText(), tokenFileMode);

    // A drive that refused the folder's mode refuses the file's too: the file then keeps the
    // mode the drive gives it, its content enciphered all the same.
    if (written.failed() && ! folderIsPrivate)
        written = writeEncryptedJSONFile (tokenFile, json, TokensDescription::getFileKeyText(), AtomicFileWriter::keepCurrentMode);

    return written.getErrorMessage();
}

AccountTokenFile::Stamp AccountTokenFile::stampOf (const juce::File& tokenFile)
{
    struct stat node {};

    if (::stat (tokenFile.getFullPathName().toRawUTF8(), &node) != 0)
        return {};

    return { true, (juce::uint64) node.st_dev, (juce::uint64) node.st_ino, (juce::int64) node.st_size,
             (juce::int64) node.st_mtim.tv_sec * 1000000000 + (juce::int64) node.st_mtim.tv_nsec };
}

AccountTokenFile::Base AccountTokenFile::baseOf (const juce::File& tokenFile)
{
    // The stamp before the read: a record written between the two counts as the one the change
    // was made over.
    Base base { stampOf (tokenFile), std::nullopt };

    if (const auto record = base.stamp.exists ? read (tokenFile) : std::nullopt; record.has_value())
        base.recordStamp = record->timeStamp;

    return base;
}

//==============================================================================
TokensDescription AccountTokenFile::load (bool& wasRead)
{
    const std::lock_guard<std::mutex> guard (stateLock);

    // The stamp before the read: a change between the two is read again by the next follow.
    knownStamp = stampOf (file);

    // A file that cannot be deciphered or parsed counts as "not logged in"; it stays for the
    // next successful log-in to replace.
    const auto stored = read (file);
    wasRead = stored.has_value();
    facade->setTokens (stored.value_or (TokensDescription {}));
    return facade->getTokens();
}

void AccountTokenFile::beginChange()
{
    const std::lock_guard<std::mutex> guard (stateLock);
    ++changesUnderWay;
}

void AccountTokenFile::endChange (bool persist)
{
    const std::lock_guard<std::mutex> guard (stateLock);
    changesUnderWay = juce::jmax (0, changesUnderWay - 1);

    if (persist)
    {
        // A session of a log-in here that the file never held is held nowhere once this change
        // replaces it: it ends with the change.
        const auto held = facade->getTokens().token;

        if (unwrittenSession.isNotEmpty() && unwrittenSession != held)
            abandonedSessions.add (unwrittenSession);

        unwrittenSession = held;
        pending = true;
        pendingIsRenewal = false;
        pendingTimeStamp = juce::String (juce::Time::currentTimeMillis());
        pendingBase = baseOf (file);
    }
}

bool AccountTokenFile::hasPendingChange() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return pending;
}

bool AccountTokenFile::writePending (double timeoutMs, const std::function<bool()>& shouldStop)
{
    const auto outcome = tryWritePending (timeoutMs, shouldStop);

    if (outcome == BackgroundFileWriter::Outcome::written)
        return true;

    // Never written without the lock: the writer tries again until it has it, or until a write
    // that failed succeeds.
    writer.handOver (outcome);
    return false;
}

BackgroundFileWriter::Outcome AccountTokenFile::tryWritePending (double timeoutMs, const std::function<bool()>& shouldStop)
{
    using Outcome = BackgroundFileWriter::Outcome;

    if (! hasPendingChange())
        return Outcome::written;

    const auto locked = lock (file, timeoutMs, shouldStop);

    if (! locked->isLocked())
    {
        // A lock that cannot be made (a read-only file system) is no other process's doing.
        if (locked->getFailure().isEmpty())
            return Outcome::notWritten;

        writer.noteWriteFailure (locked->getFailure());
        return Outcome::writeFailed;
    }

    bool written = false;

    {
        const std::lock_guard<std::mutex> guard (stateLock);
        written = writePendingLocked();
    }

    reportEnded();
    return written ? Outcome::written : Outcome::writeFailed;
}

bool AccountTokenFile::writePendingLocked()
{
    if (! pending)
        return true;

    const auto now = stampOf (file);
    const auto stored = now.exists ? read (file) : std::nullopt;
    const auto held = facade->getTokens();
    auto& ending = endedSessions.tokens;

    // The sessions made here that the file never held go with the change, written or not.
    ending.addArray (std::exchange (abandonedSessions, {}));

    // The change lands over the file as this instance last read or wrote it, as it was when the
    // change was made, or a renewal of the record it held then (a renewal keeps the record's time
    // stamp); over a missing or unreadable file too. Time stamps are compared as names, never as
    // times: the clocks of the hosts that wrote them need not agree, nor run forward.
    const bool lands = ! stored.has_value() || now == knownStamp || now == pendingBase.stamp
                    || stored->timeStamp == pendingBase.recordStamp;

    // Otherwise another instance or host wrote a log-in or log-out after this change was made:
    // that one stands, the held record follows it at the next request instead, and a log-in here
    // that it replaced is held nowhere.
    if (! lands)
    {
        if (unwrittenSession.isNotEmpty())
            ending.add (std::exchange (unwrittenSession, {}));

        pending = false;
        pendingIsRenewal = false;
        return true;
    }

    // A new record never carries the time stamp of the one it replaces or of the one the change
    // was made over: a change made over that one elsewhere, or the end of its session, would take
    // the new record for a renewal of it.
    if (! pendingIsRenewal)
        while ((stored.has_value() && pendingTimeStamp == stored->timeStamp) || pendingTimeStamp == pendingBase.recordStamp)
            pendingTimeStamp = juce::String (pendingTimeStamp.getLargeIntValue() + 1);

    juce::String failure;

    if (held.token.isEmpty())
    {
        if (file.existsAsFile() && ! file.deleteFile())
            failure = "it could not be removed";
    }
    else
    {
        auto record = held;
        record.timeStamp = pendingTimeStamp;
        failure = writeRecordLocked (file, record);
    }

    knownStamp = stampOf (file);

    // A change that could not be written stays to be written, over the file as it is now: it is
    // tried again, and the failure is logged once until a write succeeds. The session the file
    // holds stays live meanwhile, so that the file and the service keep telling the same.
    if (failure.isNotEmpty())
    {
        if (held.token.isNotEmpty())
            unwrittenSession = held.token;

        pendingBase = { knownStamp, stored.has_value() ? std::optional<juce::String> (stored->timeStamp) : std::nullopt };
        writer.noteWriteFailure (failure);

        if (! std::exchange (writeFailureLogged, true))
            juce::Logger::writeToLog ("The account's token file " + file.getFullPathName() + " could not be written ("
                                      + failure + "): the change is kept and tried again.");
        return false;
    }

    // A log-out, or a log-in in its place, ends the session the file held until now: another
    // instance or host may have renewed it since this one read it.
    if (! pendingIsRenewal && stored.has_value() && stored->token.isNotEmpty() && stored->token != held.token)
    {
        ending.addIfNotAlreadyThere (stored->token);
        endedSessions.fileToken = stored->token;
        endedSessions.fileStamp = stored->timeStamp;
    }

    unwrittenSession = {};
    writeFailureLogged = false;
    pending = false;
    pendingIsRenewal = false;
    return true;
}

void AccountTokenFile::reportEnded()
{
    EndedSessions toEnd;

    {
        const std::lock_guard<std::mutex> guard (stateLock);
        toEnd = std::exchange (endedSessions, {});
    }

    if (toEnd.tokens.isEmpty())
        return;

    const std::lock_guard<std::mutex> guard (reportLock);

    if (! (ended && ended (toEnd)))
        juce::Logger::writeToLog ("The service was not told that the account's session ended (the plug-in was closing): "
                                  "it stays open there until it expires.");
}

bool AccountTokenFile::changeLocked (double timeoutMs, const std::function<bool()>& shouldStop,
                                     const std::function<void (bool)>& change)
{
    const auto locked = lock (file, timeoutMs, shouldStop);

    if (! locked->isLocked())
        return false;

    {
        const std::lock_guard<std::mutex> guard (stateLock);

        if (! writePendingLocked())
            writer.handOver (BackgroundFileWriter::Outcome::writeFailed);

        change (stampOf (file) != knownStamp);
        knownStamp = stampOf (file);
    }

    reportEnded();
    return true;
}

bool AccountTokenFile::renewLocked (double timeoutMs, const std::function<bool()>& shouldStop, const std::function<bool()>& renew)
{
    const auto locked = lock (file, timeoutMs, shouldStop);

    if (! locked->isLocked())
        return false;

    // The record renewed is the file's (the check before the request follows it): the renewal
    // keeps its time stamp, by which a log-out or log-in made elsewhere over that record before
    // the renewal was written tells it from a change made after its own, and lands over it.
    const auto renewedBase = baseOf (file);

    // Only the file's lock is held across the request: its check before the request takes this
    // object's state.
    const bool renewed = renew();

    {
        const std::lock_guard<std::mutex> guard (stateLock);

        // A log-in here not yet written goes on with the renewed session.
        if (renewed && unwrittenSession.isNotEmpty())
            unwrittenSession = facade->getTokens().token;

        // A log-out or log-in meanwhile left its own change to write (the renewal then changed
        // nothing); otherwise the renewal is written.
        if (renewed && ! pending && facade->hasToken())
        {
            pending = true;
            pendingIsRenewal = true;
            pendingBase = renewedBase;
            pendingTimeStamp = renewedBase.recordStamp.value_or (juce::String (juce::Time::currentTimeMillis()));
        }

        if (! writePendingLocked())
            writer.handOver (BackgroundFileWriter::Outcome::writeFailed);
    }

    reportEnded();
    return true;
}

void AccountTokenFile::follow()
{
    std::optional<TokensDescription> nowHeld;

    {
        const std::lock_guard<std::mutex> guard (stateLock);

        // A change made here and not yet written is newer than the file.
        if (changesUnderWay > 0 || pending)
            return;

        const auto stamp = stampOf (file);

        if (stamp == knownStamp)
            return;

        knownStamp = stamp;
        const auto stored = stamp.exists ? read (file) : std::nullopt;

        // A file that cannot be read says nothing about the session: the held one stays.
        if (stamp.exists && ! stored.has_value())
            return;

        const auto record = stored.value_or (TokensDescription {});

        if (record.token == facade->getTokens().token)
            return;

        facade->setTokens (record);
        nowHeld = facade->getTokens();
    }

    const std::lock_guard<std::mutex> guard (reportLock);

    if (followed)
        followed (*nowHeld);
}

void AccountTokenFile::stopReporting()
{
    const std::lock_guard<std::mutex> guard (reportLock);
    followed = {};
    ended = {};
}
