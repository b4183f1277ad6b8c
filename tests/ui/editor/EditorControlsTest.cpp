// GoogleTest comes first: the REST library defines a macro "U" that breaks its templates.
#include <gtest/gtest.h>

#include "content/ContentFolders.h"
#include "plugin/OrbisonicAudioProcessor.h"
#include "plugin/PersistanceSettingsHandler.h"
#include "services/ContentStatusHandler.h"
#include "services/EventTracker.h"
#include "services/OVAPIWrapper.h"
#include "support/FakeContentService.h"
#include "support/FakeServiceEnvironment.h"
#include "support/GuiHarness.h"
#include "support/IsolatedInstall.h"
#include "support/RecordingLinkLauncher.h"
#include "support/RoomArchive.h"
#include "tools/fixtures/ContentSet.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "ui/editor/OrbisonicAudioProcessorEditor.h"
#include "ui/toolkit/OVTextButtonWithTag.h"

namespace
{
    using fixtures::ContentTreeWriter;
    using Action = OVControlsListener::ControlAction;

    // A headphone model and two rooms that the service lists but that are not installed; room 10's
    // download link is later pointed at a file the service lacks.
    constexpr juce::int64 headphonesId = 7, listedRoomId = 9, missingRoomId = 10;

    bool pumpUntil (const std::function<bool()>& condition)
    {
        // The generous timeout covers start-up work and fake-service round trips on a slow
        // machine.
        return GuiHarness::pumpUntil (condition, 60000);
    }

    std::filesystem::path pathOf (const juce::File& folder)
    {
        // The folder is created first so the writer has somewhere to put the room.
        folder.createDirectory();
        return folder.getFullPathName().toStdString();
    }

    /** The editor on an isolated install with the small content set, a headphone model and two
        rooms that the service lists but that are not installed; offline unless a test goes
        online first. */
    class EditorControlsTest : public ::testing::Test
    {
    protected:
        // The fake service is a single shared instance, so each test starts by resetting it.
        EditorControlsTest()    { service.reset(); }

        ~EditorControlsTest() override
        {
            // The editor was constructed on the processor, so it is destroyed first.
            editor.reset();
            processor.reset();
        }

        void open()
        {
            // The content set is written into the parent of the space factory folder, next to the
            // other factory content.
            fixtures::ContentSet::write (install.factoryFolder (dcSpace).parent_path());

            ContentTreeWriter::Headphones headphones;
            headphones.id = headphonesId;
            headphones.name = "Cans";
            ContentTreeWriter::writeHeadphones (install.factoryFolder (dcHeadphones), headphones);

            // Both rooms go into the user space folder with descriptionType 1, so the library sees
            // them as listed but not installed.
            for (const auto id : { listedRoomId, missingRoomId })
                ContentTreeWriter::writeRoom (pathOf (getUserContentFolder (dcSpace)), listedRoom (id));

            processor = std::make_unique<OrbisonicAudioProcessor>();
            // The service reports are applied only once start-up has finished. One editor tick
            // then brings in the resulting state without waiting for the editor's timer.
            EXPECT_TRUE (pumpUntil ([this] { return ! processor->getServices().isStartUpRoutineRunning(); }));
            processor->getServices().applyServiceReports();
            editor = std::make_unique<OrbisonicAudioProcessorEditor> (*processor);
            editor->timerCallback();
        }

        static ContentTreeWriter::Room listedRoom (juce::int64 id)
        {
            ContentTreeWriter::Room room;
            room.id = id;
            room.name = "Listed " + std::to_string (id);
            room.descriptionType = 1;
            // For example, room 9 gets playback system 901, which does not clash with the system
            // 201 used by the event test.
            room.playbackSystems.front().id = 100 * id + 1;
            return room;
        }

        // The entry indices the tests rely on are: 0 for the selected item, 1 for the playback
        // system, 2 for compensation, 3 for the profile, and 4 to 12 for the view toggles and the
        // grid menus.
        juce::var entry (int index) const               { return processor->getNonParameterData (index); }
        // The file is parsed again on every call, so each check sees what was last written to
        // disk.
        static juce::var settingsFile()                 { return juce::JSON::parse (PersistanceSettingsHandler::getDefaultFile()); }

