#include "content/OrbisonicDCLoader.h"

#include "content/BinauralProfileFiles.h"
#include "content/CompensationsBinFile.h"
#include "content/CompensationsLoadThread.h"
#include "content/ContentFolders.h"
#include "content/HeadphoneDescriptionFiles.h"
#include "content/InstallFiles.h"
#include "content/ItemFolderReader.h"
#include "content/NewsDescriptionFiles.h"
#include "content/SpaceDescriptionFiles.h"
#include "core/AtomicFileWriter.h"
#include "core/Constants.h"
#include "core/ContentLoadMessages.h"
#include "core/XmlText.h"
#include "core/DecimalText.h"
#include "core/ImageNames.h"
#include "core/JsonFiles.h"
#include "core/Numeric.h"
#include "engine/RenderDataBlock.h"
#include "engine/SpatialAudioPrerender.h"
#include "platform/LinkLauncher.h"
#include "ui/toolkit/MRImagesContainer.h"

#include <set>

namespace
{
    std::shared_ptr<MRImagesContainer> makeImageRegistry()
    {
        auto registry = std::make_shared<MRImagesContainer> (juce::StringArray());
        registry->setBypassImageCache (true);
        return registry;
    }

    // Content load messages, each followed by a path.
    const juce::String noDescriptionFile { "Can not find Description.json file in " };
    const juce::String couldNotParse { "Could not parse " };
    const juce::String canNotParseFile { "Can not parse file " };
    const juce::String validationFailed { "Validation failed for " };

    /** Reports why the item folder did not load as the content load message of the failure (the
        folder's path when it has no description, else the description's), with parseFailure for
        a description that does not read; always false. */
    bool reportFailure (ItemFolderReader::Failure failure, const juce::File& folder, const juce::File& descriptionFile,
                        const juce::String& parseFailure)
    {
        using Failure = ItemFolderReader::Failure;

        switch (failure)
        {
            case Failure::none:                  break;
            case Failure::noDescription:         appendContentLoadMessage (noDescriptionFile + folder.getFullPathName()); break;
            case Failure::unreadableDescription: appendContentLoadMessage (parseFailure + descriptionFile.getFullPathName()); break;
            case Failure::failedChecks:
            case Failure::missingData:           appendContentLoadMessage (validationFailed + descriptionFile.getFullPathName()); break;
        }

        return false;
    }

    /** Reads a compensations folder's bundle into the map: replaced when both bundle files are
        there, untouched otherwise. False, with the map untouched, when shouldStop ended the read. */
    bool readBundleFolder (const juce::File& folder, std::map<juce::int64, LoadedHeadphoneCompensation>& into,
                           const std::function<bool()>& shouldStop)
    {
        if (! folder.isDirectory())
            return true;

        std::map<juce::int64, LoadedHeadphoneCompensation> read;
        const auto outcome = readCompensationsBin (getContentFile (folder, Constants::compensationsBin.toString()),
                                                   getContentFile (folder, Constants::CompensationsBundleJson.toString()),
                                                   read, shouldStop);

        if (outcome == CompensationsBinRead::stopped)
            return false;

        if (outcome != CompensationsBinRead::filesMissing)
            into = std::move (read);

        return true;
    }

    //==============================================================================================
    /** The favourites file's text: a "Favourites" root with one child "fav<n>" per entry in
        identifier order, each with the attributes "ID" and "Name", in the framework's default XML
        text format. */
    juce::String favouritesToXml (const std::map<juce::int64, juce::String>& favourites)
    {
        juce::XmlElement root (Constants::Favourites.toString());

        // Appending walks the list of children each time; putting each child in front, last
        // entry first, builds the same list in linear time.
        auto position = (int) favourites.size();

        for (auto entry = favourites.rbegin(); entry != favourites.rend(); ++entry)
        {
            auto* child = new juce::XmlElement (Constants::fav.toString() + juce::String (--position));
            child->setAttribute (Constants::ID, juce::String (entry->first));
            child->setAttribute (Constants::Name, entry->second);
            root.prependChildElement (child);
        }

        return root.toString();
    }

