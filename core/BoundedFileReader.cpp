#include "core/BoundedFileReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    bool isRegularPath (const juce::File& file)
    {
        struct stat info {};
        return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
    }

    /** Closes the descriptor when the read ends. */
    struct Descriptor
    {
        int fd = -1;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
    };
}

bool BoundedFileReader::isRegularFile (const juce::File& file)
{
    return isRegularPath (file);
}

bool BoundedFileReader::haveSameBytes (const juce::MemoryBlock& first, const juce::MemoryBlock& second) noexcept
{
    return first.getSize() == second.getSize()
        && (first.getSize() == 0 || std::memcmp (first.getData(), second.getData(), first.getSize()) == 0);
}

BoundedFileReader::Outcome BoundedFileReader::read (const juce::File& file, juce::MemoryBlock& result, juce::int64 maximumSize)
{
    // The block's memory is used again where it is large enough (a reader that reads one file
    // often keeps one block for it).
    const auto outcome = readInto (file, result, maximumSize);

    if (outcome != Outcome::read)
        result.reset();

    return outcome;
}

BoundedFileReader::Outcome BoundedFileReader::readInto (const juce::File& file, juce::MemoryBlock& result, juce::int64 maximumSize)
{
    if (file == juce::File())
        return Outcome::missing;

    const auto* path = file.getFullPathName().toRawUTF8();
    struct stat info {};

    // Looked at before opening: opening a FIFO waits for a writer, and opening a device may act.
    if (::stat (path, &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Outcome::missing : Outcome::failed;

    if (! S_ISREG (info.st_mode))
        return Outcome::notRegular;

    // The path may have been replaced since: it is opened without waiting and checked again.
    Descriptor descriptor { ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) };

    if (descriptor.fd < 0)
        return errno == ENOENT ? Outcome::missing : Outcome::failed;

    if (::fstat (descriptor.fd, &info) != 0)
        return Outcome::failed;

    if (! S_ISREG (info.st_mode))
        return Outcome::notRegular;

    if ((juce::int64) info.st_size > maximumSize)
        return Outcome::tooLarge;

    // The size may change while the file is read: never more than the cap, and one byte past it
    // tells that the file grew beyond.
    const auto limit = (size_t) maximumSize + 1;
    size_t capacity = juce::jmin (limit, (size_t) info.st_size + 1);
    size_t total = 0;
    result.setSize (capacity);

    for (;;)
    {
        if (total == capacity)
        {
            if (capacity == limit)
                return Outcome::tooLarge;

            capacity = juce::jmin (limit, capacity * 2 + 64 * 1024);
            result.setSize (capacity);
        }

        const auto count = ::read (descriptor.fd, static_cast<char*> (result.getData()) + total, capacity - total);

        if (count < 0)
        {
            if (errno == EINTR)
                continue;

            return Outcome::failed;
        }

        if (count == 0)
            break;

        total += (size_t) count;
    }

    if (total > (size_t) maximumSize)
        return Outcome::tooLarge;

    result.setSize (total);
    return Outcome::read;
}

bool BoundedFileReader::readText (const juce::File& file, juce::String& result, juce::int64 maximumSize)
{
    juce::MemoryBlock bytes;

    if (read (file, bytes, maximumSize) != Outcome::read)
    {
        result = {};
        return false;
    }

    result = decodeText (bytes);
    return true;
}

juce::String BoundedFileReader::decodeText (juce::MemoryBlock& bytes)
{
    const auto size = (int) bytes.getSize();
    const char terminator = 0;
    bytes.append (&terminator, 1);
    return juce::String::createStringFromData (bytes.getData(), size);
}
