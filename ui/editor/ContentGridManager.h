#pragma once

#include "content/OrbisonicDCLoader.h"
#include "content/OrbisonicDCParserDownloader.h"
#include "core/ImageFileRegistry.h"
#include "ui/editor/GridView.h"
#include "ui/editor/PreviewDialog.h"
#include "ui/editor/SpaceBigImgView.h"
#include "ui/toolkit/HtmlEntities.h"
#include "ui/toolkit/OVComboBox.h"
#include "ui/toolkit/OVControlsListener.h"
#include "ui/toolkit/OVKickButton.h"
#include "ui/toolkit/OVOnOffButton.h"
#include "ui/toolkit/OrbisonicComboBoxLookAndFeel.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

/** The common part of the spaces and headphones tabs: one tile per listed item (Tile holds its
    own copy of the item's Description), a filter menu, a sort menu, a sort-direction toggle and
    the favourite stars. The item records come from the subclass, which reads the content library
    through its snapshots; tiles survive refreshes and are filtered and sorted in place. */
template <typename Description, typename Tile>
class ContentGridManager : public juce::Component,
                           public juce::Button::Listener,
                           public juce::ComboBox::Listener
{
public:
    static constexpr int tileWidth = 168, tileHeight = 72;

    /** A filter menu id and the category bits it shows. */
    struct CategoryFilter
    {
        int menuId;
        int mask;
    };

    ~ContentGridManager() override
    {
        filterBox.clearLookAndFeels();
        sortBox.clearLookAndFeels();
    }

    //==============================================================================================
    /** Makes one tile per item whose tile picture is registered (new ids get a tile, known ids
        take the new record, vanished ids lose theirs). An installed item's tile reports to the
        editor and toggles on a click; a listed item's tile opens the preview and does not. */
    void refreshItems (juce::Button::Listener* editorListener)
    {
        std::set<juce::int64> seen;

        for (const auto& description : readItems())
        {
            auto image = findItemImage (description.TileImage);
            if (image == nullptr || image->isVectorImage())
                continue;

            const auto id = description.ID;
            seen.insert (id);
            auto& tile = tiles[id];

            if (tile == nullptr)
            {
                tile = std::make_shared<Tile> (juce::Point<int> { tileWidth, tileHeight }, image, &images, description);
                auto& star = tile->getFavouriteStar();
                const auto favourite = isFavourite (id);
                star.setToggleState (favourite, juce::dontSendNotification);
                star.setTooltip (favourite ? "Remove from favorites" : "Add to favorites");
                stars[id] = tile->getFavouriteStarPointer();
                star.addListener (&favouriteListener);
                grid.addAndMakeVisible (*tile);
            }
            else
            {
                tile->setDescription (description, image);
            }

            tile->removeListener (this);
            if (editorListener != nullptr)
                tile->removeListener (editorListener);
            tile->removeListener (&previewListener);

            if (! tile->isInstalled())
                tile->addListener (&previewListener);
            else if (editorListener != nullptr)
                tile->addListener (editorListener);

            tile->setClickingTogglesState (tile->isInstalled());
        }

        for (auto it = tiles.begin(); it != tiles.end();)
        {
            if (seen.count (it->first) == 0)
            {
                stars.erase (it->first);
                it = tiles.erase (it);
            }
            else
            {
                ++it;
            }
        }

        grid.setItemSize ({ tileWidth, tileHeight });
        filterAndSortItems();
        viewport.setBounds (32, 46, grid.getWidth() + 7, 158);
    }

    /** Shows the tiles of the chosen filter in the chosen order (ties keep id order; descending
        reverses the whole list). An id the menus do not hold shows their first item. */
    void filterAndSortItems()
    {
        const auto filter = selectKnownItem (filterBox);
        const auto order = selectKnownItem (sortBox);

        std::vector<Tile*> shown;
        for (auto& [id, tile] : tiles)
        {
            const auto& description = tile->getDescription();
            bool visible = true;

            if (filter == 2)
            {
                visible = description.isFavourite;
            }
            else if (filter != 1)
            {
                visible = std::any_of (categoryFilters.begin(), categoryFilters.end(), [&] (const CategoryFilter& f)
                                       { return f.menuId == filter && (f.mask & description.Category) != 0; });
            }

            tile->setVisible (visible);
            if (visible)
                shown.push_back (tile.get());
        }

        const auto byName = [] (const Tile* a, const Tile* b)
        {
            return a->getDescription().Name.compare (b->getDescription().Name) < 0;
        };

        const auto byKeyThenName = [&byName] (auto key)
        {
            return [key, byName] (const Tile* a, const Tile* b)
            {
                const auto ka = key (a->getDescription()), kb = key (b->getDescription());
                return ka != kb ? ka < kb : byName (a, b);
            };
        };

        if (order == 1)
            std::stable_sort (shown.begin(), shown.end(), byKeyThenName ([] (const Description& d) { return (juce::int32) d.Sort; }));
        else if (order == 2)
            std::stable_sort (shown.begin(), shown.end(), byName);
        else
            std::stable_sort (shown.begin(), shown.end(), byKeyThenName ([] (const Description& d) { return d.Category; }));

        if (descending)
            std::reverse (shown.begin(), shown.end());

        grid.layoutItems ({ shown.begin(), shown.end() });
    }

    /** Opens the preview of a listed item's tile: its picture, decoded texts, its category and
        whether its download runs. */
    void showPreviewDialog (juce::Button* button)
    {
        auto* tile = dynamic_cast<Tile*> (button);
        if (tile == nullptr || previewDialog == nullptr)
            return;

        const auto& description = tile->getDescription();
        previewDialog->setPicture (findItemImage (description.PreviewDialogImage));
        previewDialog->setText (replaceHtmlEntities (description.PreviewDialogText));
        previewDialog->setTitle (replaceHtmlEntities (description.Name));
        previewDialog->setCapturedBy (replaceHtmlEntities (description.CapturedBy));
        previewDialog->setCategory (replaceHtmlEntities (categoryName (description.Category)));
        previewDialog->showItem (ContentDescriptionVariant (description), isDownloading (description.ID), true);
    }

    //==============================================================================================
    void buttonClicked (juce::Button* button) override
    {
        if (button == &directionButton)
        {
            descending = directionButton.getToggleState();
            filterAndSortItems();
        }
    }

    void comboBoxChanged (juce::ComboBox*) override     { filterAndSortItems(); }

    /** The room view and preview dialog the editor shares between the tabs. */
    void setRoomView (SpaceBigImgView* view) noexcept            { roomView = view; }
    void setPreviewDialog (PreviewDialog* dialog) noexcept       { previewDialog = dialog; }

    /** Tells whether a download of the id is still being started (its link asked for), so that
        a preview opened meanwhile shows it as downloading. */
    std::function<bool (juce::int64)> isStartPending;

    //==============================================================================================
    OVComboBox& getFilterBox() noexcept                          { return filterBox; }
    OVComboBox& getSortBox() noexcept                            { return sortBox; }
    OVOnOffButton& getDirectionButton() noexcept                 { return directionButton; }
    GridView& getGrid() noexcept                                 { return grid; }
    juce::Viewport& getViewport() noexcept                       { return viewport; }
    const std::map<juce::int64, std::shared_ptr<Tile>>& getTiles() const noexcept   { return tiles; }

    /** The tile of the id, or null. */
    Tile* findTile (juce::int64 id) const
    {
        const auto found = tiles.find (id);
        return found != tiles.end() ? found->second.get() : nullptr;
    }

protected:
    ContentGridManager (MRImagesContainer& imageRegistry, OVControlsListener* editor, int filterTag, int sortTag, int directionTag)
        : images (imageRegistry),
          filterBox (filterTag, editor, nullptr),
          sortBox (sortTag, editor, nullptr),
          directionButton (directionTag, nullptr),
          filterIcon (-1, nullptr, 1),
          filterLookAndFeel (std::make_shared<OrbisonicComboBoxLookAndFeel>()),
          sortLookAndFeel (std::make_shared<OrbisonicComboBoxLookAndFeel>())
    {
        if (editor != nullptr)
            directionButton.addListener (editor);

        filterBox.setLookAndFeel (filterLookAndFeel.get());
        sortBox.setLookAndFeel (sortLookAndFeel.get());
        filterBox.setTooltip ("Filter content");
        sortBox.setTooltip ("Sort content");
        directionButton.setTooltip ("Sorting order");
        filterBox.disableWheelStepping();
        sortBox.disableWheelStepping();
    }

    /** Places the controls and fills the menus: filter item 1, a separator, then the others (ids
        from 2); sort items from id 1. */
    void setupControls (const juce::StringArray& filterItems, const juce::StringArray& sortItems,
                        std::vector<CategoryFilter> filters)
    {
        filterIcon.setButtonImage ({ 33, 19 }, images.getImage ("ORBISONIC_filter_svg"), 1);
        addAndMakeVisible (filterIcon);

        filterLookAndFeel->setLabelBounds ({ 0, 0, 100, 18 });
        filterBox.setBounds (54, 17, 100, 18);
        filterBox.setJustificationType (juce::Justification::centredLeft);
        for (int i = 0; i < filterItems.size(); ++i)
        {
            if (i == 1)
                filterBox.addSeparator();
            filterBox.addItem (filterItems[i], i + 1);
        }
        addAndMakeVisible (filterBox);
        filterBox.addListener (this);
        filterBox.setSelectedId (1, juce::dontSendNotification);

        directionButton.setButtonImage ({ 536, 17 }, images.getImage ("ORBISONIC_sort_svg"), 2);
        directionButton.addListener (this);
        directionButton.setClickingTogglesState (true);
        addAndMakeVisible (directionButton);

        sortLookAndFeel->setLabelBounds ({ 0, 0, 100, 18 });
        sortBox.setBounds (434, 17, 100, 18);
        sortBox.setJustificationType (juce::Justification::centredRight);
        for (int i = 0; i < sortItems.size(); ++i)
            sortBox.addItem (sortItems[i], i + 1);
        addAndMakeVisible (sortBox);
        sortBox.addListener (this);
        sortBox.setSelectedId (1, juce::dontSendNotification);

        viewport.setScrollBarThickness (7);
        viewport.setViewedComponent (&grid, false);
        addAndMakeVisible (viewport);

        categoryFilters = std::move (filters);
    }

    //==============================================================================================
    /** The items' records in id order, from one snapshot of the content library. */
    virtual std::vector<Description> readItems() const = 0;

    virtual bool isFavourite (juce::int64 id) const = 0;
    virtual void storeFavourite (juce::int64 id, bool on) = 0;
    virtual juce::String categoryName (int category) const = 0;

    /** The item picture of that registry name from the content library's registry, or null. */
    std::shared_ptr<OVImage> findItemImage (const juce::String& name) const
    {
        if (contentLibrary == nullptr || name.isEmpty())
            return nullptr;

        const auto registry = contentLibrary->getImageRegistry();
        return registry != nullptr ? images.getImage (*registry, name) : nullptr;
    }

    bool isDownloading (juce::int64 id) const
    {
        return (downloader != nullptr && downloader->isDownloading (id)) || (isStartPending && isStartPending (id));
    }

    /** Selects the tile of the id alone and clears its new-item flag (the subclass clears the
        library's flag). */
    void markSelectedTile (juce::int64 id)
    {
        for (auto& [tileId, tile] : tiles)
        {
            const auto selected = tileId == id;
            tile->setToggleState (selected, juce::dontSendNotification);
            if (selected)
                tile->clearNewItemFlag();
        }
    }

    /** Empties the room view's name and picture. */
    void clearRoomView()
    {
        if (roomView != nullptr)
        {
            roomView->setRoomName ({});
            roomView->setBackgroundImage (nullptr);
        }
    }

    MRImagesContainer& images;
    OrbisonicDCLoader* contentLibrary = nullptr;
    std::shared_ptr<OrbisonicDCParserDownloader> downloader;
    SpaceBigImgView* roomView = nullptr;
    PreviewDialog* previewDialog = nullptr;

private:
    /** A click reported to a function. */
    struct ClickListener : juce::Button::Listener
    {
        explicit ClickListener (std::function<void (juce::Button*)> f) : onClick (std::move (f)) {}
        void buttonClicked (juce::Button* button) override   { onClick (button); }
        std::function<void (juce::Button*)> onClick;
    };

    /** The box's selected id when the menu holds it; otherwise item 1 is selected and used. */
    static int selectKnownItem (juce::ComboBox& box)
    {
        const auto id = box.getSelectedId();
        if (id != 0 && box.indexOfItemId (id) >= 0)
            return id;

        box.setSelectedId (1, juce::dontSendNotification);
        return 1;
    }

    void favouriteClicked (juce::Button* star)
    {
        auto* tile = star != nullptr ? dynamic_cast<Tile*> (star->getParentComponent()) : nullptr;
        if (tile == nullptr)
            return;

        const auto on = star->getToggleState();
        star->setTooltip (on ? "Remove from favorites" : "Add to favorites");
        tile->setFavouriteFlag (on);
        storeFavourite (tile->getItemId(), on);
        filterAndSortItems();
    }

    OVComboBox filterBox, sortBox;
    OVOnOffButton directionButton;
    OVKickButton filterIcon;
    std::shared_ptr<OrbisonicComboBoxLookAndFeel> filterLookAndFeel, sortLookAndFeel;

    std::map<juce::int64, std::shared_ptr<Tile>> tiles;
    std::map<juce::int64, std::shared_ptr<OVOnOffButton>> stars;
    std::vector<CategoryFilter> categoryFilters;
    bool descending = false;

    juce::Viewport viewport;
    GridView grid;
    ClickListener previewListener { [this] (juce::Button* b) { showPreviewDialog (b); } };
    ClickListener favouriteListener { [this] (juce::Button* b) { favouriteClicked (b); } };

    JUCE_DECLARE_NON_COPYABLE (ContentGridManager)
};
