/*
 * Checks the update dialog: the layout of its panel, texts and buttons, when shouldShow asks for
 * the dialog to appear, how skipping is stored, which download links reach the link launcher, and
 * that an offer written from another thread while the dialog paints ends up fully applied.
 * makeDialog follows the editor's order of calls: construct with the image container and an
 * optional settings handler, set the editor's bounds, then build. Each fixture keeps its settings
 * in a Settings.json inside a fresh temporary folder, so a second handler can read the skip flag
 * back from disk.
 */
#include "support/EditorTestImages.h"
#include "support/GuiHarness.h"
#include "support/RecordingLinkLauncher.h"
#include "support/TestEnvironment.h"
#include "ui/editor/UpdateDialog.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    struct UpdateDialogTest : ::testing::Test
    {
        /** A dialog as the editor builds it: the editor's bounds, built. */
        std::unique_ptr<UpdateDialog> makeDialog (PersistanceSettingsHandler* handler)
        {
            auto dialog = std::make_unique<UpdateDialog> (*images, handler);
            dialog->setBounds (0, 0, 1096, 632);
            dialog->build();
            return dialog;
        }

        // The version text is parsed by VersionNumber; the cases below show that unparsable text
        // ends up shown as "0.0.0".
        static SoftwareUpdateDescription offer (const juce::String& version, const juce::String& link = "https://example.invalid/get")
        {
            return { VersionNumber (version), link };
        }

        /** Which of the mode-dependent parts show: download, skip, new-version caption and text. */
        static std::vector<bool> offerParts (UpdateDialog& dialog)
        {
            return { dialog.getDownloadButton().isVisible(), dialog.getSkipButton().isVisible(),
                     dialog.getNewVersionCaption().isVisible(), dialog.getNewVersionLabel().isVisible() };
        }

        SharedOrbisonicLookAndFeel lookAndFeel;
        std::unique_ptr<MRImagesContainer> images = makeEditorTestImages();
        // A fresh temporary folder per fixture keeps one test's settings out of the next.
        const juce::File settingsFile { TestEnvironment::makeTemporaryFolder ("update").getChildFile ("Settings.json") };
        PersistanceSettingsHandler settings { settingsFile };
    };
}

TEST_F (UpdateDialogTest, PanelTextsAndButtonsSitWhereTheEditorExpectsThem)
{
    auto dialog = makeDialog (&settings);

    EXPECT_EQ (dialog->getPanel().getBounds(), juce::Rectangle<int> (388, 100, 320, 433));
    EXPECT_EQ (dialog->getTitleLabel().getBounds(), juce::Rectangle<int> (20, 45, 280, 20));
    EXPECT_EQ (dialog->getTitleLabel().getText(), "NEW VERSION AVAILABLE!");
    EXPECT_TRUE (dialog->getTitleLabel().getFont().isBold());
    EXPECT_EQ (dialog->getCurrentVersionCaption().getBounds(), juce::Rectangle<int> (30, 120, 280, 20));
    EXPECT_TRUE (dialog->getCurrentVersionCaption().getFont().isBold());
    EXPECT_EQ (dialog->getCurrentVersionLabel().getBounds(), juce::Rectangle<int> (160, 120, 280, 20));
    // The installed version reads 1.1.0, and the version cases below are judged against it.
    EXPECT_EQ (dialog->getCurrentVersionLabel().getText(), "1.1.0");
    EXPECT_FALSE (dialog->getCurrentVersionLabel().getFont().isBold());
    EXPECT_EQ (dialog->getNewVersionCaption().getBounds(), juce::Rectangle<int> (30, 150, 280, 20));
    EXPECT_EQ (dialog->getNewVersionLabel().getBounds(), juce::Rectangle<int> (160, 150, 280, 20));

    // Three buttons stacked 34 px apart, each 125 x 28 at x 98 inside the panel.
    const std::pair<OVKickButton*, int> buttons[] { { &dialog->getDownloadButton(), 266 }, { &dialog->getCloseButton(), 300 },
                                                    { &dialog->getSkipButton(), 334 } };
    for (const auto& [button, top] : buttons)
    {
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (98, top, 125, 28));
        // None of them carries a tag (-1), and each uses a six-frame strip.
        EXPECT_EQ (button->getTag(), -1);
        EXPECT_EQ (button->getFrameCount(), 6);
        EXPECT_EQ (button->getParentComponent(), &dialog->getPanel());
    }
    EXPECT_EQ (dialog->getDownloadButton().getOnText(), "Download");
    EXPECT_EQ (dialog->getSkipButton().getOffText(), "Skip");

    // A newer version is offered, so the dialog asks to be shown. Pixel (5, 5) lies outside the
    // panel, which starts at (388, 100), and is painted with alpha 0xd4 at both scales.
    dialog->setUpdateInfo (offer ("1.2.0"));
    EXPECT_TRUE (dialog->shouldShow());
    for (const auto scale : { 1.0f, 2.0f })
        EXPECT_EQ (GuiHarness::snapshot (*dialog, scale, "new-version").getPixelAt (5, 5).getAlpha(), 0xd4);

    // Offering the installed version alone would not show the dialog, but a manual check shows the
    // "latest version" mode once; these snapshots are painted but not checked.
    dialog->setUpdateInfo (offer ("1.1.0"));
    dialog->requestManualCheck();
    EXPECT_TRUE (dialog->shouldShow());
    for (const auto scale : { 1.0f, 2.0f })
        GuiHarness::snapshot (*dialog, scale, "up-to-date");
}

