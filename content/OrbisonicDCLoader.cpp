#include "content/OrbisonicDCLoader.h"

#include "content/ContentFolders.h"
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
      downloadManager (std::move (downloadManagerToUse))
{
}

OrbisonicDCLoader::~OrbisonicDCLoader() = default;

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

//==================================================================================================
void OrbisonicDCLoader::removeEmptyItemFolders (bool mainKinds, eDCType kind)
{
    if (mainKinds)
        for (const auto mainKind : { dcSpace, dcHeadphones, dcBinauralProfile })
            removeHiddenOnlyItemFolders (getUserContentFolder (mainKind));

    if (kind == dcHeadphoneCompensation)
        removeHiddenOnlyItemFolders (getUserContentFolder (dcHeadphoneCompensation));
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
