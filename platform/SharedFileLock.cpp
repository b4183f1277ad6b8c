#include "platform/SharedFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

juce::File SharedFileLock::getLockFileFor (const juce::File& guardedFile)
{
    return guardedFile.getSiblingFile ("." + guardedFile.getFileName() + ".lock");
}

SharedFileLock::SharedFileLock (const juce::File& guardedFile, double timeoutMs, const std::function<bool()>& shouldStop)
{
    const auto lockFile = getLockFileFor (guardedFile);
    if (! lockFile.getParentDirectory().isDirectory())
        lockFile.getParentDirectory().createDirectory();

    int fd = -1;
    do
        fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    while (fd < 0 && errno == EINTR);

    if (fd < 0)
        return;

    // Polled rather than blocking, so that a process that never lets go costs a time-out, not a
    // frozen host. The pause grows from 1 ms to 20 ms: short waits stay short.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0.0, timeoutMs);
    int pauseMs = 1;

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            descriptor = fd;
            return;
        }

        if ((errno != EWOULDBLOCK && errno != EINTR) || juce::Time::getMillisecondCounterHiRes() >= deadline
            || (shouldStop && shouldStop()))
            break;

        juce::Thread::sleep (pauseMs);
        pauseMs = juce::jmin (pauseMs * 2, 20);
    }

    ::close (fd);
}

SharedFileLock::~SharedFileLock()
{
    if (descriptor >= 0)
    {
        ::flock (descriptor, LOCK_UN);
        ::close (descriptor);
    }
}
