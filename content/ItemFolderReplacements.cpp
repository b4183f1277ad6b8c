#include "content/ItemFolderReplacements.h"

#include "content/ContentFolders.h"
#include "content/InstallFiles.h"
#include "platform/SharedFileLock.h"

#include <filesystem>

namespace
{
    /** When the folder's entries last changed (nothing for a missing folder). */
    std::filesystem::file_time_type changeTimeOf (const juce::File& folder)
    {
        std::error_code error;
        return std::filesystem::last_write_time (std::filesystem::path (folder.getFullPathName().toStdString()), error);
    }

    /** What tells an item folder from the one that replaced it: the folder itself and when its
        entries and those of its kind folder last changed. */
    struct FolderState
    {
        explicit FolderState (const juce::File& folder)
            : identifier (folder.getFileIdentifier()),
              changed (changeTimeOf (folder)),
              kindFolderChanged (changeTimeOf (folder.getParentDirectory()))
        {
        }

        bool operator== (const FolderState& other) const
        {
            return identifier == other.identifier && changed == other.changed && kindFolderChanged == other.kindFolderChanged;
        }

        juce::uint64 identifier;
        std::filesystem::file_time_type changed, kindFolderChanged;
    };
}

//==================================================================================================
ItemFolderReader::Failure ItemFolderReplacements::readSettled (const juce::File& folder,
                                                               const std::function<ItemFolderReader::Failure()>& read)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + waitMs;

    for (;;)
    {
        const FolderState before (folder);
        const auto failure = read();
        const auto remaining = deadline - juce::Time::getMillisecondCounterHiRes();

        if ((before.identifier != 0 && FolderState (folder) == before) || remaining <= 0
            || ! InstallFiles::waitWhileReplaced (folder, remaining))
            return failure;
    }
}

juce::Array<juce::File> ItemFolderReplacements::listItemFolders (const juce::File& kindFolder, eDCType kind)
{
    juce::Array<juce::File> folders, hidden;

    // Listed again until two listings agree and the kind folder did not change during the last
    // (an installation renaming folders there), for a listing that holds each item: an entry
    // renamed between its listing and the look at it is in neither form, and the folder's change
    // time may not tell a change within the same clock tick.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + waitMs;
    juce::Array<juce::File> previous, previousHidden;

    for (bool first = true;; first = false)
    {
        const auto before = changeTimeOf (kindFolder);
        folders = getItemFolders (kindFolder, hidden);

        if ((! first && changeTimeOf (kindFolder) == before && folders == previous && hidden == previousHidden)
            || juce::Time::getMillisecondCounterHiRes() >= deadline)
            break;

        previous = folders;
        previousHidden = hidden;
    }

    bool added = false;

    // Between an installation's two renames the item's folder is missing and only its parked
    // copy is there: the new folder takes its place a moment later.
    for (const auto& folder : InstallFiles::findFoldersBeingReplaced (folders, hidden))
    {
        if (InstallFiles::waitWhileReplaced (folder, waitMs))
        {
            folders.addIfNotAlreadyThere (folder);
            added = true;
        }
        else
        {
            keep (kind, folder);
        }
    }

    if (added)
        folders.sort();

    return folders;
}

void ItemFolderReplacements::awaitWhileInstalling (eDCType kind, const juce::File& folder, juce::uint64 identifierBefore,
                                                   const LoadFolder& load)
{
    // Only the user's folders are installed into.
    const auto kindFolder = folder.getParentDirectory();

    if (kindFolder != getUserContentFolder (kind))
        return;

    // A try that does not wait. Had: no installation is under way, and a folder that an
    // installation replaced while it was read is read again now that nothing can change it;
    // otherwise the failure stands.
    if (const SharedFileLock installation (kindFolder, 0); installation.isLocked())
    {
        if (folder.getFileIdentifier() != identifierBefore)
            load (kind, folder);

        return;
    }

    keep (kind, folder);
}

bool ItemFolderReplacements::loadAfterInstallations (double lockWaitMs, const std::function<bool()>& shouldStop,
                                                     const LoadFolder& load)
{
    std::vector<std::pair<eDCType, juce::File>> awaited;

    {
        const std::lock_guard<std::mutex> guard (lock);
        std::swap (awaited, kept);
    }

    bool loadedOne = false;

    for (const auto& [kind, folder] : awaited)
    {
        const auto kindFolder = folder.getParentDirectory();

        // Held by the installation until it has put the new folder in place (or given up).
        if (! SharedFileLock (kindFolder, lockWaitMs, shouldStop).isLocked())
            continue;

        InstallFiles::removeLeftovers (kindFolder);
        loadedOne = load (kind, folder) || loadedOne;
    }

    return loadedOne;
}

void ItemFolderReplacements::keep (eDCType kind, const juce::File& folder)
{
    const std::lock_guard<std::mutex> guard (lock);
    kept.emplace_back (kind, folder);
}
