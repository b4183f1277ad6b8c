#include "core/AtomicFileWriter.h"

#include <cerrno>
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

    /** Writes every byte, resuming after interruptions; false with errno set on failure. */
    bool writeAll (int fd, const void* data, size_t numBytes)
    {
        auto* bytes = static_cast<const char*> (data);

        while (numBytes > 0)
        {
            const auto written = ::write (fd, bytes, numBytes);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            bytes += written;
            numBytes -= (size_t) written;
        }

        return true;
    }

    /** Creates a new, empty file with a hidden unique name in the folder, with the given mode
        (narrowed by the umask). Returns its descriptor, or -1 with errno set. */
    int createTemporaryFile (const juce::File& folder, const juce::String& targetName, mode_t mode, std::string& path)
    {
        juce::Random random;

        for (int attempt = 0; attempt < 100; ++attempt)
        {
            const auto name = "." + targetName + "." + juce::String::toHexString (random.nextInt64()) + ".tmp";
            path = folder.getChildFile (name).getFullPathName().toStdString();

            const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd >= 0 || errno != EEXIST)
                return fd;
        }

        errno = EEXIST;
        return -1;
    }

    void syncFolder (const juce::File& folder)
    {
        const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
}

AtomicFileWriter::Result AtomicFileWriter::write (const juce::File& file, const void* data, size_t numBytes, int fileMode)
{
    if (file == juce::File())
        return failure (Outcome::cannotOpen, ENOENT);

    const auto target = file.isSymbolicLink() ? file.getLinkedTarget() : file;

    if (target.isDirectory())
        return failure (Outcome::cannotOpen, EISDIR);

    const auto folder = target.getParentDirectory();
    const auto targetPath = target.getFullPathName();

    // The mode the content gets: the caller's, else that of the file being replaced; a new file
    // without a given mode gets the usual 0666 narrowed by the umask (no chmod needed then).
    bool setMode = true;
    mode_t mode = 0;

    if (fileMode != keepCurrentMode)
        mode = (mode_t) (fileMode & 07777);
    else if (struct stat existing {}; ::stat (targetPath.toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode))
        mode = existing.st_mode & 07777;
    else
    {
        mode = 0666;
        setMode = false;
    }

    // Created never wider than the final mode; the exact mode is set before any byte is written.
    std::string temporaryPath;
    const int fd = createTemporaryFile (folder, target.getFileName(), setMode ? (mode & 0600) : mode, temporaryPath);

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
           && succeeded (writeAll (fd, data, numBytes))
           && succeeded (::fsync (fd) == 0);

    ok = succeeded (::close (fd) == 0) && ok;
    ok = ok && succeeded (::rename (temporaryPath.c_str(), targetPath.toRawUTF8()) == 0);

    if (! ok)
    {
        ::unlink (temporaryPath.c_str());
        return failure (Outcome::cannotWrite, error);
    }

    syncFolder (folder);
    return {};
}
