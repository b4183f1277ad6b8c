#include "content/InstallFiles.h"

#include "core/AtomicFileWriter.h"
#include "core/CheckedFileOutputStream.h"
#include "core/JsonFiles.h"
#include "platform/PathExchange.h"
#include "platform/SharedFileLock.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    constexpr const char* stagingPrefix = ".staging-";
    constexpr const char* replacedPrefix = ".replaced-";

    /** The record, in the targets' folder, of the files that replaceFilesWithCopies is renaming
        into place there. */
    constexpr const char* replacementRecordName = ".files-being-replaced";

    fs::path toPath (const juce::File& file)
    {
        return fs::path (file.getFullPathName().toStdString());
    }

    juce::File toFile (const fs::path& path)
    {
        return juce::File (juce::String::fromUTF8 (path.string().c_str()));
    }

    fs::file_type typeOf (const fs::path& path)
    {
        std::error_code error;
        return fs::symlink_status (path, error).type();
    }

    /** The paths in order, as files. */
    juce::Array<juce::File> sortedFiles (std::vector<fs::path> paths)
    {
        std::sort (paths.begin(), paths.end());

        juce::Array<juce::File> files;

        for (const auto& path : paths)
            files.add (toFile (path));

        return files;
    }

    /** The system's text for a failure of a file system call. */
    juce::String systemText (const std::error_code& code)
    {
        return juce::String::fromUTF8 (code.message().c_str());
    }

    /** Copies the regular file's bytes over the target (replacing a file there), with the source's
        permissions, through the checked writer: true only once the target holds every byte on the
        disk. On failure, the reason in `reason` (a target cut short is left for the caller). */
    bool copyFile (const fs::path& source, const fs::path& target, juce::String& reason)
    {
        std::error_code error;
        const auto permissions = fs::status (source, error).permissions();

        if (error)
        {
            reason = systemText (error);
            return false;
        }

        juce::FileInputStream in (toFile (source));

        if (! in.openedOk())
        {
            reason = in.getStatus().getErrorMessage();
            return false;
        }

        CheckedFileOutputStream out (toFile (target), (int) permissions & 0777);
        constexpr int chunkSize = 64 * 1024;
        juce::HeapBlock<char> buffer (chunkSize);
        juce::int64 copied = 0;

        for (;;)
        {
            const auto count = in.read (buffer.get(), chunkSize);

            if (count <= 0 || ! out.write (buffer.get(), (size_t) count))
                break;

            copied += count;
        }

        if (const auto closed = out.close(); closed.failed())
        {
            reason = out.getSystemError();
            return false;
        }

        if (in.getStatus().failed() || copied != in.getTotalLength())
        {
            reason = in.getStatus().failed() ? in.getStatus().getErrorMessage() : juce::String ("the file changed while it was copied");
            return false;
        }

        return true;
    }

    /** The failure of a copy into the item folder: the entry's place in it (none for the folder
        itself) and the reason. */
    InstallFiles::CopyFailure failedCopy (const juce::File& itemFolder, const fs::path& relative, const juce::String& reason)
    {
        return { relative.empty() ? juce::File() : itemFolder.getChildFile (juce::String::fromUTF8 (relative.string().c_str())), reason };
    }

    /** A hidden folder left by an installation that was cut short: a parked old item whose
        folder is missing goes back in its place, anything else is removed. An empty folder in the
        item folder's place counts as missing: it was made there since the cut (a start makes
        its folders), and the rename takes its place in one step. Links are left. */
    void putBackOrRemove (const fs::path& leftover)
    {
        if (typeOf (leftover) != fs::file_type::directory)
            return;

        const auto name = leftover.filename().string();
        const auto prefixLength = std::strlen (replacedPrefix);

        if (name.size() > prefixLength && name.compare (0, prefixLength, replacedPrefix) == 0)
        {
            const auto item = leftover.parent_path() / name.substr (prefixLength);
            const auto itemType = typeOf (item);
            std::error_code error;

            if (itemType == fs::file_type::not_found || (itemType == fs::file_type::directory && fs::is_empty (item, error)))
            {
                fs::rename (leftover, item, error);

                if (! error)
                    return;
            }
        }

        std::error_code error;
        fs::remove_all (leftover, error);
    }

    /** Copies the folder's files and sub-folders into the target. With `replacements`, an entry
        that the replacements folder holds at the same place as a file, or a file where it holds a
        folder, is left out, as are files whose names match `leftOut`: what takes their place is
        copied after. The first entry that could not be copied or made, relative to the source,
        goes into `failed`, and the system's reason into `reason`. */
    bool copyFolder (const fs::path& source, const fs::path& target, const fs::path* replacements = nullptr,
                     const juce::String& leftOut = {}, fs::path* failed = nullptr, juce::String* reason = nullptr,
                     const fs::path& relative = {})
    {
        const auto fail = [failed, reason] (const fs::path& path, const juce::String& why)
        {
            if (failed != nullptr)
                *failed = path;

            if (reason != nullptr)
                *reason = why;

            return false;
        };

        std::error_code error;
        fs::create_directories (target, error);

        if (error || typeOf (target) != fs::file_type::directory)
            return fail (relative, error ? systemText (error) : juce::String ("it is not a folder"));

        std::vector<fs::path> children;

        for (fs::directory_iterator it (source, error), end; ! error && it != end; it.increment (error))
            children.push_back (it->path());

        if (error)
            return fail (relative, systemText (error));

        std::sort (children.begin(), children.end());

        for (const auto& child : children)
        {
            const auto destination = target / child.filename();
            const auto type = typeOf (child);
            const auto replacement = replacements != nullptr ? *replacements / child.filename() : fs::path();
            const auto replacementType = replacements != nullptr ? typeOf (replacement) : fs::file_type::not_found;

            if (replacementType == fs::file_type::regular
                || (replacementType == fs::file_type::directory && type != fs::file_type::directory)
                || (type == fs::file_type::regular && leftOut.isNotEmpty()
                    && juce::String::fromUTF8 (child.filename().string().c_str()).matchesWildcard (leftOut, true)))
                continue;

            switch (type)
            {
                case fs::file_type::regular:
                {
                    if (typeOf (destination) == fs::file_type::directory)
                        return fail (relative / child.filename(), "a folder lies in its place");

                    if (juce::String why; ! copyFile (child, destination, why))
                        return fail (relative / child.filename(), why);

                    break;
                }

                case fs::file_type::directory:
                    if (! copyFolder (child, destination, replacementType == fs::file_type::directory ? &replacement : nullptr,
                                      leftOut, failed, reason, relative / child.filename()))
                        return false;

                    break;

                default:
                    break;      // links and special files are left out
            }
        }

        return true;
    }
}