    /** The favourites of a parsed favourites file; none when it did not parse or its root is not
        "Favourites". Of several children with one identifier the first wins; a child without "ID"
        counts as identifier -1. */
    std::map<juce::int64, juce::String> favouritesFromXml (const juce::XmlElement* root)
    {
        std::map<juce::int64, juce::String> favourites;

        if (root == nullptr || root->getTagName() != Constants::Favourites.toString())
            return favourites;

        for (const auto* child : root->getChildIterator())
        {
            const auto id = child->hasAttribute (Constants::ID.toString())
                                ? DecimalText::parseInt64 (child->getStringAttribute (Constants::ID))
                                : (juce::int64) -1;
            favourites.try_emplace (id, child->getStringAttribute (Constants::Name));
        }

        return favourites;
    }

    const juce::String& folderPathOf (const SpaceContentDescription& room)          { return room.folderPath; }
    const juce::String& folderPathOf (const LoadedHeadphones& item)                 { return item.description.folderPath; }
    const juce::String& folderPathOf (const LoadedBinauralProfile& item)            { return item.description.folderPath; }

    /** Removes from the map every item that is not listed and not kept, and its folder from disk
        when that is a user item folder of the kind; returns the removed identifiers. */
    template <typename Value, typename Keep>
    std::vector<juce::int64> removeItemsNotIn (ContentMap<Value>& map, eDCType kind,
                                               const juce::Array<juce::int64>& ids, Keep&& keep)
    {
        const std::set<juce::int64> listed (ids.begin(), ids.end());
        std::vector<juce::int64> removed;

        const auto snapshot = map.getSnapshot();

        for (const auto& [id, item] : *snapshot)
        {
            if (listed.count (id) != 0 || keep (*item))
                continue;

            if (const auto& path = folderPathOf (*item); juce::File::isAbsolutePath (path))
                removeUserItemFolder (kind, juce::File (path));

            removed.push_back (id);
        }

        map.erase (removed);
        return removed;
    }
}

//==================================================================================================
OrbisonicDCLoader::OrbisonicDCLoader (std::shared_ptr<OrbisonicDCParserDownloader> downloadManagerToUse)
    : imageRegistry (makeImageRegistry()),
      prerenderer (std::make_shared<SpatialAudioPrerender>()),
      downloadManager (std::move (downloadManagerToUse))
{
    // Made here rather than in the member list: its weak reference needs the library's master.
    compensationsLoadThread = std::make_shared<CompensationsLoadThread> (*this);
}

OrbisonicDCLoader::~OrbisonicDCLoader()
{
    compensationsLoadThread->stop();
    masterReference.clear();
}

void OrbisonicDCLoader::loadAll()
{
    const juce::ScopedLock lock (loadAllLock);

    if (loaded.load())
        return;

    removeInstallLeftovers();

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

    loadCompensationsBundleFolder (getFactoryContentFolder (dcHeadphoneCompensation));
    loadCompensationsBundleFolder (getUserContentFolder (dcHeadphoneCompensation));

    loadFavourites (dcSpace);
    loadFavourites (dcHeadphones);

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
    const auto snapshot = spaces.getSnapshot();

    for (const auto& [id, room] : *snapshot)
        if (room->Sort == 1 && room->DescriptionType == 0)
            return room;

    return nullptr;
}

std::vector<NewsDescription> OrbisonicDCLoader::getNews() const
{
    const std::lock_guard<std::mutex> lock (newsLock);
    return news;
}

//==================================================================================================
bool OrbisonicDCLoader::updateSpace (juce::int64 id, const std::function<void (SpaceContentDescription&)>& change)
{
    return spaces.modify (id, change);
}

bool OrbisonicDCLoader::updateHeadphones (juce::int64 id, const std::function<void (HeadphonesContentDescription&)>& change)
{
    return headphones.modify (id, [&] (LoadedHeadphones& item) { change (item.description); });
}

