#include "core/AtomicFileWriter.h"

#include "core/CheckedFileOutputStream.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::String errorText (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
    }

    AtomicFileWriter::Result failure (AtomicFileWriter::Outcome outcome, int error)
    {
        return { outcome, errorText (error) };
    }

    /** The hidden name of a temporary file beside the target, told apart from others by `tag`. */
    juce::String temporaryName (const juce::String& targetName, const juce::String& tag)
    {
        return "." + targetName + "." + tag + ".tmp";
    }

    /** Creates a new, empty file with a hidden unique name in the folder, with the given mode
        (narrowed by the umask). Returns its descriptor, or -1 with errno set. */
    int createTemporaryFile (const std::string& folder, const juce::String& targetName, mode_t mode, std::string& path)
    {
        juce::Random random;

        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto name = temporaryName (targetName, juce::String::toHexString (random.nextInt64()));
            path = (folder == "/" ? folder : folder + "/") + name.toStdString();

            const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd >= 0 || errno != EEXIST)
                return fd;
        }

        errno = EEXIST;
        return -1;
    }

    void syncFolder (const std::string& folder)
    {
        const int fd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    /** The folder part of an absolute path ("/" for a file at the root). */
    std::string folderOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == 0 || slash == std::string::npos ? std::string ("/") : path.substr (0, slash);
    }

    std::string nameOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == std::string::npos ? path : path.substr (slash + 1);
    }

    /** What a node that is not a regular file is, in words for the error text. */
    juce::String describeNode (mode_t mode)
    {
        if (S_ISFIFO (mode))  return "a named pipe";
        if (S_ISCHR (mode))   return "a character device";
        if (S_ISBLK (mode))   return "a block device";
        if (S_ISSOCK (mode))  return "a socket";
        if (S_ISLNK (mode))   return "a symbolic link";
        if (S_ISDIR (mode))   return "a folder";
        return "not a regular file";
    }

    /** The path's final target, links followed one by one. A relative link is taken relative to
        the folder that holds it, and ".." is left to the system, which resolves it through the
        folders actually followed. Returns 0 with `exists` false when nothing is there, else an
        errno value for a path that cannot be followed (a loop, a missing permission). */
    int resolveLinks (std::string path, std::string& finalPath, struct stat& info, bool& exists)
    {
        // The system's own limit of links followed in one path.
        constexpr int maximumLinks = 40;

        for (int followed = 0; followed <= maximumLinks; ++followed)
        {
            if (::lstat (path.c_str(), &info) != 0)
            {
                if (errno != ENOENT)
                    return errno;

                exists = false;
                finalPath = path;
                return 0;
            }

            if (! S_ISLNK (info.st_mode))
            {
                exists = true;
                finalPath = path;
                return 0;
            }

            std::string target ((size_t) PATH_MAX, '\0');
            const auto length = ::readlink (path.c_str(), target.data(), target.size());

            if (length < 0)
                return errno;

            if (length == 0 || (size_t) length >= target.size())
                return ENAMETOOLONG;

            target.resize ((size_t) length);
            path = target.front() == '/' ? target : folderOf (path) + "/" + target;
        }

        return ELOOP;
    }

    /** Renames the written temporary file over the target, once the target is still a regular
        file or still missing: a node that took its place meanwhile is left alone. A missing
        target is only created, never replaced, where the file system allows it. */
    AtomicFileWriter::Result moveIntoPlace (const std::string& temporaryPath, const std::string& targetPath)
    {
        using Outcome = AtomicFileWriter::Outcome;

        // A few rounds at most: another writer may create the file between the check and the
        // rename, which then finds it there and checks again.
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            struct stat now {};

            if (::lstat (targetPath.c_str(), &now) == 0)
            {
                if (! S_ISREG (now.st_mode))
                    return { Outcome::notRegular, describeNode (now.st_mode) };

                if (::rename (temporaryPath.c_str(), targetPath.c_str()) == 0)
                    return {};

                return failure (Outcome::cannotWrite, errno);
            }

            if (errno != ENOENT)
                return failure (Outcome::cannotWrite, errno);

            if (::renameat2 (AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, targetPath.c_str(), RENAME_NOREPLACE) == 0)
                return {};

            if (errno == EEXIST)
                continue;

            // A file system that cannot promise "no replace" gets the plain rename.
            if (errno != EINVAL && errno != ENOSYS)
                return failure (Outcome::cannotWrite, errno);

            if (::rename (temporaryPath.c_str(), targetPath.c_str()) == 0)
                return {};

            return failure (Outcome::cannotWrite, errno);
        }

        return failure (Outcome::cannotWrite, EEXIST);
    }
}

