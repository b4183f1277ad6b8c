#pragma once

#include "platform/SharedFileLock.h"

#include <juce_core/juce_core.h>

/** Another process that holds a user file's shared lock, as a host stopped in the middle of a
    save does, from construction until release() or the object's end. The process also ends by
    itself once the test program is gone. */
class ForeignFileLock
{
public:
    explicit ForeignFileLock (const juce::File& guardedFile)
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

    ~ForeignFileLock()      { release(); }

    bool isHeld() const     { return held; }

    /** Ends the process, which releases the lock, and waits for it. */
    void release()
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

    JUCE_DECLARE_NON_COPYABLE (ForeignFileLock)
};