bool OrbisonicDCLoader::addOrUpdateItem (const ContentDescriptionVariant& item)
{
    const auto isHeldAsDescribed = [] (const auto* held, const auto& record)
    {
        return held != nullptr && held->Version == record.Version && held->Sort == record.Sort
            && held->DescriptionType == record.DescriptionType && held->folderPath == record.folderPath;
    };

    if (const auto* room = std::get_if<SpaceContentDescription> (&item))
    {
        const auto folder = itemFolderOf (room->folderPath);
        const auto held = findSpace (room->ID);

        if (! isUserItemFolder (dcSpace, folder) || isHeldAsDescribed (held.get(), *room))
            return false;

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

    return false;
}

//==================================================================================================
bool OrbisonicDCLoader::loadSpaceFolder (const juce::File& folder, bool isNew)
{
    const juce::ScopedLock lock (spacesLock);

    SpaceContentDescription room;
    juce::File file;

    if (const auto failure = ItemFolderReader::readSpace (folder, room, file); failure != ItemFolderReader::Failure::none)
        return reportFailure (failure, folder, file, couldNotParse);

    room.isNew = isNew;
    room.isFavourite = isSpaceFavourite (room.ID);   // a reloaded favourite stays marked
    storeSpace (std::move (room));
    return true;
}

bool OrbisonicDCLoader::loadHeadphonesFolder (const juce::File& folder, bool isNew)
{
    const juce::ScopedLock lock (headphonesLock);

    LoadedHeadphones item;
    juce::File file;

    if (const auto failure = ItemFolderReader::readHeadphones (folder, item, file); failure != ItemFolderReader::Failure::none)
    {
        // One whose impulse responses do not read is dropped without a message.
        return failure == ItemFolderReader::Failure::missingData ? false : reportFailure (failure, folder, file, couldNotParse);
    }

    item.description.isNew = isNew;
    item.description.isFavourite = isHeadphonesFavourite (item.description.ID);
    storeHeadphones (std::move (item));
    return true;
}

bool OrbisonicDCLoader::loadBinauralProfileFolder (const juce::File& folder)
{
    LoadedBinauralProfile profile;
    juce::File file;

    if (const auto failure = ItemFolderReader::readBinauralProfile (folder, profile, file); failure != ItemFolderReader::Failure::none)
        return reportFailure (failure, folder, file, canNotParseFile);

    if (profile.description.isDefaultProfile)
    {
        const std::lock_guard<std::mutex> lock (defaultProfileLock);
        defaultBinauralProfile = std::make_shared<const LoadedBinauralProfile> (profile);
    }

    storeBinauralProfile (std::move (profile));
    return true;
}

bool OrbisonicDCLoader::loadCompensationFolder (const juce::File& folder)
{
    LoadedHeadphoneCompensation compensation;
    juce::File file;

    if (const auto failure = ItemFolderReader::readCompensation (folder, compensation, file); failure != ItemFolderReader::Failure::none)
        return reportFailure (failure, folder, file, couldNotParse);

    storeCompensation (std::move (compensation));
    return true;
}

void OrbisonicDCLoader::loadCompensationsBundleFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return;

    loadCompensationsBin (getContentFile (folder, Constants::compensationsBin.toString()),
                          getContentFile (folder, Constants::CompensationsBundleJson.toString()),
                          *this);
}

void OrbisonicDCLoader::loadSpaceFolders (const juce::File& kindFolder)
{
    for (const auto& folder : getItemFolders (kindFolder))
        loadSpaceFolder (folder, false);
}

void OrbisonicDCLoader::loadHeadphonesFolders (const juce::File& kindFolder)
{
    for (const auto& folder : getItemFolders (kindFolder))
        loadHeadphonesFolder (folder, false);
}

void OrbisonicDCLoader::loadBinauralProfileFolders (const juce::File& kindFolder)
{
    for (const auto& folder : getItemFolders (kindFolder))
        loadBinauralProfileFolder (folder);
}

bool OrbisonicDCLoader::reloadSpaceFolder (const juce::File& folder, bool isNew)
{
    if (! loadSpaceFolder (folder, isNew))
        return false;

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
        if (file == juce::File() || ! file.existsAsFile() || loadJSONFile (file, value).failed())
            return;

        auto item = parseNewsDescription (value);

        imageRegistry->addImagesFromFolder (newsFolder);
        item.ImgName = imageNameToResourceName (imageRegistry->makeImageName (newsFolder.getChildFile (item.ImgName),
                                                                              item.ImgName, 1));
        items.push_back (std::move (item));
    };

    read();
    storeNews (std::move (items));
}

