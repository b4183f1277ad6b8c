/*
 * Holds the content library's rooms, headphone emulations, compensations, binaural profiles and
 * news, and fills them from the factory and user content folders. loadAll tidies cut-short
 * installations, then loads each kind's factory folder before its user folder, so the user item
 * replaces a factory item with the same identifier; compensation bundles and favourite marks
 * follow. Every single-folder loader reads through ItemFolderReplacements::readSettled and turns a
 * failure into a content load message with reportFailure. The kind locks serialise loading,
 * walking and pruning of room and headphone folders. Compensation bundles are read again on a
 * separate thread and swapped in as one whole map.
 */
#include "content/OrbisonicDCLoader.h"

#include "content/BinauralProfileFiles.h"
#include "content/CompensationsBinFile.h"
#include "content/CompensationsLoadThread.h"
#include "content/ContentFolders.h"
#include "content/ContentImageDecoder.h"
#include "content/HeadphoneDescriptionFiles.h"
#include "content/InstallFiles.h"
#include "content/ItemFolderReader.h"
#include "content/ItemFolderReplacements.h"
#include "content/ItemInstaller.h"
#include "content/NewsDescriptionFiles.h"
#include "content/SpaceDescriptionFiles.h"
#include "core/Constants.h"
#include "core/ContentLoadMessages.h"
#include "core/ImageFileRegistry.h"
#include "core/ImageNames.h"
#include "core/JsonFiles.h"
#include "engine/FilterValueCheck.h"
#include "platform/LinkLauncher.h"
#include "platform/SharedFileLock.h"

#include <set>

namespace
{
    // Content load messages, each followed by a path.
    const juce::String noDescriptionFile { "Can not find Description.json file in " };
    const juce::String couldNotParse { "Could not parse " };
    const juce::String canNotParseFile { "Can not parse file " };
    const juce::String validationFailed { "Validation failed for " };
    const juce::String refusedFilters { "Refused " };

    /** Reports why the item folder did not load as the content load message of the failure (the
        folder's path when it has no description, else the description's), with parseFailure for
        a description that does not read; always false. */
    bool reportFailure (ItemFolderReader::Failure failure, const juce::File& folder, const juce::File& descriptionFile,
                        const juce::String& parseFailure)
    {
        using Failure = ItemFolderReader::Failure;

        // Failure::none adds no message but still returns false, so callers only pass a real
        // failure. failedChecks and missingData share the validation message. refusedValues goes
        // to the refusal channel and names the folder rather than the description file.
        switch (failure)
        {
            case Failure::none:                  break;
            case Failure::noDescription:         appendContentLoadMessage (noDescriptionFile + folder.getFullPathName()); break;
            case Failure::unreadableDescription: appendContentLoadMessage (parseFailure + descriptionFile.getFullPathName()); break;
            case Failure::failedChecks:
            case Failure::missingData:           appendContentLoadMessage (validationFailed + descriptionFile.getFullPathName()); break;
            case Failure::refusedValues:
                appendContentRefusalMessage (refusedFilters + folder.getFullPathName() + ": one of its filters "
                                             + FilterValueCheck::refusalReason);
                break;
        }

        return false;
    }

    /** Reads a compensations folder's bundle into the map: replaced when both bundle files are
        there, untouched otherwise. False, with the map untouched, when shouldStop ended the read. */
    bool readBundleFolder (const juce::File& folder, std::map<juce::int64, LoadedHeadphoneCompensation>& into,
                           const std::function<bool()>& shouldStop)
    {
        // A missing folder counts as read rather than stopped, so the caller goes on to the next
        // folder.
        if (! folder.isDirectory())
            return true;

        // The read goes into a local map so that a stopped read or missing files leave `into` as
        // it was.
        std::map<juce::int64, LoadedHeadphoneCompensation> read;
        const auto outcome = readCompensationsBin (getContentFile (folder, Constants::compensationsBin.toString()),
                                                   getContentFile (folder, Constants::CompensationsBundleJson.toString()),
                                                   read, shouldStop);

        if (outcome == CompensationsBinRead::stopped)
            return false;

        // Any other outcome replaces `into` whole with whatever the read produced. In
        // reloadCompensationBundles, this means a user bundle drops all factory compensations
        // rather than merging with them.
        if (outcome != CompensationsBinRead::filesMissing)
            into = std::move (read);

        return true;
    }

