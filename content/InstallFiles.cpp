#include "content/InstallFiles.h"

#include "core/CheckedFileOutputStream.h"
#include "platform/PathExchange.h"
#include "platform/SharedFileLock.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    constexpr const char* stagingPrefix = ".staging-";
    constexpr const char* replacedPrefix = ".replaced-";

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
        folder is missing goes back in its place, anything else is removed. Links are left. */
    void putBackOrRemove (const fs::path& leftover)
    {
        if (typeOf (leftover) != fs::file_type::directory)
            return;

        const auto name = leftover.filename().string();
        const auto prefixLength = std::strlen (replacedPrefix);

        if (name.size() > prefixLength && name.compare (0, prefixLength, replacedPrefix) == 0)
        {
            const auto item = leftover.parent_path() / name.substr (prefixLength);
            std::error_code error;

            if (typeOf (item) == fs::file_type::not_found)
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
        struct Step
        {
            fs::path source, target, staged, kept;
            bool existed = false;
        };

        std::vector<Step> steps;

        for (const auto& [source, target] : sourcesAndTargets)
        {
            const auto path = toPath (target);
            const auto name = path.filename().string();
            steps.push_back ({ toPath (source), path, path.parent_path() / ("." + name + ".new"), path.parent_path() / ("." + name + ".old") });
        }

        const auto tidy = [&steps]
        {
            for (const auto& step : steps)
            {
                removeTree (toFile (step.staged));
                removeTree (toFile (step.kept));
            }
        };

        const auto fail = [&] (const fs::path& target, const juce::String& reason)
        {
            if (failure != nullptr)
                *failure = { toFile (target), reason };

            tidy();
            return false;
        };

        // Every copy whole beside its target first: a full disk fails here, before any target
        // changed.
        for (const auto& step : steps)
        {
            std::error_code error;
            juce::String reason;

            if (typeOf (step.source) != fs::file_type::regular)
                return fail (step.target, "the file to copy is missing");

            if (typeOf (step.target) == fs::file_type::directory)
                return fail (step.target, "a folder lies in its place");

            removeTree (toFile (step.staged));

            if (! fs::create_directories (step.target.parent_path(), error) && error)
                return fail (step.target, systemText (error));

            if (! copyFile (step.source, step.staged, reason))
                return fail (step.target, reason);
        }

        // Then each renamed over its target, the replaced one kept aside under a second name (no
        // copy) until all are in place, and put back where one cannot be.
        const auto putBack = [&steps] (size_t placed)
        {
            for (size_t i = placed; i-- > 0;)
            {
                std::error_code error;

                if (steps[i].existed)
                    fs::rename (steps[i].kept, steps[i].target, error);
                else
                    fs::remove (steps[i].target, error);
            }
        };

        for (size_t i = 0; i < steps.size(); ++i)
        {
            auto& step = steps[i];
            std::error_code error;
            step.existed = typeOf (step.target) != fs::file_type::not_found;

            if (step.existed)
            {
                removeTree (toFile (step.kept));
                fs::create_hard_link (step.target, step.kept, error);

                if (juce::String reason; error && ! copyFile (step.target, step.kept, reason))
                {
                    putBack (i);
                    return fail (step.target, reason);
                }
            }

            fs::rename (step.staged, step.target, error);

            if (error)
            {
                putBack (i);
                return fail (step.target, systemText (error));
            }
        }

        tidy();
        return true;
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
                return true;

            // Another file system: copied beside the target first, so the target appears whole.
            fs::path failed;
            juce::String reason;

            if (copyFolder (toPath (prepared), toPath (staging), nullptr, {}, &failed, &reason) && rename (staging, target))
                return true;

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

        // One step where the file system can swap the two: the staging folder then holds the
        // old item, and the item folder is never missing.
        if (PathExchange::exchange (staging, target))
        {
            removeTree (staging);
            return true;
        }

        if (! rename (target, replaced))
        {
            removeTree (staging);
            return false;
        }

        if (! rename (staging, target))
        {
            rename (replaced, target);
            removeTree (staging);
            return false;
        }

        removeTree (replaced);
        return true;
    }
}