namespace
{
    using Step = InstallFiles::ReplacementStep;
    using StepHook = std::function<void (Step, const juce::File&)>;

    std::mutex stepHookLock;
    StepHook stepHook;
    std::atomic<bool> oneStepExchangeAllowed { true };

    void reached (Step step, const fs::path& target = {})
    {
        StepHook hook;

        {
            const std::lock_guard<std::mutex> guard (stepHookLock);
            hook = stepHook;
        }

        if (hook)
            hook (step, target.empty() ? juce::File() : toFile (target));
    }

    /** Beside a target of the name: its new copy, made whole before it is renamed into place
        (".<name>.new"), and the file it replaces, kept until every target is in place
        (".<name>.old"). */
    fs::path stagedCopyOf (const fs::path& folder, const std::string& name)    { return folder / ("." + name + ".new"); }
    fs::path keptFileOf (const fs::path& folder, const std::string& name)      { return folder / ("." + name + ".old"); }

    /** Writes the record of the targets' names whole onto the disk (its folder entry too) or not
        at all: empty, else the system's reason. */
    juce::String writeReplacementRecord (const fs::path& folder, const std::vector<std::string>& names)
    {
        juce::Array<juce::var> list;

        for (const auto& name : names)
            list.add (juce::String::fromUTF8 (name.c_str()));

        const auto text = juce::JSON::toString (juce::var (list), true);
        const auto written = AtomicFileWriter::write (toFile (folder / replacementRecordName), text.toRawUTF8(), text.getNumBytesAsUTF8());
        return written.wasWritten() ? juce::String() : written.systemError;
    }

    enum class RecordRead { none, listed, unreadable };

