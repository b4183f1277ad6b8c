/*
 * Tests the dialog that previews a content item and offers to download it. The fixture sizes the
 * dialog to the 1096 by 632 editor area, builds it, hides it, and records which of the download
 * and cancel callbacks fire. shown() samples the dialog, the two download buttons and the progress
 * ring as one comparable value, so each step of the state table is checked in one line. Other
 * tests cover layout, progress filtering by item id with clamping, and text wrapping under the
 * default look and feel.
 */
#include "support/EditorTestImages.h"
#include "support/GuiHarness.h"
#include "support/TestImages.h"
#include "ui/editor/PreviewDialog.h"

#include <gtest/gtest.h>

namespace
{
    // Only ID, DescriptionType and Name are set; the ID is what the dialog reports as the shown
    // item id.
    SpaceContentDescription listedRoom (juce::int64 id)
    {
        SpaceContentDescription room;
        room.ID = id;
        room.DescriptionType = 1;
        room.Name = "Hall";
        return room;
    }

    /** Which of "Download", "Downloading..." and the ring show, and whether the dialog does. */
    struct Shown
    {
        bool dialog, download, downloading, ring;
        // The defaulted comparison lets one EXPECT_EQ check all four flags.
        bool operator== (const Shown&) const = default;
    };

    struct PreviewDialogTest : ::testing::Test
    {
        PreviewDialogTest()
        {
            dialog.setBounds (0, 0, 1096, 632);
            // The dialog gets the editor's size before build lays out its children.
            dialog.build();
            dialog.setVisible (false);
            dialog.downloadCallback = [this] { calls.add ("download"); };
            dialog.cancelDownloadCallback = [this] { calls.add ("cancel"); };
        }

        Shown shown()
        {
            return { dialog.isVisible(), dialog.getDownloadButton().isVisible(), dialog.getDownloadingButton().isVisible(),
                     dialog.getProgressIndicator().isVisible() };
        }

        // Declared before the dialog, so the images exist when the dialog takes their pointer at
        // construction.
        std::unique_ptr<MRImagesContainer> images = makeEditorTestImages();
        PreviewDialog dialog { images.get() };
        juce::StringArray calls;
    };
}

