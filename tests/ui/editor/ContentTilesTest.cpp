/*
 * Tests the content tiles (room tiles, headphone tiles and the green dot): where their child
 * controls sit, how the name and tooltip are decoded, what they draw in each state, and how they
 * behave on click and on a description change. Drawing is checked by rendering snapshots at scale
 * 1 and 2 and sampling pixels. The helpers take logical coordinates and multiply them by the
 * scale, so a single expectation covers both resolutions. In the fixture, descriptionType 0 stands
 * for an installed room and 1 for a room that is listed but not installed, as the star and cloud
 * checks show.
 */
#include "support/EditorTestImages.h"
#include "support/GuiHarness.h"
#include "support/TestImages.h"
#include "ui/editor/GreenDotIndicator.h"
#include "ui/editor/HeadphonesButton.h"
#include "ui/editor/SpaceButton.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    // The picture fill, the accent used for the frame, dot and "New!" text, and the grey of the
    // download pie.
    constexpr juce::uint32 pictureColour = 0xff3060c0, accent = 0xff96be0d, ringGrey = 0xff8c8c8c;

    // The name and tooltip carry HTML entities, so the tests can tell the raw stored text from the
    // decoded display text.
    SpaceContentDescription room (int descriptionType, const juce::String& name = "Studio &amp; Hall")
    {
        SpaceContentDescription description;
        description.ID = 42;
        description.DescriptionType = descriptionType;
        description.Name = name;
        description.Tooltip = "Ann&#39;s room";
        return description;
    }

    /** Records the toggle state the tile has when its listener hears of a click. */
    struct ClickRecorder : juce::Button::Listener
    {
        // Stores the toggle state at the moment of the callback, which shows whether the tile
        // toggled before its listeners were told.
        void buttonClicked (juce::Button* button) override { toggleStates.push_back (button->getToggleState()); }
        std::vector<bool> toggleStates;
    };

    // Each of the four channels, alpha included, may differ by up to the tolerance; with the
    // default of 3, an expected channel of 0x30 accepts 0x2d to 0x33.
    bool near (juce::Colour pixel, juce::uint32 expected, int tolerance = 3)
    {
        const juce::Colour colour (expected);
        return std::abs (pixel.getRed() - colour.getRed()) <= tolerance && std::abs (pixel.getGreen() - colour.getGreen()) <= tolerance
            && std::abs (pixel.getBlue() - colour.getBlue()) <= tolerance && std::abs (pixel.getAlpha() - colour.getAlpha()) <= tolerance;
    }

    /** True when some pixel of the area (logical coordinates) is near the colour. */
    bool areaHolds (const juce::Image& image, float scale, juce::Rectangle<int> area, juce::uint32 colour)
    {
        // At scale 2, the area {155, 61, 8, 8} becomes x 310 to 325 and y 122 to 137. The
        // tolerance of 6 allows for antialiased edges.
        const auto physical = (area.toFloat() * scale).toNearestInt();
        for (int y = physical.getY(); y < physical.getBottom(); ++y)
            for (int x = physical.getX(); x < physical.getRight(); ++x)
                if (near (image.getPixelAt (x, y), colour, 6))
                    return true;
        return false;
    }

    /** True when some pixel of the area (logical coordinates) is light grey ink of the caption. */
    bool inked (const juce::Image& image, float scale, juce::Rectangle<int> area)
    {
        const auto physical = (area.toFloat() * scale).toNearestInt();
        for (int y = physical.getY(); y < physical.getBottom(); ++y)
            for (int x = physical.getX(); x < physical.getRight(); ++x)
                if (const auto pixel = image.getPixelAt (x, y); pixel.getRed() > 0x70 && pixel.getGreen() > 0x70)
                    return true;
        return false;
    }

    juce::Colour at (const juce::Image& image, float scale, float x, float y)
    {
        // Truncates instead of rounding: (1.5, 36) reads pixel (1, 36) at scale 1 and pixel (3,
        // 72) at scale 2, so half-pixel positions land inside thin frame lines at both scales.
        return image.getPixelAt ((int) (x * scale), (int) (y * scale));
    }

    struct ContentTilesTest : ::testing::Test
    {
        // The picture is filled at both scales at the tile's own size of 168 by 72, so its colour
        // can be sampled anywhere on the tile.
        ContentTilesTest() { TestImages::fillBothScales (picture, 168, 72, { pictureColour }); }

        std::unique_ptr<SpaceButton> tile (const SpaceContentDescription& description, bool withPicture = true)
        {
            // With withPicture false the tile gets a null picture handle, which exercises the path
            // where the caption is drawn without a picture.
            return std::make_unique<SpaceButton> (juce::Point<int> { 168, 72 }, withPicture ? picture.handle() : nullptr,
                                                  images.get(), description);
        }

        SharedOrbisonicLookAndFeel lookAndFeel;
        std::unique_ptr<MRImagesContainer> images = makeEditorTestImages();
        TestImages::RasterEntry picture;
    };
}