    // These overloads let removeItemsNotIn reach the folder path of each map's value type, which
    // sits at different places in each.
    const juce::String& folderPathOf (const SpaceContentDescription& room)          { return room.folderPath; }
    const juce::String& folderPathOf (const LoadedHeadphones& item)                 { return item.description.folderPath; }
    const juce::String& folderPathOf (const LoadedBinauralProfile& item)            { return item.description.folderPath; }

    /** Removes from the map every item that is not listed and not kept, and its folder from disk
        when that is a user item folder of the kind; returns the removed identifiers. */
    template <typename Value, typename Keep>
    std::vector<juce::int64> removeItemsNotIn (ContentMap<Value>& map, eDCType kind,
                                               const juce::Array<juce::int64>& ids, Keep&& keep)
    {
        // A set gives quick look-ups; duplicate identifiers in ids make no difference.
        const std::set<juce::int64> listed (ids.begin(), ids.end());
        std::vector<juce::int64> removed;

        // The loop walks a snapshot and the map is changed once afterwards by erase, so the map is
        // not altered while it is iterated.
        const auto snapshot = map.getSnapshot();

        for (const auto& [id, item] : *snapshot)
        {
            if (listed.count (id) != 0 || keep (*item))
                continue;

            // Only an absolute path is handed on. removeUserItemFolder gets the kind, and per the
            // header a factory item only leaves the map.
            if (const auto& path = folderPathOf (*item); juce::File::isAbsolutePath (path))
                removeUserItemFolder (kind, juce::File (path));

            removed.push_back (id);
        }

        // Erasing all removed identifiers in one call changes the map once. Other threads see
        // either the old set or the new one.
        map.erase (removed);
        return removed;
    }
}

//==================================================================================================
OrbisonicDCLoader::OrbisonicDCLoader (std::shared_ptr<OrbisonicDCParserDownloader> downloadManagerToUse)
    : imageRegistry (std::make_shared<ImageFileRegistry> (ContentImageDecoder::acceptsFile)),
      downloadManager (std::move (downloadManagerToUse))
{
    // Made here rather than in the member list: its weak reference needs the library's master.
    compensationsLoadThread = std::make_shared<CompensationsLoadThread> (*this);
}

// The load thread is stopped first. Then masterReference is cleared, so any weak reference to this
// library, such as the one the thread was built with, reads null from here on.
OrbisonicDCLoader::~OrbisonicDCLoader()
{
    compensationsLoadThread->stop();
    masterReference.clear();
}

