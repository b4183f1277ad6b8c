/*
 * Tests the room and headphone tile grids against a real content tree written to disk. GridFixture
 * writes favourites files and room and headphone folders and reloads each folder into a library.
 * It then builds the shared room view and preview dialog and wires both grids to them, to the
 * library, to a downloader and to a recorder that stands in for the editor. Each test builds its
 * own fixture, and the product documents folder is wiped on construction and destruction so
 * favourites never leak between tests. Tile order is read from tile positions on screen, not from
 * the tiles map.
 */
#include "content/ContentFolders.h"
#include "content/OrbisonicDCLoader.h"
#include "content/OrbisonicDCParserDownloader.h"
#include "platform/PlatformFolders.h"
#include "support/EditorTestImages.h"
#include "support/GuiHarness.h"
#include "support/TestEnvironment.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "ui/editor/HeadphonesViewManager.h"
#include "ui/editor/SpacesViewManager.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    using fixtures::ContentTreeWriter;

    // Goes through the full path name, so ContentTreeWriter, which takes std::filesystem paths,
    // writes where the library's juce::File objects read.
    std::filesystem::path pathOf (const juce::File& file)   { return file.getFullPathName().toStdString(); }

    /** Records which tiles report a click to the editor. */
    struct EditorRecorder : juce::Button::Listener
    {
        // Only clicks that reach the editor land here; tests compare its length to tell editor
        // reports apart from clicks that only open the preview.
        void buttonClicked (juce::Button* button) override   { clicked.push_back (button); }
        std::vector<juce::Button*> clicked;
    };

    /** The favourites file of the kind with the ids (as the library writes it). */
    void writeFavourites (eDCType kind, std::initializer_list<int> ids)
    {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Favourites>\n";
        // Each id becomes an element named fav0, fav1 and so on, with an ID attribute and an empty
        // Name, written to that kind's favourites file before the library loads it.
        int index = 0;
        for (const auto id : ids)
            text += "  <fav" + std::to_string (index++) + " ID=\"" + std::to_string (id) + "\" Name=\"\"/>\n";
        ContentTreeWriter::writeText (pathOf (getFavouritesFile (kind)), text + "</Favourites>\n");
    }

    ContentTreeWriter::PlaybackSystem system (int64_t id, const std::string& name, bool withImage = false)
    {
        ContentTreeWriter::PlaybackSystem s;
        s.file = "System" + std::to_string (id) + "/Speakers.json";   // each system in a folder of its own
        s.id = id;
        s.name = name;
        // The image and binary names also carry the id, so systems never share files. writeImage
        // decides whether the picture is actually written.
        s.imageName = "System" + std::to_string (id) + ".png";
        s.binFileBaseName = "system" + std::to_string (id);
        s.writeImage = withImage;
        return s;
    }

    /** A content tree of rooms and headphone models with favourites files, loaded into a library
        whose registry holds the items' pictures; the two grids and the shared room view and
        preview dialog as the editor wires them. */
    struct GridFixture
    {
        GridFixture()
        {
            // Wiping first makes the favourites files written next the only ones, so room 2 and
            // model 12 start starred and nothing else does.
            PlatformFolders::getProductDocumentsFolder().deleteRecursively();
            writeFavourites (dcSpace, { 2 });
            writeFavourites (dcHeadphones, { 12 });

            using Room = ContentTreeWriter::Room;
            const auto room = [] (int64_t id, std::string name, int64_t sort, int category, int type,
                                  std::vector<ContentTreeWriter::PlaybackSystem> systems)
            {
                Room r;
                r.id = id; r.name = std::move (name); r.sort = sort; r.category = category; r.descriptionType = type;
                r.playbackSystems = std::move (systems);
                return r;
            };

            // The rooms cover the sort and filter cases. Room 1 has a sort value beyond 32 bits
            // and two pictured systems, and room 3 has descriptionType 1 with no systems and is
            // the one the tests treat as not installed. Room 4 has two systems of one name plus an
            // unnamed one, room 5 repeats the name "Beta", and room 6 gets an unusable tile
            // picture below.
            rooms = { room (1, "Beta", 4294967295LL, 5, 0, { system (42, "Wide", true), system (17, "Near", true) }),
                      room (2, "alpha", 1, 1, 0, { system (7, "Only") }),
                      room (3, "Alpha &amp; Co", 1, 8, 1, {}),
                      room (4, "Gamma", 4294967298LL, 4, 0, { system (5, "Same"), system (9, "Same"), system (11, "") }),
                      room (5, "Beta", 7, 2, 0, { system (8, "Only") }),
                      room (6, "Hidden", 0, 1, 0, { system (6, "Only") }) };
            rooms[5].tileImage = "Tile.txt";   // a file the registry does not take: no tile picture

            // The second argument is true only for room 1, the room the selection test later
            // expects to find marked new.
            for (const auto& r : rooms)
                EXPECT_TRUE (library.reloadSpaceFolder (toFile (ContentTreeWriter::writeRoom (pathOf (spacesFolder()), r)), r.id == 1)) << r.id;

            const auto headphones = [] (int64_t id, std::string name, int category, int type, std::string bigImage)
            {
                ContentTreeWriter::Headphones h;
                h.id = id; h.name = std::move (name); h.category = category; h.descriptionType = type;
                h.bigImage = std::move (bigImage);
                return h;
            };

            // Model 12's "Big.txt" sets up the unregistered-picture case, and models 13 and 14,
            // with descriptionType 1, are the ones whose clicks open the preview.
            for (const auto& h : { headphones (11, "Over", 1, 0, "BigImage.png"), headphones (12, "In", 2, 0, "Big.txt"),
                                   headphones (13, "Both &lt;3&gt;", 3, 1, "BigImage.png"), headphones (14, "Buds", 2, 1, "BigImage.png") })
                EXPECT_TRUE (library.reloadHeadphonesFolder (toFile (ContentTreeWriter::writeHeadphones (pathOf (headphonesFolder()), h)),
                                                             h.id == 11)) << h.id;

            // Favourites are loaded after the content folders; the grids built next take their
            // star states from the library.
            library.loadFavourites (dcSpace);
            library.loadFavourites (dcHeadphones);

            // The room view and the preview dialog are sized and built before the grids are given
            // pointers to them.
            roomView.setBounds (0, 32, 1096, 360);
            roomView.setup();

            previewDialog.setBounds (0, 0, 1096, 632);
            previewDialog.build();

            spaces.setBounds (0, 0, 1096, 240);
            // Each grid gets the library and downloader through setup before refreshItems creates
            // its tiles and adds the editor as their listener.
            spaces.setup (&library, downloader);
            spaces.refreshItems (&editor);
            spaces.setRoomView (&roomView);
            spaces.setPreviewDialog (&previewDialog);

            headphonesView.setBounds (0, 0, 1096, 240);
            headphonesView.setup (&library, downloader);
            headphonesView.refreshItems (&editor);
            headphonesView.setRoomView (&roomView);
            headphonesView.setPreviewDialog (&previewDialog);
        }

        ~GridFixture()
        {
            // Removes the favourites files this fixture wrote, so the next fixture starts from a
            // clean folder.
            PlatformFolders::getProductDocumentsFolder().deleteRecursively();
        }

        static juce::File toFile (const std::filesystem::path& path)   { return juce::File (juce::String (path.string())); }
        juce::File spacesFolder() const       { return scratch.getChildFile ("Spaces"); }
        juce::File headphonesFolder() const   { return scratch.getChildFile ("Headphones"); }

        /** The ids of the shown tiles in grid order (row by row). */
        template <typename Manager>
        static std::vector<juce::int64> shownOrder (Manager& manager)
        {
            // Only visible tiles are collected, which is how filtered-out items drop out of the
            // returned order.
            std::vector<std::pair<juce::Point<int>, juce::int64>> placed;
            for (const auto& [id, tile] : manager.getTiles())
                if (tile->isVisible())
                    placed.push_back ({ tile->getPosition(), id });

            // Sorts by top edge, then by left edge, so ids come out row by row whatever the key
            // order of the tiles map. For example, tiles at (0, 0), (200, 0) and (0, 120) give
            // that order.
            std::sort (placed.begin(), placed.end(), [] (const auto& a, const auto& b)
                       { return a.first.y != b.first.y ? a.first.y < b.first.y : a.first.x < b.first.x; });

            std::vector<juce::int64> ids;
            for (const auto& p : placed)
                ids.push_back (p.second);
            return ids;
        }

        SharedOrbisonicLookAndFeel lookAndFeel;
        std::unique_ptr<MRImagesContainer> images { makeEditorTestImages ({ "ORBISONIC_filter_svg", "ORBISONIC_sort_svg",
                                                                            "ORBISONIC_menu_png", "ORBISONIC_menu2x_png",
                                                                            "Single_item_menu_png", "Single_item_menu2x_png",
                                                                            "bg_position_png", "bg_position2x_png" }) };
        // A fresh temporary folder per fixture holds the content trees and the download targets.
        const juce::File scratch { TestEnvironment::makeTemporaryFolder ("grids") };
        std::shared_ptr<OrbisonicDCParserDownloader> downloader { std::make_shared<OrbisonicDCParserDownloader> (
            scratch.getChildFile ("dl/Spaces"), scratch.getChildFile ("dl/Headphones"), scratch.getChildFile ("dl/Compensations"),
            scratch.getChildFile ("dl/BinauralProfiles"), scratch.getChildFile ("dl/News")) };
        OrbisonicDCLoader library { nullptr };
        std::vector<ContentTreeWriter::Room> rooms;
        EditorRecorder editor;
        // The views come after the images and the library because they take the images by
        // reference and are wired to the library. Members are destroyed in reverse order, so the
        // grids go before the dialog, room view and library they point to.
        SpaceBigImgView roomView { *images };
        PreviewDialog previewDialog { images.get() };
        SpacesViewManager spaces { *images, nullptr };
        HeadphonesViewManager headphonesView { *images, nullptr };
    };
}