    /** The target names that the folder's record lists: each a plain name of a file in the
        folder, or the record is unreadable (it was not written here). */
    RecordRead readReplacementRecord (const fs::path& folder, std::vector<std::string>& names)
    {
        const auto record = folder / replacementRecordName;

        if (typeOf (record) == fs::file_type::not_found)
            return RecordRead::none;

        juce::var list;

        if (typeOf (record) != fs::file_type::regular || loadJSONFile (toFile (record), list, JsonFileEncoding::utf8Only).failed()
            || ! list.isArray())
            return RecordRead::unreadable;

        for (const auto& entry : *list.getArray())
        {
            const auto name = entry.toString();

            if (! entry.isString() || name.isEmpty() || name == "." || name == ".." || name.containsChar ('/'))
                return RecordRead::unreadable;

            names.push_back (name.toStdString());
        }

        return RecordRead::listed;
    }

    /** Renames each staged copy that is still there over its target, in the given order, the
        file it replaces first kept aside under a second name (a hard link, no copy, where the
        file system can). A target whose copy is gone was renamed already. On failure, the target
        and the system's reason; the targets renamed so far stay. */
    bool renameStagedCopies (const fs::path& folder, const std::vector<std::string>& names, fs::path& failed, juce::String& reason)
    {
        for (const auto& name : names)
        {
            const auto target = folder / name;
            const auto staged = stagedCopyOf (folder, name);
            const auto kept = keptFileOf (folder, name);
            std::error_code error;

            if (typeOf (staged) == fs::file_type::not_found)
                continue;

            if (typeOf (target) != fs::file_type::not_found)
            {
                InstallFiles::removeTree (toFile (kept));
                fs::create_hard_link (target, kept, error);

                if (error && ! copyFile (target, kept, reason))
                {
                    failed = target;
                    return false;
                }
            }

            fs::rename (staged, target, error);

            if (error)
            {
                failed = target;
                reason = systemText (error);
                return false;
            }

            reached (Step::targetReplaced, target);
        }

        return true;
    }

    /** Undoes renameStagedCopies, last target first: each one that was renamed into place (its
        staged copy is gone) goes back to the staged copy's name, and the file kept for it, when
        there was one, back in its place. False when one could not be moved back. */
    bool putBackReplacedFiles (const fs::path& folder, const std::vector<std::string>& names)
    {
        for (auto name = names.rbegin(); name != names.rend(); ++name)
        {
            const auto target = folder / *name;
            const auto staged = stagedCopyOf (folder, *name);
            const auto kept = keptFileOf (folder, *name);
            std::error_code error;

            if (typeOf (staged) != fs::file_type::not_found)
                continue;

            if (typeOf (target) != fs::file_type::not_found)
                fs::rename (target, staged, error);

            if (! error && typeOf (kept) != fs::file_type::not_found)
                fs::rename (kept, target, error);

            if (error)
                return false;

            reached (Step::targetPutBack, target);
        }

        return true;
    }

    void removeStagedAndKept (const fs::path& folder, const std::vector<std::string>& names)
    {
        for (const auto& name : names)
        {
            InstallFiles::removeTree (toFile (stagedCopyOf (folder, name)));
            InstallFiles::removeTree (toFile (keptFileOf (folder, name)));
        }
    }

    /** Ends a replacement once its targets are all new or all as before: the record goes first,
        then the staged copies and the kept files of its targets. False when the record stays. */
    bool removeReplacementRecord (const fs::path& folder, const std::vector<std::string>& names)
    {
        std::error_code error;
        fs::remove (folder / replacementRecordName, error);

        if (error)
            return false;

        reached (Step::recordRemoved);
        removeStagedAndKept (folder, names);
        return true;
    }

    /** True for the name of a staged copy or a kept file (".<name>.new", ".<name>.old") and of a
        record that was being written. */
    bool isReplacementLeftover (const std::string& fileName)
    {
        const auto name = juce::String::fromUTF8 (fileName.c_str());

        return ((name.endsWith (".new") || name.endsWith (".old")) && name.startsWith (".") && name.length() > 5)
            || name.matchesWildcard (AtomicFileWriter::temporaryFilePattern (replacementRecordName), false);
    }
}

namespace InstallFiles
{
    bool removeTree (const juce::File& path)
    {
        if (path == juce::File())
            return false;

        std::error_code error;
        fs::remove_all (toPath (path), error);
        return typeOf (toPath (path)) == fs::file_type::not_found;
    }