void OrbisonicDCLoader::registerItemImages()
{
    const juce::ScopedLock lock (imagesLock);

    if (imagesRegistered.load() || ! loaded.load())
        return;

    {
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

        link = news.front().Link;
    }

    LinkLauncher::openLink (link);
}

//==================================================================================================
void OrbisonicDCLoader::loadFavourites (eDCType kind)
{
    const auto file = getFavouritesFile (kind);
    std::map<juce::int64, juce::String> favourites;

    // A file that is refused (too large, too deep, not plain XML) gives no favourites and stays
    // on disk until the next save replaces it.
    if (file.existsAsFile())
        favourites = favouritesFromXml (XmlText::parseFile (file).get());

    {
        const std::lock_guard<std::mutex> lock (favouritesLock);
        favouritesOf (kind) = favourites;
    }

    // Marks the installed favourites, all in one change of the kind's map.
    const auto markIn = [&favourites] (auto& map, auto&& markOf)
    {
        map.change ([&] (auto& entries)
        {
            for (auto& [id, item] : entries)
            {
                if (favourites.count (id) == 0 || markOf (*item))
                    continue;

                auto marked = std::make_shared<typename std::decay_t<decltype (*item)>> (*item);
                markOf (*marked) = true;
                item = std::move (marked);
            }
        });
    };

    if (kind == dcHeadphones)
        markIn (headphones, [] (auto& item) -> auto& { return item.description.isFavourite; });
    else
        markIn (spaces, [] (auto& room) -> auto& { return room.isFavourite; });
}

bool OrbisonicDCLoader::saveFavourites (eDCType kind) const
{
    const std::lock_guard<std::mutex> lock (favouritesLock);

    const auto file = getFavouritesFile (kind);
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    const auto text = favouritesToXml (favouritesOf (kind)).toStdString();
    return AtomicFileWriter::write (file, text.data(), text.size()).wasWritten();
}

void OrbisonicDCLoader::setSpaceFavourite (juce::int64 id, bool on)
{
    const auto room = findSpace (id);
    setFavourite (dcSpace, id, on, room != nullptr ? room->Name : juce::String());

    if (room != nullptr)
        updateSpace (id, [on] (SpaceContentDescription& changed) { changed.isFavourite = on; });

    saveFavourites (dcSpace);
}

void OrbisonicDCLoader::setHeadphonesFavourite (juce::int64 id, bool on)
{
    const auto item = findHeadphones (id);
    setFavourite (dcHeadphones, id, on, item != nullptr ? item->description.Name : juce::String());

    if (item != nullptr)
        updateHeadphones (id, [on] (HeadphonesContentDescription& changed) { changed.isFavourite = on; });

    saveFavourites (dcHeadphones);
}

bool OrbisonicDCLoader::isSpaceFavourite (juce::int64 id) const
{
    return isFavourite (dcSpace, id);
}

bool OrbisonicDCLoader::isHeadphonesFavourite (juce::int64 id) const
{
    return isFavourite (dcHeadphones, id);
}

OrbisonicDCLoader::FavouritesMap& OrbisonicDCLoader::favouritesOf (eDCType kind)
{
    return kind == dcHeadphones ? headphoneFavourites : spaceFavourites;
}

const OrbisonicDCLoader::FavouritesMap& OrbisonicDCLoader::favouritesOf (eDCType kind) const
{
    return kind == dcHeadphones ? headphoneFavourites : spaceFavourites;
}

bool OrbisonicDCLoader::isFavourite (eDCType kind, juce::int64 id) const
{
    const std::lock_guard<std::mutex> lock (favouritesLock);
    return favouritesOf (kind).count (id) != 0;
}

void OrbisonicDCLoader::setFavourite (eDCType kind, juce::int64 id, bool on, const juce::String& name)
{
    const std::lock_guard<std::mutex> lock (favouritesLock);
    auto& favourites = favouritesOf (kind);

    if (on)
        favourites.try_emplace (id, name);   // an entry that is there keeps its name
    else
        favourites.erase (id);
}

//==================================================================================================
void OrbisonicDCLoader::reloadCompensationsAsync (std::function<void (bool)> onFinished)
{
    compensationsLoadThread->requestReload (std::move (onFinished));
}

