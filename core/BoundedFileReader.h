#pragma once

#include <juce_core/juce_core.h>

/** Reads whole files found in the user's folders (settings, the account file, descriptions,
    state, content data) without trusting what the path names: only a regular file, links
    followed, of at most a given size. A link to a device or a FIFO is refused before it is
    opened, so it can neither grow memory without bound nor block the reader.
*/
class BoundedFileReader
{
public:
    /** How a read ended. */
    enum class Outcome
    {
        read,           ///< the whole file is in the block
        missing,        ///< nothing at the path (or the path is empty)
        notRegular,     ///< a folder, device, FIFO or socket
        tooLarge,       ///< larger than the cap, before or while it was read
        failed          ///< the file could not be opened or read
    };

    /** Reads the whole file into the block (replacing its content), at most `maximumSize` bytes.
        Any outcome but `read` leaves the block empty. */
    static Outcome read (const juce::File& file, juce::MemoryBlock& result, juce::int64 maximumSize);

    /** The file's text as the framework's loadFileAsString decodes it (UTF-8, or UTF-16 with its
        byte-order mark); false, with an empty text, for any outcome but `read`. */
    static bool readText (const juce::File& file, juce::String& result, juce::int64 maximumSize);

    /** The bytes' text as the framework's loadFileAsString decodes it. Appends a zero byte to
        the block first: the framework's decoder reads one byte past a text that ends right after
        its byte-order mark. */
    static juce::String decodeText (juce::MemoryBlock& bytes);

    /** True when the path names a regular file, links followed. Checked before a reader that
        streams a file opens it. */
    static bool isRegularFile (const juce::File& file);

    /** True when the two blocks hold the same bytes; either may be empty (the framework's
        comparison hands an empty block's null pointer to memcmp). */
    static bool haveSameBytes (const juce::MemoryBlock& first, const juce::MemoryBlock& second) noexcept;

private:
    static Outcome readInto (const juce::File& file, juce::MemoryBlock& result, juce::int64 maximumSize);

    BoundedFileReader() = delete;
};
