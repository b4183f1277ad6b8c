#pragma once

#include "content/ItemFolderReader.h"
#include "core/ContentDescriptionVariant.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

/** The reading of item folders that an installation, in this instance or another one or another
    host, may be replacing at that moment. A folder changed under its reading is read again, one
    parked aside between the installation's two renames is waited for briefly; those still being
    replaced after that are kept, and loaded once the installation has ended. Used by the content
    library; any thread. */
class ItemFolderReplacements
{
public:
    /** How long a reader of an item folder waits at most for an installation that replaces the
        folder at that moment, in milliseconds. */
    static constexpr double waitMs = 50;

    /** Loads one item folder of a kind; true when the item is in the library. */
    using LoadFolder = std::function<bool (eDCType kind, const juce::File& folder)>;

    ItemFolderReplacements() = default;

    //==============================================================================================
    /** Reads the item folder with `read` (which starts from empty output each time) until the
        folder and its kind folder were not changed while it was read. A folder changed meanwhile
        is read again, one parked aside by an installation right then is waited for; waitMs in all,
        after which the last reading stands. */
    static ItemFolderReader::Failure readSettled (const juce::File& folder,
                                                  const std::function<ItemFolderReader::Failure()>& read);

    /** The item folders of the kind folder to load (getItemFolders: never a hidden, staging or
        parked folder), listed until two listings agree, with those being replaced right then
        waited for up to waitMs; those still parked aside then are kept for loadAfterInstallations. */
    juce::Array<juce::File> listItemFolders (const juce::File& kindFolder, eDCType kind);

    /** For an item folder that did not load (its identifier read before the load given): when it
        is a user item folder and an installation into its kind folder holds that folder's lock,
        it is kept for loadAfterInstallations; otherwise, when it was replaced since, it is loaded
        again now that nothing can change it. Never waits for another process. */
    void awaitWhileInstalling (eDCType kind, const juce::File& folder, juce::uint64 identifierBefore,
                               const LoadFolder& load);

    /** Loads the folders kept: for each, the installation lock of its kind folder is waited for,
        up to lockWaitMs or until shouldStop, so that the installation has ended (one cut short is
        tidied, InstallFiles::removeLeftovers), and the folder is loaded. True when one was
        loaded. Not for a thread the host waits on. */
    bool loadAfterInstallations (double lockWaitMs, const std::function<bool()>& shouldStop, const LoadFolder& load);

private:
    //==============================================================================================
    void keep (eDCType kind, const juce::File& folder);

    // Item folders still being replaced when they were read, with their kinds; under lock.
    std::vector<std::pair<eDCType, juce::File>> kept;
    std::mutex lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ItemFolderReplacements)
};