//==================================================================================================
TEST (ContentGrids, OneTilePerItemWithATilePictureAndListenersByInstalledState)
{
    // The tiles map yields keys in ascending order. Room 6 gets no tile because its picture is a
    // file the registry does not accept.
    GridFixture f;

    std::vector<juce::int64> roomIds, modelIds;
    for (const auto& [id, tile] : f.spaces.getTiles())
        roomIds.push_back (id);
    for (const auto& [id, tile] : f.headphonesView.getTiles())
        modelIds.push_back (id);
    EXPECT_EQ (roomIds, (std::vector<juce::int64> { 1, 2, 3, 4, 5 }));   // 6 has no registered tile picture
    EXPECT_EQ (modelIds, (std::vector<juce::int64> { 11, 12, 13, 14 }));

    // Stars follow the favourites files.
    EXPECT_TRUE (f.spaces.findTile (2)->getFavouriteStar().getToggleState());
    EXPECT_EQ (f.spaces.findTile (2)->getFavouriteStar().getTooltip(), "Remove from favorites");
    EXPECT_FALSE (f.spaces.findTile (1)->getFavouriteStar().getToggleState());
    EXPECT_EQ (f.spaces.findTile (1)->getFavouriteStar().getTooltip(), "Add to favorites");
    EXPECT_TRUE (f.headphonesView.findTile (12)->getFavouriteStar().getToggleState());

    // An installed tile toggles and reports to the editor; a listed one opens the preview only.
    auto* installed = f.spaces.findTile (1);
    GuiHarness::click (*installed);
    EXPECT_TRUE (installed->getToggleState());
    // The installed tile toggles on and is the editor's only report.
    EXPECT_EQ (f.editor.clicked, (std::vector<juce::Button*> { installed }));

    auto* listed = f.spaces.findTile (3);
    GuiHarness::click (*listed);
    // The listed tile stays off and the editor count stays at one, while the preview opens on item
    // 3.
    EXPECT_FALSE (listed->getToggleState());
    EXPECT_EQ (f.editor.clicked.size(), 1u);
    EXPECT_TRUE (f.previewDialog.isVisible());
    EXPECT_EQ (f.previewDialog.getShownItemId(), 3);

    GuiHarness::click (*f.headphonesView.findTile (14));
    EXPECT_EQ (f.previewDialog.getShownItemId(), 14);
    // A listed headphones tile also goes to the same preview dialog and is not reported to the
    // editor.
    EXPECT_EQ (f.editor.clicked.size(), 1u);

    // A second refresh keeps the tile objects, hands them the new records and drops vanished ids.
    auto changed = f.rooms[0];
    changed.name = "Beta";
    changed.sort = 3;
    ContentTreeWriter::writeRoom (pathOf (f.spacesFolder()), changed);
    // The folder name is the id, an underscore and the name, as ContentTreeWriter writes it;
    // reloading replaces room 1's record with sort 3.
    ASSERT_TRUE (f.library.reloadSpaceFolder (f.spacesFolder().getChildFile ("1_Beta"), false));
    // Keeps rooms 1, 2, 3 and 5, so room 4 disappears from the library and its tile must be
    // dropped on the next refresh.
    f.library.removeRoomsNotIn ({ 1, 2, 3, 5 });

    f.spaces.refreshItems (&f.editor);
    // The same pointer shows that refreshItems updates existing tiles instead of rebuilding them.
    EXPECT_EQ (f.spaces.findTile (1), installed);
    EXPECT_EQ (installed->getDescription().Sort, 3);
    EXPECT_EQ (f.spaces.findTile (3), listed);
    EXPECT_EQ (f.spaces.findTile (4), nullptr);
    EXPECT_EQ (f.spaces.getTiles().size(), 4u);

    // Listeners are not doubled by the refresh.
    GuiHarness::click (*installed);
    // One click adds exactly one report, so the refresh did not register the editor twice.
    EXPECT_EQ (f.editor.clicked.size(), 2u);

    // A listed room that got installed: its tile now toggles and reports to the editor only.
    auto downloaded = f.rooms[2];
    downloaded.descriptionType = 0;
    downloaded.playbackSystems = { system (30, "Stereo") };
    ContentTreeWriter::writeRoom (pathOf (f.spacesFolder()), downloaded);
    ASSERT_TRUE (f.library.reloadSpaceFolder (f.spacesFolder().getChildFile ("3_Alpha_&amp;_Co"), true));
    f.spaces.refreshItems (&f.editor);
    f.previewDialog.setVisible (false);

    // It is still the same tile object, now with installed behaviour: it toggles, reports to the
    // editor and no longer opens the preview.
    EXPECT_EQ (f.spaces.findTile (3), listed);
    GuiHarness::click (*listed);
    EXPECT_TRUE (listed->getToggleState());
    EXPECT_EQ (f.editor.clicked.size(), 3u);
    EXPECT_FALSE (f.previewDialog.isVisible());
}

