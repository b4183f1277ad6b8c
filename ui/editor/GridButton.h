#pragma once

#include "ui/editor/DownloadProgressIndicator.h"
#include "ui/toolkit/MRImagesContainer.h"
#include "ui/toolkit/OVComponentWithBackgroundImg.h"
#include "ui/toolkit/OVOnOffButton.h"

/** The common part of a content tile: the item's picture with its name in a caption strip, the
    favourite star, the green frame of the selected item, and for an item that is not installed
    the "New!" veil with a cloud icon, or a progress ring while it downloads. The tile keeps its
    picture as a shared handle of the content library's registry; a click reaches the listener
    the grid gives it. */
class GridButton : public juce::TextButton
{
public:
    static constexpr juce::uint32 accentColour = 0xff96be0d;

    /** A tile of the size named name; the star and the cloud icon come from the images. */
    GridButton (juce::Point<int> size, const juce::String& name, std::shared_ptr<OVImage> tileImage,
                MRImagesContainer* images);
    ~GridButton() override;

    //==============================================================================================
    /** The id of the item the tile shows. */
    virtual juce::int64 getItemId() const = 0;

    /** Stores the picture; an installed item's tile shows the star and a click toggles it (the
        selection), any other tile shows the cloud and keeps its toggle state on a click. */
    void setItemState (std::shared_ptr<OVImage> tileImage, bool installed);

    /** While downloading the ring (at the progress, clamped to 0 … 1) replaces the cloud icon;
        afterwards the cloud icon shows again on a tile that is not installed. */
    void setDownloadState (bool downloading, float progress);

    //==============================================================================================
    OVOnOffButton& getFavouriteStar() noexcept                        { return *favouriteStar; }
    std::shared_ptr<OVOnOffButton> getFavouriteStarPointer() const    { return favouriteStar; }
    const OVComponentWithBackgroundImg& getCloudIcon() const noexcept { return cloudIcon; }
    const DownloadProgressIndicator& getProgressIndicator() const noexcept { return progressIndicator; }
    const std::shared_ptr<OVImage>& getTileImage() const noexcept     { return tileImage; }

protected:
    /** Picture, caption, frame and the installed or not-installed overlay; the framework's hover
        and press states are not drawn. */
    void paintTile (juce::Graphics&, bool installed, bool showNewDot);

    /** Tooltip and text from the item's texts (entities decoded). */
    void setItemTexts (const juce::String& name, const juce::String& tooltip);

private:
    std::shared_ptr<OVOnOffButton> favouriteStar;
    OVComponentWithBackgroundImg cloudIcon;
    bool cloudFlag = false;
    DownloadProgressIndicator progressIndicator;
    std::shared_ptr<OVImage> tileImage;
    const float borderThickness = 2.0f;
    const float cornerSize = 4.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridButton)
};
