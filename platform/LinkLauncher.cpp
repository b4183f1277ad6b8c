/*
 * Checks a link against a narrow http/https shape and starts an external program on it through
 * posix_spawnp with an argument vector, so no shell reads the link. Each started child's pid is
 * kept in a mutex-guarded list, and every openLink first reaps the children that have ended,
 * without blocking and only by their own pids.
 */
#include "platform/LinkLauncher.h"

#include "platform/PlatformFolders.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
    /** Programs started by earlier links that have not been waited for yet. They are reaped
        without blocking at the next launch, so none stays a zombie for long; only our own
        children are ever waited for. */
    std::mutex startedLock;
    std::vector<pid_t> started;

    void reapFinishedPrograms()
    {
        const std::lock_guard<std::mutex> lock (startedLock);

        // Keeps only children still running: waitpid returns the pid once a child has ended
        // (reaping it) and 0 while it runs; ECHILD means the pid is no longer ours to wait for, so
        // it is dropped as well.
        started.erase (std::remove_if (started.begin(), started.end(), [] (pid_t pid)
        {
            int status = 0;
            const auto result = ::waitpid (pid, &status, WNOHANG);
            return result == pid || (result < 0 && errno == ECHILD);
        }), started.end());
    }

    /** Starts the program with the argument vector, its standard streams on /dev/null and no
        other open descriptor of ours. */
    bool startProgram (const juce::String& program, const juce::String& argument)
    {
        posix_spawn_file_actions_t actions;
        if (::posix_spawn_file_actions_init (&actions) != 0)
            return false;

        ::posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

        const std::string programText = program.toStdString();
        const std::string argumentText = argument.toStdString();
        // posix_spawnp takes non-const strings; both std::string copies outlive the call, and the
        // null ends the vector.
        char* const argv[] { const_cast<char*> (programText.c_str()), const_cast<char*> (argumentText.c_str()), nullptr };

        pid_t pid = 0;
        const auto result = ::posix_spawnp (&pid, programText.c_str(), &actions, nullptr, argv, environ);
        ::posix_spawn_file_actions_destroy (&actions);

        if (result != 0)
            return false;

        const std::lock_guard<std::mutex> lock (startedLock);
        started.push_back (pid);
        return true;
    }
}

bool LinkLauncher::isOpenableLink (const juce::String& link)
{
    for (auto p = link.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        // Rejects space and C0 controls (up to 0x20) and DEL with the C1 controls (0x7f to 0x9f).
        if (c <= 0x20 || (c >= 0x7f && c <= 0x9f))
            return false;
    }

    const auto schemeEnd = link.indexOf ("://");
    if (schemeEnd < 0)
        return false;

    const auto scheme = link.substring (0, schemeEnd);
    if (! scheme.equalsIgnoreCase ("http") && ! scheme.equalsIgnoreCase ("https"))
        return false;

    const auto rest = link.substring (schemeEnd + 3);
    const auto authority = rest.upToFirstOccurrenceOf ("/", false, false)
                               .upToFirstOccurrenceOf ("?", false, false)
                               .upToFirstOccurrenceOf ("#", false, false);
    const auto host = authority.fromLastOccurrenceOf ("@", false, false);

    return host.isNotEmpty() && ! host.startsWithChar (':');
}

bool LinkLauncher::openLink (const juce::String& link)
{
    if (! isOpenableLink (link))
        return false;

    reapFinishedPrograms();

    auto program = PlatformFolders::getEnvironment ("VS_LINK_LAUNCHER");
    if (program.isEmpty())
        program = "xdg-open";

    return startProgram (program, link);
}