TEST_F (PreviewDialogTest, GeometryOfPanelTextsPictureAndButtons)
{
    // The 612 by 392 panel is centred in 1096 by 632: (1096 - 612) / 2 = 242 and (632 - 392) / 2 =
    // 120.
    EXPECT_EQ (dialog.getPanel().getBounds(), juce::Rectangle<int> (242, 120, 612, 392));
    EXPECT_EQ (dialog.getTitleLabel().getBounds(), juce::Rectangle<int> (31, 15, 550, 30));
    EXPECT_EQ (dialog.getTitleLabel().getText(), "This is the dummy title for this space");
    // The picture is inset 54 px on each side: 54 + 504 + 54 = 612.
    EXPECT_EQ (dialog.getCentralImage().getBounds(), juce::Rectangle<int> (54, 73, 504, 216));
    EXPECT_EQ (dialog.getTextLabel().getBounds(), juce::Rectangle<int> (54, 293, 504, 40));
    // Category and captured-by split the picture's width into two 252 px halves, the second
    // starting at 54 + 252 = 306.
    EXPECT_EQ (dialog.getCategoryLabel().getBounds(), juce::Rectangle<int> (54, 50, 252, 18));
    EXPECT_EQ (dialog.getCapturedByLabel().getBounds(), juce::Rectangle<int> (306, 50, 252, 18));
    EXPECT_EQ (dialog.getCapturedByLabel().getJustificationType(), juce::Justification::centredRight);
    // The 30 px ring is centred on the panel: 291 + 15 = 306, half of 612.
    EXPECT_EQ (dialog.getProgressIndicator().getBounds(), juce::Rectangle<int> (291, 45, 30, 30));
    EXPECT_EQ (dialog.getDownloadingButton().getTooltip(), "Click to cancel downloading");

    dialog.setTitle ("Hall");
    dialog.setCategory ("Studio");
    dialog.setCapturedBy ("Ann");
    // Both setters put a fixed prefix before the value.
    EXPECT_EQ (dialog.getCategoryLabel().getText(), "Category: Studio");
    EXPECT_EQ (dialog.getCapturedByLabel().getText(), "Captured by: Ann");

    TestImages::RasterEntry picture;
    // One colour at both scales, sized like the picture area, so any pixel inside shows it.
    TestImages::fillBothScales (picture, 504, 216, { 0xff204080 });
    dialog.setPicture (picture.handle());
    auto& central = dialog.getCentralImage();
    EXPECT_EQ (central.picture.getBounds(), juce::Rectangle<int> (0, 0, 504, 216));
    // The 184 px strips are centred over the picture, (504 - 184) / 2 = 160, and the bottom strip
    // starts at 216 - 20 = 196.
    EXPECT_EQ (central.topOverlay.getBounds(), juce::Rectangle<int> (160, 0, 184, 20));
    EXPECT_EQ (central.bottomOverlay.getBounds(), juce::Rectangle<int> (160, 196, 184, 20));

    dialog.showItem (listedRoom (5), false, true);
    // Download and downloading share one slot; the centres 210 and 402 lie 96 px either side of
    // the panel's middle, 306.
    EXPECT_EQ (dialog.getDownloadButton().getBounds(), juce::Rectangle<int> (148, 346, 124, 28));
    EXPECT_EQ (dialog.getDownloadingButton().getBounds(), juce::Rectangle<int> (148, 346, 124, 28));
    EXPECT_EQ (dialog.getCloseButton().getBounds(), juce::Rectangle<int> (340, 346, 124, 28));
    EXPECT_EQ (dialog.getDownloadButton().getBounds().getCentre(), juce::Point<int> (210, 360));
    EXPECT_EQ (dialog.getCloseButton().getBounds().getCentre(), juce::Point<int> (402, 360));

    // A picture that is not registered drops the old one; the strips stay.
    dialog.setPicture (images->getImage ("NotRegistered_png"));
    // The unregistered picture clears the picture, but the strips keep their images and bounds.
    EXPECT_EQ (central.picture.backgroundImage, nullptr);
    EXPECT_NE (central.topOverlay.backgroundImage, nullptr);
    EXPECT_EQ (central.bottomOverlay.getBounds(), juce::Rectangle<int> (160, 196, 184, 20));
    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = GuiHarness::snapshot (dialog, scale, "no-picture");
        // Panel origin 242,120 plus picture origin 54,73 plus 100 gives a point inside the
        // picture, scaled to snapshot pixels; at scale 2 that is 792,586.
        const auto inPicture = image.getPixelAt ((int) ((242 + 54 + 100) * scale), (int) ((120 + 73 + 100) * scale));
        EXPECT_NE (inPicture.getARGB(), 0xff204080u);
        // The same point in panel coordinates, 154,173, must give the same pixel when the panel is
        // drawn alone, and that pixel differs from the dropped picture's colour.
        EXPECT_EQ (inPicture, GuiHarness::snapshot (dialog.getPanel(), scale).getPixelAt ((int) (154 * scale), (int) (173 * scale)));
    }
}