TEST_F (UpdateDialogTest, ShowsNewerUnskippedOffersAndOnceAfterAManualCheck)
{
    // One row per offer: whether skip is stored, whether a manual check is requested, the expected
    // first shouldShow, the mode (0 offers the download, 1 says the version is current) and the
    // new-version label text.
    struct Case
    {
        const char* version;
        bool skip, manualCheck;
        bool shown;
        int mode;
        const char* text;
        bool shownAfterwards;       // the next test, without a new manual check
    };

    const Case cases[] {
        { "1.2.0",         false, false, true,  0, "1.2.0",   true },
        { "1.2.0",         true,  false, false, 0, "1.2.0",   false },
        { "1.2.0",         true,  true,  true,  0, "1.2.0",   false },
        { "1.1.0",         false, true,  true,  1, "1.1.0",   false },
        { "1.1.0",         false, false, false, 1, "1.1.0",   false },
        { "1.0.9",         false, false, false, 1, "1.0.9",   false },
        { "1.1.0.1",       false, false, true,  0, "1.1.0.1", true },
        { "2.0.0.0",       false, false, true,  0, "2.0.0",   true },
        { "not a version", false, false, false, 1, "0.0.0",   false },
        { "not a version", false, true,  true,  1, "0.0.0",   false },
    };

    for (const auto& c : cases)
    {
        const auto name = juce::String (c.version) + (c.skip ? " skipped" : "") + (c.manualCheck ? " checked" : "");
        // The flag is stored before the dialog is built, and every case builds its own dialog, so
        // no manual check carries over from the previous case.
        settings.setSkipThisVersion (c.skip);
        auto dialog = makeDialog (&settings);

        dialog->setUpdateInfo (offer (c.version));
        if (c.manualCheck)
            dialog->requestManualCheck();

        EXPECT_EQ (dialog->shouldShow(), c.shown) << name;
        EXPECT_EQ (dialog->getMode(), c.mode) << name;
        EXPECT_EQ (dialog->getNewVersionLabel().getText(), c.text) << name;
        EXPECT_EQ (dialog->getTitleLabel().getText(), c.mode == 0 ? "NEW VERSION AVAILABLE!" : "You have the latest version.") << name;
        // All four offer parts are visible exactly in mode 0 and hidden in mode 1; the close
        // button and the current version show in both modes.
        EXPECT_EQ (offerParts (*dialog), std::vector<bool> (4, c.mode == 0)) << name;
        EXPECT_TRUE (dialog->getCloseButton().isVisible()) << name;
        EXPECT_TRUE (dialog->getCurrentVersionLabel().isVisible()) << name;

        // A second call without a new manual check still shows only an unskipped newer offer, so
        // the first call used the manual check up.
        EXPECT_EQ (dialog->shouldShow(), c.shownAfterwards) << name;
    }
}

