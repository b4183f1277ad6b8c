#pragma once

#include "core/SpaceContentDescription.h"
#include "ui/editor/ContentGridManager.h"
#include "ui/editor/SpaceButton.h"

#include <optional>

/** The spaces tab: the grid of rooms (installed and listed) with filter, order, direction and
    favourites; it shows the selected room in the room view with its playback-system menu, shows
    download progress on tiles and fills the preview of listed rooms. The shown room is its id
    and a copy of its record; the library is changed only through its operations. */
class SpacesViewManager : public ContentGridManager<SpaceContentDescription, SpaceButton>
{
public:
    SpacesViewManager (MRImagesContainer& images, OVControlsListener* editor);
    ~SpacesViewManager() override = default;

    /** Once, after the editor has sized the manager. */
    void setup (OrbisonicDCLoader* contentLibrary, std::shared_ptr<OrbisonicDCParserDownloader> downloader);

    /** Selects the room's tile alone and shows the room; 0 deselects every tile and empties the
        room view when it showed a room. */
    void setSelectedSpace (juce::int64 id);

    /** Makes the id the shown room's playback system (in the library too) and shows it. */
    void setCurrentPlaybackSystem (juce::int64 playbackSystemId);

    /** Shows the shown room's selected playback system (as the library now holds it): its picture
        and its menu item (item 1 when it is not listed). */
    void refreshPlaybackSystemView();

    /** Download state and progress (clamped to 0 … 1) on the tile of the id, when there is one. */
    void setItemDownloadProgress (juce::int64 id, bool downloading, float progress);

    /** The id of the room shown in the room view, or 0. */
    juce::int64 getShownRoomId() const noexcept     { return currentRoom.has_value() ? currentRoom->ID : 0; }

    /** The room's playback systems in ascending id order. */
    static std::vector<PlaybackSystemDescription> playbackSystemsInIdOrder (const SpaceContentDescription& room);

protected:
    std::vector<SpaceContentDescription> readItems() const override;
    bool isFavourite (juce::int64 id) const override;
    void storeFavourite (juce::int64 id, bool on) override;
    juce::String categoryName (int category) const override;

private:
    std::optional<SpaceContentDescription> currentRoom;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpacesViewManager)
};