TEST_F (PreviewDialogTest, StateTable)
{
    const auto room = listedRoom (7);

    // The arguments are the item, whether it is downloading, and whether to show the dialog.
    dialog.showItem (room, false, true);
    EXPECT_EQ (shown(), (Shown { true, true, false, false })) << "shown, not downloading";
    EXPECT_EQ (dialog.getShownItemId(), 7);
    EXPECT_EQ (dialog.getItemKind(), dcSpace);

    // The button only runs the callback; the buttons switch only once setDownloading is called.
    GuiHarness::click (dialog.getDownloadButton());
    EXPECT_EQ (calls, juce::StringArray ("download"));
    dialog.setDownloading (true);
    EXPECT_EQ (shown(), (Shown { true, false, true, true })) << "download pressed";

    GuiHarness::click (dialog.getDownloadingButton());
    EXPECT_EQ (calls, juce::StringArray ("download", "cancel"));
    dialog.setDownloading (false);
    EXPECT_EQ (shown(), (Shown { true, true, false, false })) << "cancel pressed";

    dialog.setDownloading (true);
    // Close hides the dialog but leaves the downloading button and ring as they were, and runs no
    // callback.
    GuiHarness::click (dialog.getCloseButton());
    EXPECT_EQ (shown(), (Shown { false, false, true, true })) << "closed during a download";
    EXPECT_EQ (calls.size(), 2);

    dialog.showItem (room, true, true);
    EXPECT_EQ (shown(), (Shown { true, false, true, true })) << "reopened while downloading";

    // showItem sets the buttons from its downloading flag even when it does not show the dialog.
    dialog.showItem (room, false, false);
    EXPECT_EQ (shown(), (Shown { false, true, false, false })) << "filled but not shown";
}

TEST_F (PreviewDialogTest, ProgressFollowsOnlyTheShownItemOrId0AndIsClamped)
{
    dialog.showItem (listedRoom (7), true, true);
    auto& ring = dialog.getProgressIndicator();

    // The shown item is 7: id 8 is ignored and keeps 0.5, id 0 applies to any item, and values
    // clamp to 0..1, so 1.7 shows 1.0 and -0.2 shows 0.0.
    const struct { float progress; juce::int64 id; float shown; } table[] = {
        { 0.5f, 7, 0.5f }, { 0.9f, 8, 0.5f }, { 0.25f, 0, 0.25f }, { 1.7f, 7, 1.0f }, { -0.2f, 0, 0.0f },
    };
    for (const auto& row : table)
    {
        dialog.setDownloadProgress (row.progress, row.id);
        EXPECT_EQ (ring.getProgress(), row.shown) << row.progress << " for " << row.id;
    }

    // The empty item is shown as id -1; a playback system keeps the last id.
    dialog.showItem (ContentDescriptionVariant(), false, true);
    EXPECT_EQ (dialog.getShownItemId(), -1);
    EXPECT_EQ (dialog.getItemKind(), dcNone);
    dialog.showItem (listedRoom (3), false, true);
    // The playback system changes the kind, but the id stays at the last item's 3.
    dialog.showItem (ContentDescriptionVariant (PlaybackSystemDescription()), false, true);
    EXPECT_EQ (dialog.getShownItemId(), 3);
    EXPECT_EQ (dialog.getItemKind(), dcPlaybackSystem);
    HeadphonesContentDescription headphones;
    headphones.ID = 11;
    // A headphones item does carry its id, and getItem returns that same description.
    dialog.showItem (headphones, false, true);
    EXPECT_EQ (dialog.getShownItemId(), 11);
    EXPECT_EQ (std::get<HeadphonesContentDescription> (dialog.getItem()).ID, 11);
}

TEST_F (PreviewDialogTest, UsesTheSharedLookAndFeelAndWrapsALongTextInLines)
{
    // Neither the dialog nor its text label sets a look and feel of its own.
    EXPECT_EQ (&dialog.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    EXPECT_EQ (&dialog.getTextLabel().getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
    // A minimum horizontal scale of 1 means the text cannot be squeezed, so a long text must wrap.
    EXPECT_EQ (dialog.getTextLabel().getMinimumHorizontalScale(), 1.0f);

    dialog.setText ("A long description of the room that will not fit on one line of the dialog's text area, "
                    "so it has to be wrapped onto a second line instead of being squeezed.");
    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = GuiHarness::snapshot (dialog.getTextLabel(), scale, "long-text");
        // Ink over more than one line's height: the text went on in a second line.
        int first = -1, last = -1;
        // Each row counts as inked once any pixel in it has alpha above 0x80; first and last hold
        // the top and bottom inked rows.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0x80)
                {
                    first = first < 0 ? y : first;
                    last = y;
                    break;
                }
        // An ink span over 20 px per unit of scale, 40 px at scale 2, means at least two lines.
        EXPECT_GT ((float) (last - first), 20.0f * scale) << scale;
    }
}