void OrbisonicDCLoader::loadAll()
{
    // Concurrent callers wait on loadAllLock. Because loaded is only set at the end, a second
    // caller returns at once only after a full load.
    const juce::ScopedLock lock (loadAllLock);

    if (loaded.load())
        return;

    // Leftovers are tidied before any folder is read, so a folder parked aside by a cut-short
    // installation is back in place or gone first.
    removeInstallLeftovers();

    // A missing factory folder becomes the default File and its load is skipped. User folders are
    // passed on as getUserContentFolder returns them.
    const auto factoryFolder = [] (eDCType kind)
    {
        const auto folder = getFactoryContentFolder (kind);
        return folder.isDirectory() ? folder : juce::File();
    };

    if (const auto folder = factoryFolder (dcSpace); folder != juce::File())
        loadSpaceFolders (folder);
    loadSpaceFolders (getUserContentFolder (dcSpace));

    if (const auto folder = factoryFolder (dcBinauralProfile); folder != juce::File())
        loadBinauralProfileFolders (folder);
    loadBinauralProfileFolders (getUserContentFolder (dcBinauralProfile));

    if (const auto folder = factoryFolder (dcHeadphones); folder != juce::File())
        loadHeadphonesFolders (folder);
    loadHeadphonesFolders (getUserContentFolder (dcHeadphones));

    // loadCompensationsBundleFolder checks for the directory itself, so the factory folder needs
    // no filtering here. The factory bundle is read first, then the user one.
    loadCompensationsBundleFolder (getFactoryContentFolder (dcHeadphoneCompensation));
    // The user bundle's version is read before its files, as in reloadCompensationBundles. A
    // missing version is stored as -1.
    userBundleVersionRead = ItemInstaller::readBundleVersion (getUserContentFolder (dcHeadphoneCompensation)).value_or (-1);
    loadCompensationsBundleFolder (getUserContentFolder (dcHeadphoneCompensation));

    // Favourites come after every item is stored, so the marks land on installed items. Only rooms
    // and headphone emulations have favourites.
    loadFavourites (dcSpace);
    loadFavourites (dcHeadphones);

    // Set only at the end. registerItemImages does nothing until this is true.
    loaded = true;
}

//==================================================================================================
std::shared_ptr<const SpaceContentDescription> OrbisonicDCLoader::findSpace (juce::int64 id) const
{
    return spaces.find (id);
}

std::shared_ptr<const LoadedHeadphones> OrbisonicDCLoader::findHeadphones (juce::int64 id) const
{
    return headphones.find (id);
}

std::shared_ptr<const LoadedHeadphoneCompensation> OrbisonicDCLoader::findCompensation (juce::int64 id) const
{
    return compensations.find (id);
}

std::shared_ptr<const LoadedBinauralProfile> OrbisonicDCLoader::findBinauralProfile (juce::int64 id) const
{
    return binauralProfiles.find (id);
}

// Rooms are checked first, so an identifier held by two maps reports dcSpace.
int OrbisonicDCLoader::getContentType (juce::int64 id) const
{
    if (spaces.contains (id))
        return dcSpace;

    if (headphones.contains (id))
        return dcHeadphones;

    if (compensations.contains (id))
        return dcHeadphoneCompensation;

    return dcNone;
}

std::shared_ptr<const SpaceContentDescription> OrbisonicDCLoader::findDefaultSpace() const
{
    // The snapshot is in identifier order. For example, if rooms 5 and 9 both have Sort 1 and
    // DescriptionType 0, room 5 is returned.
    const auto snapshot = spaces.getSnapshot();

    for (const auto& [id, room] : *snapshot)
        if (room->Sort == 1 && room->DescriptionType == 0)
            return room;

    return nullptr;
}

std::vector<NewsDescription> OrbisonicDCLoader::getNews() const
{
    // The list is copied under the lock, so callers never share the vector with storeNews.
    const std::lock_guard<std::mutex> lock (newsLock);
    return news;
}

//==================================================================================================
bool OrbisonicDCLoader::updateSpace (juce::int64 id, const std::function<void (SpaceContentDescription&)>& change)
{
    // modify works on a copy and returns false when the identifier is absent.
    return spaces.modify (id, change);
}

bool OrbisonicDCLoader::updateHeadphones (juce::int64 id, const std::function<void (HeadphonesContentDescription&)>& change)
{
    // The change is wrapped so callers edit only the description; the shared impulse responses
    // carry over untouched.
    return headphones.modify (id, [&] (LoadedHeadphones& item) { change (item.description); });
}

