#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Replaces a file's content all at once: the bytes go to a temporary file in the same folder,
    which is flushed to the disk and then renamed over the target. A crash, a full disk or any
    other failure leaves the old file exactly as it was.

    Only a regular file is ever replaced, or a missing one created. A symbolic link is written
    through when it ends at a regular file or at nothing: the temporary file then goes beside the
    link's final target and the link stays a link. A path that ends at a device, a pipe, a socket
    or a folder is refused and left as it is.
*/
class AtomicFileWriter
{
public:
    /** Passed as the file mode to keep the mode of the file being replaced (or, for a new file,
        the usual mode allowed by the process's umask). */
    static constexpr int keepCurrentMode = -1;

    /** How a write ended. */
    enum class Outcome
    {
        written,        ///< the target now holds the new bytes
        cannotOpen,     ///< no temporary file could be made beside the target (or the target is a folder)
        cannotWrite,    ///< writing, flushing or renaming failed; the target is unchanged
        notRegular      ///< the target is a device, a pipe or a socket: it was left as it is
    };

    /** Whether the new content is on the disk before the write returns. */
    enum class Durability
    {
        flushed,        ///< the bytes and the rename are flushed to the disk first
        notFlushed,     ///< left to the system: after a power cut the file may hold the old
                        ///< content, or none (a crash of the process alone loses nothing)
        notFlushedNorKept   ///< as notFlushed, and the old file goes just before the new one takes
                            ///< its place, once the new one is written whole: some file systems
                            ///< (ext4) write a file's data out at once when it is renamed over
                            ///< another, which this spares. A reader without the writer's own
                            ///< lock may find no file for that moment, and a crash of the process
                            ///< then leaves none
    };

    struct Result
    {
        Outcome outcome = Outcome::written;

        /** The operating system's text for the failure; for `notRegular`, what the target is
            ("a named pipe", "a character device", ...). Empty on success. */
        juce::String systemError;

        bool wasWritten() const noexcept { return outcome == Outcome::written; }
    };

    /** Writes the bytes as the new content of `target`. A `fileMode` other than keepCurrentMode
        (for example 0600) is given to the temporary file before any byte is written, so the
        content is never readable under a wider mode. Symbolic links are followed to their final
        target, which must be a regular file or nothing. */
    static Result write (const juce::File& target, const void* data, size_t numBytes,
                         int fileMode = keepCurrentMode, Durability durability = Durability::flushed);

    /** The wildcard pattern of the hidden temporary files that a write of a file of the name makes
        beside it (".<name>.*.tmp"): one stays there only when the process ended during a write. */
    static juce::String temporaryFilePattern (const juce::String& targetName);

private:
    AtomicFileWriter() = delete;
};