TEST (ContentGrids, FilterTable)
{
    GridFixture f;

    struct Case { int filterId; std::vector<juce::int64> rooms, models; };
    const Case cases[] {
        { 1, { 1, 3, 2, 4, 5 }, { 13, 14, 12, 11 } },   // the models all have Sort 0: by Name
        { 2, { 2 }, { 12 } },
        { 3, { 1, 2 }, { 13, 11 } },            // Studios (5 = 1 + 4) / Over-ear (3 = 1 + 2)
        { 4, { 5 }, { 13, 14, 12 } },           // Consumer / In-ear
        { 5, { 1, 4 }, {} },                    // Live venues; the headphones menu has no item 5: item 1
        { 6, { 3 }, {} },
        { 0, { 1, 3, 2, 4, 5 }, { 13, 14, 12, 11 } },   // an id no menu holds shows item 1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.filterId);
        // Each filter id is set without notification and then applied explicitly by
        // filterAndSortItems.
        f.spaces.getFilterBox().setSelectedId (c.filterId, juce::dontSendNotification);
        f.spaces.filterAndSortItems();
        EXPECT_EQ (GridFixture::shownOrder (f.spaces), c.rooms);
        // Id 0 is not a menu item, so the filter box falls back to item 1.
        EXPECT_EQ (f.spaces.getFilterBox().getSelectedId(), c.filterId == 0 ? 1 : c.filterId);

        f.headphonesView.getFilterBox().setSelectedId (c.filterId, juce::dontSendNotification);
        f.headphonesView.filterAndSortItems();
        // The headphones menu ends at item 4, so ids 5, 6 and 0 show every model like item 1, in
        // name order: "Both <3>", "Buds", "In", "Over", which is 13, 14, 12, 11.
        const auto models = c.filterId == 0 || c.filterId > 4 ? std::vector<juce::int64> { 13, 14, 12, 11 } : c.models;
        EXPECT_EQ (GridFixture::shownOrder (f.headphonesView), models);
    }
}