bool OrbisonicDCLoader::addOrUpdateItem (const ContentDescriptionVariant& item)
{
    // The identifier already matched through the look-up, so only these four fields decide. A null
    // held item counts as not held, which means the folder is loaded. For example, held Version 3
    // against a record with Version 4 reloads.
    const auto isHeldAsDescribed = [] (const auto* held, const auto& record)
    {
        return held != nullptr && held->Version == record.Version && held->Sort == record.Sort
            && held->DescriptionType == record.DescriptionType && held->folderPath == record.folderPath;
    };

    if (const auto* room = std::get_if<SpaceContentDescription> (&item))
    {
        const auto folder = itemFolderOf (room->folderPath);
        const auto held = findSpace (room->ID);

        // Only a user item folder of the kind is loaded here; a factory folder or any other path
        // returns false.
        if (! isUserItemFolder (dcSpace, folder) || isHeldAsDescribed (held.get(), *room))
            return false;

        // An item the library did not hold at all is marked new; an update of a held one is not.
        return reloadSpaceFolder (folder, held == nullptr);
    }

    if (const auto* headphones = std::get_if<HeadphonesContentDescription> (&item))
    {
        const auto folder = itemFolderOf (headphones->folderPath);
        const auto held = findHeadphones (headphones->ID);

        if (! isUserItemFolder (dcHeadphones, folder)
            || isHeldAsDescribed (held != nullptr ? &held->description : nullptr, *headphones))
            return false;

        return reloadHeadphonesFolder (folder, held == nullptr);
    }

    // Any other alternative of the variant is ignored.
    return false;
}

//==================================================================================================
bool OrbisonicDCLoader::loadSpaceFolder (const juce::File& folder, bool isNew)
{
    // spacesLock serialises this load with pruning and the image walk over rooms.
    const juce::ScopedLock lock (spacesLock);

    SpaceContentDescription room;
    juce::File file;

    // readSettled may run the lambda more than once when an installation replaced the folder
    // mid-read. Resetting room on each run keeps nothing from an earlier attempt.
    if (const auto failure = ItemFolderReplacements::readSettled (folder, [&] { room = {}; return ItemFolderReader::readSpace (folder, room, file); });
        failure != ItemFolderReader::Failure::none)
        return reportFailure (failure, folder, file, couldNotParse);

    // Set after the read, overriding whatever the description held.
    room.isNew = isNew;
    room.isFavourite = isSpaceFavourite (room.ID);   // a reloaded favourite stays marked
    // Stored only on success, so after a failure an earlier room with this identifier stays as it
    // was.
    storeSpace (std::move (room));
    return true;
}

bool OrbisonicDCLoader::loadHeadphonesFolder (const juce::File& folder, bool isNew)
{
    // headphonesLock plays the same role for headphone folders as spacesLock does for rooms.
    const juce::ScopedLock lock (headphonesLock);

    LoadedHeadphones item;
    juce::File file;

    if (const auto failure = ItemFolderReplacements::readSettled (folder, [&] { item = {}; return ItemFolderReader::readHeadphones (folder, item, file); });
        failure != ItemFolderReader::Failure::none)
    {
        // One whose impulse responses do not read is dropped without a message; one whose
        // responses are refused for their values is reported.
        return failure == ItemFolderReader::Failure::missingData ? false : reportFailure (failure, folder, file, couldNotParse);
    }

    item.description.isNew = isNew;
    item.description.isFavourite = isHeadphonesFavourite (item.description.ID);
    storeHeadphones (std::move (item));
    return true;
}

// No kind lock is taken here; the profile map itself is safe to use from any thread.
bool OrbisonicDCLoader::loadBinauralProfileFolder (const juce::File& folder)
{
    LoadedBinauralProfile profile;
    juce::File file;

    if (const auto failure = ItemFolderReplacements::readSettled (folder, [&] { profile = {}; return ItemFolderReader::readBinauralProfile (folder, profile, file); });
        failure != ItemFolderReader::Failure::none)
        return reportFailure (failure, folder, file, canNotParseFile);

    if (profile.description.isDefaultProfile)
    {
        const std::lock_guard<std::mutex> lock (defaultProfileLock);
        // The default is copied into its own shared item before the move below empties profile.
        defaultBinauralProfile = std::make_shared<const LoadedBinauralProfile> (profile);
    }

    storeBinauralProfile (std::move (profile));
    return true;
}

