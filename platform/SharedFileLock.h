#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** An exclusive lock on one user file that holds across every instance in this process and
    every process of the user (several hosts at once), for a read-change-write of that file.

    The lock is an advisory lock on a hidden companion file beside the guarded one
    ("." + name + ".lock"), which is created when missing and never removed: the guarded file
    itself is replaced by renames, so it cannot carry the lock. Each lock opens the companion
    anew, so two locks in one process exclude each other as two processes do.

    Scoped: the constructor waits for the lock up to the time limit (or until the caller's stop
    says so), the destructor releases it. Never used on the audio thread.
*/
class SharedFileLock
{
public:
    //==============================================================================
    /** Waits up to timeoutMs for the lock on guardedFile, creating its folder when missing. A
        `shouldStop` that answers true ends the wait early (it is asked between attempts, at
        least every 20 ms, on the waiting thread). */
    explicit SharedFileLock (const juce::File& guardedFile, double timeoutMs = defaultTimeoutMs,
                             const std::function<bool()>& shouldStop = {});
    ~SharedFileLock();

    /** False when the lock could not be taken in time or its companion file cannot be opened
        (a folder that cannot be created, a link where the companion should be). */
    bool isLocked() const noexcept { return descriptor >= 0; }

    /** Why the lock could not be had when no other holder is the reason, in words for the log:
        "its lock file <path> could not be opened: " and the system's reason (e.g. "Read-only file
        system", "Permission denied"; the folder's, when it could not be made). Empty when the lock
        is held, and when another lock held it until the time limit (or the caller's stop). */
    const juce::String& getFailure() const noexcept { return failure; }

    /** The companion file that carries the lock of guardedFile. */
    static juce::File getLockFileFor (const juce::File& guardedFile);

    static constexpr int defaultTimeoutMs = 10000;

private:
    //==============================================================================
    int descriptor = -1;
    juce::String failure;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedFileLock)
};