        /** Waits until every usage event under way has been sent. */
        bool waitForUsageEvents()
        {
            const auto tracker = processor->getServices().getEventTracker();
            // The count reaches zero only once every tracking request has finished sending.
            return pumpUntil ([&] { return tracker->getNumEventThreads() == 0; });
        }

        int countRequests (const juce::String& pathEnd, const juce::String& bodyPart = {})
        {
            int count = 0;
            for (const auto& request : service.getRequests())
                count += request.path.endsWith (pathEnd) && request.getBodyText().contains (bodyPart) ? 1 : 0;
            return count;
        }

        /** The link of the second listed room names a file that the service does not have. */
        void answer404Link()
        {
            // Room 10's download call answers with a link to a file that was never added to the
            // service, so the download fails with a 404 status.
            service.setAnswer (FakeContentService::Answer::route ("/rooms/id/10/download")
                                   .body (R"({"zipFileLink":"{origin}/files/missing.zip"})"));
        }

        FakeContentService& service = FakeContentService::shared();
        IsolatedInstall install;
        // Built after the service reference it is given; online access stays off until a test
        // calls goOnline.
        FakeServiceEnvironment serviceEnvironment { service };
        std::unique_ptr<OrbisonicAudioProcessor> processor;
        std::unique_ptr<OrbisonicAudioProcessorEditor> editor;
    };
}

