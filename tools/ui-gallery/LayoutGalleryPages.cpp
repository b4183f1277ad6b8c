/*
 * Builds gallery pages that show single editor widgets in fixed states on a dark background.
 * Holder is the shared container: own() parents and keeps each child, and picture() paints a
 * striped gradient at scales 1 and 2 into a per-name entry in the holder's map and returns an
 * OVImage built from that entry's scales and lock. Each page function places a widget or set of
 * widgets in a new holder and sizes the holder to fit: tiles in every state, a filled tile grid,
 * the preview, error and small dialogs, and a settings category enabled or disabled.
 * makeLayoutGalleryPages lists them by group and name.
 */
#include "tools/ui-gallery/GalleryPage.h"

#include "ui/editor/CategoryComponent.h"
#include "ui/editor/GridView.h"
#include "ui/editor/PreviewDialog.h"
#include "ui/editor/SettingsRow.h"
#include "ui/editor/SmallDialog.h"
#include "ui/editor/SomeErrorDialog.h"
#include "ui/editor/SpaceButton.h"
#include "ui/toolkit/OVOnOffButton.h"
#include "ui/toolkit/UiFonts.h"

namespace
{
    /** A holder that owns its children and the storage of the pictures only it has (a registry
        entry's scales per name), painted in the editor's dark grey. */
    struct Holder : juce::Component
    {
        // Reusing a name repaints and overwrites that entry's two scales; std::map keeps each
        // entry's address stable as more names are added.
        std::shared_ptr<OVImage> picture (const juce::String& name, int width, int height, juce::Colour from, juce::Colour to)
        {
            auto& entry = pictures[name];
            // A 168 by 72 picture yields images of 168 by 72 and 336 by 144, keyed 1.0f and 2.0f.
            for (const auto scale : { 1, 2 })
            {
                juce::Image image (juce::Image::ARGB, width * scale, height * scale, true);
                juce::Graphics g (image);
                g.setGradientFill (juce::ColourGradient (from, 0.0f, 0.0f, to, (float) (width * scale), (float) (height * scale), false));
                g.fillAll();
                g.setColour (juce::Colours::white.withAlpha (0.15f));
                // Stripes are 2 pixels wide every 24 pixels, scaled with the image: at scale 2
                // they are 4 pixels every 48.
                for (int x = 0; x < width * scale; x += 24 * scale)
                    g.fillRect (x, 0, 2 * scale, height * scale);
                entry.scales[(float) scale] = image;
            }
            return std::make_shared<OVImage> (entry.scales, entry.lock);
        }

        // Takes ownership, adds the child as visible and returns a reference that stays valid
        // because moving the unique_ptr into the vector does not move the object.
        template <typename Child>
        Child& own (std::unique_ptr<Child> child)
        {
            auto& ref = *child;
            addAndMakeVisible (ref);
            children.push_back (std::move (child));
            return ref;
        }

        void paint (juce::Graphics& g) override     { g.fillAll (juce::Colour (0xff202124)); }

        struct Entry { OVImage::ScaleMap scales; juce::ReadWriteLock lock; };
        std::map<juce::String, Entry> pictures;
        // Declared after pictures, so the children are destroyed before the entries their images
        // were built from.
        std::vector<std::unique_ptr<juce::Component>> children;
    };

    // The tooltip is set to the name.
    SpaceContentDescription room (juce::int64 id, const juce::String& name, int descriptionType, bool isNew)
    {
        SpaceContentDescription description;
        description.ID = id;
        description.Name = name;
        description.Tooltip = name;
        description.DescriptionType = descriptionType;
        description.isNew = isNew;
        return description;
    }

