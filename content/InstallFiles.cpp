#include "content/InstallFiles.h"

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
        goes into `failed`. */
    bool copyFolder (const fs::path& source, const fs::path& target, const fs::path* replacements = nullptr,
                     const juce::String& leftOut = {}, fs::path* failed = nullptr, const fs::path& relative = {})
    {
        const auto fail = [failed] (const fs::path& path)
        {
            if (failed != nullptr)
                *failed = path;

            return false;
        };

        std::error_code error;
        fs::create_directories (target, error);

        if (error || typeOf (target) != fs::file_type::directory)
            return fail (relative);

        std::vector<fs::path> children;

        for (fs::directory_iterator it (source, error), end; ! error && it != end; it.increment (error))
            children.push_back (it->path());

        if (error)
            return fail (relative);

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
                    if (typeOf (destination) == fs::file_type::directory
                        || ! fs::copy_file (child, destination, fs::copy_options::overwrite_existing, error) || error)
                        return fail (relative / child.filename());

                    break;

                case fs::file_type::directory:
                    if (! copyFolder (child, destination, replacementType == fs::file_type::directory ? &replacement : nullptr,
                                      leftOut, failed, relative / child.filename()))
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

    bool copyTree (const juce::File& source, const juce::File& target)
    {
        if (typeOf (toPath (source)) != fs::file_type::directory)
            return false;

        return copyFolder (toPath (source), toPath (target));
    }

    bool replaceFileWithCopy (const juce::File& source, const juce::File& target)
    {
        if (typeOf (toPath (source)) != fs::file_type::regular || target.isDirectory())
            return false;

        const auto temporary = target.getSiblingFile ("." + target.getFileName() + ".new");
        std::error_code error;
        removeTree (temporary);

        if (! fs::copy_file (toPath (source), toPath (temporary), fs::copy_options::overwrite_existing, error) || error)
        {
            removeTree (temporary);
            return false;
        }

        fs::rename (toPath (temporary), toPath (target), error);

        if (error)
        {
            removeTree (temporary);
            return false;
        }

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
                      juce::File* failedFile)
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
            if (copyTree (prepared, staging) && rename (staging, target))
                return true;

            removeTree (staging);
            return false;
        }

        const auto keep = keepExisting && typeOf (toPath (target)) == fs::file_type::directory;

        // The existing files that new ones (or new folders) take the place of are not copied, so
        // that one that cannot be read, or a folder where the item has a file, is replaced.
        const auto preparedPath = toPath (prepared);
        fs::path failed;

        if ((keep && ! copyFolder (toPath (target), toPath (staging), &preparedPath, replacedPattern, &failed))
            || ! copyFolder (preparedPath, toPath (staging), nullptr, {}, &failed))
        {
            if (failedFile != nullptr && ! failed.empty())
                *failedFile = target.getChildFile (juce::String::fromUTF8 (failed.string().c_str()));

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