bool OrbisonicDCLoader::reloadCompensationBundles (const std::function<bool()>& shouldStop)
{
    // The run starts from no compensations; only the bundles count.
    std::map<juce::int64, LoadedHeadphoneCompensation> next;

    removeEmptyItemFolders (false, dcHeadphoneCompensation);

    if (shouldStop())
        return false;

    for (const auto& folder : { getFactoryContentFolder (dcHeadphoneCompensation), getUserContentFolder (dcHeadphoneCompensation) })
        if (! readBundleFolder (folder, next, shouldStop) || shouldStop())
            return false;

    replaceCompensations (std::move (next));
    return true;
}

//==================================================================================================
void OrbisonicDCLoader::removeEmptyItemFolders (bool mainKinds, eDCType kind)
{
    if (mainKinds)
        for (const auto mainKind : { dcSpace, dcHeadphones, dcBinauralProfile })
            removeHiddenOnlyItemFolders (getUserContentFolder (mainKind));

    if (kind == dcHeadphoneCompensation)
        removeHiddenOnlyItemFolders (getUserContentFolder (dcHeadphoneCompensation));
}

void OrbisonicDCLoader::removeInstallLeftovers()
{
    for (const auto kind : { dcSpace, dcHeadphones, dcHeadphoneCompensation, dcBinauralProfile })
        if (const auto folder = getUserContentFolder (kind); folder != juce::File())
            InstallFiles::removeLeftovers (folder);
}

void OrbisonicDCLoader::deleteUserContent()
{
    for (const auto kind : { dcSpace, dcHeadphones, dcHeadphoneCompensation, dcBinauralProfile, dcNews })
        if (const auto folder = getUserContentFolder (kind); folder != juce::File())
            folder.deleteRecursively (false);

    {
        const juce::ScopedLock lock (spacesLock);
        spaces.clear();
    }

    {
        const juce::ScopedLock lock (renderDataLock);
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
        const juce::ScopedLock lock (spacesLock);
        removed = removeItemsNotIn (spaces, dcSpace, ids, [] (const SpaceContentDescription&) { return false; });
    }

    eraseRenderData (removed);
}

void OrbisonicDCLoader::removeHeadphonesNotIn (const juce::Array<juce::int64>& ids)
{
    const juce::ScopedLock lock (headphonesLock);
    removeItemsNotIn (headphones, dcHeadphones, ids, [] (const LoadedHeadphones&) { return false; });
}

void OrbisonicDCLoader::removeBinauralProfilesNotIn (const juce::Array<juce::int64>& ids)
{
    removeItemsNotIn (binauralProfiles, dcBinauralProfile, ids,
                      [] (const LoadedBinauralProfile& profile) { return profile.description.isDefaultProfile; });
}

//==================================================================================================
void OrbisonicDCLoader::storeSpace (SpaceContentDescription room)
{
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
    Compensations::Entries entries;
    for (auto& [id, item] : items)
        entries.emplace (id, std::make_shared<const LoadedHeadphoneCompensation> (std::move (item)));

    compensations.change ([&] (Compensations::Entries& current) { current = std::move (entries); });
}

void OrbisonicDCLoader::eraseRenderData (const std::vector<juce::int64>& roomIds)
{
    const juce::ScopedLock lock (renderDataLock);

    for (const auto id : roomIds)
        renderDataCache.erase (id);
}

//==================================================================================================
namespace
{
    enum class RateChoice { at44100, at48000, none };

    RateChoice chooseRate (double rate) noexcept
    {
        if (Numeric::approximatelyEqual (rate, 44100.0))
            return RateChoice::at44100;

        if (Numeric::approximatelyEqual (rate, 48000.0))
            return RateChoice::at48000;

        return RateChoice::none;
    }

    /** The block of the rate, or null when the rate has none or the block is empty. */
    OrbisonicDCLoader::RenderData blockForRate (const OrbisonicDCLoader::RenderData& at44100,
                                                const OrbisonicDCLoader::RenderData& at48000, double rate)
    {
        const auto choice = chooseRate (rate);
        const auto& block = choice == RateChoice::at44100 ? at44100 : choice == RateChoice::at48000 ? at48000 : nullptr;
        return block != nullptr && ! block->isEmpty() ? block : nullptr;
    }
}

