/*
 * Drives the spaces grid from the content library. setSelectedSpace and setCurrentPlaybackSystem
 * keep a copy of the shown room in currentRoom, write the flags they change back through
 * updateSpace, and push the room's name and ordered playback systems into roomView.
 * refreshPlaybackSystemView is the one place that turns the selection into a menu item and a
 * background picture, and it re-reads the library's choice first. The overrides at the end feed
 * the base grid its items, favourites and category names, and each falls back to nothing when no
 * library is set.
 */
#include "ui/editor/SpacesViewManager.h"

#include "core/Constants.h"
#include "core/ContentCategory.h"

SpacesViewManager::SpacesViewManager (MRImagesContainer& imageRegistry, OVControlsListener* editor)
    : ContentGridManager (imageRegistry, editor, 35, 36, 37)
{
}

void SpacesViewManager::setup (OrbisonicDCLoader* library, std::shared_ptr<OrbisonicDCParserDownloader> downloadManager)
{
    contentLibrary = library;
    downloader = std::move (downloadManager);
    // Each pair in the last argument ties a control key to a content category.
    setupControls (Constants::spaceFilterItems, Constants::spaceSortItems,
                   { { 3, categoryStudios }, { 4, categoryConsumer }, { 5, categoryLiveVenues }, { 6, categoryOther } });
}

//==================================================================================================
std::vector<PlaybackSystemDescription> SpacesViewManager::playbackSystemsInIdOrder (const SpaceContentDescription& room)
{
    std::vector<PlaybackSystemDescription> systems;
    for (const auto& [position, system] : room.playbackSystems)
        systems.push_back (system);

    // The sort is stable, so systems that share an ID keep the order of the room's map. For
    // example, IDs 20, 7, 12 come out as 7, 12, 20.
    std::stable_sort (systems.begin(), systems.end(), [] (const auto& a, const auto& b) { return a.ID < b.ID; });
    return systems;
}

void SpacesViewManager::setSelectedSpace (juce::int64 id)
{
    const auto room = contentLibrary != nullptr ? contentLibrary->findSpace (id) : nullptr;

    // The tile is marked before the lookup is checked, so an id with no room still changes the
    // tile selection.
    markSelectedTile (id);
    // Only the library's record loses isNew here. The local room was copied before this, which is
    // why isNew is reset on currentRoom below.
    if (room != nullptr && room->isNew)
        contentLibrary->updateSpace (id, [] (SpaceContentDescription& changed) { changed.isNew = false; });

    if (room == nullptr)
    {
        // Only id 0 empties the room view. Any other id with no room just forgets the shown room.
        if (id == 0 && currentRoom.has_value())
            clearRoomView();

        currentRoom.reset();
    }
    else
    {
        // A room reloaded since it was shown may list other playback systems.
        const auto systems = playbackSystemsInIdOrder (*room);
        const auto sameSystems = [&systems] (const SpaceContentDescription& shown)
        {
            const auto shownSystems = playbackSystemsInIdOrder (shown);
            // The four-iterator form also fails when the counts differ, so an added or removed
            // system counts as a change.
            return std::equal (systems.begin(), systems.end(), shownSystems.begin(), shownSystems.end(),
                               [] (const auto& a, const auto& b) { return a.ID == b.ID && a.Name == b.Name; });
        };
        // Selecting the shown room again with the same systems leaves the view alone, but
        // currentRoom is still refreshed from the library.
        const auto differs = ! currentRoom.has_value() || currentRoom->ID != id || ! sameSystems (*currentRoom);
        currentRoom = *room;
        currentRoom->isNew = false;

        // Without a room view, only the copy is updated.
        if (differs && roomView != nullptr)
        {
            roomView->setPlaybackSystems (systems);
            roomView->setRoomName (replaceHtmlEntities (room->Name));
            refreshPlaybackSystemView();
        }
    }

    repaint();
}

void SpacesViewManager::setCurrentPlaybackSystem (juce::int64 playbackSystemId)
{
    if (! currentRoom.has_value())
        return;

    // The id is written both to the copy and to the library, so the re-read in
    // refreshPlaybackSystemView finds the same id.
    currentRoom->selectedPlaybackSystem = playbackSystemId;
    if (contentLibrary != nullptr)
        contentLibrary->updateSpace (currentRoom->ID, [playbackSystemId] (SpaceContentDescription& changed)
                                     { changed.selectedPlaybackSystem = playbackSystemId; });

    refreshPlaybackSystemView();
}

void SpacesViewManager::refreshPlaybackSystemView()
{
    if (! currentRoom.has_value() || roomView == nullptr)
        return;

    // The processor may have chosen another playback system for the room since it was shown.
    if (contentLibrary != nullptr)
        if (const auto room = contentLibrary->findSpace (currentRoom->ID))
            currentRoom->selectedPlaybackSystem = room->selectedPlaybackSystem;

    const auto systems = playbackSystemsInIdOrder (*currentRoom);
    int item = 1;

    // For example, systems 7, 12, 20 with 12 selected stop at i = 1 and show item 2. An id not in
    // the list leaves item 1 and keeps the previous background.
    for (size_t i = 0; i < systems.size(); ++i)
    {
        if (systems[i].ID != currentRoom->selectedPlaybackSystem)
            continue;

        // The background changes only when the system names a picture and that image is found.
        if (systems[i].ImageName.isNotEmpty())
            if (auto image = findItemImage (systems[i].ImageName))
                roomView->setBackgroundImage (std::move (image));

        item = (int) i + 1;
        break;
    }

    roomView->showPlaybackSystemItem (item);
}

void SpacesViewManager::setItemDownloadProgress (juce::int64 id, bool downloading, float progress)
{
    if (auto* tile = findTile (id))
        tile->setDownloadState (downloading, progress);
}

//==================================================================================================
std::vector<SpaceContentDescription> SpacesViewManager::readItems() const
{
    // Empty without a library; otherwise there is one copy per room, in the map's iteration order.
    std::vector<SpaceContentDescription> items;
    if (contentLibrary == nullptr)
        return items;

    const auto rooms = contentLibrary->getSpaces();
    for (const auto& [id, room] : *rooms)
        items.push_back (*room);
    return items;
}

bool SpacesViewManager::isFavourite (juce::int64 id) const
{
    return contentLibrary != nullptr && contentLibrary->isSpaceFavourite (id);
}

void SpacesViewManager::storeFavourite (juce::int64 id, bool on)
{
    if (contentLibrary != nullptr)
        contentLibrary->setSpaceFavourite (id, on);
}

juce::String SpacesViewManager::categoryName (int category) const
{
    return getCategoryName (category);
}
