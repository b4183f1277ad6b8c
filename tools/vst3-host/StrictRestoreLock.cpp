/*
 * Implements the lock as a held flag and the holder's thread id, both guarded by stateLock, with
 * the released condition variable waking waiters whenever leave clears them; failures go into a
 * separate list under their own mutex.
 */
#include "vst3-host/StrictRestoreLock.h"

#include <chrono>

StrictRestoreLock::ScopedRestore::ScopedRestore (StrictRestoreLock* l)
    : lock (l)
{
    if (lock != nullptr)
    {
        std::unique_lock<std::mutex> state (lock->stateLock);
        // Unlike enter, this waits with no time limit and no check of which thread holds the lock.
        lock->released.wait (state, [this] { return ! lock->held; });
        lock->held = true;
        lock->holder = std::this_thread::get_id();
    }
}

StrictRestoreLock::ScopedRestore::~ScopedRestore()
{
    if (lock != nullptr)
        lock->leave();
}

bool StrictRestoreLock::enter (const juce::String& call)
{
    std::unique_lock<std::mutex> state (stateLock);

    // Checked before waiting: the holder is this very thread, so a wait here could never end.
    if (held && holder == std::this_thread::get_id())
    {
        state.unlock();
        addFailure (call + " was called inside the state restore, on the restoring thread");
        return false;
    }

    // Returns false if the lock is still held after waitLimitSeconds (60 s).
    if (! released.wait_for (state, std::chrono::seconds (waitLimitSeconds), [this] { return ! held; }))
    {
        state.unlock();
        addFailure (call + " waited " + juce::String (waitLimitSeconds) + " s for the state restore to end");
        return false;
    }

    held = true;
    holder = std::this_thread::get_id();
    return true;
}

void StrictRestoreLock::leave()
{
    {
        const std::lock_guard<std::mutex> state (stateLock);
        held = false;
        holder = {};
    }
    // Wakes every waiter, both restores and enter calls; each rechecks held under the mutex, so
    // only one takes it.
    released.notify_all();
}

juce::StringArray StrictRestoreLock::getFailures() const
{
    const std::lock_guard<std::mutex> guard (failuresLock);
    return failures;
}

void StrictRestoreLock::addFailure (const juce::String& line)
{
    const std::lock_guard<std::mutex> guard (failuresLock);
    failures.add (line);
}