TEST_F (ContentTilesTest, ChildrenSitAtTheirFixedPlacesAndTextsAreDecoded)
{
    auto installed = tile (room (0));
    EXPECT_EQ (installed->getBounds(), juce::Rectangle<int> (0, 0, 168, 72));
    // The star, cloud and progress ring sit at fixed places that do not depend on the description.
    EXPECT_EQ (installed->getFavouriteStar().getBounds(), juce::Rectangle<int> (141, 3, 25, 25));
    EXPECT_EQ (installed->getCloudIcon().getBounds(), juce::Rectangle<int> (147, 58, 18, 12));
    EXPECT_EQ (installed->getProgressIndicator().getBounds(), juce::Rectangle<int> (149, 56, 15, 15));
    EXPECT_EQ (installed->getFavouriteStar().getTag(), -1);
    EXPECT_TRUE (installed->getFavouriteStar().getClickingTogglesState());
    // The component name keeps the raw entity text, while the button text and the tooltip are
    // decoded.
    EXPECT_EQ (installed->getName(), "Studio &amp; Hall");
    EXPECT_EQ (installed->getButtonText(), "Studio & Hall");
    EXPECT_EQ (installed->getTooltip(), "Ann's room");
    EXPECT_EQ (installed->getItemId(), 42);
}

TEST_F (ContentTilesTest, StateSnapshots)
{
    auto installed = tile (room (0));
    auto fresh = room (0);
    // This copy sets isNew while the other tiles keep the default, so only this tile should show
    // the dot.
    fresh.isNew = true;
    auto isNew = tile (fresh);
    auto selected = tile (room (0));
    selected->setToggleState (true, juce::dontSendNotification);
    auto listedFresh = fresh;
    // Listed and new: the test checks that such a tile shows "New!" but never the dot.
    listedFresh.DescriptionType = 1;
    auto notInstalled = tile (listedFresh);

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto plain = GuiHarness::snapshot (*installed, scale, "installed");
        EXPECT_TRUE (near (at (plain, scale, 20, 20), pictureColour));
        // The caption strip at y 64 is the picture seen through a translucent black overlay.
        EXPECT_TRUE (near (at (plain, scale, 20, 64), juce::Colour (pictureColour).overlaidWith (juce::Colour (0xb2000000)).getARGB()));
        EXPECT_TRUE (installed->getFavouriteStar().isVisible());
        EXPECT_FALSE (installed->getCloudIcon().isVisible());
        // This is where the new tile draws its dot; an installed tile that is not new must leave
        // it free of the accent.
        EXPECT_FALSE (areaHolds (plain, scale, { 155, 61, 8, 8 }, accent));
        // The left edge carries the accent only when the tile is selected.
        EXPECT_FALSE (areaHolds (plain, scale, { 0, 20, 4, 20 }, accent));

        const auto dotted = GuiHarness::snapshot (*isNew, scale, "installed-new");
        EXPECT_TRUE (near (at (dotted, scale, 159.2f, 64.0f), accent));

        const auto framed = GuiHarness::snapshot (*selected, scale, "selected");
        // Sampled on the left side of the frame and then on its bottom edge; streaming the scale
        // names the resolution that failed.
        EXPECT_TRUE (near (at (framed, scale, 1.5f, 36.0f), accent)) << scale;
        EXPECT_TRUE (near (at (framed, scale, 84.0f, 70.5f), accent)) << scale;
        EXPECT_TRUE (near (at (framed, scale, 20, 20), pictureColour));

        // Not installed: veiled picture, "New!" in the accent, cloud icon, no star, never the dot.
        const auto veiled = GuiHarness::snapshot (*notInstalled, scale, "not-installed");
        // A tile that is not installed is veiled with a different overlay, which the sample near
        // the top-left corner picks up.
        EXPECT_TRUE (near (at (veiled, scale, 5, 5), juce::Colour (pictureColour).overlaidWith (juce::Colour (0x99000000)).getARGB()));
        EXPECT_TRUE (areaHolds (veiled, scale, { 60, 20, 50, 30 }, accent));
        EXPECT_FALSE (areaHolds (veiled, scale, { 155, 61, 8, 8 }, accent));
        EXPECT_TRUE (notInstalled->getCloudIcon().isVisible());
        EXPECT_FALSE (notInstalled->getFavouriteStar().isVisible());
    }
}