bool OrbisonicDCLoader::loadCompensationFolder (const juce::File& folder)
{
    LoadedHeadphoneCompensation compensation;
    juce::File file;

    // Same pattern as the other loaders; compensations have no favourite or new mark.
    if (const auto failure = ItemFolderReplacements::readSettled (folder, [&] { compensation = {}; return ItemFolderReader::readCompensation (folder, compensation, file); });
        failure != ItemFolderReader::Failure::none)
        return reportFailure (failure, folder, file, couldNotParse);

    storeCompensation (std::move (compensation));
    return true;
}

void OrbisonicDCLoader::loadCompensationsBundleFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return;

    // loadCompensationsBin is a friend and stores into this library directly.
    loadCompensationsBin (getContentFile (folder, Constants::compensationsBin.toString()),
                          getContentFile (folder, Constants::CompensationsBundleJson.toString()),
                          *this);
}

void OrbisonicDCLoader::loadSpaceFolders (const juce::File& kindFolder)             { loadItemFolders (kindFolder, dcSpace); }
void OrbisonicDCLoader::loadHeadphonesFolders (const juce::File& kindFolder)         { loadItemFolders (kindFolder, dcHeadphones); }
void OrbisonicDCLoader::loadBinauralProfileFolders (const juce::File& kindFolder)    { loadItemFolders (kindFolder, dcBinauralProfile); }

// Startup loads are never marked new.
bool OrbisonicDCLoader::loadItemFolder (eDCType kind, const juce::File& folder)
{
    switch (kind)
    {
        case dcSpace:           return loadSpaceFolder (folder, false);
        case dcHeadphones:      return loadHeadphonesFolder (folder, false);
        case dcBinauralProfile: return loadBinauralProfileFolder (folder);
        default:                return false;
    }
}

void OrbisonicDCLoader::loadItemFolders (const juce::File& kindFolder, eDCType kind)
{
    // The lambda is handed to replacements so it can retry a folder after an installation ends.
    const auto load = [this] (eDCType folderKind, const juce::File& folder) { return loadItemFolder (folderKind, folder); };

    for (const auto& folder : replacements.listItemFolders (kindFolder, kind))
    {
        const auto identifier = folder.getFileIdentifier();

        // A failed load is passed to replacements. If an installation is placing that folder, it
        // waits and retries; otherwise the folder stays skipped.
        if (! loadItemFolder (kind, folder))
            replacements.awaitWhileInstalling (kind, folder, identifier, load);
    }
}

bool OrbisonicDCLoader::loadItemsBeingReplaced (double lockWaitMs, const std::function<bool()>& shouldStop)
{
    // Retries go through the reload variants so the images of rooms and headphone emulations are
    // registered too. None are marked new.
    return replacements.loadAfterInstallations (lockWaitMs, shouldStop, [this] (eDCType kind, const juce::File& folder)
    {
        switch (kind)
        {
            case dcSpace:           return reloadSpaceFolder (folder, false);
            case dcHeadphones:      return reloadHeadphonesFolder (folder, false);
            case dcBinauralProfile: return loadBinauralProfileFolder (folder);
            default:                return false;
        }
    });
}

bool OrbisonicDCLoader::reloadSpaceFolder (const juce::File& folder, bool isNew)
{
    if (! loadSpaceFolder (folder, isNew))
        return false;

    // Images are registered only after a successful load, so a failed folder adds none.
    imageRegistry->addImagesFromFolder (folder);
    return true;
}

bool OrbisonicDCLoader::reloadHeadphonesFolder (const juce::File& folder, bool isNew)
{
    if (! loadHeadphonesFolder (folder, isNew))
        return false;

    imageRegistry->addImagesFromFolder (folder);
    return true;
}

