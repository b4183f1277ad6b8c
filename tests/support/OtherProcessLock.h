#pragma once

#include "platform/SharedFileLock.h"
#include "support/TestEnvironment.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>

/** Holds a user file's shared lock (SharedFileLock) from another process until released, as a
    host stopped in the middle of a save does: `flock` (util-linux) holds the lock's companion file
    while a shell waits for a release mark. Released at the latest when this object goes. */
class OtherProcessLock
{
public:
    explicit OtherProcessLock (const juce::File& guardedFile)
    {
        const auto folder = TestEnvironment::makeTemporaryFolder ("held");
        const auto ready = folder.getChildFile ("ready");
        release = folder.getChildFile ("release");

        const auto lockFile = SharedFileLock::getLockFileFor (guardedFile);
        lockFile.getParentDirectory().createDirectory();

        if (! child.start (juce::StringArray { "flock", "-x", lockFile.getFullPathName(), "sh", "-c",
                                               "touch \"$0\"; while [ ! -e \"$1\" ]; do sleep 0.02; done",
                                               ready.getFullPathName(), release.getFullPathName() }))
            return;

        for (int waited = 0; ! ready.exists() && child.isRunning() && waited < 30000; waited += 10)
            juce::Thread::sleep (10);

        held = ready.exists();
    }

    ~OtherProcessLock()   { releaseLock(); }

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

    /** Lets the other process go and waits until it has ended, and with it the lock. */
    void releaseLock()
    {
        if (! std::exchange (held, false) && ! child.isRunning())
            return;

        release.create();
        if (! child.waitForProcessToFinish (30000))
            child.kill();
    }

private:
    juce::ChildProcess child;
    juce::File release;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (OtherProcessLock)
};