    juce::Array<juce::File> findFilesBelow (const juce::File& folder, const juce::String& pattern)
    {
        std::vector<fs::path> found;
        std::error_code error;

        if (typeOf (toPath (folder)) != fs::file_type::directory)
            return {};

        // The iterator does not enter linked folders; linked files are not regular.
        for (fs::recursive_directory_iterator it (toPath (folder), error), end; ! error && it != end; it.increment (error))
            if (typeOf (it->path()) == fs::file_type::regular
                && juce::String::fromUTF8 (it->path().filename().string().c_str()).matchesWildcard (pattern, true))
                found.push_back (it->path());

        return sortedFiles (std::move (found));
    }

    juce::Array<juce::File> findSubFolders (const juce::File& folder)
    {
        std::vector<fs::path> found;
        std::error_code error;

        if (typeOf (toPath (folder)) != fs::file_type::directory)
            return {};

        for (fs::directory_iterator it (toPath (folder), error), end; ! error && it != end; it.increment (error))
            if (typeOf (it->path()) == fs::file_type::directory)
                found.push_back (it->path());

        return sortedFiles (std::move (found));
    }

    bool replaceFilesWithCopies (const std::vector<std::pair<juce::File, juce::File>>& sourcesAndTargets, CopyFailure* failure)
    {
        if (sourcesAndTargets.empty())
            return true;

        const auto folder = toPath (sourcesAndTargets.front().second).parent_path();
        std::vector<fs::path> sources;
        std::vector<std::string> names;

        const auto fail = [failure] (const fs::path& target, const juce::String& reason)
        {
            if (failure != nullptr)
                *failure = { toFile (target), reason };

            return false;
        };

        for (const auto& [source, target] : sourcesAndTargets)
        {
            if (toPath (target).parent_path() != folder)
                return fail (toPath (target), "the files to replace lie in different folders");

            sources.push_back (toPath (source));
            names.push_back (toPath (target).filename().string());
        }

        // A replacement that a process ending cut short is finished first, so that its files are
        // not taken for this one's.
        if (! finishReplacingFiles (toFile (folder)))
            return fail (folder / names.front(), "an earlier replacement of the files could not be finished");

        const auto failTidied = [&] (const fs::path& target, const juce::String& reason)
        {
            removeStagedAndKept (folder, names);
            return fail (target, reason);
        };

        // Every copy whole beside its target first: a full disk fails here, before any target
        // changed.
        for (size_t i = 0; i < names.size(); ++i)
        {
            const auto target = folder / names[i];
            const auto staged = stagedCopyOf (folder, names[i]);
            std::error_code error;
            juce::String reason;

            if (typeOf (sources[i]) != fs::file_type::regular)
                return failTidied (target, "the file to copy is missing");

            if (typeOf (target) == fs::file_type::directory)
                return failTidied (target, "a folder lies in its place");

            removeTree (toFile (staged));

            if (! fs::create_directories (folder, error) && error)
                return failTidied (target, systemText (error));

            if (! copyFile (sources[i], staged, reason))
                return failTidied (target, reason);

            reached (Step::copyStaged, target);
        }

        // Then the record of the targets, whole on the disk before any of them changes: from here
        // a process that ends is finished by the next finishReplacingFiles, which completes the
        // renames (every copy is known whole).
        if (const auto reason = writeReplacementRecord (folder, names); reason.isNotEmpty())
            return failTidied (folder / names.front(), reason);

        reached (Step::recordWritten);

        // Then each renamed over its target, the replaced one kept aside under a second name (no
        // copy) until all are in place, and put back where one cannot be. The record goes only
        // once the targets are all new, or all back as before, so that a failure put back is
        // never completed later (a process that ends while they go back leaves the renames to be
        // completed: the copies are back at their staged names).
        fs::path failed;
        juce::String reason;

        if (renameStagedCopies (folder, names, failed, reason))
        {
            removeReplacementRecord (folder, names);
            return true;
        }

        if (putBackReplacedFiles (folder, names))
            removeReplacementRecord (folder, names);

        return fail (failed, reason);
    }