TEST_F (UpdateDialogTest, SkipStoresTheFlagAndHidesAndWithoutSettingsOnlyHides)
{
    auto dialog = makeDialog (&settings);
    dialog->setUpdateInfo (offer ("1.2.0"));
    dialog->setVisible (dialog->shouldShow());
    ASSERT_TRUE (dialog->isVisible());

    // Clicking skip hides the dialog and sets the flag in the handler.
    GuiHarness::click (dialog->getSkipButton());
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_TRUE (settings.getSkipThisVersion());
    // A second handler loading the same file shows that the flag was written to disk, not only
    // kept in memory.
    PersistanceSettingsHandler reread (settingsFile);
    reread.load();
    EXPECT_TRUE (reread.getSkipThisVersion());

    // The same version offered again stays hidden.
    dialog->setUpdateInfo (offer ("1.2.0"));
    EXPECT_FALSE (dialog->shouldShow());

    // Without a settings handler, skip still hides the dialog but stores nothing, so the same
    // offer still asks to be shown.
    auto withoutSettings = makeDialog (nullptr);
    withoutSettings->setUpdateInfo (offer ("1.2.0"));
    withoutSettings->setVisible (withoutSettings->shouldShow());
    GuiHarness::click (withoutSettings->getSkipButton());
    EXPECT_FALSE (withoutSettings->isVisible());
    EXPECT_TRUE (withoutSettings->shouldShow());

    // Close hides the dialog even when no offer was ever set.
    auto closing = makeDialog (&settings);
    closing->setVisible (true);
    GuiHarness::click (closing->getCloseButton());
    EXPECT_FALSE (closing->isVisible());
}

TEST_F (UpdateDialogTest, DownloadOpensOnlyAWebLinkThroughTheLauncherAndStaysOpen)
{
    // The recording launcher lives for the whole test, so any launch made by the clicks below is
    // recorded.
    const RecordingLinkLauncher launcher;
    auto dialog = makeDialog (&settings);

    // Five links that must not be opened: an empty one, a file URL, a script URL, a bare path and
    // an https link containing a space. The dialog stays open after each click.
    for (const auto* link : { "", "file:///bin/sh", "javascript:alert(1)", "/tmp/installer.sh", "https://host/a b" })
    {
        dialog->setUpdateInfo (offer ("1.2.0", link));
        dialog->setVisible (dialog->shouldShow());
        GuiHarness::click (dialog->getDownloadButton());
        EXPECT_TRUE (dialog->isVisible()) << link;
    }

    // Query characters such as &, ; and $( ) must reach the launcher unchanged, as a single line.
    const juce::String webLink ("https://example.invalid/get?v=1.2.0&os=linux;$(id)");
    dialog->setUpdateInfo (offer ("1.2.0", webLink));
    dialog->shouldShow();
    GuiHarness::click (dialog->getDownloadButton());
    EXPECT_TRUE (dialog->isVisible());
    // The only line the launcher records is the web link, so none of the five earlier links
    // reached it.
    EXPECT_EQ (launcher.waitForLines (1), juce::StringArray (webLink));
}

TEST_F (UpdateDialogTest, AnOfferStoredFromAnotherThreadWhileTheDialogPaintsIsTakenWhole)
{
    auto dialog = makeDialog (&settings);
    dialog->setVisible (true);

    // Two atomics pass state between the threads: finished ends the painting loop, and paints
    // counts the message thread's paint rounds.
    constexpr int offers = 200;
    std::atomic<bool> finished { false };
    std::atomic<int> paints { 0 };

    std::thread service ([&]
    {
        for (int i = 1; i <= offers; ++i)
        {
            // Offer i carries version 1.2.i and a link ending in i. The wait below holds offer i
            // until paints reaches i / 30 in integer division, so offers 30 to 59 need one
            // finished round and offer 200 needs six.
            dialog->setUpdateInfo (offer ("1.2." + juce::String (i), "https://example.invalid/" + juce::String (i)));
            // Lets the message thread paint between offers (no timing is relied upon).
            while (paints.load() < i / 30)
                std::this_thread::yield();
        }
        finished = true;
    });

    // The message thread keeps calling shouldShow and snapshotting the panel until the service
    // thread is done.
    while (! finished.load())
    {
        dialog->shouldShow();
        dialog->getPanel().createComponentSnapshot (dialog->getPanel().getLocalBounds(), true, 1.0f);
        ++paints;
    }
    service.join();

    // After join, the last offer, 1.2.200, must be the one shown.
    EXPECT_TRUE (dialog->shouldShow());
    EXPECT_EQ (dialog->getNewVersionLabel().getText(), "1.2." + juce::String (offers));
    // At least one paint round ran alongside the writer.
    EXPECT_GT (paints.load(), 0);
}
