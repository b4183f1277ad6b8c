/*
 * Unpacks a ZIP archive into a folder only after checking every entry. It first checks each name's
 * raw bytes as UTF-8. It then splits each name into parts and checks them, checks the entry's file
 * type, depth and declared size, and checks the sum of sizes against the limits, the archive's
 * expansion and the disk's free space. Only when all entries pass and share exactly one top-level
 * folder are folders made and files written, each stream held to the size its entry declares. On
 * success, itemFolder is that single top-level folder inside the target.
 */
#include "content/ArchiveUnpacker.h"

#include "core/CheckedFileOutputStream.h"
#include "core/FolderContainment.h"
#include "core/StrictUtf8.h"

#include <cstring>
#include <set>
#include <vector>

namespace
{
    // The Unix file-type bits of a mode, which ZIP archives keep in the upper 16 bits of the
    // external attributes. A type of 0, meaning no Unix mode is stored, is accepted along with
    // regular files and folders.
    constexpr juce::uint32 fileTypeMask = 0170000;
    constexpr juce::uint32 regularFileType = 0100000;
    constexpr juce::uint32 folderType = 0040000;
    // Limit for a single path part; the whole name is held to FolderContainment's path limit
    // instead.
    constexpr int maximumNameBytes = 255;

    /** One entry that passed the checks. */
    struct CheckedEntry
    {
        // Position in the archive, used again to open the entry's stream when writing.
        int index = 0;
        juce::StringArray parts;
        bool isFolder = false;
        // Uncompressed size from the archive's directory; writeEntry holds the stream to exactly
        // this count.
        juce::int64 declaredSize = 0;
    };

    /** The path below the folder, joined as text: File::getChildFile would read a part such as
        "~" as the home folder. The parts are checked already (no "..", ".", empty parts). */
    juce::File childPath (const juce::File& folder, const juce::String& relativePath)
    {
        return juce::File (folder.getFullPathName() + "/" + relativePath);
    }

    juce::Result failEntry (const juce::String& name, const juce::String& reason)
    {
        return juce::Result::fail ("Archive entry \"" + name + "\" " + reason);
    }

    /** Copies the entry's bytes into the file, refusing more bytes than it declares; the file is
        whole on the disk once this succeeds. A failure to write names the file and the system's
        reason. */
    juce::Result writeEntry (juce::ZipFile& zip, const CheckedEntry& entry, const juce::File& file, const juce::String& name)
    {
        // The stream is owned here and released on every return.
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (entry.index));

        if (in == nullptr)
            return failEntry (name, "cannot be read");

        // Makes the parent folders and removes any earlier file at the path, so writing starts
        // from an empty file.
        if (! file.getParentDirectory().createDirectory() || (file.exists() && ! file.deleteFile()))
            return failEntry (name, "cannot be written to " + file.getFullPathName());

        CheckedFileOutputStream out (file);

        if (! out.openedOk())
            return out.getStatus();

        // Copies in 64 KiB chunks, so memory stays bounded whatever the entry's size.
        juce::HeapBlock<char> buffer (64 * 1024);
        juce::int64 written = 0;

        for (;;)
        {
            const auto count = in->read (buffer.get(), 64 * 1024);

            if (count <= 0)
                break;

            written += count;

            // The count is checked before the chunk is written, so no bytes past the declared size
            // reach the disk. With 100 declared and reads of 64 and 64, the second read makes 128
            // and fails.
            if (written > entry.declaredSize)
                return failEntry (name, "holds more bytes than it declares");

            if (! out.write (buffer.get(), (size_t) count))
                return out.getStatus();
        }

        // A short stream fails as well, so success means exactly the declared byte count was
        // written.
        if (written != entry.declaredSize)
            return failEntry (name, "holds fewer bytes than it declares");

        return out.close();
    }
}

//==================================================================================================
juce::Result ArchiveUnpacker::checkEntryNameBytes (const juce::ZipFile& zip)
{
    // Must run before splitEntryName or any other text walk of the names. Any unreadable entry or
    // invalid name fails the whole archive, and the message names the entry by its 1-based
    // position.
    for (int index = 0; index < zip.getNumEntries(); ++index)
    {
        const auto* zipEntry = zip.getEntry (index);

        if (zipEntry == nullptr)
            return juce::Result::fail ("The archive cannot be read");

        // The name's bytes exactly as the archive stores them (the reader copies them unchanged
        // and ends them with a zero byte); nothing may step through them before this check.
        const auto* raw = zipEntry->filename.toRawUTF8();
        const auto size = std::strlen (raw);

        if (! StrictUtf8::isValid (raw, size))
            return juce::Result::fail ("The archive is refused: the name of its entry " + juce::String (index + 1)
                                       + " (\"" + StrictUtf8::escape (raw, size) + "\") is not valid UTF-8");
    }

    return juce::Result::ok();
}