TEST (ContentGrids, SortTable)
{
    GridFixture f;

    // Sort keys: 1 "Beta" -1 (low 32 bits of 4294967295) cat 5; 2 "alpha" 1 cat 1; 3 "Alpha & Co" 1 cat 8;
    // 4 "Gamma" 2 (low 32 bits of 4294967298) cat 4; 5 "Beta" 7 cat 2.
    struct Case { int sortId; bool descending; std::vector<juce::int64> rooms; };
    const Case cases[] {
        { 1, false, { 1, 3, 2, 4, 5 } },        // Default: Sort as signed 32 bits, then Name
        { 1, true,  { 5, 4, 2, 3, 1 } },
        { 2, false, { 3, 1, 5, 4, 2 } },        // Name: upper case first, equal names keep id order
        { 2, true,  { 2, 4, 5, 1, 3 } },        // descending reverses the ties too
        { 3, false, { 2, 5, 4, 1, 3 } },        // Type: Category
        { 0, false, { 1, 3, 2, 4, 5 } },        // an id the menu does not hold: item 1
        { 9, false, { 1, 3, 2, 4, 5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sortId) + (c.descending ? " descending" : ""));
        // The direction is set silently, and buttonClicked is then called directly so the grid
        // takes up the new direction.
        f.spaces.getDirectionButton().setToggleState (c.descending, juce::dontSendNotification);
        f.spaces.buttonClicked (&f.spaces.getDirectionButton());
        f.spaces.getSortBox().setSelectedId (c.sortId, juce::dontSendNotification);
        f.spaces.filterAndSortItems();
        EXPECT_EQ (GridFixture::shownOrder (f.spaces), c.rooms);
        // Ids outside 1 to 3 leave the sort box on item 1 and sort like the default.
        EXPECT_EQ (f.spaces.getSortBox().getSelectedId(), c.sortId == 1 || c.sortId == 2 || c.sortId == 3 ? c.sortId : 1);
    }

    // The menus report a change themselves.
    f.spaces.getDirectionButton().setToggleState (false, juce::dontSendNotification);
    f.spaces.buttonClicked (&f.spaces.getDirectionButton());
    // A synchronous notification from the sort box re-sorts on its own. Type ascending orders by
    // categories 1, 2, 4, 5, 8, which gives rooms 2, 5, 4, 1, 3.
    f.spaces.getSortBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (GridFixture::shownOrder (f.spaces), (std::vector<juce::int64> { 2, 5, 4, 1, 3 }));
}

