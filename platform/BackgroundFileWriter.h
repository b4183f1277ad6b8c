#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class SharedFileLock;

/** Writes the changes of one shared user file that could not be written at once, because another
    process held the file's lock (SharedFileLock) or because the write failed (a full disk, a
    folder in the file's place), on a thread of its own: it tries again until a try has written
    them or the owner closes, so that no thread the host or the user waits on waits for another
    process, and no change is lost while the session lasts. An episode that a held lock begins is
    logged here; one that a failed write begins is logged by the owner, which knows the failure's
    reason (once until a write succeeds). The end of either is logged here, in words that fit what
    kept the changes.

    The owner's threads wait for the lock once an episode: its try waits shortTryMs while no change
    waits here and its last try had the lock; once a try failed, its tries do not wait until one has
    the lock again (loading, which makes several changes, then costs one short try), and the change
    that finds the lock held is handed over.
*/
class BackgroundFileWriter
{
public:
    //==============================================================================
    /** How one try ended. */
    enum class Outcome
    {
        written,        ///< nothing is left for a later try: the file holds the changes
        notWritten,     ///< the lock was not had (or a change came meanwhile): tried again
        writeFailed,    ///< the lock was had (or could not be made: a read-only file system)
                        ///< and the write failed (a full disk, a folder in the file's place):
                        ///< tried again; the owner logs that failure, with its reason
        gaveWay         ///< nothing is left for a later try, and nothing was written: every
                        ///< change kept gave way to a later one made elsewhere (the owner logs each)
    };

    /** One try at writing what is pending: takes the file's lock waiting at most timeoutMs (ending
        the wait when shouldStop answers true), reads the file again, applies the pending changes and
        writes it. */
    using Attempt = std::function<Outcome (double timeoutMs, const std::function<bool()>& shouldStop)>;

    /** `what` names the file in the log ("The settings file /path/Settings.json"); empty, when the
        owner logs the lock's episodes itself (nothing is logged here). Starts no thread. */
    BackgroundFileWriter (juce::String what, Attempt attempt);

    /** Closes. */
    ~BackgroundFileWriter();

    //==============================================================================
    /** True from a change handed over until a try has written it. */
    bool isWaiting() const;

    /** How long the owner's own try at the lock may wait: shortTryMs while no change waits here
        and the owner's last try had the lock, else not at all (a change then joins the one
        waiting, or is handed over). */
    double getOwnerTryMs() const;

    /** The owner's own try at the lock of guardedFile, on a thread the host or the user waits on:
        waits getOwnerTryMs() and remembers whether the lock was had. */
    std::unique_ptr<SharedFileLock> lockForOwner (const juce::File& guardedFile);

    /** Takes a change that could not be written for the thread (starting it when needed), which
        tries until it is written; `ownersTry` says why: the owner's try did not have the lock
        (notWritten), or had it and the write failed (writeFailed). An episode that a lock not had
        begins is logged; the owner has logged a failed write. Ignored after close. */
    void handOver (Outcome ownersTry = Outcome::notWritten);

    /** Ends the thread (a wait under way hears it within 20 ms), then, while a change waits and
        unless the owner says that nothing of it would be lost, tries once more on the calling
        thread within tryMs: by default without waiting, since the episode's short try has been
        made. False when a change is left unwritten: the owner names it in the log. Later calls do
        nothing and return true. */
    bool close (bool tryOnceMore = true, double tryMs = 0.0);

    /** True when the last try (the one the owner handed a change over after, the thread's or the
        closing one) had the lock and the write failed, rather than not having the lock: for the
        words of the owner's closing line. */
    bool lastTryFailedToWrite() const;

    /** Keeps the system's reason of a write of the owner's that failed (at its own try or at the
        thread's), for its closing line. Any thread. */
    void noteWriteFailure (const juce::String& reason);

    /** The reason of the owner's last write that failed, as noted; empty when none failed. */
    juce::String getLastWriteFailure() const;

    /** Tells the episode under way that a change kept gave way to a later one made elsewhere
        (rather than being written), for the words of the line that ends it. */
    void noteGaveWay();

    //==============================================================================
    /** The wait for the lock on a thread the host or the user waits on, once per action. */
    static constexpr double shortTryMs = 50.0;
    /** A try on the thread waits this long for the lock, which it asks every 20 ms at most. */
    static constexpr double retryWaitMs = 250.0;

private:
    void run();
    /** Notes how a try of the episode ended. Under lock. */
    void noteTryLocked (Outcome outcome);
    /** Logs the end of an episode. Under lock. */
    void endEpisodeLocked();

    const juce::String what;
    const Attempt attempt;

    mutable std::mutex lock;
    std::condition_variable wake;
    bool waiting = false;       // guarded by lock: an episode is under way
    bool requested = false;     // guarded by lock: a try is due
    bool closed = false;        // guarded by lock
    bool ownerMissedLock = false;   // guarded by lock: the owner's last try did not have the lock
    bool lastWriteFailed = false;   // guarded by lock: the last try had the lock, and the write failed
    bool episodeLocked = false;     // guarded by lock: the episode began with the lock not had
    bool episodeWriteFailed = false;    // guarded by lock: a write of the episode failed
    bool episodeWrote = false;      // guarded by lock: a try of the episode wrote the file
    bool episodeGaveWay = false;    // guarded by lock: a change of the episode gave way
    juce::String lastWriteFailure;  // guarded by lock: the reason of the owner's last failed write
    std::atomic<bool> stopping { false };
    std::thread thread;         // started under lock, joined by close

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundFileWriter)
};
