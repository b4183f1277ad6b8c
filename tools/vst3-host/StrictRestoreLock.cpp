#include "vst3-host/StrictRestoreLock.h"

#include <chrono>

StrictRestoreLock::ScopedRestore::ScopedRestore (StrictRestoreLock* l)
    : lock (l)
{
    if (lock != nullptr)
    {
        lock->mutex.lock();
        lock->holder.store (std::this_thread::get_id());
    }
}

StrictRestoreLock::ScopedRestore::~ScopedRestore()
{
    if (lock != nullptr)
    {
        lock->holder.store (std::thread::id());
        lock->mutex.unlock();
    }
}

bool StrictRestoreLock::enter (const juce::String& call)
{
    if (holder.load() == std::this_thread::get_id())
    {
        addFailure (call + " was called inside the state restore, on the restoring thread");
        return false;
    }

    if (! mutex.try_lock_for (std::chrono::seconds (waitLimitSeconds)))
    {
        addFailure (call + " waited " + juce::String (waitLimitSeconds) + " s for the state restore to end");
        return false;
    }

    return true;
}

void StrictRestoreLock::leave()
{
    mutex.unlock();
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
