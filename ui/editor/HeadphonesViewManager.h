#pragma once

#include "core/HeadphonesContentDescription.h"
#include "ui/editor/ContentGridManager.h"
#include "ui/editor/HeadphonesButton.h"

#include <optional>

/** The headphones tab: the grid of headphone models with filter, order, direction and
    favourites, the twin of the spaces tab. The selected model's big picture and name go to the
    shared room view; its playback-system menu stays as it is. */
class HeadphonesViewManager : public ContentGridManager<HeadphonesContentDescription, HeadphonesButton>
{
public:
    HeadphonesViewManager (MRImagesContainer& images, OVControlsListener* editor);
    ~HeadphonesViewManager() override = default;

    /** Once, after the editor has sized the manager. */
    void setup (OrbisonicDCLoader* contentLibrary, std::shared_ptr<OrbisonicDCParserDownloader> downloader);

    /** Selects the model's tile alone and shows the model; 0 deselects every tile and empties the
        room view when it showed a model. */
    void setSelectedHeadphones (juce::int64 id);

    /** Shows the selected model's big picture when it is registered (else the picture stays). */
    void refreshBigImage();

    /** The id of the model shown in the room view, or 0. */
    juce::int64 getShownHeadphonesId() const noexcept   { return currentHeadphones.has_value() ? currentHeadphones->ID : 0; }

    /** The preview's name of a headphone category: "Over-ear" (1), "In-ear" (2), else "None". */
    static juce::String headphoneCategoryName (int category);

protected:
    std::vector<HeadphonesContentDescription> readItems() const override;
    bool isFavourite (juce::int64 id) const override;
    void storeFavourite (juce::int64 id, bool on) override;
    juce::String categoryName (int category) const override     { return headphoneCategoryName (category); }

private:
    std::optional<HeadphonesContentDescription> currentHeadphones;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadphonesViewManager)
};