TEST (ContentGrids, UnstarringUnderFavouritesHidesTheTileAndWritesTheFile)
{
    GridFixture f;

    for (auto* grid : { (juce::Component*) &f.spaces, (juce::Component*) &f.headphonesView })
    {
        const auto isSpaces = grid == &f.spaces;
        SCOPED_TRACE (isSpaces ? "spaces" : "headphones");
        auto& filterBox = isSpaces ? f.spaces.getFilterBox() : f.headphonesView.getFilterBox();
        // Filter item 2 shows only starred items (room 2 and model 12). The synchronous
        // notification makes the grid re-filter at once.
        filterBox.setSelectedId (2, juce::sendNotificationSync);

        const juce::int64 id = isSpaces ? 2 : 12;
        juce::Button* tile = isSpaces ? (juce::Button*) f.spaces.findTile (id) : (juce::Button*) f.headphonesView.findTile (id);
        auto& star = isSpaces ? f.spaces.findTile (id)->getFavouriteStar() : f.headphonesView.findTile (id)->getFavouriteStar();
        ASSERT_TRUE (tile->isVisible());

        // Unstarring under this filter hides the tile immediately, clears the library's flag and
        // rewrites the favourites file without the id, still as a Favourites document.
        GuiHarness::click (star);
        EXPECT_FALSE (tile->isVisible());
        EXPECT_EQ (star.getTooltip(), "Add to favorites");
        EXPECT_FALSE (isSpaces ? f.library.isSpaceFavourite (id) : f.library.isHeadphonesFavourite (id));
        const auto file = getFavouritesFile (isSpaces ? dcSpace : dcHeadphones).loadFileAsString();
        EXPECT_FALSE (file.contains ("ID=\"" + juce::String (id) + "\"")) << file;
        EXPECT_TRUE (file.contains ("Favourites")) << file;

        // Starring again under "All" writes it back.
        filterBox.setSelectedId (1, juce::sendNotificationSync);
        GuiHarness::click (star);
        EXPECT_TRUE (tile->isVisible());
        EXPECT_TRUE (getFavouritesFile (isSpaces ? dcSpace : dcHeadphones).loadFileAsString().contains ("ID=\"" + juce::String (id) + "\""));
    }
}