void OrbisonicDCLoader::loadNewsFolder()
{
    // The new list is built first and replaces the old one at once (empty when anything fails).
    std::vector<NewsDescription> items;

    const auto read = [&]
    {
        const auto newsFolder = getUserContentFolder (dcNews);
        const auto file = findContentFile (newsFolder, "*.json");

        juce::var value;
        // No file, a missing file, or JSON that does not parse returns with items empty.
        if (file == juce::File() || ! file.existsAsFile() || loadJSONFile (file, value).failed())
            return;

        auto item = parseNewsDescription (value);

        // The folder's images are registered first. ImgName is then rewritten from the file name
        // in the folder to its registry resource name.
        imageRegistry->addImagesFromFolder (newsFolder);
        item.ImgName = imageNameToResourceName (ImageFileRegistry::makeImageName (newsFolder.getChildFile (item.ImgName),
                                                                                  item.ImgName, 1));
        items.push_back (std::move (item));
    };

    // The lambda lets every early return still reach storeNews, which then stores the empty list.
    read();
    storeNews (std::move (items));
}

void OrbisonicDCLoader::registerItemImages()
{
    const juce::ScopedLock lock (imagesLock);

    // Before loadAll has finished, this returns without setting the flag, so a later call still
    // does the work.
    if (imagesRegistered.load() || ! loaded.load())
        return;

    {
        // The kind locks are taken one after the other, never both at once, as the header's lock
        // order requires.
        const juce::ScopedLock kindLock (headphonesLock);
        const auto items = headphones.getSnapshot();

        for (const auto& [id, item] : *items)
            if (const auto folder = itemFolderOf (item->description.folderPath); folder != juce::File())
                imageRegistry->addImagesFromFolder (folder);
    }

    {
        const juce::ScopedLock kindLock (spacesLock);
        const auto rooms = spaces.getSnapshot();

        for (const auto& [id, room] : *rooms)
            if (const auto folder = itemFolderOf (room->folderPath); folder != juce::File())
                imageRegistry->addImagesFromFolder (folder);
    }

    imagesRegistered = true;
}

void OrbisonicDCLoader::openNewsLink() const
{
    juce::String link;

    {
        const std::lock_guard<std::mutex> lock (newsLock);
        if (news.empty())
            return;

        // The link is copied under the lock and opened after the lock is released, so launching
        // the browser never holds newsLock.
        link = news.front().Link;
    }

    LinkLauncher::openLink (link);
}

//==================================================================================================
void OrbisonicDCLoader::loadFavourites (eDCType kind)
{
    // The store reads the kind's shared file and returns the favourites that markFavourites
    // applies.
    markFavourites (kind, favouritesStore.load (kind));
}

void OrbisonicDCLoader::markFavourites (eDCType kind, const FavouritesStore::Favourites& favourites)
{
    // Marks the installed favourites and unmarks the others, all in one change of the kind's map.
    const auto markIn = [&favourites] (auto& map, auto&& markOf)
    {
        // The whole entry map is changed in one step. markOf returns a reference to the item's
        // favourite flag.
        map.change ([&] (auto& entries)
        {
            for (auto& [id, item] : entries)
            {
                const bool favourite = favourites.count (id) != 0;

                // An item whose mark already matches keeps the same shared pointer.
                if (markOf (*item) == favourite)
                    continue;

                // Items are shared and immutable, so a copy takes the new mark and holders of the
                // old item keep theirs. For example, with favourites {7}, an unmarked item 7 and a
                // marked item 8 each get a new copy.
                auto marked = std::make_shared<typename std::decay_t<decltype (*item)>> (*item);
                markOf (*marked) = favourite;
                item = std::move (marked);
            }
        });
    };

    // Any kind other than dcHeadphones is treated as rooms.
    if (kind == dcHeadphones)
        markIn (headphones, [] (auto& item) -> auto& { return item.description.isFavourite; });
    else
        markIn (spaces, [] (auto& room) -> auto& { return room.isFavourite; });
}

bool OrbisonicDCLoader::saveFavourites (eDCType kind)
{
    return favouritesStore.save (kind);
}

void OrbisonicDCLoader::setSpaceFavourite (juce::int64 id, bool on)
{
    const auto room = findSpace (id);
    // A name is passed only for an installed room. The store returns the full updated favourites,
    // which remark every installed room.
    markFavourites (dcSpace, favouritesStore.set (dcSpace, id, on, room != nullptr ? room->Name : juce::String()));
}