TEST_F (ContentTilesTest, DownloadRingReplacesTheCloudAndClampsItsProgress)
{
    auto listed = tile (room (1));
    // Each row gives the reported progress, the value the indicator should hold after clamping to
    // 0..1, and which half of the pie should be grey. For example, 1.7 is shown as 1.0 and fills
    // both halves, while -0.3 is shown as 0 and fills neither.
    const struct { float progress; float shown; bool rightHalf, leftHalf; const char* state; } table[] = {
        { 0.0f, 0.0f, false, false, "downloading-0" },
        { 0.5f, 0.5f, true, false, "downloading-0.5" },
        { 1.7f, 1.0f, true, true, "downloading-1.7" },
        { -0.3f, 0.0f, false, false, "downloading-negative" },
    };

    for (const auto& row : table)
    {
        listed->setDownloadState (true, row.progress);
        EXPECT_FALSE (listed->getCloudIcon().isVisible());
        EXPECT_TRUE (listed->getProgressIndicator().isVisible());
        EXPECT_EQ (listed->getProgressIndicator().getProgress(), row.shown);

        for (const auto scale : { 1.0f, 2.0f })
        {
            const auto image = GuiHarness::snapshot (*listed, scale, row.state);
            // The pie fills (151, 58, 11, 11) from twelve o'clock clockwise.
            EXPECT_EQ (near (at (image, scale, 159.5f, 63.5f), ringGrey), row.rightHalf) << row.state << " " << scale;
            EXPECT_EQ (near (at (image, scale, 153.5f, 63.5f), ringGrey), row.leftHalf) << row.state << " " << scale;
        }
    }

    // The download ended without an installation: the cloud is back.
    listed->setDownloadState (false, 0.0f);
    EXPECT_TRUE (listed->getCloudIcon().isVisible());
    EXPECT_FALSE (listed->getProgressIndicator().isVisible());

    // On an installed tile the cloud never shows.
    auto installed = tile (room (0));
    // Starting and ending a download on an installed tile must not bring up the cloud it never
    // had.
    installed->setDownloadState (true, 0.2f);
    installed->setDownloadState (false, 0.0f);
    EXPECT_FALSE (installed->getCloudIcon().isVisible());
}

TEST_F (ContentTilesTest, MissingPictureAndLongNamesStillDrawTheCaption)
{
    auto bare = tile (room (0, "Room"), false);
    auto longName = tile (room (0, "A very long room name that is far wider than the caption strip of a tile"));

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = GuiHarness::snapshot (*bare, scale, "no-picture");
        // Without a picture the tile is transparent above the strip, yet the strip and its light
        // grey caption are still drawn.
        EXPECT_EQ (at (image, scale, 20, 20).getAlpha(), 0);
        EXPECT_TRUE (near (at (image, scale, 5, 64), 0xb2000000));
        EXPECT_TRUE (areaHolds (image, scale, { 60, 56, 48, 14 }, 0xffd9d9d9));

        // The long name stays inside the strip: ink in the caption only, ending with the ellipsis.
        const auto cut = GuiHarness::snapshot (*longName, scale, "long-name");
        // Ink at both ends of the strip shows that the text starts at the left edge and is cut off
        // at the right edge.
        EXPECT_TRUE (inked (cut, scale, { 0, 56, 10, 14 }));
        EXPECT_TRUE (inked (cut, scale, { 160, 56, 8, 14 }));
        // The band above the strip must be free of caption grey, so the long name neither wraps
        // nor overflows upward.
        EXPECT_FALSE (areaHolds (cut, scale, { 0, 20, 168, 30 }, 0xffd9d9d9));
    }
}