//==================================================================================================
TEST_F (EditorControlsTest, TagTableActsOnEntriesSettingsLinksAndViews)
{
    // Created before open so that every link the editor launches is recorded.
    RecordingLinkLauncher launcher;
    open();
    auto& e = *editor;
    auto& view = e.getBinauralProfileView();
    auto& inner = e.getSettingsPage().getInner();

    // Toggles: each click flips the toggle; the stored value follows it.
    struct Toggle { const char* name; juce::Button* button; std::function<juce::var()> stored; juce::var on, off; };
    // Each row names the control, how to read its stored value back (processor entry or settings
    // file), and the values expected after the first and second clicks.
    const Toggle toggles[] {
        { "head tracker",          &view.headtrackerToggle,                     [&] { return entry (4); },  true, false },
        { "spatial engine",        &view.spatialEngineToggle,                   [&] { return entry (5); },  true, false },
        { "order",                 &view.orderToggle,                           [&] { return entry (6); },  5, 3 },
        { "rooms direction",       &e.getRoomGrid().getDirectionButton(),       [&] { return entry (9); },  true, false },
        { "headphones direction",  &e.getHeadphoneGrid().getDirectionButton(),  [&] { return entry (12); }, true, false },
        { "usage data",            &inner.usageDataSwitch,     [] { return settingsFile()["send_usage_data"]; },  true, false },
        { "tooltips",              &inner.tooltipsSwitch,      [] { return settingsFile()["tooltips_enabled"]; }, true, false },
    };

    for (const auto& t : toggles)
    {
        SCOPED_TRACE (t.name);
        // Starting from off without a notification means the first click always turns the toggle
        // on.
        t.button->setToggleState (false, juce::dontSendNotification);
        GuiHarness::click (*t.button);
        EXPECT_EQ (t.stored(), t.on);
        GuiHarness::click (*t.button);
        EXPECT_EQ (t.stored(), t.off);
    }
    // After the loop the tooltips and usage-data switches are left off, which disables the tooltip
    // window and the event tracker.
    EXPECT_TRUE (e.getTooltipWindow().areTooltipsDisabled());
    EXPECT_FALSE (processor->getServices().getEventTracker()->isEnabled());

    // A button state change (action 1) is ignored for every tag.
    view.orderToggle.setToggleState (true, juce::dontSendNotification);
    e.controlChanged (&view.orderToggle, Action::buttonStateChanged);
    // The order toggle's stored value keeps the 3 written by its last click, even though the
    // toggle now shows on.
    EXPECT_EQ (entry (6), juce::var (3));

    // Menus store the selected id; a compensation or profile item that maps to no content is id 0.
    struct Menu { const char* name; juce::ComboBox* menu; int entryIndex; };
    const Menu menus[] {
        { "rooms filter",       &e.getRoomGrid().getFilterBox(),       7 },
        { "rooms order",        &e.getRoomGrid().getSortBox(),         8 },
        { "headphones filter",  &e.getHeadphoneGrid().getFilterBox(),  10 },
        { "headphones order",   &e.getHeadphoneGrid().getSortBox(),    11 },
    };

    for (const auto& m : menus)
    {
        SCOPED_TRACE (m.name);
        // The synchronous notification makes the change reach the editor before the stored entry
        // is read.
        m.menu->setSelectedId (2, juce::sendNotificationSync);
        EXPECT_EQ (entry (m.entryIndex), juce::var (2));
    }

    // The entry is seeded with 55, so reading 0 afterwards shows that the editor wrote it.
    processor->setNonParameterData (2, juce::var ((juce::int64) 55));
    view.compensationMenu.setSelectedId (1, juce::dontSendNotification);
    e.controlChanged (&view.compensationMenu, Action::comboBoxChanged);
    EXPECT_EQ ((juce::int64) entry (2), 0);
    EXPECT_EQ ((juce::int64) settingsFile()["user_headphone_compensation"], 0);

    const auto defaultProfile = processor->getContentLoader().getDefaultBinauralProfileId();
    // The default profile must be non-zero; otherwise it could not be told apart from the 0 stored
    // for an unmapped item.
    ASSERT_NE (defaultProfile, 0);
    view.profileMenu.addItem ("Unmapped", 77);
    view.profileMenu.setSelectedId (77, juce::sendNotificationSync);
    EXPECT_EQ ((juce::int64) entry (3), 0);
    view.profileMenu.setSelectedId (1, juce::dontSendNotification);
    e.controlChanged (&view.profileMenu, Action::comboBoxChanged);
    // Item 1 of the profile menu stores the loader's default profile id.
    EXPECT_EQ ((juce::int64) entry (3), defaultProfile);

    // Views: the settings page, and "Retrigger onboarding" only when switched on.
    auto& settingsPage = e.getSettingsPage();
    GuiHarness::click (*e.getTopBar().settingsButton);
    EXPECT_TRUE (settingsPage.isVisible());

    inner.onboardingSwitch.setToggleState (true, juce::dontSendNotification);
    // The switch already reads on, so this click turns it off, which is the user switching it off.
    GuiHarness::click (inner.onboardingSwitch);         // switched off by the user: nothing
    EXPECT_TRUE (settingsPage.isVisible());
    EXPECT_FALSE (e.getOnboardingView().isVisible());

    // The tour is left on page 2 and hidden, so the next check shows that starting it goes back to
    // the first page.
    e.getOnboardingView().showPage (2);
    e.getOnboardingView().setVisible (false);
    GuiHarness::click (inner.onboardingSwitch);         // on: switches itself off and starts the tour
    EXPECT_FALSE (inner.onboardingSwitch.getToggleState());
    EXPECT_FALSE (settingsPage.isVisible());
    EXPECT_TRUE (e.getOnboardingView().isVisible());
    EXPECT_EQ (e.getOnboardingView().getCurrentPage(), 0);
    e.getOnboardingView().setVisible (false);

    // "Check updates": the skip flag is cleared and saved, and the next answer shows the dialog.
    processor->getSettingsHandler().setSkipThisVersion (true);
    GuiHarness::click (inner.checkUpdatesButton);
    EXPECT_EQ (settingsFile()["new_update_skip_this_version"], juce::var (false));
    // The skip flag is written as false in the settings file, and the update dialog is armed for
    // the next answer.
    EXPECT_TRUE (e.getUpdateDialog().shouldShow());

    // Sync: a start-up run, and the open editor refreshes its content.
    e.takeContentChanged();
    e.controlChanged (e.getTopBar().syncButton.get(), Action::buttonClicked);
    EXPECT_TRUE (e.takeContentChanged());
    // The start-up run the sync began has to finish before the test moves on.
    EXPECT_TRUE (pumpUntil ([&] { return ! processor->getServices().isStartUpRoutineRunning(); }));

    // The logo changes nothing.
    const auto storedBefore = processor->getNonParameterData (0).toString() + processor->getNonParameterData (3).toString();
    const auto settingsBefore = PersistanceSettingsHandler::getDefaultFile().loadFileAsString();
    GuiHarness::click (*e.getTopBar().logoButton);
    EXPECT_EQ (processor->getNonParameterData (0).toString() + processor->getNonParameterData (3).toString(), storedBefore);
    EXPECT_EQ (PersistanceSettingsHandler::getDefaultFile().loadFileAsString(), settingsBefore);
    EXPECT_FALSE (settingsPage.isVisible());

    // "Delete content" (no button in this window): the user content goes, and the selection.
    processor->selectSpace (1);
    ASSERT_TRUE (getUserContentFolder (dcSpace).getChildFile ("9_Listed_9").isDirectory());
    // A stand-alone button with tag 43 reaches the editor's tag handling without needing a button
    // in the window.
    OVTextButtonWithTag deleteContent (43);
    e.controlChanged (&deleteContent, Action::buttonClicked);
    EXPECT_EQ ((juce::int64) entry (0), 0);
    EXPECT_EQ ((juce::int64) entry (3), 0);
    EXPECT_FALSE (getUserContentFolder (dcSpace).getChildFile ("9_Listed_9").exists());
    EXPECT_TRUE (e.takeContentChanged());

    // Links: the account record's link when it is a web link, else the product's own page.
    struct Link { const char* name; juce::Button* button; juce::String TokensDescription::* field; juce::String fallback; };
    const Link links[] {
        { "new profile",  &view.newProfileButton,           &TokensDescription::hrttfTrainingLink,   "https://go.orvane.com/vs-binaural-profile" },
        { "feedback",     e.getTopBar().feedbackButton.get(), &TokensDescription::online_support_form, "https://go.orvane.com/vs-bug" },
        { "account",      &inner.accountLink,               &TokensDescription::account_link,        "https://my.orvane.com/user/login" },
        { "privacy",      &inner.learnMoreLink,             &TokensDescription::privacy_link,        "https://www.orvane.com/about/privacy" },
        { "guide",        &inner.onlineGuideLink,           &TokensDescription::online_guide_link,   "https://www.orvane.com/support/online-guides/venuesimulacrum" },
        { "support",      &inner.supportLink,               &TokensDescription::online_support_form, "https://go.orvane.com/vs-bug" },
    };

    juce::StringArray expected;
    const auto facade = processor->getServices().getContentStatusHandler()->getAPIWrapper();

    // Each link is tried with an empty value, a value that is not https and an https link; only
    // the https value is opened as given, and the other two fall back to the product page.
    for (const auto* field : { "", "javascript:alert(1)", "https://example.invalid/mine?a=1&b=2" })
    {
        for (const auto& link : links)
        {
            TokensDescription tokens;
            tokens.*(link.field) = field;
            facade->setTokens (tokens);
            GuiHarness::click (*link.button);
            expected.add (juce::String (field).startsWith ("https") ? juce::String (field) : link.fallback);
        }
    }

    // Links may be launched in any order, so both lists are sorted before they are compared.
    auto opened = launcher.waitForLines (expected.size());
    opened.sort (false);
    expected.sort (false);
    EXPECT_EQ (opened, expected);
}