void OrbisonicDCLoader::setHeadphonesFavourite (juce::int64 id, bool on)
{
    const auto item = findHeadphones (id);
    markFavourites (dcHeadphones, favouritesStore.set (dcHeadphones, id, on, item != nullptr ? item->description.Name : juce::String()));
}

bool OrbisonicDCLoader::isSpaceFavourite (juce::int64 id) const
{
    return favouritesStore.contains (dcSpace, id);
}

bool OrbisonicDCLoader::isHeadphonesFavourite (juce::int64 id) const
{
    return favouritesStore.contains (dcHeadphones, id);
}

//==================================================================================================
void OrbisonicDCLoader::reloadCompensationsAsync (std::function<void (bool)> onFinished)
{
    // The thread takes the callback and runs reloadCompensationBundles.
    compensationsLoadThread->requestReload (std::move (onFinished));
}

bool OrbisonicDCLoader::reloadCompensationBundles (const std::function<bool()>& shouldStop)
{
    // The run starts from no compensations; only the bundles count.
    std::map<juce::int64, LoadedHeadphoneCompensation> next;

    // Only the compensations folder is tidied here (mainKinds false).
    removeEmptyItemFolders (false, dcHeadphoneCompensation, ItemInstaller::installationWaitLimitMs, shouldStop);

    // Checked after the tidy, which may have waited for a lock.
    if (shouldStop())
        return false;

    // The version first: a bundle put in place while the files are read is read again later.
    const auto versionRead = ItemInstaller::readBundleVersion (getUserContentFolder (dcHeadphoneCompensation)).value_or (-1);

    // Factory first, then user. A user bundle that is present replaces the map filled from the
    // factory.
    for (const auto& folder : { getFactoryContentFolder (dcHeadphoneCompensation), getUserContentFolder (dcHeadphoneCompensation) })
        if (! readBundleFolder (folder, next, shouldStop) || shouldStop())
            return false;

    // The version is recorded only when the run completes; a stopped run keeps the previous value.
    userBundleVersionRead = versionRead;

    // The new map replaces the current one in a single change.
    replaceCompensations (std::move (next));
    return true;
}

//==================================================================================================
bool OrbisonicDCLoader::removeEmptyItemFolders (bool mainKinds, eDCType kind, double lockWaitMs,
                                                const std::function<bool()>& shouldStop)
{
    // Becomes false as soon as any folder's lock is not obtained; the remaining folders are still
    // tried.
    bool tidied = true;

    // An installation in another instance or host may be building a folder there right now.
    const auto tidy = [&] (eDCType folderKind)
    {
        const auto folder = getUserContentFolder (folderKind);
        // The lock is waited for up to lockWaitMs or until shouldStop answers true.
        const SharedFileLock installations (folder, lockWaitMs, shouldStop);

        // Hidden-only folders are removed only while the lock is held.
        if (installations.isLocked())
            removeHiddenOnlyItemFolders (folder);
        else
            tidied = false;
    };

    if (mainKinds)
        for (const auto mainKind : { dcSpace, dcHeadphones, dcBinauralProfile })
            tidy (mainKind);

    // The compensations folder is tidied only for that kind. For example, (false, dcSpace) tidies
    // nothing and returns true.
    if (kind == dcHeadphoneCompensation)
        tidy (dcHeadphoneCompensation);

    return tidied;
}

void OrbisonicDCLoader::removeInstallLeftovers()
{
    // Only user folders are tidied; a kind whose user folder resolves to the default File is
    // skipped.
    for (const auto kind : { dcSpace, dcHeadphones, dcHeadphoneCompensation, dcBinauralProfile })
        if (const auto folder = getUserContentFolder (kind); folder != juce::File())
            InstallFiles::removeLeftovers (folder);

    // The news folder is itself the item that its installation replaces, beside the kind folders.
    if (const auto news = getUserContentFolder (dcNews); news != juce::File())
        InstallFiles::removePlacingLeftovers (news);
}