juce::Result ArchiveUnpacker::splitEntryName (const juce::String& name, juce::StringArray& parts, bool& isFolder)
{
    parts.clear();

    if (name.isEmpty())
        return failEntry (name, "has no name");

    // The length check comes before the character walk, so an overlong name is refused without
    // scanning it; its message shows only the first 64 characters.
    if (name.getNumBytesAsUTF8() > (size_t) FolderContainment::maximumPathBytes)
        return failEntry (name.substring (0, 64) + "...", "has a name longer than " + juce::String (FolderContainment::maximumPathBytes) + " bytes");

    // Rejects C0 control characters and DEL anywhere in the name.
    for (auto pointer = name.getCharPointer(); ! pointer.isEmpty(); ++pointer)
        if (*pointer < 0x20 || *pointer == 0x7f)
            return failEntry (name, "has control characters in its name");

    // Backslashes count as separators, so names written with either slash split the same way.
    const auto path = name.replaceCharacter ('\\', '/');

    // A leading slash or a drive letter such as C: makes the name absolute.
    if (path.startsWithChar ('/') || (path.length() >= 2 && path[1] == ':'))
        return failEntry (name, "has an absolute path");

    // A trailing slash marks a folder entry and is dropped before splitting: "item/sub/" gives the
    // parts item and sub.
    isFolder = path.endsWithChar ('/');
    parts.addTokens (isFolder ? path.dropLastCharacters (1) : path, "/", {});

    for (const auto& part : parts)
    {
        // Refusing ".." anywhere, not only where it would climb above the folder, keeps the parts
        // a plain downward path for childPath.
        if (part == "..")
            return failEntry (name, "leads out of its folder");

        if (part.isEmpty() || part == ".")
            return failEntry (name, "has an empty or \".\" part");

        if (part.getNumBytesAsUTF8() > (size_t) maximumNameBytes)
            return failEntry (name, "has a part longer than " + juce::String (maximumNameBytes) + " bytes");
    }

    return juce::Result::ok();
}

juce::Result ArchiveUnpacker::unpack (const juce::File& archive, const juce::File& folder, juce::File& itemFolder,
                                      const std::function<bool()>& shouldStop)
{
    // Same as the full overload, with default Limits and no size reported.
    return unpack (archive, folder, itemFolder, shouldStop, Limits());
}

juce::Result ArchiveUnpacker::checkFreeSpace (const juce::File& folder, juce::int64 bytesToWrite, juce::int64 minimumFreeSpace)
{
    // The target folder may not exist yet. The walk climbs to its nearest existing ancestor,
    // stopping at the root (whose parent is itself), and asks that volume for free space.
    auto existing = folder;

    while (! existing.isDirectory() && existing.getParentDirectory() != existing)
        existing = existing.getParentDirectory();

    const auto available = existing.getBytesFreeOnVolume();

    // Fails when the write would leave less than the minimum. With 10 GB free, 9.5 GB to write and
    // 1 GB kept, 0.5 GB is short; the message shows the leftover, floored at 0.
    if (available - bytesToWrite < minimumFreeSpace)
        return juce::Result::fail ("Not enough free disk space: " + juce::String (bytesToWrite) + " bytes would leave "
                                   + juce::String (juce::jmax ((juce::int64) 0, available - bytesToWrite))
                                   + " bytes free on the disk of " + existing.getFullPathName() + ", less than the "
                                   + juce::String (minimumFreeSpace) + " bytes kept free");

    return juce::Result::ok();
}

