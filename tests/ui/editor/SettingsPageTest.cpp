/*
 * Tests the settings page: a category menu at the left, a scrolling column of stacked category
 * panels at the right, a close cross and a title. The fixture builds the page from test images, a
 * listener that records what reaches the editor, and the private parameter state with its
 * identifier list. Menu clicks scroll the column, and the menu marker follows the resulting scroll
 * position rather than the click, so tests check view top and marker together. Other tests cover
 * showing and hiding, log-out, control tags, applying saved settings, link placement and the
 * auto-bypass switch's binding to its parameter.
 */
#include "support/GuiHarness.h"
#include "plugin/PersistanceSettingsHandler.h"
#include "support/RecordingControlsListener.h"
#include "support/TestEnvironment.h"
#include "support/ViewParameters.h"
#include "ui/editor/SettingsComponent.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Action = OVControlsListener::ControlAction;

    struct SettingsPageTest : ::testing::Test
    {
        SettingsPageTest()
        {
            // All geometry below is checked against these bounds.
            page.setBounds (0, 32, 1096, 361);
        }

        SettingsInnerComponent& inner()  { return page.getInner(); }
        int viewTop()                    { return page.getViewport().getViewPositionY(); }
        int marker()                     { return page.getMenu().getSelectedIndex(); }

        /** Scrolls the column by hand (as the scroll bar or the wheel does). */
        void scrollTo (int top)          { page.getViewport().setViewPosition (0, top); }

        SharedOrbisonicLookAndFeel lookAndFeel;
        ViewParameters parameters;
        std::unique_ptr<MRImagesContainer> images = ViewParameters::images (
            { "Settings_background", "menu_selector", "Button_M", "ORBISONIC_ONOFF" }, { "xclose_svg" });
        RecordingControlsListener editor;
        // Declared last, so the images, listener and parameter state it takes are built before it.
        SettingsComponent page { *images, &editor, parameters.privateHost.state, parameters.privateIds };
    };
}

TEST_F (SettingsPageTest, ColumnMenuCloseCrossAndTitleGeometry)
{
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 32, 1096, 361));
    // The column view is 320 px high, less than the content, so it scrolls.
    EXPECT_EQ (page.getViewport().getBounds(), juce::Rectangle<int> (305, 38, 785, 320));
    EXPECT_EQ (page.getViewport().getViewedComponent(), &inner());
    EXPECT_EQ (inner().getWidth(), 777);
    // 671 is the bottom of the last stacked child: 611 + 60.
    EXPECT_EQ (inner().getHeight(), 671);

    const auto& stacked = inner().getStackedChildren();
    ASSERT_EQ (stacked.size(), 5);
    // The tops add up the heights: 0 + 163 = 163, + 122 = 285, + 204 = 489, + 122 = 611.
    const int tops[] = { 0, 163, 285, 489, 611 };
    const int heights[] = { 163, 122, 204, 122, 60 };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (stacked[i]->getBounds(), juce::Rectangle<int> (0, tops[i], 761, heights[i])) << i;
        EXPECT_EQ (inner().categoryTop (i), tops[i]);
    }
    // An index past the last child gives 0.
    EXPECT_EQ (inner().categoryTop (5), 0);
    EXPECT_EQ (inner().categoryIndexAt (162), 0);
    EXPECT_EQ (inner().categoryIndexAt (163), 1);
    EXPECT_EQ (inner().categoryIndexAt (670), 4);
    // Each range includes its top and excludes its bottom: 162 is in 0 and 163 in 1; 671, past the
    // content, gives 0.
    EXPECT_EQ (inner().categoryIndexAt (671), 0);
    EXPECT_TRUE (inner().isCategoryVisible (3));
    // Index 4, the 60 px child with no menu entry, counts as not visible.
    EXPECT_FALSE (inner().isCategoryVisible (4));

    // The largest scroll position shows the content's last 320 px.
    scrollTo (10000);
    // The top stops at 671 - 320 = 351.
    EXPECT_EQ (viewTop(), 351);
    EXPECT_FALSE (page.getViewport().getHorizontalScrollBar().isVisible());

    // Four entries 30 px apart, each 28 px high, fit in the 180 px menu.
    EXPECT_EQ (page.getMenu().getBounds(), juce::Rectangle<int> (15, 50, 244, 180));
    EXPECT_EQ (page.getMenu().getHighlight().getWidth(), 244);
    EXPECT_EQ (page.getMenu().getHighlight().getHeight(), 28);
    const char* names[] = { "User account", "Version", "Options", "Resources" };
    for (int i = 0; i < 4; ++i)
    {
        auto& entry = page.getMenuEntry (i);
        EXPECT_EQ (entry.getBounds(), juce::Rectangle<int> (0, 30 * i, 244, 28)) << i;
        EXPECT_EQ (entry.getTag(), i);
        EXPECT_EQ (entry.getOnText(), names[i]);
        EXPECT_EQ (entry.getOffText(), names[i]);
        // The first four stacked children carry the same titles as the menu entries.
        EXPECT_EQ (dynamic_cast<CategoryComponent*> (stacked[i])->getTitleLabel().getText(), names[i]);
    }

    EXPECT_EQ (page.getCloseButton().getBounds(), juce::Rectangle<int> (1064, 4, 24, 24));
    // The close cross reports tag 15.
    EXPECT_EQ (page.getCloseButton().getTag(), 15);
    EXPECT_EQ (page.getTitleLabel().getBounds(), juce::Rectangle<int> (400, 0, 296, 32));
    EXPECT_EQ (page.getTitleLabel().getText(), "Settings");
}