TEST (ContentGrids, SelectionFramesTheTileClearsTheNewDotAndFillsTheRoomView)
{
    GridFixture f;
    // Room 1 was loaded as new; selecting it must clear the flag both on the tile's copy of the
    // description and in the library.
    ASSERT_TRUE (f.library.findSpace (1)->isNew);

    f.spaces.setSelectedSpace (1);
    EXPECT_TRUE (f.spaces.findTile (1)->getToggleState());
    EXPECT_FALSE (f.spaces.findTile (2)->getToggleState());
    EXPECT_FALSE (f.spaces.findTile (1)->getDescription().isNew);
    EXPECT_FALSE (f.library.findSpace (1)->isNew);
    EXPECT_EQ (f.roomView.getNameLabel().getText(), "Beta");
    EXPECT_EQ (f.spaces.getShownRoomId(), 1);

    // Systems 42 (the default) and 17: items 1 = 17, 2 = 42; 42 and its picture are shown.
    auto& box = f.roomView.getPlaybackSystemBox();
    EXPECT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (0), "Near");
    EXPECT_EQ (f.roomView.getPlaybackSystemIdOfItem (1), 17);
    EXPECT_EQ (f.roomView.getPlaybackSystemIdOfItem (2), 42);
    // Item 2, system 42, is selected even though system 17 is listed first.
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_TRUE (box.isEnabled());
    ASSERT_NE (f.roomView.backgroundImage, nullptr);
    EXPECT_EQ (f.roomView.backgroundImage->getLogicalSize(), juce::Point<int> (1, 1));   // the fixture's system picture

    // A choice reaches the library through the editor's callback.
    f.roomView.onPlaybackSystemChosen = [&f] (juce::int64 id) { f.spaces.setCurrentPlaybackSystem (id); };
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (f.library.findSpace (1)->selectedPlaybackSystem, 17);
    EXPECT_EQ (box.getSelectedId(), 1);

    // The processor's choice is shown when the view is refreshed.
    f.library.updateSpace (1, [] (SpaceContentDescription& room) { room.selectedPlaybackSystem = 42; });
    f.spaces.refreshPlaybackSystemView();
    EXPECT_EQ (box.getSelectedId(), 2);

    // A room with one system: single-item icon and a disabled box.
    f.spaces.setSelectedSpace (2);
    EXPECT_EQ (box.getNumItems(), 1);
    EXPECT_FALSE (box.isEnabled());
    // The box shows the room view's single-item icon instead of the normal menu face.
    EXPECT_EQ (box.getFaceImage(), f.roomView.getSingleItemMenuImage());
    EXPECT_EQ (f.roomView.getNameLabel().getText(), "alpha");

    // A click on a headphones tile: the editor deselects the rooms (the view empties, as a room
    // was shown), then the model shows its BigImage and name; the menu stays as it was.
    f.spaces.setSelectedSpace (0);
    EXPECT_EQ (f.roomView.getNameLabel().getText(), "");
    EXPECT_EQ (f.roomView.backgroundImage, nullptr);
    for (const auto& [id, tile] : f.spaces.getTiles())
        EXPECT_FALSE (tile->getToggleState()) << id;

    f.headphonesView.setSelectedHeadphones (11);
    EXPECT_TRUE (f.headphonesView.findTile (11)->getToggleState());
    EXPECT_FALSE (f.library.findHeadphones (11)->description.isNew);
    EXPECT_FALSE (f.headphonesView.findTile (11)->getDescription().isNew);
    EXPECT_EQ (f.roomView.getNameLabel().getText(), "Over");
    ASSERT_NE (f.roomView.backgroundImage, nullptr);
    // Model 11's menu holds the one "Only" item left by room 2, since the headphones selection
    // does not rebuild the box.
    EXPECT_EQ (box.getNumItems(), 1);
    EXPECT_EQ (box.getItemText (0), "Only");

    // A model whose BigImage is not registered keeps the picture.
    const auto modelPicture = f.roomView.backgroundImage;
    f.headphonesView.setSelectedHeadphones (12);
    EXPECT_EQ (f.roomView.getNameLabel().getText(), "In");
    EXPECT_EQ (f.roomView.backgroundImage, modelPicture);

    // Id 0 leaves the view alone when that grid shows nothing.
    f.spaces.setSelectedSpace (0);
    EXPECT_EQ (f.roomView.getNameLabel().getText(), "In");
    EXPECT_EQ (f.roomView.backgroundImage, modelPicture);

    // The headphones grid was showing model 12, so id 0 here clears the name and the picture.
    f.headphonesView.setSelectedHeadphones (0);
    EXPECT_EQ (f.roomView.getNameLabel().getText(), "");
    EXPECT_EQ (f.roomView.backgroundImage, nullptr);
    EXPECT_EQ (f.headphonesView.getShownHeadphonesId(), 0);
}

