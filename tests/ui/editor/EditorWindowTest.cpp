/*
 * Drives the plug-in editor against a FixtureProcessor and checks its layout, the stored state it
 * opens in, building on a host thread under the message lock, and how reports made on other
 * threads reach it. Each fixture test blocks in its constructor until the services' start-up
 * routine ends, so no late report lands mid-test. Helpers make calls on a fresh thread and join
 * it, as a service thread would. The test then calls timerCallback itself on the message thread to
 * apply what was queued, and checks nothing changed before that tick. The last test clicks every
 * point where the bottom panel overlaps the settings page and expects no state, settings-file or
 * scroll change.
 */
#include "support/FixtureProcessor.h"
#include "content/ContentFolders.h"
#include "plugin/PersistanceSettingsHandler.h"
#include "services/ContentStatusHandler.h"
#include "services/OVAPIWrapper.h"
#include "support/GuiHarness.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/ScopedEnvironment.h"
#include "ui/editor/OrbisonicAudioProcessorEditor.h"
#include "ui/toolkit/LazyImagePixels.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    /** Waits until the processor's start-up routine has ended, so that no report of it arrives
        while a test drives the editor. */
    void waitForStartUp (OrbisonicAudioProcessor& processor)
    {
        // EXPECT rather than ASSERT: a timeout records a failure, but the caller still goes on and
        // runs the test against whatever state the services reached.
        EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return ! processor.getServices().isStartUpRoutineRunning(); }, 30000));
    }

    // Gives each test a processor of its own. The fixture member is built before the constructor
    // body runs, so the wait there sees a fully built processor.
    struct EditorWindowTest : ::testing::Test
    {
        EditorWindowTest()      { waitForStartUp (fixture.processor); }

        // The caller owns the editor, and resetting the pointer closes it. Some tests do that on
        // purpose to check what closing releases.
        std::unique_ptr<OrbisonicAudioProcessorEditor> openEditor()
        {
            return std::make_unique<OrbisonicAudioProcessorEditor> (fixture.processor);
        }

        OrbisonicAudioProcessor& processor() { return fixture.processor; }

        FixtureProcessor fixture;
    };

    /** The names of a component's children, back to front. */
    std::vector<juce::Component*> childrenOf (juce::Component& parent)
    {
        // Copies the pointers in getChildren order, which runs from back to front. Comparing two
        // vectors therefore checks the whole stacking order and the child count at once.
        std::vector<juce::Component*> children;
        for (auto* child : parent.getChildren())
            children.push_back (child);
        return children;
    }
}