TEST_F (SettingsPageTest, TheMarkerFollowsTheCategoryAQuarterDownTheViewOrTheBottom)
{
    // Menu clicks: the requested top is clamped; the marker follows the scroll notification.
    struct Click { int entry; int expectedTop; int expectedMarker; };
    // The probe lies a quarter down the view, 320 / 4 = 80 px. Entry 3 asks for top 489, which
    // clamps to 351; its probe 431 is in Options, but 351 + 320 reaches the bottom, so Resources
    // is marked. Entry 2's view ends at 285 + 320 = 605, short of the spacer at 611, so it stays
    // on Options.
    const Click clicks[] = {
        { 3, 351, 3 },   // probe 431 lies in "Options", but the view reaches the bottom
        { 0, 0, 0 },
        { 2, 285, 2 },   // probe 365, view end 605 short of 611: stays on "Options"
        { 1, 163, 1 },
        { 2, 285, 2 },
    };
    for (const auto& click : clicks)
    {
        GuiHarness::click (page.getMenuEntry (click.entry));
        EXPECT_EQ (viewTop(), click.expectedTop) << click.entry;
        EXPECT_EQ (marker(), click.expectedMarker) << click.entry;
        // The highlight moves 30 px per entry.
        EXPECT_EQ (page.getMenu().getHighlight().getY(), 30 * click.expectedMarker);
    }

    // By hand: the probe lies 80 px below the top; from 291 on the view reaches into the spacer, so "Resources" is marked.
    struct Scroll { int top; int expectedMarker; };
    // Top 82 puts the probe at 162, still in category 0, and 83 at 163; 204 and 205 cross 285 the
    // same way. At 291 the view ends at 611, the spacer's top, so Resources is marked.
    const Scroll scrolls[] = { { 82, 0 }, { 83, 1 }, { 204, 1 }, { 205, 2 }, { 290, 2 }, { 291, 3 }, { 320, 3 }, { 351, 3 }, { 0, 0 } };
    for (const auto& scroll : scrolls)
    {
        scrollTo (scroll.top);
        EXPECT_EQ (viewTop(), scroll.top);
        EXPECT_EQ (marker(), scroll.expectedMarker) << scroll.top;
    }

    // At the top already, "User account" changes no position: no notification, no marker move.
    page.getMenu().selectItem (2);
    GuiHarness::click (page.getMenuEntry (0));
    EXPECT_EQ (viewTop(), 0);
    EXPECT_EQ (marker(), 2);

    // The page's own navigation never reaches the editor.
    EXPECT_TRUE (editor.reports.empty());
}

