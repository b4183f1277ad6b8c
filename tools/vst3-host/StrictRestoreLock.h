#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <thread>

/** A lock of the host's own, held across a state restore (the plug-in's setState and
    setComponentState) and taken by what the plug-in tells the host (restartComponent, setDirty),
    as a host does that guards each plug-in with one non-recursive lock. A call that comes on the
    thread holding it, inside the restore, is counted as a failure instead of waiting for itself
    for ever. Any thread. */
class StrictRestoreLock
{
public:
    /** Holds the lock for its scope, on the restoring thread. */
    class ScopedRestore
    {
    public:
        explicit ScopedRestore (StrictRestoreLock* lock);
        ~ScopedRestore();

    private:
        StrictRestoreLock* const lock;
        JUCE_DECLARE_NON_COPYABLE (ScopedRestore)
    };

    /** Takes the lock for a call of the plug-in, waiting while another thread restores; false,
        with the call counted as a failure, when it came inside the restore on the restoring thread
        (or still could not take the lock after `waitLimitSeconds`). On true, call `leave`. */
    bool enter (const juce::String& call);
    void leave();

    /** One line for each failed call, empty when there was none. */
    juce::StringArray getFailures() const;

    /** Counts a failure of the host's own check, such as an answer that never came. */
    void addFailure (const juce::String& line);

    static constexpr int waitLimitSeconds = 60;

private:
    // The lock itself: held or not, and by which thread, under a mutex of its own (a timed mutex
    // would do, but ThreadSanitizer does not follow how the standard library waits for one).
    std::mutex stateLock;
    std::condition_variable released;
    bool held = false;
    std::thread::id holder;

    mutable std::mutex failuresLock;
    juce::StringArray failures;
};