TEST_F (EditorWindowTest, LayoutGivesEveryChildItsBoundsParentAndStackingOrder)
{
    auto editor = openEditor();
    auto& e = *editor;

    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 1096, 632));
    EXPECT_EQ (e.getEditorBounds(), juce::Rectangle<int> (0, 0, 1096, 632));
    EXPECT_TRUE (processor().hasEditor());
    EXPECT_EQ (e.getOnboardingView().getNumPages(), 6);

    struct Row { const char* name; juce::Component* child; juce::Component* parent; juce::Rectangle<int> bounds; bool visible; };
    auto& background = e.getBackgroundComponent();
    auto& panel = e.getBottomPanel();
    // The room view spans y 32 to 392 and the settings page y 32 to 393. The panel starting at 345
    // overlaps both, which the click test below relies on.
    auto& area = e.getContentArea();
    // Worked numbers for the holder: the menu is 244 by 28, so the holder is 544 by 48. Centred at
    // (548, 28), its left is 548 - 272 = 276 and its top is 28 - 24 = 4. The content area is 592
    // by 217 centred at (548, 131 + 23 = 154), giving a left of 252 and a top of 154 - 108 = 46.
    auto& holder = e.getPlaybackSystemHolder();

    // The bottom panel's picture is 263 high: it ends at 608, so it starts at 345. The holder is
    // the room view's menu box grown by 150 left and right and 10 above and below, centred at
    // (548, 28) in the panel; the content area is centred at (548, 263 / 2 + 23).
    const Row rows[] {
        { "background",        &background,              &e,           { 0, 0, 1096, 632 },    true },
        { "preview dialog",    &e.getPreviewDialog(),    &e,           { 0, 0, 1096, 632 },    false },
        { "top bar",           &e.getTopBar(),           &background,  { 0, 0, 1096, 32 },     true },
        { "room view",         &e.getRoomView(),         &background,  { 0, 32, 1096, 360 },   true },
        { "settings page",     &e.getSettingsPage(),     &background,  { 0, 32, 1096, 361 },   false },
        { "bottom panel",      &panel,                   &background,  { 0, 345, 1096, 263 },  true },
        { "bottom strip",      &e.getBottomStrip(),      &background,  { 0, 608, 1096, 24 },   true },
        { "error dialog",      &e.getErrorDialog(),      &background,  { 0, 0, 1096, 632 },    false },
        { "small dialog",      &e.getSmallDialog(),      &background,  { 0, 0, 1096, 632 },    false },
        { "onboarding",        &e.getOnboardingView(),   &background,  { 0, 0, 1096, 632 },    false },
        { "account dialog",    &e.getAccountDialog(),    &e,           { 0, 0, 1096, 632 },    false },
        { "update dialog",     &e.getUpdateDialog(),     &e,           { 0, 0, 1096, 632 },    false },
        { "profile view",      &e.getBinauralProfileView(), &panel,    { 824, 47, 272, 216 },  true },
        { "meters view",       &e.getMetersView(),       &panel,       { 0, 47, 272, 216 },    true },
        { "holder",            &holder,                  &panel,       { 276, 4, 544, 48 },    true },
        { "content area",      &area,                    &panel,       { 252, 46, 592, 217 },  true },
        { "menu",              &e.getRoomView().getPlaybackSystemBox(), &holder, { 150, 10, 244, 28 }, true },
        { "room grid",         &e.getRoomGrid(),         &area,        { 0, 0, 592, 217 },     true },
        { "headphone grid",    &e.getHeadphoneGrid(),    &area,        { 0, 0, 592, 217 },     false },
        { "tab group",         &e.getTabGroup(),         &area,        { 146, 12, 300, 28 },   true },
        { "news view",         &e.getNewsView(),         &area,        { 35, 42, 522, 160 },   false },
        { "tooltip strip",     &e.getTooltipWindow(),    &e.getBottomStrip(), { 0, 0, 1096, 24 }, true },
    };

    // The tab group's parameter arrives asynchronously and chooses the visible grid.
    GuiHarness::pumpMessages (50);

    // Checked only after the pump, so the tab choice that arrives later has settled before any
    // visibility is compared.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_EQ (row.child->getParentComponent(), row.parent);
        EXPECT_EQ (row.child->getBounds(), row.bounds);
        EXPECT_EQ (row.child->isVisible(), row.visible);
    }

    // The speakers sit beside the menu, centred at (134, 24) and (410, 24) in the holder.
    EXPECT_EQ (e.getSpeakerLeft().getParentComponent(), &holder);
    EXPECT_EQ (e.getSpeakerRight().getParentComponent(), &holder);
    // The holder's centre is x 272. The menu covers x 150 to 394, so the centres at 134 and 410
    // each sit 16 outside the menu and 138 from the middle.
    EXPECT_EQ (e.getSpeakerLeft().getBounds().getCentre(), juce::Point<int> (134, 24));
    EXPECT_EQ (e.getSpeakerRight().getBounds().getCentre(), juce::Point<int> (410, 24));

    // Stacking order, back to front.
    EXPECT_EQ (childrenOf (e), (std::vector<juce::Component*> { &background, &e.getPreviewDialog(), &e.getAccountDialog(),
                                                                &e.getUpdateDialog() }));
    // The dialogs and the onboarding view come after the panel and the strip, so they are drawn in
    // front of them.
    EXPECT_EQ (childrenOf (background), (std::vector<juce::Component*> { &e.getTopBar(), &e.getRoomView(), &e.getSettingsPage(),
                                                                         &panel, &e.getBottomStrip(), &e.getErrorDialog(),
                                                                         &e.getSmallDialog(), &e.getOnboardingView() }));
    // The content area is added last, so it is the panel's front-most child, above the holder it
    // overlaps.
    EXPECT_EQ (childrenOf (panel), (std::vector<juce::Component*> { &e.getBinauralProfileView(), &e.getMetersView(), &holder, &area }));
    EXPECT_EQ (childrenOf (area), (std::vector<juce::Component*> { &e.getRoomGrid(), &e.getHeadphoneGrid(), &e.getTabGroup(),
                                                                   &e.getNewsView() }));
}