TEST_F (EditorControlsTest, TheEditorShowsTheSettingsAndFavouritesAnotherInstanceChanged)
{
    open();
    // A second processor shares the settings file and the content library; its changes have to
    // reach the editor of the first processor.
    OrbisonicAudioProcessor other;
    other.getSettingsHandler().setTooltipsEnabled (false);
    other.setSendUsageData (false);
    other.getContentLoader().setSpaceFavourite (1, true);

    // The settings page shows them as it opens.
    auto& inner = editor->getSettingsPage().getInner();
    // Before the page opens, the switch still shows the earlier value.
    ASSERT_TRUE (inner.tooltipsSwitch.getToggleState());
    GuiHarness::click (*editor->getTopBar().settingsButton);
    EXPECT_FALSE (inner.tooltipsSwitch.getToggleState());
    EXPECT_FALSE (inner.usageDataSwitch.getToggleState());
    EXPECT_TRUE (editor->getTooltipWindow().areTooltipsDisabled());

    // An editor opened afterwards shows the favourite.
    editor.reset();
    // The new editor reads the favourite from the library when it builds its tiles.
    editor = std::make_unique<OrbisonicAudioProcessorEditor> (*processor);
    auto* tile = editor->getRoomGrid().findTile (1);
    ASSERT_NE (tile, nullptr);
    EXPECT_TRUE (tile->getFavouriteStar().getToggleState());
    EXPECT_TRUE (tile->getDescription().isFavourite);

    // Waits for the second processor's start-up to finish before it is destroyed at the end of the
    // test.
    EXPECT_TRUE (pumpUntil ([&] { return ! other.getServices().isStartUpRoutineRunning(); }));
}