    bool finishReplacingFiles (const juce::File& folder)
    {
        const auto path = toPath (folder);

        if (typeOf (path) != fs::file_type::directory)
            return true;

        std::vector<std::string> names;

        switch (readReplacementRecord (path, names))
        {
            case RecordRead::listed:
            {
                fs::path failed;
                juce::String reason;

                if (! renameStagedCopies (path, names, failed, reason) && ! putBackReplacedFiles (path, names))
                    return false;

                [[fallthrough]];
            }

            case RecordRead::unreadable:
                if (! removeReplacementRecord (path, names))
                    return false;

                break;

            case RecordRead::none:
                break;
        }

        // Without a record (or once it went), a staged copy is one that a process ending cut
        // short before any target changed, a kept file one whose replacement was complete, and a
        // record being written one whose renames never began: each goes.
        std::vector<fs::path> leftovers;
        std::error_code error;

        for (fs::directory_iterator it (path, error), end; ! error && it != end; it.increment (error))
            if (isReplacementLeftover (it->path().filename().string()) && typeOf (it->path()) == fs::file_type::regular)
                leftovers.push_back (it->path());

        for (const auto& leftover : leftovers)
            fs::remove (leftover, error);

        return true;
    }

    void setReplacementStepHook (std::function<void (ReplacementStep, const juce::File&)> hook)
    {
        const std::lock_guard<std::mutex> guard (stepHookLock);
        stepHook = std::move (hook);
    }

    void setOneStepExchangeAllowed (bool allowed)
    {
        oneStepExchangeAllowed = allowed;
    }

    bool haveSameContent (const juce::File& first, const juce::File& second)
    {
        return typeOf (toPath (first)) == fs::file_type::regular && typeOf (toPath (second)) == fs::file_type::regular
            && first.hasIdenticalContentTo (second);
    }

    bool rename (const juce::File& source, const juce::File& target)
    {
        if (typeOf (toPath (target)) != fs::file_type::not_found)
            return false;

        std::error_code error;
        fs::rename (toPath (source), toPath (target), error);
        return ! error;
    }

    bool isLink (const juce::File& path)
    {
        return typeOf (toPath (path)) == fs::file_type::symlink;
    }

    juce::String stagingName (const juce::String& name)     { return stagingPrefix + name; }
    juce::String replacedName (const juce::String& name)    { return replacedPrefix + name; }

    juce::Array<juce::File> findFoldersBeingReplaced (const juce::Array<juce::File>& itemFolders,
                                                      const juce::Array<juce::File>& hiddenFolders)
    {
        const auto prefixLength = (int) std::strlen (replacedPrefix);
        juce::Array<juce::File> found;

        for (const auto& folder : hiddenFolders)
            if (const auto name = folder.getFileName(); name.startsWith (replacedPrefix) && name.length() > prefixLength)
                if (const auto item = folder.getSiblingFile (name.substring (prefixLength)); ! itemFolders.contains (item))
                    found.addIfNotAlreadyThere (item);

        found.sort();
        return found;
    }

    bool waitWhileReplaced (const juce::File& itemFolder, double timeoutMs)
    {
        const auto parked = itemFolder.getSiblingFile (replacedName (itemFolder.getFileName()));
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (! itemFolder.isDirectory() && parked.isDirectory() && juce::Time::getMillisecondCounterHiRes() < deadline)
            juce::Thread::sleep (1);

        return itemFolder.isDirectory();
    }

    void removeLeftovers (const juce::File& kindFolder)
    {
        if (typeOf (toPath (kindFolder)) != fs::file_type::directory)
            return;

        // Held by an installation in another instance or host: its hidden folders are in use.
        const SharedFileLock lock (kindFolder, 0);

        if (! lock.isLocked())
            return;

        std::vector<fs::path> leftovers;
        std::error_code error;

        for (fs::directory_iterator it (toPath (kindFolder), error), end; ! error && it != end; it.increment (error))
        {
            const auto name = it->path().filename().string();
            const auto isOurs = [&name] (const char* prefix)
            {
                return name.size() > std::strlen (prefix) && name.compare (0, std::strlen (prefix), prefix) == 0;
            };

            if ((isOurs (stagingPrefix) || isOurs (replacedPrefix)) && typeOf (it->path()) == fs::file_type::directory)
                leftovers.push_back (it->path());
        }

        std::sort (leftovers.begin(), leftovers.end());

        for (const auto& path : leftovers)
            putBackOrRemove (path);

        finishReplacingFiles (kindFolder);
    }

