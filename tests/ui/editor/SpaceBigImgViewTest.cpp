/*
 * Checks the picture view that holds the room picture, the name plate with its label and the
 * playback-system menu box: where the parts sit after setup, when the view is dimmed and disabled,
 * how menu items map to system IDs and how a lone system is shown. Every test builds a fresh
 * ViewFixture, whose constructor fills two pictures at both scales, places the view and calls
 * setup before any assertion runs. Pixels are read from GuiHarness snapshots taken at scales 1 and
 * 2, so each look is checked against both the 1x and the 2x images.
 */
#include "support/EditorTestImages.h"
#include "support/GuiHarness.h"
#include "support/TestImages.h"
#include "ui/editor/SpaceBigImgView.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    // Fill of the main picture; the pixel checks compare snapshots with it directly and, while the
    // plug-in is off, with it blended under the view's dimmer colour.
    constexpr juce::uint32 pictureColour = 0xff3060c0;

    // Members are built in declaration order, so the look-and-feel and the image container exist
    // before view, which takes *images by reference, and outlive it when the fixture is destroyed.
    struct ViewFixture
    {
        ViewFixture()
        {
            // The main picture has exactly the view's size, 1096 x 360, so it covers every probed
            // pixel; the smaller second picture only serves as a different picture to swap in.
            TestImages::fillBothScales (picture, 1096, 360, { pictureColour });
            TestImages::fillBothScales (smallPicture, 600, 200, { 0xffc06030 });
            // Bounds are set before setup, and the first test expects this same rectangle back
            // afterwards, so setup keeps the view where it was placed.
            view.setBounds (0, 32, 1096, 360);
            view.setup();
        }

        // Builds a system with only its ID and name filled in; the menu tests need nothing more.
        PlaybackSystemDescription system (juce::int64 id, const juce::String& name)
        {
            PlaybackSystemDescription s;
            s.ID = id;
            s.Name = name;
            return s;
        }

        SharedOrbisonicLookAndFeel lookAndFeel;
        std::unique_ptr<MRImagesContainer> images { makeEditorTestImages ({ "ORBISONIC_Startscreen_jpg", "ORBISONIC_menu_png",
                                                                            "ORBISONIC_menu2x_png", "Single_item_menu_png",
                                                                            "Single_item_menu2x_png", "bg_position_png",
                                                                            "bg_position2x_png" }) };
        TestImages::RasterEntry picture, smallPicture;
        SpaceBigImgView view { *images };
    };

    // Probes the horizontal centre four pixels above the bottom edge, which at 1x is row 356, far
    // below the name plate; at 2x the image is 720 tall, so the probe reads row 716.
    juce::Colour centrePixel (const juce::Image& image)
    {
        return image.getPixelAt (image.getWidth() / 2, image.getHeight() - 4);
    }
}

//==================================================================================================
TEST (SpaceBigImgView, StartPictureNamePlateAndMenuIconsAfterSetup)
{
    ViewFixture f;

    ASSERT_NE (f.view.backgroundImage, nullptr);
    EXPECT_EQ (f.view.getBounds(), juce::Rectangle<int> (0, 32, 1096, 360));
    // The plate is 410 x 80, so its top-left is the centre minus half its size: 548 - 205 = 343
    // and 148 - 40 = 108.
    EXPECT_EQ (f.view.getNamePlateBounds(), juce::Rectangle<int> (343, 108, 410, 80));   // centre (548, 360 / 2 - 32)
    EXPECT_EQ (f.view.getNameLabel().getBounds(), juce::Rectangle<int> (20, 11, 370, 80));
    EXPECT_EQ (f.view.getPlaybackSystemBox().getBounds().getWidth(), 244);
    EXPECT_EQ (f.view.getPlaybackSystemBox().getBounds().getHeight(), 28);
    // With several systems the box wears the menu image; the last test shows it switching to the
    // single-item image and back.
    EXPECT_EQ (f.view.getPlaybackSystemBox().getFaceImage(), f.view.getMenuImage());
    EXPECT_EQ (f.view.getPlaybackSystemBox().getTooltip(), "Select an alternative playback system");
    EXPECT_EQ (f.view.getPlaybackSystemBox().getParentComponent(), nullptr);   // the editor holds it
    EXPECT_FALSE (f.view.getDimmer().isVisible());

    // The label shows the text exactly as given, the ampersand included.
    f.view.setRoomName ("Hall & Co");
    EXPECT_EQ (f.view.getNameLabel().getText(), "Hall & Co");
}