TEST (ContentGrids, PlaybackSystemsWithOneNameAreEachSelectableAndUnnamedOnesGetNoItem)
{
    GridFixture f;
    std::vector<juce::int64> chosen;
    f.roomView.onPlaybackSystemChosen = [&chosen] (juce::int64 id) { chosen.push_back (id); };

    f.spaces.setSelectedSpace (4);   // systems 5 "Same", 9 "Same", 11 unnamed
    auto& box = f.roomView.getPlaybackSystemBox();
    // Only two items: the unnamed system 11 gets no menu entry, yet the view still maps item 3 to
    // it, as the checks below show.
    EXPECT_EQ (box.getNumItems(), 2);
    box.setSelectedId (2, juce::sendNotificationSync);
    box.setSelectedId (1, juce::sendNotificationSync);
    // Items 1 and 2 map to systems 5 and 9, so choosing 2 and then 1 reports 9 and then 5, even
    // though both read "Same".
    EXPECT_EQ (chosen, (std::vector<juce::int64> { 9, 5 }));
    EXPECT_EQ (f.roomView.getPlaybackSystemIdOfItem (3), 11);
    EXPECT_EQ (box.indexOfItemId (3), -1);
}

TEST (ContentGrids, DownloadProgressIsClampedAndUnknownIdsAreIgnored)
{
    GridFixture f;
    auto* tile = f.spaces.findTile (3);

    // Values above 1 and below 0 are clamped to 1 and 0, and 0.25 passes unchanged. While
    // downloading, the progress indicator replaces the cloud icon.
    const std::pair<float, float> cases[] { { 1.7f, 1.0f }, { -0.2f, 0.0f }, { 0.25f, 0.25f } };
    for (const auto& [given, shown] : cases)
    {
        f.spaces.setItemDownloadProgress (3, true, given);
        EXPECT_TRUE (tile->getProgressIndicator().isVisible());
        EXPECT_FALSE (tile->getCloudIcon().isVisible());
        EXPECT_FLOAT_EQ (tile->getProgressIndicator().getProgress(), shown) << given;
    }

    // Id 99 has no tile and is ignored. A false flag for room 3 hides the indicator and brings the
    // cloud icon back.
    f.spaces.setItemDownloadProgress (99, true, 0.5f);
    f.spaces.setItemDownloadProgress (3, false, 0.0f);
    EXPECT_FALSE (tile->getProgressIndicator().isVisible());
    EXPECT_TRUE (tile->getCloudIcon().isVisible());
}