    void removePlacingLeftovers (const juce::File& itemFolder)
    {
        const auto item = toPath (itemFolder);

        if (itemFolder == juce::File() || typeOf (item.parent_path()) != fs::file_type::directory)
            return;

        // Held by an installation of the item in another instance or host: its hidden folders are
        // in use.
        const SharedFileLock lock (itemFolder, 0);

        if (! lock.isLocked())
            return;

        // The parked old item first: it goes back where the item folder is missing.
        for (const auto& hidden : { replacedName (itemFolder.getFileName()), stagingName (itemFolder.getFileName()) })
            putBackOrRemove (item.parent_path() / hidden.toStdString());
    }

    bool placeFolder (const juce::File& prepared, const juce::File& kindFolder, const juce::String& name, bool keepExisting,
                      const juce::String& replacedPattern, const std::function<bool (const juce::File&)>& accept,
                      CopyFailure* failure)
    {
        const auto isAccepted = [&accept] (const juce::File& folder) { return accept == nullptr || accept (folder); };

        if (typeOf (toPath (prepared)) != fs::file_type::directory || name.isEmpty() || ! kindFolder.createDirectory())
            return false;

        const auto target = juce::File (kindFolder.getFullPathName() + "/" + name);
        const auto staging = kindFolder.getChildFile (stagingName (name));
        const auto replaced = kindFolder.getChildFile (replacedName (name));

        // Left over by an installation that was cut short: a parked old item goes back first
        // (so a failure below still leaves it), then whatever else holds the two names goes.
        putBackOrRemove (toPath (replaced));
        removeTree (staging);
        removeTree (replaced);

        if (typeOf (toPath (target)) == fs::file_type::not_found)
        {
            if (! isAccepted (prepared))
                return false;

            if (rename (prepared, target))
            {
                reached (Step::newFolderPlaced, toPath (target));
                return true;
            }

            // Another file system: copied beside the target first, so the target appears whole.
            fs::path failed;
            juce::String reason;

            if (copyFolder (toPath (prepared), toPath (staging), nullptr, {}, &failed, &reason) && rename (staging, target))
            {
                reached (Step::newFolderPlaced, toPath (target));
                return true;
            }

            if (failure != nullptr && reason.isNotEmpty())
                *failure = failedCopy (target, failed, reason);

            removeTree (staging);
            return false;
        }

        const auto keep = keepExisting && typeOf (toPath (target)) == fs::file_type::directory;

        // The existing files that new ones (or new folders) take the place of are not copied, so
        // that one that cannot be read, or a folder where the item has a file, is replaced.
        const auto preparedPath = toPath (prepared);
        fs::path failed;
        juce::String reason;

        if ((keep && ! copyFolder (toPath (target), toPath (staging), &preparedPath, replacedPattern, &failed, &reason))
            || ! copyFolder (preparedPath, toPath (staging), nullptr, {}, &failed, &reason))
        {
            if (failure != nullptr && reason.isNotEmpty())
                *failure = failedCopy (target, failed, reason);

            removeTree (staging);
            return false;
        }

        if (! isAccepted (staging))
        {
            removeTree (staging);
            return false;
        }

        reached (Step::folderStaged, toPath (target));

        // One step where the file system can swap the two: the staging folder then holds the
        // old item, and the item folder is never missing.
        if (oneStepExchangeAllowed && PathExchange::exchange (staging, target))
        {
            reached (Step::foldersExchanged, toPath (target));
            removeTree (staging);
            reached (Step::oldFolderRemoved, toPath (target));
            return true;
        }

        // Else two renames. A process that ends between them leaves the old item parked aside,
        // whole, with the item folder missing: removeLeftovers and removePlacingLeftovers put it
        // back.
        if (! rename (target, replaced))
        {
            removeTree (staging);
            return false;
        }

        reached (Step::oldFolderParked, toPath (target));

        if (! rename (staging, target))
        {
            rename (replaced, target);
            removeTree (staging);
            return false;
        }

        reached (Step::newFolderPlaced, toPath (target));
        removeTree (replaced);
        reached (Step::oldFolderRemoved, toPath (target));
        return true;
    }
}
