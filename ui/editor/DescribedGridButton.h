#pragma once

#include "ui/editor/GridButton.h"

/** A tile with its own copy of an item's record (a room's or a headphone emulation's): the texts,
    the installed state, the favourite and new-item flags come from the copy. */
template <typename Description>
class DescribedGridButton : public GridButton
{
public:
    DescribedGridButton (juce::Point<int> size, std::shared_ptr<OVImage> tileImage, MRImagesContainer* images,
                         const Description& itemDescription)
        : GridButton (size, itemDescription.Name, tileImage, images),
          description (itemDescription)
    {
        setItemTexts (description.Name, description.Tooltip);
        if (! isInstalled())
            getFavouriteStar().setVisible (false);
        setItemState (std::move (tileImage), isInstalled());
    }

    //==============================================================================================
    /** A grid refresh: the new record and picture. */
    void setDescription (const Description& itemDescription, std::shared_ptr<OVImage> tileImage)
    {
        description = itemDescription;
        setItemTexts (description.Name, description.Tooltip);
        setItemState (std::move (tileImage), isInstalled());
    }

    const Description& getDescription() const noexcept   { return description; }
    juce::int64 getItemId() const override               { return description.ID; }
    bool isInstalled() const noexcept                    { return description.DescriptionType == 0; }

    void setFavouriteFlag (bool isFavourite)
    {
        description.isFavourite = isFavourite;
        repaint();
    }

    void clearNewItemFlag()
    {
        description.isNew = false;
        repaint();
    }

    void paintButton (juce::Graphics& g, bool, bool) override
    {
        paintTile (g, isInstalled(), description.isNew);
    }

private:
    Description description;
};