    /** One tile per state with its caption below. */
    std::unique_ptr<juce::Component> tileStates (MRImagesContainer& images)
    {
        // A download of -1 means no download state; 0, 0.5 and 1.7 are passed unchanged, including
        // the value above 1.
        struct State { const char* caption; const char* name; int type; bool isNew, selected, favourite, picture; float download; };
        const State states[] = {
            { "installed", "Studio A", 0, false, false, false, true, -1.0f },
            { "installed, new", "Concert hall", 0, true, false, true, true, -1.0f },
            { "selected", "Living room", 0, false, true, true, true, -1.0f },
            { "not installed", "Church &amp; nave", 1, true, false, false, true, -1.0f },
            { "downloading 0", "Cellar", 1, false, false, false, true, 0.0f },
            { "downloading 0.5", "Cellar", 1, false, false, false, true, 0.5f },
            { "downloading 1.7", "Cellar", 1, false, false, false, true, 1.7f },
            { "no picture", "Empty room", 0, false, false, false, false, -1.0f },
            { "long name", "A very long room name that does not fit the caption strip", 0, false, false, false, true, -1.0f },
        };

        auto holder = std::make_unique<Holder>();
        const auto tileImage = holder->picture ("tile", 168, 72, juce::Colour (0xff6b4f3a), juce::Colour (0xff2d4a6b));
        // Each cell adds a 24-pixel gap to the tile width and 40 pixels below it for the caption.
        constexpr int columns = 3, cellWidth = 168 + 24, cellHeight = 72 + 40;
        int index = 0;

        for (const auto& state : states)
        {
            // The no-picture state passes nullptr in place of the shared tile image.
            auto& tile = holder->own (std::make_unique<SpaceButton> (juce::Point<int> { 168, 72 }, state.picture ? tileImage : nullptr,
                                                                     &images, room (index + 1, state.name, state.type, state.isNew)));
            // Index 4 lands in column 1, row 1: x = 12 + 192 = 204 and y = 12 + 112 = 124.
            const auto x = 12 + (index % columns) * cellWidth, y = 12 + (index / columns) * cellHeight;
            tile.setTopLeftPosition (x, y);
            tile.setToggleState (state.selected, juce::dontSendNotification);
            tile.getFavouriteStar().setToggleState (state.favourite, juce::dontSendNotification);
            // Only the three downloading states call setDownloadState.
            if (state.download >= 0.0f)
                tile.setDownloadState (true, state.download);

            auto& caption = holder->own (std::make_unique<juce::Label> (juce::String(), state.caption));
            caption.setFont (createUiFont (12.0f));
            caption.setColour (juce::Label::textColourId, juce::Colour (0xffd9d9d9));
            // The caption sits 2 pixels below the 72-pixel tile.
            caption.setBounds (x, y + 74, 168, 20);
            ++index;
        }

        // Rows are rounded up: nine states give three rows, so the holder is 588 wide and 12 + 336
        // = 348 high.
        holder->setSize (12 + columns * cellWidth, 12 + ((index + columns - 1) / columns) * cellHeight);
        return holder;
    }

    /** Seven tiles in the three-column grid, one hidden by a filter. */
    std::unique_ptr<juce::Component> filledGrid (MRImagesContainer& images)
    {
        auto holder = std::make_unique<Holder>();
        // The grid is owned by the holder; the tiles become children of the grid, not of the
        // holder.
        auto& grid = holder->own (std::make_unique<GridView>());
        grid.setTopLeftPosition (12, 12);
        grid.setItemSize ({ 168, 72 });
        const juce::Colour tones[] = { juce::Colour (0xff6b4f3a), juce::Colour (0xff3a6b52), juce::Colour (0xff4f3a6b), juce::Colour (0xff6b3a4a) };
        // Eight names, of which the sixth, at index 5, is made invisible below, leaving seven
        // shown.
        const char* names[] = { "Studio A", "Concert hall", "Living room", "Church", "Cellar", "Hidden", "Club", "Theatre" };
        std::vector<std::unique_ptr<SpaceButton>> tiles;
        std::vector<juce::Component*> order;

        for (int i = 0; i < 8; ++i)
        {
            const auto picture = holder->picture (names[i], 168, 72, tones[i % 4], tones[(i + 1) % 4].darker (0.5f));
            auto tile = std::make_unique<SpaceButton> (juce::Point<int> { 168, 72 }, picture, &images,
                                                       room (i + 1, names[i], i >= 6 ? 1 : 0, i == 1));
            grid.addAndMakeVisible (*tile);
            tile->setToggleState (i == 2, juce::dontSendNotification);
            tile->setVisible (i != 5);
            if (i == 7)
                tile->setDownloadState (true, 0.35f);
            // order keeps raw pointers for layout while the tiles are moved into the holder's
            // children after the loop.
            order.push_back (tile.get());
            tiles.push_back (std::move (tile));
        }

        for (auto& tile : tiles)
            holder->children.push_back (std::move (tile));

        grid.layoutItems (order);
        // The holder is sized from the grid's bounds, so layoutItems has to run before this line.
        holder->setSize (grid.getRight() + 12, grid.getBottom() + 12);
        return holder;
    }

    /** The preview dialog over the editor's area for a listed room. */
    std::unique_ptr<juce::Component> previewDialog (MRImagesContainer& images, bool downloading, bool withPicture)
    {
        auto holder = std::make_unique<Holder>();
        // The same 1096 by 632 area as the grids pages' holder.
        holder->setSize (1096, 632);
        auto& dialog = holder->own (std::make_unique<PreviewDialog> (&images));
        dialog.setBounds (holder->getLocalBounds());
        dialog.build();
        // Without a picture the dialog is given nullptr.
        dialog.setPicture (withPicture ? holder->picture ("preview", 504, 216, juce::Colour (0xff5a4632), juce::Colour (0xff23364d)) : nullptr);
        dialog.setTitle ("Concert hall");
        dialog.setCategory ("Concert halls");
        dialog.setCapturedBy ("Ann & Bob");
        dialog.setText ("A large hall with a long, warm reverberation, measured from the tenth row. The stage sits 18 metres "
                        "in front of the listener; the balcony returns a late, soft reflection from behind.");
        // The item shown and the progress both use id 8, and the downloading flag comes from the
        // page.
        dialog.showItem (room (8, "Concert hall", 1, false), downloading, true);
        dialog.setDownloadProgress (0.6f, 8);
        return holder;
    }