bool OrbisonicDCLoader::loadRoomRenderData (juce::int64 roomId, juce::int64 playbackSystemId)
{
    // Held throughout, so that a pruning that removes the room either comes first (the room is
    // not found) or removes what is read here.
    const juce::ScopedLock lock (renderDataLock);

    const auto rate = sampleRate.load();
    if (findRoomBlock (roomId, playbackSystemId, rate) != nullptr)
        return true;

    const auto file = findRoomRenderDataFile (roomId, playbackSystemId, rate);
    if (file == juce::File())
        return false;

    auto data = readRenderDataFile (file);
    if (data == nullptr)
        return false;

    auto& entry = renderDataCache[roomId][playbackSystemId];
    auto& block = chooseRate (rate) == RateChoice::at44100 ? entry.data44100 : entry.data48000;

    // A file that fails its checksum leaves the block empty, so that the next call reads it again.
    block = isValidRenderData (*data) ? std::move (data) : nullptr;
    return block != nullptr;
}

juce::File OrbisonicDCLoader::findRoomRenderDataFile (juce::int64 roomId, juce::int64 playbackSystemId, double rate) const
{
    const auto room = spaces.find (roomId);
    if (room == nullptr)
        return {};

    for (const auto& [position, system] : room->playbackSystems)
    {
        if (system.ID != playbackSystemId)
            continue;

        // Any rate but 44100 Hz reads the 48000 Hz file.
        juce::File file44100, file48000;
        if (! resolvePerRateFiles (system.folderPath, system.BinFileBaseName,
                                   Constants::suffixBin44100, Constants::suffixBin48000, file44100, file48000))
            return {};

        return chooseRate (rate) == RateChoice::at44100 ? file44100 : file48000;
    }

    return {};
}

juce::int64 OrbisonicDCLoader::getRoomResponseLength (juce::int64 roomId, juce::int64 playbackSystemId) const
{
    const auto rate = sampleRate.load();
    uint64_t length = 0;

    if (const auto block = getRoomRenderBlock (roomId, playbackSystemId))
        return RenderDataBlock (*block).readRoomResponseLength (length) ? (juce::int64) length : 0;

    // Only the header: the whole file is read, and checked, by the load.
    const auto file = findRoomRenderDataFile (roomId, playbackSystemId, rate);
    if (! file.existsAsFile())
        return 0;

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return 0;

    uint8_t header[RenderDataBlock::roomHeaderSize] = {};
    const auto read = stream.read (header, (int) sizeof (header));
    if (read <= 0)
        return 0;

    return RenderDataBlock (header, (size_t) read).readRoomResponseLength (length) ? (juce::int64) length : 0;
}

bool OrbisonicDCLoader::getRenderData (juce::int64 profileId, juce::int64 roomId, juce::int64 playbackSystemId,
                                       RenderData& roomBlock, RenderData& profileBlock) const
{
    return getRenderData (profileId, roomId, playbackSystemId, roomBlock, profileBlock, sampleRate.load());
}

bool OrbisonicDCLoader::getRenderData (juce::int64 profileId, juce::int64 roomId, juce::int64 playbackSystemId,
                                       RenderData& roomBlock, RenderData& profileBlock, double rate) const
{
    profileBlock = findProfileBlock (profileId, rate);

    {
        const juce::ScopedLock lock (renderDataLock);
        roomBlock = findRoomBlock (roomId, playbackSystemId, rate);
    }

    return roomBlock != nullptr && profileBlock != nullptr;
}

OrbisonicDCLoader::RenderData OrbisonicDCLoader::getRoomRenderBlock (juce::int64 roomId, juce::int64 playbackSystemId) const
{
    const juce::ScopedLock lock (renderDataLock);
    return findRoomBlock (roomId, playbackSystemId, sampleRate.load());
}

OrbisonicDCLoader::RenderData OrbisonicDCLoader::getProfileBlock (juce::int64 profileId) const
{
    return findProfileBlock (profileId, sampleRate.load());
}

juce::int64 OrbisonicDCLoader::getDefaultBinauralProfileId() const
{
    const std::lock_guard<std::mutex> lock (defaultProfileLock);
    return defaultBinauralProfile != nullptr ? defaultBinauralProfile->description.ID : 0;
}