TEST_F (SettingsPageTest, ShowingOrHidingStartsAtTheTopOnUserAccount)
{
    // Each pass first scrolls to Resources, so the reset to top and User account shows both when
    // showing and when hiding.
    for (const bool show : { true, false, true })
    {
        GuiHarness::click (page.getMenuEntry (3));
        ASSERT_EQ (marker(), 3);
        page.setVisible (show);
        EXPECT_EQ (page.isVisible(), show);
        EXPECT_EQ (viewTop(), 0);
        EXPECT_EQ (marker(), 0);
    }

    GuiHarness::click (page.getMenuEntry (2));
    // The close cross hides the page and resets it the same way.
    GuiHarness::click (page.getCloseButton());
    EXPECT_FALSE (page.isVisible());
    EXPECT_EQ (viewTop(), 0);
    EXPECT_EQ (marker(), 0);
}

TEST_F (SettingsPageTest, LogOutRunsTheCallbackOnceAndHidesOrDoesNothingWithoutOne)
{
    page.setVisible (true);
    // Without logOutCallback the click still reports tag 25 to the editor, but the page stays
    // visible.
    GuiHarness::click (inner().logOutButton);
    EXPECT_TRUE (page.isVisible());
    EXPECT_EQ (editor.tagsOf (Action::buttonClicked), (std::vector<int> { 25 }));

    int calls = 0;
    // With a callback returning true, one click runs it once, hides the page and reports tag 25
    // again.
    page.logOutCallback = [&] { ++calls; return true; };
    GuiHarness::click (inner().logOutButton);
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (page.isVisible());
    EXPECT_EQ (editor.tagsOf (Action::buttonClicked), (std::vector<int> { 25, 25 }));
}

TEST_F (SettingsPageTest, RowControlsCarryTheirTagsAndReportToTheEditor)
{
    struct Row { juce::Button* control; int tag; };
    // Tags run 26 to 34 without 32; the auto-bypass switch, tag 2, is not clicked here.
    const Row rows[] = {
        { &inner().accountLink, 26 }, { &inner().checkUpdatesButton, 27 }, { &inner().tooltipsSwitch, 28 },
        { &inner().onboardingSwitch, 29 }, { &inner().usageDataSwitch, 30 }, { &inner().learnMoreLink, 31 },
        { &inner().onlineGuideLink, 33 }, { &inner().supportLink, 34 },
    };

    std::vector<int> expected;
    for (const auto& row : rows)
    {
        // Every row control is also an OVControlBase, so the cast gives a tag.
        EXPECT_EQ (dynamic_cast<OVControlBase*> (row.control)->getTag(), row.tag);
        GuiHarness::click (*row.control);
        expected.push_back (row.tag);
    }
    EXPECT_EQ (editor.tagsOf (Action::buttonClicked), expected);
    EXPECT_EQ (inner().autoBypassSwitch.getTag(), 2);

    // The links hold no address: a click only reports the tag.
    for (auto* link : { &inner().accountLink, &inner().learnMoreLink, &inner().onlineGuideLink, &inner().supportLink })
    {
        // The URLs are empty, so a click only reports the tag.
        EXPECT_TRUE (link->getURL().isEmpty());
        EXPECT_EQ (link->findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xffd9d9d9));
        EXPECT_EQ (link->getHeight(), 39);
    }

    EXPECT_EQ (inner().versionLabel.getText(), "Venue Simulacrum 1.1.0");
    EXPECT_EQ (inner().checkUpdatesButton.getWidth(), 100);
    EXPECT_EQ (inner().checkUpdatesButton.getHeight(), 28);

    page.setAccount (true, "listener@example.org");
    // setAccount with true puts the given name in the account label.
    EXPECT_EQ (inner().accountNameLabel.getText(), "listener@example.org");
    page.setTooltipsToggle (false);
    EXPECT_FALSE (inner().tooltipsSwitch.getToggleState());
}