    std::unique_ptr<juce::Component> errorDialog (MRImagesContainer& images)
    {
        auto holder = std::make_unique<Holder>();
        holder->setSize (1096, 632);
        auto& dialog = holder->own (std::make_unique<SomeErrorDialog> (&images));
        dialog.setBounds (holder->getLocalBounds());
        dialog.build();
        dialog.showMessage ("Problem with content download", "Could not download the content: Status code: 503");
        return holder;
    }

    std::unique_ptr<juce::Component> maintenanceDialog (MRImagesContainer& images)
    {
        auto holder = std::make_unique<Holder>();
        // Text and mode are set before the holder is sized and the dialog stretched over it.
        auto& dialog = holder->own (std::make_unique<SmallDialog> (&images));
        dialog.setText ("Service text replaced by the notice");
        dialog.setMode (0);
        holder->setSize (1096, 632);
        dialog.setBounds (holder->getLocalBounds());
        return holder;
    }

    /** A settings category with three rows: a switch, a link filling its row, and a text with a
        marker behind it; disabled, the panel veils them. */
    std::unique_ptr<juce::Component> settingsCategory (MRImagesContainer& images, bool enabled)
    {
        auto holder = std::make_unique<Holder>();
        auto& category = holder->own (std::make_unique<CategoryComponent> ("Options"));
        // The height of 50 is provisional; fitHeight recomputes it once all rows are added.
        category.setBounds (12, 12, 520, 50);
        category.setTitle ("Options", createUiFontBold (16.0f));
        category.getTitleLabel().setColour (juce::Label::textColourId, juce::Colour (0xffd9d9d9));

        // Each row is owned by the holder while the category gets a raw pointer, and rows are
        // added in call order.
        const auto row = [&] (const juce::String& text) -> SettingsRow&
        {
            auto made = std::make_unique<SettingsRow> (text);
            made->setText (text, createUiFont (14.0f));
            made->getLabel().setColour (juce::Label::textColourId, juce::Colour (0xffd9d9d9));
            auto& ref = *made;
            holder->children.push_back (std::move (made));
            category.addRow (&ref);
            return ref;
        };

        auto& tooltips = row ("Show tooltips");
        auto toggle = std::make_unique<OVOnOffButton> (-1, images.getImage ("ORBISONIC_ONOFF_png"));
        toggle->setToggleState (true, juce::dontSendNotification);
        tooltips.addControl (toggle.get());
        holder->children.push_back (std::move (toggle));

        // The link row has no text and left-aligned controls, with the link sized 485 wide to fill
        // it.
        auto& privacy = row ({});
        privacy.alignControlsLeft();
        auto link = std::make_unique<juce::HyperlinkButton> ("Privacy policy", juce::URL());
        link->setFont (createUiFont (14.0f), false, juce::Justification::centredLeft);
        link->setSize (485, 20);
        privacy.addControl (link.get());
        holder->children.push_back (std::move (link));

        auto& version = row ("Version 1.1.0");
        // The marker is placed after the row's label, and this row's controls are laid out
        // explicitly once it is added.
        auto marker = std::make_unique<juce::Label> (juce::String(), "up to date");
        marker->setFont (createUiFont (12.0f));
        marker->setColour (juce::Label::textColourId, juce::Colour (0xff96be0d));
        marker->setSize (80, 39);
        version.addAfterLabel (marker.get());
        version.layoutControls();
        holder->children.push_back (std::move (marker));

        // Height is fitted after every row is added, the enabled state applied, and the holder
        // sized around the category's final bounds.
        category.fitHeight();
        category.setEnabled (enabled);
        holder->setSize (category.getRight() + 12, category.getBottom() + 12);
        return holder;
    }
}

// Each entry names a group and a page and holds a factory taking the image container.
std::vector<GalleryPage> makeLayoutGalleryPages()
{
    return {
        { "content-tile", "states", [] (auto& images) { return tileStates (images); } },
        { "tile-grid", "filled", [] (auto& images) { return filledGrid (images); } },
        { "preview-dialog", "offering", [] (auto& images) { return previewDialog (images, false, true); } },
        { "preview-dialog", "downloading", [] (auto& images) { return previewDialog (images, true, true); } },
        { "preview-dialog", "picture-not-registered", [] (auto& images) { return previewDialog (images, false, false); } },
        { "error-dialog", "message", [] (auto& images) { return errorDialog (images); } },
        { "small-dialog", "maintenance", [] (auto& images) { return maintenanceDialog (images); } },
        { "settings-category", "enabled", [] (auto& images) { return settingsCategory (images, true); } },
        { "settings-category", "disabled", [] (auto& images) { return settingsCategory (images, false); } },
    };
}