TEST (ContentGrids, PreviewShowsDecodedTextsTheKindsCategoryNameAndTheDownloadState)
{
    GridFixture f;

    struct Case { juce::int64 id; bool spaces; const char* title; const char* category; };
    // Category names depend on the kind: room 3's category 8 shows "Other", model 13's category 3
    // shows "None", and model 14's category 2 shows "In-ear".
    const Case cases[] {
        { 3, true, "Alpha & Co", "Other" },
        { 13, false, "Both <3>", "None" },
        { 14, false, "Buds", "In-ear" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        if (c.spaces)
            f.spaces.showPreviewDialog (f.spaces.findTile (c.id));
        else
            f.headphonesView.showPreviewDialog (f.headphonesView.findTile (c.id));

        EXPECT_EQ (f.previewDialog.getShownItemId(), c.id);
        EXPECT_EQ (f.previewDialog.getItemKind(), c.spaces ? dcSpace : dcHeadphones);
        EXPECT_EQ (f.previewDialog.getTitleLabel().getText(), juce::String (c.title));
        EXPECT_EQ (f.previewDialog.getCategoryLabel().getText(), "Category: " + juce::String (c.category));
        // None of these items is being downloaded yet, so the download button is shown and the
        // downloading button is not.
        EXPECT_TRUE (f.previewDialog.getDownloadButton().isVisible());
        EXPECT_FALSE (f.previewDialog.getDownloadingButton().isVisible());
    }

    // The dialog still holds model 14, the last item shown, so these texts belong to it.
    EXPECT_EQ (f.previewDialog.getTextLabel().getText(), "Buds preview");
    EXPECT_TRUE (f.previewDialog.getCapturedByLabel().getText().contains ("Fixtures"));

    // A running download (to a port nothing listens on, kept until its result is collected).
    juce::StringArray errors;
    // The test requires a return of 0; otherwise the collected error texts are printed with the
    // failure.
    ASSERT_EQ (f.downloader->startDownload (14, dcHeadphones, juce::URL ("http://127.0.0.1:9/item.zip"), errors,
                                            ContentDescriptionVariant (f.library.findHeadphones (14)->description)), 0)
        << errors.joinIntoString ("\n").toStdString();
    // With a download running for model 14, the dialog swaps in the downloading button.
    f.headphonesView.showPreviewDialog (f.headphonesView.findTile (14));
    EXPECT_TRUE (f.previewDialog.getDownloadingButton().isVisible());
    EXPECT_FALSE (f.previewDialog.getDownloadButton().isVisible());

    // Only categories 1 and 2 have names; 3, 0 and 4 all map to "None".
    const std::pair<int, const char*> names[] { { 1, "Over-ear" }, { 2, "In-ear" }, { 3, "None" }, { 0, "None" }, { 4, "None" } };
    for (const auto& [category, name] : names)
        EXPECT_EQ (HeadphonesViewManager::headphoneCategoryName (category), juce::String (name));
}