namespace
{
    // Goes through the hidden processor's private parameter tree, not the public one. The id must
    // exist there, as the returned pointer is used unchecked, and the value is the normalised 0 to
    // 1 one.
    void setPrivateParameter (OrbisonicAudioProcessor& processor, const char* id, float value)
    {
        processor.hiddenProcessor.privateParameters.getParameter (id)->setValueNotifyingHost (value);
    }

    /** Runs a call on a thread of its own and waits for it, as a service thread would make it. */
    void fromAnotherThread (const std::function<void()>& call)
    {
        // Joined before returning, so the call has finished when the test's next line runs.
        // Anything the editor defers is then still waiting for a tick.
        std::thread thread (call);
        thread.join();
    }
}

TEST_F (EditorWindowTest, OpensInTheStoredState)
{
    // One row per stored state. filter, order and direction each go to two entries, and the checks
    // expect both grids to show the same value.
    struct Case
    {
        const char* name;
        juce::int64 item, compensation, profile;
        float safeHeadroom, selectedView;
        int filter, order;
        bool direction;
    };

    // "SelectedView" is a choice of three: 0.5 is Headphones.
    const Case cases[] {
        { "room, defaults",                 1,   0,   0, 0.0f, 0.0f, 1, 1, false },
        { "no selection, lock, headphones", 0, 999, 999, 1.0f, 0.5f, 2, 2, true },
        { "unknown item",                  77,   0,   0, 0.0f, 0.0f, 1, 3, false },
    };

    // Every case shares one processor and writes every field, so no value carries over from the
    // case before it. Each case opens and closes its own editor.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& p = processor();
        p.setNonParameterData (0, juce::var (c.item));
        p.setNonParameterData (2, juce::var (c.compensation));
        p.setNonParameterData (3, juce::var (c.profile));
        // Entries 7 to 9 and 10 to 12 receive the same values, and each grid's filter, sort and
        // direction boxes are compared with them below.
        for (int entry : { 7, 10 })
            p.setNonParameterData (entry, c.filter);
        for (int entry : { 8, 11 })
            p.setNonParameterData (entry, c.order);
        for (int entry : { 9, 12 })
            p.setNonParameterData (entry, c.direction);
        setPrivateParameter (p, "SafeHeadroom", c.safeHeadroom);
        setPrivateParameter (p, "SelectedView", c.selectedView);

        auto editor = openEditor();
        auto& e = *editor;
        // SelectedView's three choices normalise to 0, 0.5 and 1, so 0.25 splits the first choice
        // from the rest. The cases use 0 (rooms) and 0.5 (headphones).
        const auto headphonesTab = c.selectedView > 0.25f;
        // The tab choice is applied asynchronously. Waiting for the grid's visibility, then
        // pumping 30 more messages, lets the selections settle before they are read.
        EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return e.getHeadphoneGrid().isVisible() == headphonesTab; }, 5000));
        GuiHarness::pumpMessages (30);

        // Of the stored items only 1 is shown. Items 0 and 77 leave the grid showing 0 and hide
        // the holder.
        EXPECT_EQ (e.getPlaybackSystemHolder().isVisible(), c.item == 1);
        EXPECT_EQ (e.getRoomGrid().getShownRoomId(), c.item == 1 ? 1 : 0);
        // No case writes entry 1, and the headphone grid shows 0 in each case.
        EXPECT_EQ (e.getHeadphoneGrid().getShownHeadphonesId(), 0);
        // At most one tile is toggled, the one whose id equals the stored item. For items 0 and 77
        // none is.
        for (auto& [id, tile] : e.getRoomGrid().getTiles())
            EXPECT_EQ (tile->getToggleState(), id == c.item);

        // The case storing 999 still expects id 1 in both menus, so a stored id with no entry ends
        // on the first one.
        EXPECT_EQ (e.getBinauralProfileView().compensationMenu.getSelectedId(), 1);
        EXPECT_EQ (e.getBinauralProfileView().profileMenu.getSelectedId(), 1);

        // The lock follows the private SafeHeadroom value: 1.0 shows the lock image and disables
        // the volume knob, while 0.0 does the reverse.
        const auto lockOn = c.safeHeadroom > 0.5f;
        EXPECT_EQ (e.getMetersView().lockImage.isVisible(), lockOn);
        EXPECT_EQ (e.getMetersView().volumeKnob.isEnabled(), ! lockOn);

        EXPECT_EQ (e.getRoomGrid().isVisible(), ! headphonesTab);
        EXPECT_EQ (e.getRoomGrid().getFilterBox().getSelectedId(), c.filter);
        EXPECT_EQ (e.getRoomGrid().getSortBox().getSelectedId(), c.order);
        EXPECT_EQ (e.getRoomGrid().getDirectionButton().getToggleState(), c.direction);
        EXPECT_EQ (e.getHeadphoneGrid().getFilterBox().getSelectedId(), c.filter);
        EXPECT_EQ (e.getHeadphoneGrid().getSortBox().getSelectedId(), c.order);
        EXPECT_EQ (e.getHeadphoneGrid().getDirectionButton().getToggleState(), c.direction);
    }
}

