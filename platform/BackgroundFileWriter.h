#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

/** Writes the changes of one shared user file that could not be written at once, because another
    process held the file's lock (SharedFileLock), on a thread of its own: it tries again until a try
    succeeds or the owner closes, so that no thread the host or the user waits on waits for another
    process. The first change of such an episode is logged, and so is its end.

    The owner makes one short try of its own (shortTryMs) while no change waits here, and hands a
    change over when that try fails; while one waits, a change makes a try that does not wait.
*/
class BackgroundFileWriter
{
public:
    //==============================================================================
    /** One try at writing what is pending: takes the file's lock waiting at most timeoutMs (ending
        the wait when shouldStop answers true), reads the file again, applies the pending changes and
        writes it. True when nothing is left for a later try (a write that failed for another reason
        than the lock is the owner's to report). */
    using Attempt = std::function<bool (double timeoutMs, const std::function<bool()>& shouldStop)>;

    /** `what` names the file in the log ("The settings file /path/Settings.json"); empty, when the
        owner logs the lock's episodes itself (nothing is logged here). Starts no thread. */
    BackgroundFileWriter (juce::String what, Attempt attempt);

    /** Closes. */
    ~BackgroundFileWriter();

    //==============================================================================
    /** True from a change handed over until a try has written it. */
    bool isWaiting() const;

    /** How long the owner's own try at the lock may wait: shortTryMs while no change waits here,
        else not at all (the change then joins the one waiting). */
    double getOwnerTryMs() const    { return isWaiting() ? 0.0 : shortTryMs; }

    /** Takes a change that could not be written for the thread (starting it when needed), which
        tries until it is written. Logs when an episode begins. Ignored after close. */
    void handOver();

    /** Ends the thread (a wait under way hears it within 20 ms), then, while a change waits and
        unless the owner says that nothing of it would be lost, tries once more on the calling
        thread within tryMs. False when a change is left unwritten: the owner names it in the log.
        Later calls do nothing and return true. */
    bool close (bool tryOnceMore = true, double tryMs = closingTryMs);

    //==============================================================================
    /** The wait for the lock on a thread the host or the user waits on, once per action. */
    static constexpr double shortTryMs = 50.0;
    /** The last try when the owner closes. */
    static constexpr double closingTryMs = 100.0;
    /** A try on the thread waits this long for the lock, which it asks every 20 ms at most. */
    static constexpr double retryWaitMs = 250.0;

private:
    void run();
    /** Logs the end of an episode. Under lock. */
    void endEpisodeLocked();

    const juce::String what;
    const Attempt attempt;

    mutable std::mutex lock;
    std::condition_variable wake;
    bool waiting = false;       // guarded by lock: an episode is under way
    bool requested = false;     // guarded by lock: a try is due
    bool closed = false;        // guarded by lock
    std::atomic<bool> stopping { false };
    std::thread thread;         // started under lock, joined by close

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundFileWriter)
};