juce::String AtomicFileWriter::temporaryFilePattern (const juce::String& targetName)
{
    return temporaryName (targetName, "*");
}

AtomicFileWriter::Result AtomicFileWriter::write (const juce::File& file, const void* data, size_t numBytes, int fileMode,
                                                  Durability durability)
{
    if (file == juce::File())
        return failure (Outcome::cannotOpen, ENOENT);

    // The node the bytes are meant for: the end of the chain of links, never a link itself.
    std::string targetPath;
    struct stat existing {};
    bool exists = false;

    if (const int error = resolveLinks (file.getFullPathName().toStdString(), targetPath, existing, exists); error != 0)
        return failure (Outcome::cannotOpen, error);

    if (exists && S_ISDIR (existing.st_mode))
        return failure (Outcome::cannotOpen, EISDIR);

    // Never a device, a pipe or a socket: renaming over one would remove it, opening one might
    // block or act on hardware.
    if (exists && ! S_ISREG (existing.st_mode))
        return { Outcome::notRegular, describeNode (existing.st_mode) };

    const auto folder = folderOf (targetPath);

    // The mode the content gets: the caller's, else that of the file being replaced; a new file
    // without a given mode gets the usual 0666 narrowed by the umask (no chmod needed then).
    bool setMode = true;
    mode_t mode = 0;

    if (fileMode != keepCurrentMode)
        mode = (mode_t) (fileMode & 07777);
    else if (exists)
        mode = existing.st_mode & 07777;
    else
    {
        mode = 0666;
        setMode = false;
    }

    // Created never wider than the final mode; the exact mode is set before any byte is written.
    std::string temporaryPath;
    const int fd = createTemporaryFile (folder, juce::String::fromUTF8 (nameOf (targetPath).c_str()),
                                        setMode ? (mode & 0600) : mode, temporaryPath);

    if (fd < 0)
        return failure (Outcome::cannotOpen, errno);

    int error = 0;
    const auto succeeded = [&error] (bool stepSucceeded)
    {
        if (! stepSucceeded && error == 0)
            error = errno;
        return stepSucceeded;
    };

    bool ok = (! setMode || succeeded (::fchmod (fd, mode) == 0))
           && succeeded (CheckedFileOutputStream::writeAll (fd, data, numBytes))
           && (durability != Durability::flushed || succeeded (::fsync (fd) == 0));

    ok = succeeded (::close (fd) == 0) && ok;

    if (! ok)
    {
        ::unlink (temporaryPath.c_str());
        return failure (Outcome::cannotWrite, error);
    }

    // The old file goes first where it may (a regular file: links were followed to it).
    if (durability == Durability::notFlushedNorKept)
        if (struct stat now {}; ::lstat (targetPath.c_str(), &now) == 0 && S_ISREG (now.st_mode))
            ::unlink (targetPath.c_str());

    const auto moved = moveIntoPlace (temporaryPath, targetPath);

    if (! moved.wasWritten())
    {
        ::unlink (temporaryPath.c_str());
        return moved;
    }

    if (durability == Durability::flushed)
        syncFolder (folder);
    return {};
}