juce::Result ArchiveUnpacker::unpack (const juce::File& archive, const juce::File& folder, juce::File& itemFolder,
                                      const std::function<bool()>& shouldStop, const Limits& limits,
                                      juce::int64* unpackedSize)
{
    if (! archive.existsAsFile())
        return juce::Result::fail ("The archive " + archive.getFullPathName() + " does not exist");

    juce::ZipFile zip (new juce::FileInputSource (archive));
    const auto numEntries = zip.getNumEntries();

    // No entries is reported the same way for a file that is not a ZIP archive and for an empty
    // archive.
    if (numEntries == 0)
        return juce::Result::fail ("The download is not a ZIP archive, or the archive is empty");

    if (numEntries > limits.maximumEntries)
        return juce::Result::fail ("The archive has " + juce::String (numEntries) + " entries, more than the limit of "
                                   + juce::String (limits.maximumEntries));

    // Before anything else looks at a name: text code walks names as UTF-8 and a broken one
    // makes it read past the text.
    if (const auto names = checkEntryNameBytes (zip); names.failed())
        return names;

    // Every entry is checked before anything is written.
    std::vector<CheckedEntry> entries;
    std::set<juce::String> topLevelFolders;
    juce::int64 totalSize = 0;

    for (int index = 0; index < numEntries; ++index)
    {
        const auto* zipEntry = zip.getEntry (index);

        if (zipEntry == nullptr)
            return juce::Result::fail ("The archive cannot be read");

        CheckedEntry entry;
        entry.index = index;
        entry.declaredSize = zipEntry->uncompressedSize;

        // Splits and checks the name; its raw bytes are already known to be valid UTF-8.
        if (const auto check = splitEntryName (zipEntry->filename, entry.parts, entry.isFolder); check.failed())
            return check;

        const auto fileType = (zipEntry->externalFileAttributes >> 16) & fileTypeMask;

        // An entry flagged as a symbolic link, or with a Unix type other than regular file or
        // folder, fails the archive.
        if (zipEntry->isSymbolicLink || (fileType != 0 && fileType != regularFileType && fileType != folderType))
            return failEntry (zipEntry->filename, "is a link or a special file");

        // Deep nesting costs every later walk of the item and soon exceeds any path.
        if (entry.parts.size() - (entry.isFolder ? 0 : 1) > limits.maximumDepth)
            return failEntry (zipEntry->filename.substring (0, 64) + "...", "lies deeper than " + juce::String (limits.maximumDepth) + " folders");

        // Entries under the resource-fork folder pass the name, type and depth checks above but
        // are then skipped. They are not size-checked, counted, written or taken as a top-level
        // folder.
        if (entry.parts[0] == resourceForkFolderName)
            continue;

        // A negative declared size is refused along with oversize ones.
        if (entry.declaredSize < 0 || entry.declaredSize > limits.maximumEntrySize)
            return failEntry (zipEntry->filename, "is larger than the limit of " + juce::String (limits.maximumEntrySize) + " bytes");

        totalSize += entry.declaredSize;

        // The running sum is checked after each entry, so the archive fails as soon as it passes
        // the limit.
        if (totalSize > limits.maximumTotalSize)
            return juce::Result::fail ("The archive's entries are larger than the limit of "
                                       + juce::String (limits.maximumTotalSize) + " bytes");

        // Only folders and nested files name a top-level folder; a loose file at the top adds
        // nothing here.
        if (entry.isFolder || entry.parts.size() > 1)
            topLevelFolders.insert (entry.parts[0]);

        entries.push_back (std::move (entry));
    }

    // Exactly one top-level folder is required, since it becomes itemFolder.
    if (topLevelFolders.size() != 1)
        return juce::Result::fail (topLevelFolders.empty() ? "The archive holds no item folder"
                                                           : "The archive holds more than one top-level folder");

    // The declared total may not exceed the archive's size times the expansion plus the allowance.
    // A 1,000,000-byte archive with an expansion of 100 allows 100,000,000 bytes plus the
    // allowance.
    if (totalSize > archive.getSize() * limits.maximumExpansion + limits.expansionAllowance)
        return juce::Result::fail ("The archive's entries (" + juce::String (totalSize) + " bytes) are more than "
                                   + juce::String (limits.maximumExpansion) + " times the archive's size");

    // Checked against the declared total before any folder is made.
    if (const auto space = checkFreeSpace (folder, totalSize, limits.minimumFreeSpace); space.failed())
        return space;

    if (! folder.createDirectory())
        return juce::Result::fail ("Could not create the folder " + folder.getFullPathName());

    for (const auto& entry : entries)
    {
        // The stop request is checked before each entry; a stop leaves whatever was already
        // written.
        if (shouldStop != nullptr && shouldStop())
            return juce::Result::fail ("Unpacking was stopped");

        const auto name = entry.parts.joinIntoString ("/");
        const auto target = childPath (folder, name);

        // A second check on the joined path, after the part checks, that it stays inside the
        // folder.
        if (! FolderContainment::liesInside (folder, target))
            return failEntry (name, "leads out of its folder");

        if (entry.isFolder)
        {
            if (! target.createDirectory())
                return failEntry (name, "cannot be made as a folder " + target.getFullPathName());

            continue;
        }

        // The first failing write ends the unpacking with its result.
        if (const auto written = writeEntry (zip, entry, target, name); written.failed())
            return written;
    }

    // The set holds exactly one name here, the item folder.
    itemFolder = childPath (folder, *topLevelFolders.begin());

    // Reports the declared total, which leaves out the skipped resource-fork entries.
    if (unpackedSize != nullptr)
        *unpackedSize = totalSize;

    return juce::Result::ok();
}
