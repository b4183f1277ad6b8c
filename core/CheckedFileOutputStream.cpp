/*
 * Writes a file through a raw POSIX descriptor so that every failure is seen and kept. The
 * constructor creates or empties the file. write() and setPosition() move the descriptor and the
 * tracked position, and close() syncs and closes it. Every failure is recorded through fail(),
 * which keeps only the first errno. Once an error is kept, or after close(), write() and
 * setPosition() refuse without touching the descriptor.
 */
#include "core/CheckedFileOutputStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

CheckedFileOutputStream::CheckedFileOutputStream (const juce::File& fileToWrite, int fileMode)
    : file (fileToWrite)
{
    const auto path = file.getFullPathName().toStdString();

    // open is tried again while it is interrupted by a signal; the mode is cut down to its
    // permission bits.
    do
        descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, (mode_t) (fileMode & 07777));
    while (descriptor < 0 && errno == EINTR);

    if (descriptor < 0)
    {
        openFailed = true;
        // A default File with an empty path is reported as ENOENT.
        fail (file == juce::File() ? ENOENT : errno);
    }
}

CheckedFileOutputStream::~CheckedFileOutputStream()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

bool CheckedFileOutputStream::writeAll (int fd, const void* data, size_t numBytes)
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

bool CheckedFileOutputStream::fail (int errorNumber)
{
    // Only the first failure is kept; a zero errno is stored as EIO so that the error never reads
    // as success.
    if (error == 0)
        error = errorNumber != 0 ? errorNumber : EIO;

    return false;
}

bool CheckedFileOutputStream::write (const void* data, size_t numBytes)
{
    if (error != 0 || descriptor < 0 || closed)
        return false;

    if (! writeAll (descriptor, data, numBytes))
        return fail (errno);

    position += (juce::int64) numBytes;
    return true;
}

bool CheckedFileOutputStream::setPosition (juce::int64 newPosition)
{
    if (error != 0 || descriptor < 0 || closed)
        return false;

    // position mirrors the descriptor's offset; it is changed only after lseek succeeds.
    if (::lseek (descriptor, (off_t) newPosition, SEEK_SET) < 0)
        return fail (errno);

    position = newPosition;
    return true;
}

juce::Result CheckedFileOutputStream::close()
{
    if (descriptor >= 0 && ! closed)
    {
        closed = true;

        // Where the system takes bytes now and stores them later, a disk that fills meanwhile
        // shows only here.
        if (::fsync (descriptor) != 0 && errno != EINVAL)
            fail (errno);

        if (::close (descriptor) != 0 && errno != EINTR)
            fail (errno);

        // Set to -1 so that the destructor does not close the descriptor a second time.
        descriptor = -1;
    }

    return getStatus();
}

juce::Result CheckedFileOutputStream::getStatus() const
{
    if (error == 0)
        return juce::Result::ok();

    return juce::Result::fail ((openFailed ? "Could not create the file " : "Could not write the file ")
                               + file.getFullPathName() + ": " + getSystemError());
}

juce::String CheckedFileOutputStream::getSystemError() const
{
    return error != 0 ? juce::String::fromUTF8 (std::strerror (error)) : juce::String();
}
