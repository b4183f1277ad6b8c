/*
 * Shows the headphone models from the content library in the shared grid and mirrors the selected
 * model into the room view. setup stores the library and downloader and must run before the other
 * calls, since each of them checks the library pointer. setSelectedHeadphones marks the tile,
 * clears the model's new flag in the library, keeps a copy of its description and, when the model
 * changed, sends its name and big picture to the room view. readItems, isFavourite and
 * storeFavourite are the hooks the base grid calls; without a library they give no items and no
 * favourites.
 */
#include "ui/editor/HeadphonesViewManager.h"

#include "core/Constants.h"

HeadphonesViewManager::HeadphonesViewManager (MRImagesContainer& imageRegistry, OVControlsListener* editor)
    : ContentGridManager (imageRegistry, editor, 38, 39, 40)
{
}

void HeadphonesViewManager::setup (OrbisonicDCLoader* library, std::shared_ptr<OrbisonicDCParserDownloader> downloadManager)
{
    contentLibrary = library;
    downloader = std::move (downloadManager);
    setupControls (Constants::headphoneFilterItems, Constants::headphoneSortItems, { { 3, 1 }, { 4, 2 } });
}

juce::String HeadphonesViewManager::headphoneCategoryName (int category)
{
    switch (category)
    {
        case 1:  return "Over-ear";
        case 2:  return "In-ear";
        default: return "None";
    }
}

//==================================================================================================
void HeadphonesViewManager::setSelectedHeadphones (juce::int64 id)
{
    // The item is null both when no library is set and when the id is unknown, for example a
    // space's id or 0.
    const auto item = contentLibrary != nullptr ? contentLibrary->findHeadphones (id) : nullptr;

    markSelectedTile (id);
    if (item != nullptr && item->description.isNew)
        contentLibrary->updateHeadphones (id, [] (HeadphonesContentDescription& changed) { changed.isNew = false; });

    if (item == nullptr)
    {
        // Only id 0 empties the room view. An unknown non-zero id drops the copy but leaves the
        // picture and name in place, and the next real selection then counts as different and
        // redraws.
        if (id == 0 && currentHeadphones.has_value())
            clearRoomView();

        currentHeadphones.reset();
    }
    else
    {
        // Selecting the model already shown refreshes the copy only; the room view is not redrawn.
        const auto differs = ! currentHeadphones.has_value() || currentHeadphones->ID != id;
        currentHeadphones = item->description;
        currentHeadphones->isNew = false;

        if (differs && roomView != nullptr)
        {
            roomView->setRoomName (replaceHtmlEntities (item->description.Name));
            refreshBigImage();
        }
    }

    repaint();
}

void HeadphonesViewManager::refreshBigImage()
{
    if (! currentHeadphones.has_value() || roomView == nullptr || currentHeadphones->BigImage.isEmpty())
        return;

    // When the registry has no picture under that name, the room view keeps its current
    // background.
    if (auto image = findItemImage (currentHeadphones->BigImage))
        roomView->setBackgroundImage (std::move (image));
}

//==================================================================================================
std::vector<HeadphonesContentDescription> HeadphonesViewManager::readItems() const
{
    std::vector<HeadphonesContentDescription> items;
    if (contentLibrary == nullptr)
        return items;

    const auto models = contentLibrary->getHeadphones();
    // One description is copied per library entry, in the order the library's map iterates.
    for (const auto& [id, model] : *models)
        items.push_back (model->description);
    return items;
}

bool HeadphonesViewManager::isFavourite (juce::int64 id) const
{
    return contentLibrary != nullptr && contentLibrary->isHeadphonesFavourite (id);
}

void HeadphonesViewManager::storeFavourite (juce::int64 id, bool on)
{
    if (contentLibrary != nullptr)
        contentLibrary->setHeadphonesFavourite (id, on);
}
