#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

/** A small file system (tmpfs) of its own at a folder for the object's life, where the test may
    mount one (as the superuser with the right to mount); removed when it goes. It can be filled to
    the brim, run out of files, or be made read-only, as a user's disk can. */
class SmallFileSystem
{
public:
    /** `files`, when given, limits how many files and folders it can hold. */
    SmallFileSystem (const juce::File& folderToUse, int kilobytes, int files = 0) : folder (folderToUse)
    {
        options = "size=" + std::to_string (kilobytes) + "k,mode=0700" + (files > 0 ? ",nr_inodes=" + std::to_string (files) : "");
        mounted = folder.createDirectory().wasOk()
               && ::mount ("tmpfs", path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }

    ~SmallFileSystem()
    {
        if (mounted)
            ::umount2 (path().c_str(), MNT_DETACH);
    }

    bool isMounted() const noexcept     { return mounted; }

    /** Takes all of its room but about `bytesLeft` with a file of its own (or frees it all again for
        a negative `bytesLeft`). */
    bool fill (juce::int64 bytesLeft)
    {
        const auto filler = path() + "/.filler";
        ::unlink (filler.c_str());

        if (bytesLeft < 0)
            return true;

        struct statvfs info {};

        if (::statvfs (path().c_str(), &info) != 0)
            return false;

        const auto size = (juce::int64) info.f_bavail * (juce::int64) info.f_frsize - bytesLeft;
        const int fd = ::open (filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const auto filled = fd >= 0 && size > 0 && ::posix_fallocate (fd, 0, (off_t) size) == 0;

        if (fd >= 0)
            ::close (fd);

        return filled;
    }

    /** Takes every file it can still hold with empty files of its own; true once none is left. */
    bool useUpFiles()
    {
        for (int count = 0;; ++count)
        {
            const auto name = path() + "/.file-" + std::to_string (count);
            const int fd = ::open (name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

            if (fd < 0)
                return errno == ENOSPC;

            ::close (fd);
        }
    }

    /** Mounts it again read-only (or writable again). */
    bool setReadOnly (bool readOnly)
    {
        return ::mount ("tmpfs", path().c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0u),
                        options.c_str()) == 0;
    }

private:
    std::string path() const            { return folder.getFullPathName().toStdString(); }

    const juce::File folder;
    std::string options;
    bool mounted = false;
};