void OrbisonicDCLoader::deleteUserContent()
{
    for (const auto kind : { dcSpace, dcHeadphones, dcHeadphoneCompensation, dcBinauralProfile, dcNews })
        if (const auto folder = getUserContentFolder (kind); folder != juce::File())
            folder.deleteRecursively (false);

    {
        // Each map is cleared under its own lock where it has one. Compensations and binaural
        // profiles have no kind lock.
        const juce::ScopedLock lock (spacesLock);
        spaces.clear();
    }

    {
        const juce::ScopedLock lock (renderDataLock);
        // Holders of shared render blocks keep them after the cache is emptied.
        renderDataCache.clear();
    }

    {
        const juce::ScopedLock lock (headphonesLock);
        headphones.clear();
    }

    compensations.clear();
    binauralProfiles.clear();

    const std::lock_guard<std::mutex> lock (newsLock);
    news.clear();
}

void OrbisonicDCLoader::removeRoomsNotIn (const juce::Array<juce::int64>& ids)
{
    std::vector<juce::int64> removed;

    {
        // Identifiers are collected under spacesLock. Render data is erased after that lock is
        // released, since renderDataLock is never held together with another lock.
        const juce::ScopedLock lock (spacesLock);
        removed = removeItemsNotIn (spaces, dcSpace, ids, [] (const SpaceContentDescription&) { return false; });
    }

    eraseRenderData (removed);
}

void OrbisonicDCLoader::removeHeadphonesNotIn (const juce::Array<juce::int64>& ids)
{
    const juce::ScopedLock lock (headphonesLock);
    // The keep predicate always answers false, so every headphone emulation not listed goes.
    removeItemsNotIn (headphones, dcHeadphones, ids, [] (const LoadedHeadphones&) { return false; });
}

void OrbisonicDCLoader::removeBinauralProfilesNotIn (const juce::Array<juce::int64>& ids)
{
    // The default profile stays whatever ids holds.
    removeItemsNotIn (binauralProfiles, dcBinauralProfile, ids,
                      [] (const LoadedBinauralProfile& profile) { return profile.description.isDefaultProfile; });
}

//==================================================================================================
void OrbisonicDCLoader::storeSpace (SpaceContentDescription room)
{
    // The identifier is taken before room is moved into the map.
    const auto id = room.ID;
    spaces.store (id, std::move (room));
}

void OrbisonicDCLoader::storeHeadphones (LoadedHeadphones item)
{
    const auto id = item.description.ID;
    headphones.store (id, std::move (item));
}

void OrbisonicDCLoader::storeCompensation (LoadedHeadphoneCompensation item)
{
    const auto id = item.description.ID;
    compensations.store (id, std::move (item));
}

void OrbisonicDCLoader::storeBinauralProfile (LoadedBinauralProfile item)
{
    const auto id = item.description.ID;
    binauralProfiles.store (id, std::move (item));
}

void OrbisonicDCLoader::storeNews (std::vector<NewsDescription> items)
{
    const std::lock_guard<std::mutex> lock (newsLock);
    news = std::move (items);
}

void OrbisonicDCLoader::replaceCompensations (std::map<juce::int64, LoadedHeadphoneCompensation> items)
{
    // Entries are built outside the change, so the callback only swaps maps.
    Compensations::Entries entries;
    for (auto& [id, item] : items)
        entries.emplace (id, std::make_shared<const LoadedHeadphoneCompensation> (std::move (item)));

    compensations.change ([&] (Compensations::Entries& current) { current = std::move (entries); });
}

void OrbisonicDCLoader::eraseRenderData (const std::vector<juce::int64>& roomIds)
{
    const juce::ScopedLock lock (renderDataLock);

    // Erasing an identifier that has no render data does nothing.
    for (const auto id : roomIds)
        renderDataCache.erase (id);
}
