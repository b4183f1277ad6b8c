/*
 * Builds gallery pages that show the editor's spaces and headphones grids over a throwaway content
 * library. GridsHolder writes seven rooms and five headphone models into a randomly named temp
 * folder with ContentTreeWriter, paints a gradient picture for every tile, speaker and big image,
 * loads each item folder into its OrbisonicDCLoader and then deletes the folder. It stacks the
 * room view on top, with its playback-system box overlaid, and puts both grid managers, hidden, in
 * the strip below, wired to the same library, room view and preview dialog. Each page function
 * builds a fresh holder, reveals one manager with a filter, sort and direction, and sets selection
 * or download state.
 */
#include "tools/ui-gallery/GalleryPage.h"

#include "tools/fixtures/ContentTreeWriter.h"
#include "ui/editor/HeadphonesViewManager.h"
#include "ui/editor/SpacesViewManager.h"
#include "ui/toolkit/UiFonts.h"

namespace
{
    using fixtures::ContentTreeWriter;

    /** A picture of the size in two tones with the caption, written as a PNG file. */
    void writePicture (const juce::File& file, int width, int height, juce::Colour from, juce::Colour to, const juce::String& caption)
    {
        juce::Image image (juce::Image::RGB, width, height, true);
        {
            // The Graphics lives in its own block so it is destroyed, and its drawing finished,
            // before the image is encoded below.
            juce::Graphics g (image);
            // The gradient runs diagonally from the top-left corner to the bottom-right corner.
            g.setGradientFill (juce::ColourGradient (from, 0.0f, 0.0f, to, (float) width, (float) height, false));
            g.fillAll();
            g.setColour (juce::Colours::white.withAlpha (0.25f));
            // The font is a quarter of the height and the caption is centred in the top three
            // quarters: a 72-pixel tile gets an 18-point font in a 54-pixel box.
            g.setFont (createUiFontBold ((float) height / 4.0f));
            g.drawText (caption, 0, 0, width, height * 3 / 4, juce::Justification::centred, true);
        }

        // FileOutputStream appends to an existing file, so deleting first keeps a rewrite from
        // leaving old bytes after the new picture.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    // Items pick from these six tones by id modulo 6; room 3's tile runs from tones[3] to a
    // darkened tones[5].
    const juce::Colour tones[] { juce::Colour (0xff6b4f3a), juce::Colour (0xff3a6b52), juce::Colour (0xff4f3a6b),
                                 juce::Colour (0xff6b3a4a), juce::Colour (0xff3a5a6b), juce::Colour (0xff6b6b3a) };

    /** The spaces and headphones tabs over a small content library, with the shared room view
        and its playback-system box below them, as the editor arranges them. */
    struct GridsHolder : juce::Component
    {
        // The room view and preview dialog get the image container; both grid managers get null as
        // their second argument.
        explicit GridsHolder (MRImagesContainer& images)
            : roomView (images), previewDialog (&images), spaces (images, nullptr), headphones (images, nullptr)
        {
            // The random 64-bit hex suffix keeps repeated or parallel builds from sharing a
            // folder.
            const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getChildFile ("vs-gallery-grids-" + juce::String::toHexString (juce::Random().nextInt64()));
            const std::filesystem::path root (folder.getFullPathName().toStdString());

            // Fields are id, name, sort, category, description type and favourite flag.
            struct RoomSpec { int id; const char* name; int sort, category, type; bool favourite; };
            const RoomSpec rooms[] { { 1, "Studio A", 3, 1, 0, true }, { 2, "Concert hall", 1, 4, 0, false },
                                     { 3, "living room", 2, 2, 0, true }, { 4, "Church &amp; nave", 5, 4, 1, false },
                                     { 5, "Cellar club", 4, 5, 0, false }, { 6, "Mastering room", 6, 1, 1, false },
                                     { 7, "Theatre", 1, 8, 0, false } };

            for (const auto& r : rooms)
            {
                ContentTreeWriter::Room room;
                room.id = r.id; room.name = r.name; room.sort = r.sort; room.category = r.category; room.descriptionType = r.type;
                // Cleared so the room holds only the systems added below.
                room.playbackSystems.clear();
                // Room 1 gets three playback systems and every other room one; ids are room id
                // times ten plus index, so room 1 has 10, 11 and 12 and room 4 has 40.
                for (int s = 0; s < (r.id == 1 ? 3 : 1); ++s)
                {
                    ContentTreeWriter::PlaybackSystem system;
                    system.id = r.id * 10 + s;
                    system.name = s == 0 ? "Nearfield pair" : s == 1 ? "Midfield pair" : "Surround 5.1";
                    system.file = "System" + std::to_string (s) + "/Speakers.json";
                    system.imageName = "Speakers.png";
                    room.playbackSystems.push_back (system);
                }

                // writeRoom returns the item's folder, which receives the pictures below.
                const auto itemFolder = ContentTreeWriter::writeRoom (root / "Spaces", room);
                const juce::File item (juce::String (itemFolder.string()));
                writePicture (item.getChildFile ("TileImage.jpg"), 168, 72, tones[r.id % 6], tones[(r.id + 2) % 6].darker (0.4f), r.name);
                // Same bounds as the loop above, so each System<s> folder gets the Speakers.png
                // that its imageName points to.
                for (int s = 0; s < (r.id == 1 ? 3 : 1); ++s)
                    writePicture (item.getChildFile ("System" + juce::String (s) + "/Speakers.png"), 1096, 360,
                                  tones[(r.id + s) % 6], tones[(r.id + s + 3) % 6], juce::String (r.name) + " " + juce::String (s + 1));

                // The second argument is true only for room 5.
                library.reloadSpaceFolder (item, r.id == 5);
                // Rooms 1 and 3 are marked favourite.
                if (r.favourite)
                    library.setSpaceFavourite (r.id, true);
            }

            struct ModelSpec { int id; const char* name; int category, type; };
            const ModelSpec models[] { { 11, "Studio cans", 1, 0 }, { 12, "Earbuds", 2, 0 }, { 13, "Open back", 1, 1 },
                                       { 14, "Hybrid", 3, 0 }, { 15, "Sports buds", 2, 1 } };

            for (const auto& m : models)
            {
                ContentTreeWriter::Headphones model;
                model.id = m.id; model.name = m.name; model.category = m.category; model.descriptionType = m.type;
                // This name must match the BigImage.png written a few lines below.
                model.bigImage = "BigImage.png";
                const auto itemFolder = ContentTreeWriter::writeHeadphones (root / "Headphones", model);
                const juce::File item (juce::String (itemFolder.string()));
                writePicture (item.getChildFile ("TileImage.jpg"), 168, 72, tones[m.id % 6], tones[(m.id + 1) % 6].darker (0.5f), m.name);
                writePicture (item.getChildFile ("BigImage.png"), 1096, 360, tones[m.id % 6].darker (0.3f), tones[(m.id + 4) % 6], m.name);
                library.reloadHeadphonesFolder (item, false);
            }

            folder.deleteRecursively();   // the pictures are decoded into the library's registry

            // Height is a 32-pixel top margin, the 360-pixel room view and the 240-pixel grid
            // strip: 632.
            setSize (1096, 32 + 360 + 240);
            roomView.setBounds (0, 32, 1096, 360);
            roomView.setup();
            addAndMakeVisible (roomView);
            auto& box = roomView.getPlaybackSystemBox();
            // The box is centred horizontally with its bottom edge 16 pixels above the room view's
            // bottom at y 392.
            box.setTopLeftPosition ((getWidth() - box.getWidth()) / 2, 32 + 360 - box.getHeight() - 16);
            addAndMakeVisible (box);
            // Choosing a playback system in the room view forwards its id to the spaces manager.
            roomView.onPlaybackSystemChosen = [this] (juce::int64 id) { spaces.setCurrentPlaybackSystem (id); };

            // Both managers share the strip at y 392 and start hidden; show reveals the one a page
            // needs.
            for (auto* grid : { (juce::Component*) &spaces, (juce::Component*) &headphones })
            {
                grid->setBounds (0, 392, 1096, 240);
                addChildComponent (grid);
            }

            // Both managers are set up with the same library before their items are refreshed and
            // the shared room view and dialog are attached.
            spaces.setup (&library, nullptr);
            spaces.refreshItems (nullptr);
            spaces.setRoomView (&roomView);
            spaces.setPreviewDialog (&previewDialog);
            headphones.setup (&library, nullptr);
            headphones.refreshItems (nullptr);
            headphones.setRoomView (&roomView);
            headphones.setPreviewDialog (&previewDialog);
        }

        // The box belongs to roomView but was parented to this holder, so it is detached here
        // before the members are destroyed.
        ~GridsHolder() override
        {
            removeChildComponent (&roomView.getPlaybackSystemBox());
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colour (0xff202124));
        }

        /** Shows one tab with the filter, order and direction. */
        template <typename Manager>
        void show (Manager& manager, int filterId, int sortId, bool descending)
        {
            // The filter, sort and direction controls are set silently, so the one direct
            // buttonClicked call on the direction button is the only event the manager gets for
            // them.
            manager.setVisible (true);
            manager.getFilterBox().setSelectedId (filterId, juce::dontSendNotification);
            manager.getSortBox().setSelectedId (sortId, juce::dontSendNotification);
            manager.getDirectionButton().setToggleState (descending, juce::dontSendNotification);
            manager.buttonClicked (&manager.getDirectionButton());
        }

        // Declared first, the library is built before the views and destroyed after them,
        // outliving the managers that receive a pointer to it in setup.
        OrbisonicDCLoader library { nullptr };
        SpaceBigImgView roomView;
        PreviewDialog previewDialog;
        SpacesViewManager spaces;
        HeadphonesViewManager headphones;
    };