TEST_F (EditorControlsTest, TileClicksSelectTheirItemAndClearTheOtherGrid)
{
    open();
    auto& e = *editor;
    // Room 2 comes from the installed content set, so clicking it selects it instead of opening a
    // preview.
    auto* room = e.getRoomGrid().findTile (2);
    auto* headphones = e.getHeadphoneGrid().findTile (headphonesId);
    ASSERT_NE (room, nullptr);
    ASSERT_NE (headphones, nullptr);

    // An installed room's tile reaches the processor; the tile is framed alone at the next tick.
    GuiHarness::click (*room);
    // The editor tick is driven by hand; the frame on the selected tile follows only after it.
    e.timerCallback();
    EXPECT_EQ ((juce::int64) entry (0), 2);
    EXPECT_EQ (processor->getAudioPath().getSpatialWrapper().getRequestedRoomId(), 2);
    for (const auto& [id, tile] : e.getRoomGrid().getTiles())
        EXPECT_EQ (tile->getToggleState(), id == 2) << id;
    EXPECT_EQ (e.getRoomGrid().getShownRoomId(), 2);

    GuiHarness::click (*headphones);
    e.timerCallback();
    EXPECT_EQ ((juce::int64) entry (0), headphonesId);
    // Choosing headphones also resets the stored playback system to 0 and clears the room grid's
    // shown room.
    EXPECT_EQ ((juce::int64) entry (1), 0);
    EXPECT_EQ (e.getRoomGrid().getShownRoomId(), 0);
    EXPECT_FALSE (room->getToggleState());
    EXPECT_TRUE (headphones->getToggleState());
    EXPECT_EQ (e.getHeadphoneGrid().getShownHeadphonesId(), headphonesId);

    GuiHarness::click (*room);
    e.timerCallback();
    EXPECT_EQ ((juce::int64) entry (0), 2);
    // Choosing a room in turn clears the headphone grid, so at most one grid holds a selection.
    EXPECT_EQ (e.getHeadphoneGrid().getShownHeadphonesId(), 0);
    EXPECT_FALSE (headphones->getToggleState());
    EXPECT_TRUE (room->getToggleState());
}