TEST_F (EditorWindowTest, BuiltOnAHostsThreadUnderTheMessageLockItShowsTheSelectionAndDecodesTheLargePicturesAhead)
{
    // A plug-in's editor is built on the host's thread while it holds the message thread's lock.
    processor().setNonParameterData (0, juce::var ((juce::int64) 2));
    // Clears the decoded-pixel cache, so the decode checks below reflect only what this editor
    // does.
    LazyImagePixels::releaseDecodedPixels();
    std::unique_ptr<OrbisonicAudioProcessorEditor> editor;
    std::atomic<bool> built { false };

    // A MessageManagerLock taken on another thread waits until the message thread serves it. The
    // thread cannot finish on its own.
    std::thread host ([&]
    {
        const juce::MessageManagerLock locked;
        editor = openEditor();
        built = true;
    });

    // Pumping messages here is what grants the host thread's lock. Joining first would wait on a
    // thread that is waiting on this one.
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return built.load(); }, 30000));
    host.join();
    // Read after the join, so the assignment made on the host thread is visible here.
    ASSERT_NE (editor, nullptr);

    // The stored room at once, not at the first tick.
    EXPECT_EQ (editor->getRoomGrid().getShownRoomId(), 2);

    // The room's picture and the bottom panel's are decoded without a frame drawn; the pictures
    // of what is hidden (the settings page's) are not.
    const auto pictureOf = [] (OVComponentWithBackgroundImg& view)
    {
        auto scale = 1.0f;
        // A view with no background image yields an invalid Image, which the bounds assertions
        // below would then reject.
        return view.backgroundImage != nullptr ? view.backgroundImage->getBestImage (scale) : juce::Image();
    };

    const auto room = pictureOf (editor->getRoomView());
    const auto panel = pictureOf (editor->getBottomPanel());
    const auto settings = pictureOf (editor->getSettingsPage());
    // Each picture's size matches its view's bounds in the layout test: 1096 by 360 for the room,
    // 1096 by 263 for the panel.
    ASSERT_EQ (room.getBounds(), juce::Rectangle<int> (1096, 360));
    ASSERT_EQ (panel.getBounds(), juce::Rectangle<int> (1096, 263));
    ASSERT_TRUE (settings.isValid());
    // Decoding ahead can finish after construction, so the test pumps until both are done instead
    // of checking at once.
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return LazyImagePixels::isDecoded (room) && LazyImagePixels::isDecoded (panel); }, 30000));
    EXPECT_FALSE (LazyImagePixels::isDecoded (settings));

    // The last editor to close lets go of every picture, those decoded ahead included.
    editor.reset();
    // The only editor is gone, so the cache must hold no image at all, the pictures decoded ahead
    // included.
    EXPECT_EQ (LazyImagePixels::countDecodedImages(), 0);
}