    std::unique_ptr<juce::Component> spacesPage (MRImagesContainer& images, int filterId, int sortId, bool descending,
                                                 juce::int64 selectedRoom, bool downloading)
    {
        auto holder = std::make_unique<GridsHolder> (images);
        holder->show (holder->spaces, filterId, sortId, descending);
        holder->spaces.setSelectedSpace (selectedRoom);
        if (downloading)
            holder->spaces.setItemDownloadProgress (4, true, 0.4f);
        return holder;
    }

    std::unique_ptr<juce::Component> headphonesPage (MRImagesContainer& images, int filterId, int sortId, bool descending,
                                                     juce::int64 selectedModel)
    {
        auto holder = std::make_unique<GridsHolder> (images);
        // The spaces selection goes to room 1 and then to 0 before the headphones tab is shown.
        holder->spaces.setSelectedSpace (1);
        holder->spaces.setSelectedSpace (0);
        holder->show (holder->headphones, filterId, sortId, descending);
        holder->headphones.setSelectedHeadphones (selectedModel);
        return holder;
    }

    std::unique_ptr<juce::Component> dimmedPage (MRImagesContainer& images)
    {
        // Starts from the first spaces page with room 1 selected, the only room with three
        // playback systems.
        auto holder = spacesPage (images, 1, 1, false, 1, false);
        // The reference dynamic_cast would throw std::bad_cast on a mismatch; spacesPage always
        // returns a GridsHolder.
        auto& grids = dynamic_cast<GridsHolder&> (*holder);
        // Synchronous notification lets the box's listeners run before the plugin is switched off.
        grids.roomView.getPlaybackSystemBox().setSelectedId (2, juce::sendNotificationSync);
        grids.roomView.setPluginOff (true);
        return holder;
    }
}

// Each entry names a group and a page and holds a factory that builds a fresh holder from the
// image container.
std::vector<GalleryPage> makeGridGalleryPages()
{
    return {
        { "spaces-grid", "all-default-room-selected", [] (auto& images) { return spacesPage (images, 1, 1, false, 1, false); } },
        { "spaces-grid", "studios-by-name", [] (auto& images) { return spacesPage (images, 3, 2, false, 3, false); } },
        { "spaces-grid", "live-venues-by-type-descending-downloading", [] (auto& images) { return spacesPage (images, 5, 3, true, 2, true); } },
        { "spaces-grid", "favourites", [] (auto& images) { return spacesPage (images, 2, 1, false, 0, false); } },
        { "headphones-grid", "all-by-name-model-selected", [] (auto& images) { return headphonesPage (images, 1, 2, false, 11); } },
        { "headphones-grid", "in-ear-by-type-descending", [] (auto& images) { return headphonesPage (images, 4, 3, true, 14); } },
        { "room-view", "dimmed-second-playback-system", [] (auto& images) { return dimmedPage (images); } },
    };
}
