#pragma once

#include "platform/SharedFileLock.h"

#include <juce_core/juce_core.h>

#include <functional>

/** Holds a user file's shared lock (SharedFileLock) from another process, as a host stopped in
    the middle of a save does, from construction until releaseLock() or the object's end. The
    process also ends by itself once the test program is gone, so a failed test leaves no lock. */
class OtherProcessLock
{
public:
    explicit OtherProcessLock (const juce::File& guardedFile)
    {
        const auto lockFile = SharedFileLock::getLockFileFor (guardedFile);
        lockFile.getParentDirectory().createDirectory();

        const juce::String script = "import fcntl, os, sys, time\n"
                                    "parent = os.getppid()\n"
                                    "f = open(sys.argv[1], 'a')\n"
                                    "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                    "print('locked', flush=True)\n"
                                    "while os.getppid() == parent:\n"
                                    "    time.sleep(0.05)\n";

        if (! child.start (juce::StringArray { "python3", "-c", script, lockFile.getFullPathName() }))
            return;

        // The lock is held once the process says so.
        char text[16] {};
        held = child.readProcessOutput (text, 6) == 6 && juce::String (text, 6) == "locked";
    }

    ~OtherProcessLock()     { releaseLock(); }

    /** True once the other process holds the lock, until it is released. */
    bool isHeld() const noexcept    { return held; }

    /** Polls until the condition holds, for at most 30 s: for a change kept while the lock was
        held to land once it is free (the fault waited for never does). */
    static bool eventually (const std::function<bool()>& condition)
    {
        for (int waited = 0; waited < 30000; waited += 10)
        {
            if (condition())
                return true;
            juce::Thread::sleep (10);
        }
        return condition();
    }

    /** Ends the other process, which releases the lock, and waits until it has gone. */
    void releaseLock()
    {
        if (child.isRunning())
        {
            child.kill();
            child.waitForProcessToFinish (10000);
        }

        held = false;
    }

private:
    juce::ChildProcess child;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (OtherProcessLock)
};
