/*
 * Checks two message dialogs laid over a full editor area. One is an error dialog that reuses one
 * panel for successive messages and shows only its OK button. The other is a fixed-notice dialog
 * that recentres its panel on resize. The fixture supplies each test with the shared look and feel
 * and an image container from makeEditorTestImages. Tests compare bounds and texts, click buttons
 * through the harness, and sample rendered pixels at scales 1 and 2.
 */
#include "support/EditorTestImages.h"
#include "support/GuiHarness.h"
#include "ui/editor/SmallDialog.h"
#include "ui/editor/SomeErrorDialog.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    struct MessageDialogsTest : ::testing::Test
    {
        SharedOrbisonicLookAndFeel lookAndFeel;
        // The fixture owns the images and each dialog receives a raw pointer. This works because
        // fixture members outlive the dialogs declared in test bodies.
        std::unique_ptr<MRImagesContainer> images = makeEditorTestImages();
    };
}

TEST_F (MessageDialogsTest, ErrorDialogOffersOnlyOkAtTheEndOfTheButtonRow)
{
    SomeErrorDialog dialog (images.get());
    dialog.setBounds (0, 0, 1096, 632);
    dialog.build();
    dialog.setVisible (false);
    // The 612 by 392 panel is centred in 1096 by 632: (1096 − 612) / 2 = 242 and (632 − 392) / 2 =
    // 120.
    EXPECT_EQ (dialog.getPanel().getBounds(), juce::Rectangle<int> (242, 120, 612, 392));
    EXPECT_EQ (dialog.getTextLabel().getBounds(), juce::Rectangle<int> (31, 195, 550, 80));
    EXPECT_EQ (dialog.getTextLabel().getMinimumHorizontalScale(), 1.0f);

    dialog.showMessage ("Problem with content download", "Could not download the content");
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_TRUE (dialog.getOkButton().isVisible());
    EXPECT_FALSE (dialog.getCancelButton().isVisible());
    EXPECT_FALSE (dialog.getRetryButton().isVisible());
    // The button's right edge, 457 + 124 = 581, lines up with the text label's right edge, 31 +
    // 550.
    EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (457, 339, 124, 28));
    EXPECT_EQ (dialog.getOkButton().getOnText(), "OK");

    // A second message replaces the texts in place.
    dialog.showMessage ("Second", "Another reason");
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.getTitleLabel().getText(), "Second");
    EXPECT_EQ (dialog.getTextLabel().getText(), "Another reason");
    // The title label stays a child of the same panel, so a second message updates the existing
    // components.
    EXPECT_EQ (dialog.getTitleLabel().getParentComponent(), &dialog.getPanel());
    EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (457, 339, 124, 28));

    for (const auto scale : { 1.0f, 2.0f })
    {
        // Pixel (5, 5) lies outside the panel at both scales, so it samples only the translucent
        // veil.
        const auto veil = GuiHarness::snapshot (dialog, scale, "message").getPixelAt (5, 5);
        EXPECT_EQ (veil.getAlpha(), 0x50);
        EXPECT_NEAR (veil.getRed(), 0x14, 1);
    }
}

TEST_F (MessageDialogsTest, OkRunsItsCallbackBeforeHidingOrOnlyHides)
{
    SomeErrorDialog dialog (images.get());
    dialog.setBounds (0, 0, 1096, 632);
    dialog.build();

    dialog.showMessage ("Title", "Text");
    // With no okCallback set, the click only hides the dialog.
    GuiHarness::click (dialog.getOkButton());
    EXPECT_FALSE (dialog.isVisible());

    std::vector<bool> visibleInCallback;
    dialog.showMessage ("Title", "Text");
    // The callback empties itself while it runs, as the editor's does.
    dialog.okCallback = [&]
    {
        visibleInCallback.push_back (dialog.isVisible());
        dialog.okCallback = nullptr;
    };
    GuiHarness::click (dialog.getOkButton());
    // The single true recorded inside the callback shows it ran once, before the dialog hid.
    // Clearing itself mid-call must leave the click's hiding intact.
    EXPECT_EQ (visibleInCallback, std::vector<bool> { true });
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE ((bool) dialog.okCallback);
}

TEST_F (MessageDialogsTest, SmallDialogShowsTheFixedNoticeAndStaysCentred)
{
    SmallDialog dialog (images.get());
    EXPECT_EQ (dialog.getTitleLabel().getText(), "Backend maintenance");
    EXPECT_EQ (dialog.getCloseButton().getBounds(), juce::Rectangle<int> (98, 327, 125, 28));
    EXPECT_EQ (dialog.getMessageText().getBounds(), juce::Rectangle<int> (20, 90, 280, 60));
    EXPECT_TRUE (dialog.getMessageText().isReadOnly());
    EXPECT_TRUE (dialog.getMessageText().isMultiLine());

    dialog.setText ("The service said something else");
    EXPECT_EQ (dialog.getMessageText().getText(), "The service said something else");
    dialog.setMode (0);
    EXPECT_EQ (dialog.getMode(), 0);
    // setMode (0) replaces text passed to setText with the fixed notice.
    EXPECT_EQ (dialog.getMessageText().getText(), "The ORVANE server is undergoing maintenance. Please try to sync later.");

    dialog.setBounds (0, 0, 1096, 632);
    EXPECT_EQ (dialog.getPanel().getBounds().getCentre(), juce::Point<int> (548, 316));
    dialog.setSize (800, 500);
    // The 320 by 433 panel is recentred: (800 − 320) / 2 = 240, and (500 − 433) / 2 = 33.5 lands
    // at 34.
    EXPECT_EQ (dialog.getPanel().getBounds(), juce::Rectangle<int> (240, 34, 320, 433));

    dialog.setVisible (false);
    dialog.show();
    EXPECT_TRUE (dialog.isVisible());
    for (const auto scale : { 1.0f, 2.0f })
        GuiHarness::snapshot (dialog, scale, "maintenance");
    GuiHarness::click (dialog.getCloseButton());
    EXPECT_FALSE (dialog.isVisible());
}
