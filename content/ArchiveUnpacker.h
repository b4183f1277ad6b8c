#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Unpacks a downloaded content archive (ZIP) into a staging folder, treating it as hostile:
    every entry is checked before anything is written, and no entry may write more than it
    declares. The archive must hold its item in exactly one top-level folder. */
class ArchiveUnpacker
{
public:
    // The checks: each name valid UTF-8 (checked first, on its raw bytes), a plain relative path (no "..", no absolute path or drive, no
    // control characters), no link or special file, the entry count, the nesting and the declared sizes
    // within the limits, and room on the disk for all of it. A "__MACOSX" folder is skipped.
    /** The caps on one archive. */
    struct Limits
    {
        int maximumEntries = 4096;

        /** Most folders an entry may lie in, its item folder included (content nests a few). */
        int maximumDepth = 32;

        juce::int64 maximumEntrySize = juce::int64 (1) * 1024 * 1024 * 1024;

        /** All entries together: no more than the largest download. */
        juce::int64 maximumTotalSize = juce::int64 (2) * 1024 * 1024 * 1024;

        /** All entries together may be at most this many times the archive's own size, plus
            expansionAllowance: content data barely compresses, a bomb of zeros by a thousand. */
        juce::int64 maximumExpansion = 20;
        juce::int64 expansionAllowance = juce::int64 (64) * 1024 * 1024;

        /** Free space the disk must keep after everything is unpacked. */
        juce::int64 minimumFreeSpace = juce::int64 (256) * 1024 * 1024;
    };

    /** The folder that archives made on some systems carry beside the content; never unpacked. */
    static constexpr const char* resourceForkFolderName = "__MACOSX";

    /** Checks the archive and unpacks it into the folder (created when missing). On success
        `itemFolder` is the unpacked top-level folder and `unpackedSize` (when given) the bytes
        of all its files, each whole on the disk. A failure says why (one to write a file names
        the file and the system's reason: "No space left on device"); nothing is written when the
        checks fail, and a failure while writing leaves what was written so far inside the folder. shouldStop, when given, is asked between entries. */
    static juce::Result unpack (const juce::File& archive, const juce::File& folder, juce::File& itemFolder,
                                const std::function<bool()>& shouldStop, const Limits& limits,
                                juce::int64* unpackedSize = nullptr);

    /** Fails, saying why, when writing `bytesToWrite` more bytes into the folder (or the nearest
        folder above it that exists) would leave less than `minimumFreeSpace` on its disk. */
    static juce::Result checkFreeSpace (const juce::File& folder, juce::int64 bytesToWrite, juce::int64 minimumFreeSpace);

    /** unpack with the default limits. */
    static juce::Result unpack (const juce::File& archive, const juce::File& folder, juce::File& itemFolder,
                                const std::function<bool()>& shouldStop = {});

    /** Refuses the archive when the raw bytes of any entry's name are not strictly valid UTF-8.
        Runs before anything walks the names as text. */
    static juce::Result checkEntryNameBytes (const juce::ZipFile& zip);

    /** Splits an entry name into its path parts, or fails when it could name anything outside
        the folder it is unpacked into. `isFolder` tells whether the name ends with a separator
        ("/" or "\"). */
    static juce::Result splitEntryName (const juce::String& name, juce::StringArray& parts, bool& isFolder);

private:
    ArchiveUnpacker() = delete;
};
