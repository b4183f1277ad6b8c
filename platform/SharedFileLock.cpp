#include "platform/SharedFileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

juce::File SharedFileLock::getLockFileFor (const juce::File& guardedFile)
{
    return guardedFile.getSiblingFile ("." + guardedFile.getFileName() + ".lock");
}

namespace
{
    juce::String describe (const juce::File& lockFile, const juce::String& reason)
    {
        return "its lock file " + lockFile.getFullPathName() + " could not be opened: " + reason;
    }
}

SharedFileLock::SharedFileLock (const juce::File& guardedFile, double timeoutMs, const std::function<bool()>& shouldStop)
{
    const auto lockFile = getLockFileFor (guardedFile);
    const auto folder = lockFile.getParentDirectory();
    juce::String folderFailure;

    if (! folder.isDirectory())
        folderFailure = folder.createDirectory().getErrorMessage();

    int fd = -1;
    do
        fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    while (fd < 0 && errno == EINTR);

    // Not another process's doing: the reason is the system's (a read-only file system, a
    // permission denied, a folder that could not be made).
    if (fd < 0)
    {
        failure = describe (lockFile, folderFailure.isNotEmpty() ? folderFailure : juce::String::fromUTF8 (std::strerror (errno)));
        return;
    }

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

        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            failure = describe (lockFile, juce::String::fromUTF8 (std::strerror (errno)));
            break;
        }

        if (juce::Time::getMillisecondCounterHiRes() >= deadline || (shouldStop && shouldStop()))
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