TEST_F (SettingsPageTest, TheSwitchesTakeTheSettingsWithoutTellingTheEditor)
{
    // The settings file sits in the test scratch folder.
    PersistanceSettingsHandler settings (TestEnvironment::getScratchFolder().getChildFile ("SettingsPage").getChildFile ("Settings.json"));

    for (const bool on : { false, true, false })
    {
        settings.setTooltipsEnabled (on);
        // The two switches get opposite values on each pass, so swapped bindings would fail.
        settings.setSendUsageData (! on);
        page.applySettings (settings);
        EXPECT_EQ (inner().tooltipsSwitch.getToggleState(), on);
        EXPECT_EQ (inner().usageDataSwitch.getToggleState(), ! on);
    }

    // Applying settings reports nothing to the editor.
    EXPECT_TRUE (editor.reports.empty());
}

TEST_F (SettingsPageTest, LinksSitAtTheLeftAndLearnMoreRightAfterTheLabelText)
{
    auto& row = inner().usageDataRow;
    const auto& label = row.getLabel();
    // Where the label's text ends: the label's x plus the text's width in the label's font,
    // rounded up.
    const auto textEnd = label.getX() + (int) std::ceil (label.getFont().getStringWidthFloat ("Send usage data?"));

    EXPECT_EQ (inner().learnMoreLink.getParentComponent(), &row);
    // Learn more starts 10 px after that point, at the row's top.
    EXPECT_EQ (inner().learnMoreLink.getPosition(), juce::Point<int> (textEnd + 10, 0));
    EXPECT_GT (inner().learnMoreLink.getWidth(), 20);

    // The switch stays at the right end of the row: the strip ends 5 px before the row's end.
    EXPECT_EQ (inner().usageDataSwitch.getRight(), row.getWidth() - 5);
    // The switch is 34 by 18.
    EXPECT_EQ (inner().usageDataSwitch.getWidth(), 34);
    EXPECT_EQ (inner().usageDataSwitch.getHeight(), 18);

    // The other links start 10 px from the left.
    for (auto* link : { &inner().accountLink, &inner().onlineGuideLink, &inner().supportLink })
        EXPECT_EQ (link->getX(), 10);
}

TEST_F (SettingsPageTest, TheAutoBypassSwitchFollowsItsParameterBothWays)
{
    auto& bypass = inner().autoBypassSwitch;
    // The component ID names the bound parameter, and the switch starts on.
    EXPECT_EQ (bypass.getComponentID(), "AutoBypassRender");
    EXPECT_TRUE (bypass.getToggleState());

    GuiHarness::click (bypass);
    // A click writes 0 to the parameter and reports nothing to the editor.
    EXPECT_EQ (parameters.privateHost.getValue ("AutoBypassRender"), 0.0f);
    EXPECT_TRUE (editor.reports.empty());

    parameters.privateHost.setValue ("AutoBypassRender", 1.0f);
    // The change from the parameter back to the switch is asynchronous, so events are pumped until
    // the switch is on or the limit runs out.
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return bypass.getToggleState(); }, 5000));

    // A short identifier list binds the switch to nothing.
    ParameterIdList shortList { "SelectedView" };
    SettingsComponent unbound (*images, &editor, parameters.privateHost.state, shortList);
    // The unbound switch has an empty ID, and its click leaves the parameter at 1.
    EXPECT_EQ (unbound.getInner().autoBypassSwitch.getComponentID(), "");
    GuiHarness::click (unbound.getInner().autoBypassSwitch);
    EXPECT_EQ (parameters.privateHost.getValue ("AutoBypassRender"), 1.0f);
}

TEST_F (SettingsPageTest, SnapshotsAtEachCategory)
{
    page.setAccount (true, "listener@example.org");
    // With an account set, each of the four categories is selected by menu and captured at scales
    // 1 and 2.
    for (int i = 0; i < 4; ++i)
    {
        GuiHarness::click (page.getMenuEntry (i));
        GuiHarness::snapshot (page, 1.0f, juce::String (i));
        GuiHarness::snapshot (page, 2.0f, juce::String (i));
    }
}