TEST (SpaceBigImgView, BlackWithoutPictureAndDimmedOnlyWhileOffWithAPicture)
{
    ViewFixture f;
    // The table starts from a view holding a picture; each later row builds on the state the
    // earlier rows left.
    f.view.setBackgroundImage (f.picture.handle());

    // Each step runs one action and then states the expected dimmer and enabled state; read
    // together, the rows show that the view is disabled exactly while off and dimmed only while
    // off with a picture set.
    struct Step { const char* what; std::function<void()> run; bool dimmed, enabled; };
    const Step steps[] {
        { "on with a picture", [&] { f.view.setPluginOff (false); }, false, true },
        { "off", [&] { f.view.setPluginOff (true); }, true, false },
        { "new picture while off", [&] { f.view.setBackgroundImage (f.smallPicture.handle()); }, true, false },
        { "picture removed while off", [&] { f.view.setBackgroundImage (nullptr); }, false, false },
        { "on without picture", [&] { f.view.setPluginOff (false); }, false, true },
        { "off without picture", [&] { f.view.setPluginOff (true); }, false, false },
        { "picture set while off", [&] { f.view.setBackgroundImage (f.picture.handle()); }, true, false },
    };

    for (const auto& step : steps)
    {
        // Names the step in any failure message, since all steps share the same assertions.
        SCOPED_TRACE (step.what);
        step.run();
        EXPECT_EQ (f.view.getDimmer().isVisible(), step.dimmed);
        EXPECT_EQ (f.view.isEnabled(), step.enabled);
        // A visible dimmer must cover the view's whole local area.
        if (step.dimmed)
            EXPECT_EQ (f.view.getDimmer().getBounds(), f.view.getLocalBounds());
    }

    // Pixels: black without a picture, the picture under the dimmer while off.
    for (const auto scale : { 1.0f, 2.0f })
    {
        // The step table left the view off with a picture, so each scale starts again from on and
        // no picture.
        f.view.setPluginOff (false);
        f.view.setBackgroundImage (nullptr);
        EXPECT_EQ (centrePixel (GuiHarness::snapshot (f.view, scale, "black")), juce::Colour (0xff000000));

        f.view.setBackgroundImage (f.picture.handle());
        EXPECT_EQ (centrePixel (GuiHarness::snapshot (f.view, scale, "picture")), juce::Colour (pictureColour));

        f.view.setPluginOff (true);
        // The expected dimmed pixel is the picture colour with dimmerColour drawn over it; only
        // red and blue are compared, each within 2 of that blend.
        const auto dimmed = juce::Colour (pictureColour).overlaidWith (juce::Colour (SpaceBigImgView::dimmerColour));
        const auto pixel = centrePixel (GuiHarness::snapshot (f.view, scale, "dimmed"));
        EXPECT_NEAR (pixel.getRed(), dimmed.getRed(), 2);
        EXPECT_NEAR (pixel.getBlue(), dimmed.getBlue(), 2);
    }
}

TEST (SpaceBigImgView, MenuItemsStandForTheSystemsInIdOrder)
{
    ViewFixture f;
    auto& box = f.view.getPlaybackSystemBox();
    // Records every ID the callback reports, in order.
    std::vector<juce::int64> chosen;

    // Before the callback is set a choice does nothing.
    f.view.setPlaybackSystems ({ f.system (17, "Near"), f.system (42, "Wide") });
    // Selecting item 2 while no callback is set must be harmless; because it changes the
    // selection, the next two selections both notify.
    box.setSelectedId (2, juce::sendNotificationSync);

    f.view.onPlaybackSystemChosen = [&chosen] (juce::int64 id) { chosen.push_back (id); };
    box.setSelectedId (1, juce::sendNotificationSync);
    box.setSelectedId (2, juce::sendNotificationSync);
    // Items are numbered from 1 in list order, so item 1 reports system 17 and item 2 reports
    // system 42.
    EXPECT_EQ (chosen, (std::vector<juce::int64> { 17, 42 }));
    EXPECT_TRUE (box.isEnabled());

    // Showing an item is no choice.
    f.view.showPlaybackSystemItem (1);
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_EQ (chosen.size(), 2u);

    // Two systems with one name: each is chosen by its own item; unnamed ones get none.
    chosen.clear();
    // The unnamed system 3 gets no item but keeps its position: item IDs follow list positions, so
    // ID 1 is unused, ID 2 is system 5, ID 3 is system 9, and the box holds two items.
    f.view.setPlaybackSystems ({ f.system (3, ""), f.system (5, "Same"), f.system (9, "Same") });
    EXPECT_EQ (box.getNumItems(), 2);
    box.setSelectedId (3, juce::sendNotificationSync);
    box.setSelectedId (2, juce::sendNotificationSync);
    // Selecting ID 3 and then ID 2 reports 9 and then 5, so the two systems named "Same" stay
    // apart.
    EXPECT_EQ (chosen, (std::vector<juce::int64> { 9, 5 }));
    // The lookup still maps item 1 to the unnamed system 3, while ID 4, past the end of the list,
    // yields 0.
    EXPECT_EQ (f.view.getPlaybackSystemIdOfItem (1), 3);
    EXPECT_EQ (f.view.getPlaybackSystemIdOfItem (4), 0);
}

TEST (SpaceBigImgView, ASingleSystemShowsItsIconADisabledBoxAndItsNameAtFullStrength)
{
    ViewFixture f;
    auto& box = f.view.getPlaybackSystemBox();
    f.view.setPlaybackSystems ({ f.system (7, "Stereo pair") });
    // Showing the only item selects it, so the box text becomes the system's name.
    f.view.showPlaybackSystemItem (1);

    // With one system the box is disabled and shows the single-item image instead of the menu
    // image.
    EXPECT_FALSE (box.isEnabled());
    EXPECT_EQ (box.getFaceImage(), f.view.getSingleItemMenuImage());
    EXPECT_EQ (box.getText(), "Stereo pair");

    // The label's light grey text is drawn unfaded although the box is disabled.
    juce::Component holder;
    holder.setSize (box.getWidth(), box.getHeight());
    holder.addAndMakeVisible (box);
    box.setTopLeftPosition (0, 0);

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = GuiHarness::snapshot (holder, scale, "single");
        // Scans every pixel for the highest red value; the text must reach at least 0xd0 red at
        // both scales.
        int brightest = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getRed());
        EXPECT_GE (brightest, 0xd0) << scale;
    }

    // Detaches the box again so it is left without a parent, as the view leaves it, before single
    // mode is switched off.
    holder.removeChildComponent (&box);
    // Switching single-system mode off restores the enabled box and the menu image.
    f.view.setSinglePlaybackSystem (false);
    EXPECT_TRUE (box.isEnabled());
    EXPECT_EQ (box.getFaceImage(), f.view.getMenuImage());
}