OrbisonicDCLoader::RenderData OrbisonicDCLoader::getDefaultProfileBlock() const
{
    std::shared_ptr<const LoadedBinauralProfile> profile;

    {
        const std::lock_guard<std::mutex> lock (defaultProfileLock);
        profile = defaultBinauralProfile;
    }

    return profile != nullptr ? blockForRate (profile->data44100, profile->data48000, sampleRate.load()) : nullptr;
}

OrbisonicDCLoader::RenderData OrbisonicDCLoader::findRoomBlock (juce::int64 roomId, juce::int64 playbackSystemId,
                                                                double rate) const
{
    const auto room = renderDataCache.find (roomId);
    if (room == renderDataCache.end())
        return nullptr;

    const auto system = room->second.find (playbackSystemId);
    if (system == room->second.end())
        return nullptr;

    return blockForRate (system->second.data44100, system->second.data48000, rate);
}

OrbisonicDCLoader::RenderData OrbisonicDCLoader::findProfileBlock (juce::int64 profileId, double rate) const
{
    std::shared_ptr<const LoadedBinauralProfile> profile;

    {
        const std::lock_guard<std::mutex> lock (defaultProfileLock);
        if (profileId == 0 || (defaultBinauralProfile != nullptr && defaultBinauralProfile->description.ID == profileId))
            profile = defaultBinauralProfile;
    }

    if (profile == nullptr && profileId != 0)
        profile = binauralProfiles.find (profileId);

    return profile != nullptr ? blockForRate (profile->data44100, profile->data48000, rate) : nullptr;
}

//==================================================================================================
bool OrbisonicDCLoader::prerenderRoom (juce::int64 profileId, juce::int64 roomId, juce::int64 playbackSystemId,
                                       int order, const std::function<bool()>& shouldExit)
{
    // The rate is read once: the responses are stored under the rate of the data they came from,
    // whatever the engine's preparation sets meanwhile.
    const auto rate = sampleRate.load();
    const auto leftSlot = PrerenderedResponses::slotFor (order, rate, 0);

    // The room as it is when its data are taken describes the responses.
    const auto room = spaces.find (roomId);

    RenderData roomBlock, profileBlock;
    if (leftSlot < 0 || ! getRenderData (profileId, roomId, playbackSystemId, roomBlock, profileBlock, rate))
        return false;

    auto leftInputResponse = std::make_shared<juce::AudioBuffer<float>>();
    auto rightInputResponse = std::make_shared<juce::AudioBuffer<float>>();

    {
        const std::lock_guard<std::mutex> lock (prerenderLock);
        if (! prerenderer->prerender (RenderDataBlock (*roomBlock), RenderDataBlock (*profileBlock),
                                      *leftInputResponse, *rightInputResponse, order, shouldExit))
            return false;
    }

    const std::lock_guard<std::mutex> lock (prerenderedLock);
    auto& entry = prerenderedCache[profileId][playbackSystemId];

    // A new entry replaces the old one: a convolver that is loading from the old entry keeps it.
    auto next = entry != nullptr ? std::make_shared<PrerenderedResponses> (*entry) : std::make_shared<PrerenderedResponses>();
    if (room != nullptr)
        next->description = *room;

    next->responses[(size_t) leftSlot] = std::move (leftInputResponse);
    next->responses[(size_t) leftSlot + 1] = std::move (rightInputResponse);
    entry = std::move (next);
    return true;
}

std::shared_ptr<const PrerenderedResponses> OrbisonicDCLoader::findPrerendered (juce::int64 profileId, juce::int64 playbackSystemId,
                                                                                int order, bool& hasData) const
{
    std::shared_ptr<const PrerenderedResponses> entry;

    {
        const std::lock_guard<std::mutex> lock (prerenderedLock);
        if (const auto profile = prerenderedCache.find (profileId); profile != prerenderedCache.end())
            if (const auto system = profile->second.find (playbackSystemId); system != profile->second.end())
                entry = system->second;
    }

    if (entry == nullptr)
    {
        hasData = false;
        return nullptr;
    }

    const auto rate = sampleRate.load();
    if (chooseRate (rate) != RateChoice::none)
        hasData = entry->holds (order, rate);

    return entry;
}