TEST_F (ContentTilesTest, HoverAndPressChangeNothing)
{
    auto installed = tile (room (0));
    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto normal = GuiHarness::snapshot (*installed, scale, "normal");
        // The hovered and pressed looks must be pixel-identical to the normal one; ASSERT stops at
        // the first differing pixel instead of reporting thousands.
        for (const auto state : { juce::Button::buttonOver, juce::Button::buttonDown })
        {
            installed->setState (state);
            const auto other = GuiHarness::snapshot (*installed, scale, state == juce::Button::buttonOver ? "over" : "down");
            for (int y = 0; y < normal.getHeight(); ++y)
                for (int x = 0; x < normal.getWidth(); ++x)
                    ASSERT_EQ (normal.getPixelAt (x, y), other.getPixelAt (x, y)) << x << ", " << y;
            // Going back to normal before the next state keeps each comparison about a single
            // state.
            installed->setState (juce::Button::buttonNormal);
        }
    }
}

TEST_F (ContentTilesTest, AClickTogglesAnInstalledTileBeforeItsListenerHearsOfIt)
{
    auto installed = tile (room (0));
    auto listed = tile (room (1));
    ClickRecorder recorder;
    installed->addListener (&recorder);
    listed->addListener (&recorder);

    GuiHarness::click (*installed);
    GuiHarness::click (*installed);
    GuiHarness::click (*listed);
    // The installed tile reports true and then false, so it toggles before notifying; the listed
    // tile does not toggle at all.
    EXPECT_EQ (recorder.toggleStates, (std::vector<bool> { true, false, false }));

    // The star flips the favourite before its listener hears of it too.
    ClickRecorder starRecorder;
    installed->getFavouriteStar().addListener (&starRecorder);
    GuiHarness::click (installed->getFavouriteStar());
    EXPECT_EQ (starRecorder.toggleStates, (std::vector<bool> { true }));
    // The listeners are removed here because the recorders are destroyed before the tiles at the
    // end of the test.
    installed->getFavouriteStar().removeListener (&starRecorder);
    installed->removeListener (&recorder);
    listed->removeListener (&recorder);
}

TEST_F (ContentTilesTest, TheTileKeepsItsOwnRecordAndARefreshTurnsItIntoAnInstalledTile)
{
    auto description = room (1);
    auto listed = tile (description);
    description.Name = "Changed";
    // The tile keeps its own copy of the description, so changing the caller's record does not
    // reach it.
    EXPECT_EQ (listed->getDescription().Name, "Studio &amp; Hall");

    auto installedNow = room (0, "Hall");
    installedNow.isNew = true;
    // A new description with type 0 turns the listed tile into an installed one: the star appears,
    // the cloud goes and clicks toggle again.
    listed->setDescription (installedNow, picture.handle());
    EXPECT_TRUE (listed->getFavouriteStar().isVisible());
    EXPECT_FALSE (listed->getCloudIcon().isVisible());
    EXPECT_TRUE (listed->getClickingTogglesState());
    EXPECT_EQ (listed->getButtonText(), "Hall");
    EXPECT_TRUE (listed->getDescription().isNew);

    listed->clearNewItemFlag();
    listed->setFavouriteFlag (true);
    EXPECT_FALSE (listed->getDescription().isNew);
    EXPECT_TRUE (listed->getDescription().isFavourite);
    // After clearNewItemFlag, the dot area draws without the accent.
    EXPECT_FALSE (areaHolds (GuiHarness::snapshot (*listed, 1.0f, "cleared"), 1.0f, { 155, 61, 8, 8 }, accent));

    // The star outlives the tile while the grid's star map still holds it.
    auto star = listed->getFavouriteStarPointer();
    listed.reset();
    // The star is held through a shared pointer; once the tile is gone it is still alive but has
    // no parent.
    EXPECT_EQ (star->getParentComponent(), nullptr);
}

TEST_F (ContentTilesTest, HeadphoneTilesAndTheGreenDot)
{
    HeadphonesContentDescription description;
    description.ID = 9;
    description.Name = "Closed back";
    // A headphone tile is built the same way and shows its star and picture like an installed
    // room.
    HeadphonesButton headphones ({ 168, 72 }, picture.handle(), images.get(), description);
    EXPECT_EQ (headphones.getItemId(), 9);
    EXPECT_TRUE (headphones.getFavouriteStar().isVisible());
    EXPECT_TRUE (near (at (GuiHarness::snapshot (headphones, 2.0f, "headphones"), 2.0f, 20, 20), pictureColour));

    GreenDotIndicator dot;
    dot.setSize (10, 10);
    const auto image = GuiHarness::snapshot (dot, 1.0f, "dot");
    EXPECT_TRUE (near (image.getPixelAt (5, 5), accent));
    // The dot fills its centre with the accent and leaves the corners transparent, so it is drawn
    // round.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}