TEST_F (EditorWindowTest, TimerShowsWhatOtherThreadsReportedInItsEndState)
{
    auto editor = openEditor();
    auto& e = *editor;
    auto& topBar = e.getTopBar();
    // A first tick applies whatever was pending when the editor opened, so each step below sees
    // only its own reports.
    e.timerCallback();

    struct Step
    {
        const char* name;
        std::vector<std::tuple<bool, bool, bool, const char*>> calls;   // running, no internet, problem, message
        bool spinner, badge, noticeShown;
        const char* noticeText;
    };

    // Only the last call of a step counts. In the second step, offline with a problem shows the
    // badge but no notice. In the third, the service's message is set as the notice text while the
    // dialog stays hidden.
    const Step steps[] {
        { "starts",                    { { true, false, false, "" } },                                true,  false, false, "" },
        { "starts and ends offline",   { { true, true, false, "" }, { false, true, true, "" } },      false, true,  false, "" },
        { "ends without a problem",    { { false, false, false, "All good" } },                       false, false, false, "All good" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        fromAnotherThread ([&]
        {
            for (const auto& [running, offline, problem, message] : step.calls)
                e.setStartUpStatus (running, offline, problem, message);
        });
        // One tick applies all of the step's reports at once.
        e.timerCallback();

        EXPECT_EQ (topBar.startUpSpinner.isVisible(), step.spinner);
        EXPECT_EQ (topBar.noInternetBadge.isVisible(), step.badge);
        EXPECT_EQ (e.getSmallDialog().isVisible(), step.noticeShown);
        EXPECT_EQ (e.getSmallDialog().getMessageText().getText(), step.noticeText);
    }

    // A problem shows the fixed maintenance notice in place of the service's text.
    fromAnotherThread ([&] { e.setStartUpStatus (false, false, true, "Service text"); });
    e.timerCallback();
    EXPECT_TRUE (e.getSmallDialog().isVisible());
    // Mode 0, as in the start-up test where the backend refuses.
    EXPECT_EQ (e.getSmallDialog().getMode(), 0);
    EXPECT_NE (e.getSmallDialog().getMessageText().getText(), "Service text");

    // "PluginState" switched off from the host's thread: the room view is dimmed at the next tick.
    fromAnotherThread ([&] { processor().parameters.getParameter ("PluginState")->setValueNotifyingHost (0.0f); });
    // The host's change lands only at this tick, which dims and disables the room view.
    e.timerCallback();
    EXPECT_TRUE (e.getRoomView().isPluginOff());
    EXPECT_FALSE (e.getRoomView().isEnabled());

    fromAnotherThread ([&] { setPrivateParameter (processor(), "SafeHeadroom", 1.0f); });
    e.timerCallback();
    EXPECT_TRUE (e.getMetersView().lockImage.isVisible());
    EXPECT_FALSE (e.getMetersView().volumeKnob.isEnabled());

    // A selection re-applied while the host restores its state waits for the tick.
    processor().setNonParameterData (0, juce::var ((juce::int64) 2));
    fromAnotherThread ([&] { e.updateFromNonParameterData(); });
    // The editor still shows room 1, the one it opened with, because the re-applied selection
    // waits for the tick.
    EXPECT_EQ (e.getRoomGrid().getShownRoomId(), 1);
    e.timerCallback();
    EXPECT_EQ (e.getRoomGrid().getShownRoomId(), 2);
}

TEST_F (EditorWindowTest, AContentChangeReachesGridsMenusAndNewsOnTheNextTick)
{
    auto editor = openEditor();
    auto& e = *editor;
    // A first tick clears start-up state before the news checks.
    e.timerCallback();
    auto& library = processor().getContentLoader();
    auto& newsToggle = *e.getTabGroup().newsToggle;
    auto& marker = *e.getTabGroup().unreadMarker;

    // No news is loaded yet, so the news tab is disabled and no unread marker shows.
    EXPECT_FALSE (newsToggle.isEnabled());
    EXPECT_FALSE (marker.isVisible());

    // A room and a news item arrive on a service thread.
    fixtures::ContentTreeWriter::Room room;
    // Room 3 is written into the user content folder for spaces and loaded from the other thread
    // below.
    room.id = 3;
    room.name = "Chapel";
    const auto folder = juce::File (juce::String (fixtures::ContentTreeWriter::writeRoom (
        std::filesystem::path (getUserContentFolder (dcSpace).getFullPathName().toStdString()), room).string()));
    const auto newsFolder = std::filesystem::path (getUserContentFolder (dcNews).getFullPathName().toStdString());

    struct NewsCase { const char* name; int wasRead; bool writeImage; bool toggleEnabled, markerVisible; };
    const NewsCase newsCases[] {
        { "unread",       0, true,  true,  true },
        { "read",         1, true,  true,  false },
        { "no picture",   0, false, false, true },
    };

    fromAnotherThread ([&]
    {
        // An ASSERT inside the lambda returns only from the lambda. A load failure still lets the
        // thread raise the change.
        ASSERT_TRUE (library.loadSpaceFolder (folder, true));
        library.getImageRegistry()->addImagesFromFolder (folder);
        e.raiseContentChanged();
    });
    // The grid only rebuilds on the tick, so the tile is still absent after the report.
    EXPECT_EQ (e.getRoomGrid().findTile (3), nullptr);
    e.timerCallback();
    EXPECT_NE (e.getRoomGrid().findTile (3), nullptr);

    // The news folder is wiped each time, so only the case's one item, id 40, is loaded. A missing
    // picture disables the tab, while unread still shows the marker.
    for (const auto& c : newsCases)
    {
        SCOPED_TRACE (c.name);
        getUserContentFolder (dcNews).deleteRecursively();
        fixtures::ContentTreeWriter::News news;
        news.id = 40;
        news.wasRead = c.wasRead;
        news.writeImage = c.writeImage;
        news.imgName = c.writeImage ? "NewsImage.png" : "Missing.png";
        fixtures::ContentTreeWriter::writeNews (newsFolder, news);

        fromAnotherThread ([&] { library.loadNewsFolder(); e.raiseContentChanged(); });
        e.timerCallback();
        EXPECT_EQ (newsToggle.isEnabled(), c.toggleEnabled);
        EXPECT_EQ (marker.isVisible(), c.markerVisible);
    }
}

namespace
{
    /** A report of the services to the processor, made on a thread of its own as the services
        make it, then applied by the processor's timer on the message thread. */
    void reportLogin (OrbisonicAudioProcessor& processor, bool success)
    {
        // On success the tokens go into the API wrapper before the report. A failure leaves
        // whatever tokens were stored earlier untouched.
        TokensDescription tokens;
        tokens.loginSuccessful = success;
        tokens.username = success ? "anna@example.org" : "";
        auto handler = processor.getServices().getContentStatusHandler();

        if (success)
            handler->getAPIWrapper()->setTokens (tokens);

        fromAnotherThread ([&] { handler->callListener ([&] (ContentStatusListener& l) { l.loginStateChanged (tokens); }); });
        processor.timerCallback();
    }
}

TEST (EditorWindowStartUpTest, AServiceProblemReportedBeforeOpeningShowsTheNoticeAtTheFirstTick)
{
    // The connection probe reaches a listener on loopback; the service's address refuses.
    juce::StreamingSocket probe, refused;
    // Port 0 lets the system pick a free port. The probe keeps listening for the whole test.
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    ASSERT_TRUE (refused.createListener (0, "127.0.0.1"));
    const auto refusedPort = refused.getBoundPort();
    // Bound, then closed, so the port is known and nothing is listening on it, and connections to
    // it are refused.
    refused.close();

    // Both overrides are declared before the fixture, so they are already set when it is built,
    // and they are undone only after it is destroyed.
    const ScopedEnvironment probeEndpoint ("VS_PROBE_ENDPOINT", ("127.0.0.1:" + juce::String (probe.getBoundPort())).toRawUTF8());
    const ScopedEnvironment origin ("VS_SERVICE_ORIGIN", ("http://127.0.0.1:" + juce::String (refusedPort)).toRawUTF8());
    FixtureProcessor fixture;
    waitForStartUp (fixture.processor);

    juce::String message;
    const auto& facade = *fixture.processor.getServices().getContentStatusHandler()->getAPIWrapper();
    // The probe reaches its listener but the backend refuses, so the start-up reports a problem
    // with a non-empty message.
    ASSERT_TRUE (facade.isInternetAvailable());
    ASSERT_FALSE (facade.getBackendStatus (message));
    ASSERT_TRUE (message.isNotEmpty());

    auto editor = std::make_unique<OrbisonicAudioProcessorEditor> (fixture.processor);
    // Although reported before the editor existed, the notice waits for the first tick.
    EXPECT_FALSE (editor->getSmallDialog().isVisible());
    editor->timerCallback();
    EXPECT_TRUE (editor->getSmallDialog().isVisible());
    EXPECT_EQ (editor->getSmallDialog().getMode(), 0);
}

TEST_F (EditorWindowTest, LogInResultsOpenTheDialogOnFailureAndStartTheTourOnceOnTheFirstSuccess)
{
    auto editor = openEditor();
    auto& e = *editor;
    e.timerCallback();
    auto& account = e.getAccountDialog();
    auto& tour = e.getOnboardingView();
    // The onboarding tour only starts on a first success when nothing has been remembered yet.
    ASSERT_FALSE (processor().getSettingsHandler().getOnboardShown());

    // A failed log-in opens the closed dialog with its message.
    EXPECT_FALSE (account.isVisible());
    reportLogin (processor(), false);
    e.timerCallback();
    EXPECT_TRUE (account.isVisible());
    EXPECT_EQ (account.getMessageText().getText().trim(), juce::String ("Log in process failed!"));
    EXPECT_FALSE (tour.isVisible());
    // Closed so the next step can show that a success does not reopen it.
    account.closeDialog();

    // The first successful log-in starts the tour from its first page and remembers it.
    reportLogin (processor(), true);
    e.timerCallback();
    EXPECT_TRUE (tour.isVisible());
    EXPECT_EQ (tour.getCurrentPage(), 0);
    EXPECT_TRUE (processor().getSettingsHandler().getOnboardShown());
    EXPECT_TRUE (account.isLoggedIn());
    EXPECT_FALSE (account.isVisible());      // a log-in that did not come from the dialog shows no message

    // Hidden by hand. The next success finds the tour already remembered, so even two ticks leave
    // it hidden.
    tour.setVisible (false);
    reportLogin (processor(), true);
    e.timerCallback();
    e.timerCallback();
    EXPECT_FALSE (tour.isVisible());
}

TEST_F (EditorWindowTest, OpeningNewsHidesTheMarkerAndMarksTheNewsReadOnce)
{
    fixtures::ContentTreeWriter::News news;
    news.wasRead = 0;
    const auto newsFile = fixtures::ContentTreeWriter::writeNews (
        std::filesystem::path (getUserContentFolder (dcNews).getFullPathName().toStdString()), news);
    // Loaded before the editor opens, so the unread marker shows at once, with no tick.
    processor().getContentLoader().loadNewsFolder();

    auto editor = openEditor();
    auto& e = *editor;
    auto& marker = *e.getTabGroup().unreadMarker;
    EXPECT_TRUE (marker.isVisible());

    // The read flag is written to the file during this call; the check follows with no pump or
    // tick.
    e.onContentTabChanged (SpaceHeadphonesNewsGroup::newsKey);
    EXPECT_FALSE (marker.isVisible());
    EXPECT_TRUE (e.getNewsView().isVisible());
    EXPECT_TRUE (juce::File (newsFile.string()).loadFileAsString().contains ("\"WasRead\": true"));

    // A later refresh keeps it read; opening the tab again writes nothing.
    const auto written = juce::File (newsFile.string()).getLastModificationTime();
    e.raiseContentChanged();
    e.timerCallback();
    EXPECT_FALSE (marker.isVisible());
    e.onContentTabChanged (SpaceHeadphonesNewsGroup::spacesKey);
    e.onContentTabChanged (SpaceHeadphonesNewsGroup::newsKey);
    EXPECT_EQ (juce::File (newsFile.string()).getLastModificationTime(), written);
}

TEST_F (EditorWindowTest, ClicksOnTheBandThatTheBottomPanelHidesChangeNothingOnAnySettingsCategory)
{
    auto editor = openEditor();
    auto& e = *editor;
    auto& page = e.getSettingsPage();
    // The editor is made visible so that getComponentAt finds components, as it would in a host's
    // window.
    e.setVisible (true);    // as in a host's window: hit tests find only visible components
    GuiHarness::pumpMessages (50);
    GuiHarness::click (*e.getTopBar().settingsButton);
    ASSERT_TRUE (page.isVisible());

    // The panel's opaque picture covers the page's lowest rows.
    const auto band = e.getBottomPanel().getBounds().getIntersection (page.getBounds());
    // From the panel's top at 345 to the page's bottom at 32 + 361 = 393, across the full width of
    // 1096.
    ASSERT_EQ (band, juce::Rectangle<int> (0, 345, 1096, 48));

    // The processor's whole saved state, compared as raw bytes before and after the clicks.
    const auto state = [&]
    {
        juce::MemoryBlock block;
        processor().getStateInformation (block);
        return block;
    };

    // Every category has its own content, so each one is opened and clicked separately.
    for (int category = 0; category < SettingsInnerComponent::numCategories; ++category)
    {
        SCOPED_TRACE (category);
        GuiHarness::click (page.getMenuEntry (category));
        GuiHarness::pumpMessages (30);

        const auto stateBefore = state();
        const auto settingsBefore = PersistanceSettingsHandler::getDefaultFile().loadFileAsString();
        // A click that scrolled the page would move this position.
        const auto viewTop = page.getViewport().getViewPositionY();
        int reachedThePage = 0;

        // 48 rows by 1096 columns, so 52608 points for each category.
        for (int y = band.getY(); y < band.getBottom(); ++y)
        {
            for (int x = band.getX(); x < band.getRight(); ++x)
            {
                // The component that the window would give a click at that point.
                auto* target = e.getComponentAt (x, y);
                ASSERT_NE (target, nullptr);

                // Any hit on the page or its children means the panel failed to cover that point.
                if (target == &page || page.isParentOf (target))
                    ++reachedThePage;

                // The room's playback-system menu shows over the panel and opens a pop-up, which
                // needs a screen: it is the one visible control of the band and is left alone.
                if (dynamic_cast<juce::ComboBox*> (target) != nullptr || target->findParentComponentOfClass<juce::ComboBox>() != nullptr)
                    continue;

                // The point is in the editor's coordinates and is converted into the target's own
                // before the press and release.
                const auto local = target->getLocalPoint (&e, juce::Point<float> ((float) x, (float) y));
                GuiHarness::mouseDown (*target, local);
                GuiHarness::mouseUp (*target, local, local);
            }
        }

        GuiHarness::pumpMessages (30);
        EXPECT_EQ (reachedThePage, 0);
        EXPECT_TRUE (page.isVisible());
        EXPECT_EQ (page.getViewport().getViewPositionY(), viewTop);
        EXPECT_EQ (PersistanceSettingsHandler::getDefaultFile().loadFileAsString(), settingsBefore);
        // Compares the two memory blocks byte for byte.
        EXPECT_TRUE (state() == stateBefore);
    }
}
