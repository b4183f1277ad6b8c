#pragma once

#include "platform/SharedFileLock.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <string>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>

/** Holds a user file's shared lock (SharedFileLock) from another process, as a host stopped in
    the middle of a save does, from construction until releaseLock() or the object's end. The
    process also ends by itself once the test program is gone, so a failed test leaves no lock.

    The process is started and its pipe closed here rather than through the framework's
    ChildProcess, which closes its pipe's descriptor twice: the second close could close a file
    that another thread (a writer taking the lock just let go) had opened meanwhile. */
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

        int pipeEnds[2] {};

        if (::pipe2 (pipeEnds, O_CLOEXEC) != 0)
            return;

        std::string scriptText = script.toStdString(), path = lockFile.getFullPathName().toStdString();
        std::string program = "python3", option = "-c";
        char* arguments[] = { program.data(), option.data(), scriptText.data(), path.data(), nullptr };

        // Forked directly (the process watches its parent's id, which a spawn through a helper
        // process, as under a sanitizer, would change).
        child = ::fork();

        if (child == 0)
        {
            ::dup2 (pipeEnds[1], STDOUT_FILENO);
            ::execvp (arguments[0], arguments);
            ::_exit (127);
        }

        ::close (pipeEnds[1]);

        // The lock is held once the process says so.
        char text[6] {};
        size_t got = 0;

        while (child > 0 && got < sizeof (text))
        {
            const auto count = ::read (pipeEnds[0], text + got, sizeof (text) - got);

            if (count > 0)
                got += (size_t) count;
            else if (count == 0 || errno != EINTR)
                break;
        }

        // Open while the process lives: a write after its close would end the process (the line's
        // end may come in a write of its own).
        output = pipeEnds[0];
        held = got == sizeof (text) && std::memcmp (text, "locked", sizeof (text)) == 0;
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
        if (child > 0)
        {
            ::kill (child, SIGKILL);

            int status = 0;
            while (::waitpid (child, &status, 0) < 0 && errno == EINTR) {}

            child = -1;
        }

        if (output >= 0)
            ::close (std::exchange (output, -1));

        held = false;
    }

private:
    pid_t child = -1;
    int output = -1;            // the read end of the process's standard output
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (OtherProcessLock)
};