TEST_F (EditorControlsTest, APlaybackSystemChoiceSendsOneEventPerMatchingSystemOfTheSelectedRoom)
{
    // Going online before open leaves the event tracker enabled, which the assertion below
    // requires.
    serviceEnvironment.goOnline();
    open();
    auto& e = *editor;
    ASSERT_TRUE (processor->getServices().getEventTracker()->isEnabled());

    struct Step { const char* name; juce::int64 item; juce::int64 playbackSystem; int events; };
    // Each step selects an item, then chooses playback system 201 and counts the "speaker"
    // tracking requests that follow. Only the step whose selected room is room 2 expects an event.
    const Step steps[] {
        { "headphones selected", headphonesId, 201, 0 },
        { "room selected",       2,            201, 1 },
        { "another room's system", 1,          201, 0 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        GuiHarness::click (*(step.item == headphonesId ? (juce::Button*) e.getHeadphoneGrid().findTile (step.item)
                                                       : (juce::Button*) e.getRoomGrid().findTile (step.item)));
        ASSERT_TRUE (waitForUsageEvents());
        // Requests sent for the selection itself are waited out and cleared, so the count covers
        // only the playback system choice.
        service.clearRequests();

        e.getRoomView().onPlaybackSystemChosen (step.playbackSystem);
        EXPECT_EQ ((juce::int64) entry (1), step.playbackSystem);
        ASSERT_TRUE (waitForUsageEvents());
        EXPECT_EQ (countRequests ("/track", "\"speaker\""), step.events);
    }

    // The shown room keeps the choice in the library.
    const auto room = processor->getContentLoader().findSpace (1);
    ASSERT_NE (room, nullptr);
    // Room 1 keeps 201 as its playback system even though that choice sent no event.
    EXPECT_EQ (room->selectedPlaybackSystem, 201);
}

//==================================================================================================
TEST_F (EditorControlsTest, DownloadResultsAreReportedTogetherAndCloseTheirPreview)
{
    open();
    auto& e = *editor;
    auto& preview = e.getPreviewDialog();
    auto& errors = e.getErrorDialog();
    const auto* listed = e.getRoomGrid().findTile (listedRoomId);
    ASSERT_NE (listed, nullptr);

    // Each case maps item ids to a result text and a success flag. Failure texts are joined with a
    // comma after a fixed lead-in and end with a full stop; successes add nothing, as the Hall
    // entry in the second case shows.
    struct Case { const char* name; DownloadOutcomes results; bool errorShown; const char* text; };
    const Case cases[] {
        { "one failure",   { { 5, { "Status code: 404", false } } }, true,
          "There was problem downloading some content: \nStatus code: 404." },
        { "two failures",  { { 8, { "Second", false } }, { 3, { "First", false } }, { 4, { "Hall", true } } }, true,
          "There was problem downloading some content: \nFirst, Second." },
        { "success only",  { { 4, { "Hall", true } } }, false, "" },
        { "previewed item", { { listedRoomId, { "Listed 9", true } } }, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        errors.setVisible (false);
        GuiHarness::click (*e.getRoomGrid().findTile (listedRoomId));      // opens the preview
        ASSERT_TRUE (preview.isVisible());
        // Puts the listed tile in progress, so the check below can see the result take the
        // progress away.
        e.showDownloadProgress ({ { listedRoomId, 0.5f } });

        e.mergeDownloadTexts (c.results);
        e.raiseContentChanged();
        // The merged results take effect only on the editor tick after the content-changed flag is
        // raised.
        e.timerCallback();

        EXPECT_EQ (errors.isVisible(), c.errorShown);
        if (c.errorShown)
        {
            EXPECT_EQ (errors.getTitleLabel().getText(), "Problem with content download");
            EXPECT_EQ (errors.getTextLabel().getText(), c.text);
        }

        const bool previewedItemReported = c.results.count (listedRoomId) != 0;
        // The preview closes, and the tile's progress goes away, only when the results include the
        // previewed item.
        EXPECT_EQ (preview.isVisible(), ! previewedItemReported);
        EXPECT_EQ (e.getRoomGrid().findTile (listedRoomId)->getProgressIndicator().isVisible(), ! previewedItemReported);
        preview.setVisible (false);
    }

    // Dismissing the report does nothing else.
    GuiHarness::click (errors.getOkButton());
    EXPECT_FALSE (errors.isVisible());
    // The error dialog has no OK callback, so dismissing it only hides it.
    EXPECT_FALSE (errors.okCallback);
}

TEST_F (EditorControlsTest, ProgressShowsInThePreviewAndOnTheTileUntilCancelled)
{
    open();
    auto& e = *editor;
    auto& preview = e.getPreviewDialog();
    auto* tile = e.getRoomGrid().findTile (listedRoomId);
    GuiHarness::click (*tile);
    ASSERT_EQ (preview.getShownItemId(), listedRoomId);
    preview.setDownloading (true);

    struct Case { float reported, shown; };
    // Reported progress is clamped to 0..1 in both the preview and the tile: 1.5 shows as 1.0 and
    // -1.0 shows as 0.
    for (const auto& c : { Case { 0.25f, 0.25f }, Case { 1.5f, 1.0f }, Case { -1.0f, 0.0f } })
    {
        // Room 10's progress is reported alongside, so the cancel below can be shown to touch only
        // the previewed item.
        e.showDownloadProgress ({ { missingRoomId, 0.75f }, { listedRoomId, c.reported } });
        EXPECT_EQ (preview.getProgressIndicator().getProgress(), c.shown) << c.reported;
        EXPECT_EQ (tile->getProgressIndicator().getProgress(), c.shown) << c.reported;
        EXPECT_TRUE (tile->getProgressIndicator().isVisible());
    }

    GuiHarness::click (preview.getDownloadingButton());     // cancel
    EXPECT_FALSE (tile->getProgressIndicator().isVisible());
    EXPECT_TRUE (preview.getDownloadButton().isVisible());
    EXPECT_FALSE (preview.getProgressIndicator().isVisible());
    // Room 10's tile still shows its progress after the cancel.
    EXPECT_TRUE (e.getRoomGrid().findTile (missingRoomId)->getProgressIndicator().isVisible());
}

//==================================================================================================
TEST_F (EditorControlsTest, LogOutReturnsAtOnceWhileTheServiceHangsAndTheServiceHearsOfItLater)
{
    serviceEnvironment.goOnline();
    open();
    auto& e = *editor;
    const auto handler = processor->getServices().getContentStatusHandler();

    TokensDescription tokens;
    tokens.loginSuccessful = true;
    tokens.token = "tok-old";
    tokens.username = "anna";
    tokens.user_id = 42;
    // An empty result from saveTokens means the tokens file was written.
    ASSERT_TRUE (ContentStatusHandler::saveTokens (tokens).isEmpty());
    handler->getAPIWrapper()->setTokens (tokens);
    // Makes the account dialog take in the new tokens, so it shows the user as logged in.
    e.onAccountChanged();
    ASSERT_TRUE (e.getAccountDialog().isLoggedIn());

    // The log-out call hangs until release, so the test can check what happens before the service
    // answers.
    service.setAnswer (FakeContentService::Answer::route ("/user/logout").body ("{}").hang());
    service.clearRequests();

    // Nothing collects the service's answer meanwhile: no message is run until it is checked.
    EXPECT_TRUE (e.logOut());

    // The tokens file, the handler's tokens, the tracker's user id and the dialog are all cleared
    // before the service has answered.
    EXPECT_FALSE (ContentStatusHandler::getTokensFile().exists());
    EXPECT_EQ (handler->getTokens(), TokensDescription());
    EXPECT_EQ (processor->getServices().getEventTracker()->getUserId(), 0);
    EXPECT_FALSE (e.getAccountDialog().isLoggedIn());

    // Polls for up to about 60 seconds, sleeping instead of pumping messages, so that no message
    // runs before the outcome is checked.
    for (int waited = 0; countRequests ("/user/logout") == 0; ++waited)
    {
        ASSERT_LT (waited, 6000);
        juce::Thread::sleep (10);
    }
    EXPECT_FALSE (handler->collectRemoteLogoutOutcome().has_value()) << "the log-out returned while its request is out";

    // Once the hang is released, the log-out request is checked to be a POST carrying the old
    // token.
    service.release();
    for (const auto& request : service.getRequests())
    {
        if (request.path.endsWith ("/user/logout"))
        {
            EXPECT_EQ (request.method, "POST");
            EXPECT_EQ (request.getHeaderValues ("Authorization"), juce::StringArray ("Bearer tok-old"));
        }
    }
}

TEST_F (EditorControlsTest, AListedRoomDownloadsFromItsPreviewAndShowsItsProgressAndResult)
{
    serviceEnvironment.goOnline();
    open();
    auto& e = *editor;
    auto& preview = e.getPreviewDialog();
    const auto manager = processor->getServices().getDownloadManager();
    const auto handler = processor->getServices().getContentStatusHandler();

    // The processor's timer is driven by hand, so that the finished download waits for it.
    processor->stopTimer();

    // The archive holds room 9 as an installed room (type 0); the fake service serves it behind
    // the link.
    auto installed = listedRoom (listedRoomId);
    installed.descriptionType = 0;
    const auto archive = service.addFile ("room9.zip", makeRoomArchive (installed));
    // The link request hangs until release, which keeps the download start pending.
    service.setAnswer (FakeContentService::Answer::route ("/rooms/id/9/download").body (R"({"zipFileLink":")" + archive + R"("})").hang());

    // A hanging link request leaves the window responsive: the preview shows the download at once.
    GuiHarness::click (*e.getRoomGrid().findTile (listedRoomId));
    ASSERT_TRUE (preview.isVisible());
    GuiHarness::click (preview.getDownloadButton());
    EXPECT_TRUE (preview.getDownloadingButton().isVisible());
    EXPECT_FALSE (preview.getDownloadButton().isVisible());
    ASSERT_TRUE (pumpUntil ([&] { return countRequests ("/rooms/id/9/download") == 1; }));
    // The handler still holds the start as pending while the link request hangs.
    EXPECT_TRUE (handler->isDownloadStartPending (listedRoomId));

    // Opened again while the start still waits for its link, the preview shows it downloading.
    GuiHarness::click (preview.getCloseButton());
    ASSERT_FALSE (preview.isVisible());
    GuiHarness::click (*e.getRoomGrid().findTile (listedRoomId));
    ASSERT_TRUE (preview.isVisible());
    EXPECT_TRUE (preview.getDownloadingButton().isVisible());
    EXPECT_FALSE (preview.getDownloadButton().isVisible());
    // Releasing the link lets the archive download begin.
    service.release();

    // The archive arrives: its progress reaches the preview and the tile.
    auto* tile = e.getRoomGrid().findTile (listedRoomId);
    ASSERT_TRUE (pumpUntil ([&] { return preview.getProgressIndicator().getProgress() >= 1.0f; }));
    EXPECT_TRUE (tile->getProgressIndicator().isVisible());
    // Exactly one result waits in the manager until the processor collects it.
    ASSERT_TRUE (pumpUntil ([&] { return manager->getResults().size() == 1; }));

    // The processor collects it; the next tick closes the preview and shows the room installed.
    processor->timerCallback();
    e.timerCallback();
    EXPECT_FALSE (preview.isVisible());
    EXPECT_FALSE (e.getErrorDialog().isVisible());
    // The tile is looked up again because the refresh may have replaced it with a new one.
    tile = e.getRoomGrid().findTile (listedRoomId);
    ASSERT_NE (tile, nullptr);
    EXPECT_TRUE (tile->isInstalled());
    EXPECT_TRUE (tile->getDescription().isNew);       // the green dot
    EXPECT_FALSE (tile->getProgressIndicator().isVisible());

    // A link to a file the service does not have ends in its status code.
    answer404Link();
    GuiHarness::click (*e.getRoomGrid().findTile (missingRoomId));
    GuiHarness::click (preview.getDownloadButton());
    // The failed download also leaves exactly one result, since the previous result was collected.
    ASSERT_TRUE (pumpUntil ([&] { return manager->getResults().size() == 1; }));
    processor->timerCallback();
    e.timerCallback();
    EXPECT_TRUE (e.getErrorDialog().isVisible());
    EXPECT_TRUE (e.getErrorDialog().getTextLabel().getText().contains ("Status code: 404"));
}

TEST_F (EditorControlsTest, ARefusedDownloadStartOffersTheDownloadAgainAndSaysWhy)
{
    serviceEnvironment.goOnline();
    open();
    auto& e = *editor;
    auto& preview = e.getPreviewDialog();
    // An empty download link makes the download start fail, and the editor reports why.
    service.setAnswer (FakeContentService::Answer::route ("/rooms/id/9/download").body (R"({"zipFileLink":""})"));

    GuiHarness::click (*e.getRoomGrid().findTile (listedRoomId));
    GuiHarness::click (preview.getDownloadButton());
    ASSERT_TRUE (pumpUntil ([&] { return e.getErrorDialog().isVisible(); }));

    EXPECT_EQ (e.getErrorDialog().getTitleLabel().getText(), "Could not download the content");
    EXPECT_EQ (e.getErrorDialog().getTextLabel().getText(), "Wrong download URL by backend!");
    // The preview is closed, but its download button is offered again, so the user can retry.
    EXPECT_TRUE (preview.getDownloadButton().isVisible());
    EXPECT_FALSE (preview.isVisible());
}
