/*
 * Tests a three-segment tab group (Spaces, Headphones, News) that follows a "SelectedView" value
 * in a shared host state. The fixture builds the group on that state, records every key passed to
 * tabCallback, and reads the toggles' on states in order. The group reports its view
 * asynchronously, so each test pumps the message loop until the expected keys arrive before it
 * checks. The key is the stored value plus one: News is value 2 and key 3, Headphones is value 1
 * and key 2.
 */
#include "support/GuiHarness.h"
#include "support/RecordingControlsListener.h"
#include "support/ViewParameters.h"
#include "ui/editor/SpaceHeadphonesNewsGroup.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    struct ContentTabsTest : ::testing::Test
    {
        ContentTabsTest()
        {
            // The width of 300 is what the first test relies on: the segments fill x 4 to 296,
            // leaving 4 pixels on either side. The offset of 146, 12 does not show in the child
            // bounds, which are relative to the group.
            tabs.setBounds (146, 12, 300, 28);
            // Keys are appended in arrival order, so the tests can compare whole sequences and
            // catch a repeated or missing callback.
            tabs.tabCallback = [this] (int key) { keys.push_back (key); };
        }

        // The states come back in getToggles order, which the tests read as Spaces, Headphones,
        // News.
        std::vector<bool> states() const
        {
            std::vector<bool> on;
            for (const auto& toggle : tabs.getToggles())
                on.push_back (toggle->getToggleState());
            return on;
        }

        // Reads the raw stored value rather than the toggles, so a test can tell the parameter and
        // the display apart.
        float selectedView() const { return parameters.privateHost.getValue ("SelectedView"); }

        SharedOrbisonicLookAndFeel lookAndFeel;
        ViewParameters parameters;
        std::unique_ptr<MRImagesContainer> images = ViewParameters::images (
            { "Toggle_L_left_slice", "Toggle_L_center_slice", "Toggle_L_right_slice" });
        RecordingControlsListener listener;
        // Members are built in declaration order, so images, parameters and listener all exist
        // before the group is constructed with them.
        SpaceHeadphonesNewsGroup tabs { *images, parameters.privateHost.state, parameters.privateIds, &listener };
        std::vector<int> keys;
    };
}

TEST_F (ContentTabsTest, SegmentsSitSideBySideWithTheUnreadDotHiddenInNews)
{
    EXPECT_EQ (tabs.spacesToggle->getBounds(), juce::Rectangle<int> (4, 0, 98, 28));
    EXPECT_EQ (tabs.headphonesToggle->getBounds(), juce::Rectangle<int> (102, 0, 96, 28));
    EXPECT_EQ (tabs.newsToggle->getBounds(), juce::Rectangle<int> (198, 0, 98, 28));

    EXPECT_EQ (tabs.spacesToggle->getOnText(), "Spaces");
    EXPECT_EQ (tabs.headphonesToggle->getOnText(), "Headphones");
    EXPECT_EQ (tabs.newsToggle->getOnText(), "News");
    for (const auto& toggle : tabs.getToggles())
        EXPECT_EQ (toggle->getTag(), -1);

    EXPECT_EQ (tabs.unreadMarker->getParentComponent(), tabs.newsToggle.get());
    // The marker's bounds are in newsToggle's coordinates, near the right end of its 98-pixel
    // width.
    EXPECT_EQ (tabs.unreadMarker->getBounds(), juce::Rectangle<int> (85, 7, 6, 6));
    EXPECT_FALSE (tabs.unreadMarker->isVisible());

    // Spaces shows at once; the parameter's own value (Spaces by default) arrives asynchronously.
    EXPECT_EQ (states(), (std::vector<bool> { true, false, false }));
    // Waits up to 5000 ms for the single key 1; a second key here would mean the initial view was
    // reported twice.
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return keys == std::vector<int> { 1 }; }, 5000));

    // Each marker state is rendered at scale 1 and scale 2, giving four snapshots.
    for (const auto* state : { "no-dot", "dot" })
    {
        tabs.unreadMarker->setVisible (juce::String (state) == "dot");
        GuiHarness::snapshot (tabs, 1.0f, state);
        GuiHarness::snapshot (tabs, 2.0f, state);
    }
}

TEST_F (ContentTabsTest, AClickOnAnOffSegmentSelectsItAndTheActiveOneStaysOn)
{
    // The start-up key is awaited and then cleared, so the comparisons that follow see only what
    // the clicks cause.
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return ! keys.empty(); }, 5000));
    keys.clear();

    GuiHarness::click (*tabs.newsToggle);
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return keys == std::vector<int> { 3 }; }, 5000));
    EXPECT_EQ (states(), (std::vector<bool> { false, false, true }));
    EXPECT_EQ (selectedView(), 2.0f);

    // A second click on the active segment must not turn it off or report again; pumpMessages
    // gives a late asynchronous callback time to show up.
    GuiHarness::click (*tabs.newsToggle);
    GuiHarness::pumpMessages (50);
    EXPECT_EQ (keys, (std::vector<int> { 3 }));
    EXPECT_EQ (states(), (std::vector<bool> { false, false, true }));
    EXPECT_EQ (selectedView(), 2.0f);

    GuiHarness::click (*tabs.headphonesToggle);
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return keys == std::vector<int> { 3, 2 }; }, 5000));
    EXPECT_EQ (states(), (std::vector<bool> { false, true, false }));
    EXPECT_EQ (selectedView(), 1.0f);

    // The toggles carry tag -1: the editor hears of nothing it acts on.
    for (const auto& [tag, action] : listener.reports)
        EXPECT_EQ (tag, -1);
}

TEST_F (ContentTabsTest, AStateRestoreSwitchesTheTogglesAndCallsTheCallback)
{
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return ! keys.empty(); }, 5000));
    keys.clear();

    // Writing the host value directly stands for a state restore; the group has to follow it
    // without any click.
    parameters.privateHost.setValue ("SelectedView", 1.0f);
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return keys == std::vector<int> { 2 }; }, 5000));
    EXPECT_EQ (states(), (std::vector<bool> { false, true, false }));

    parameters.privateHost.setValue ("SelectedView", 2.0f);
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return keys == std::vector<int> { 2, 3 }; }, 5000));
    EXPECT_EQ (states(), (std::vector<bool> { false, false, true }));
}

TEST_F (ContentTabsTest, AGroupBuiltOnAHeadphonesStateOpensOnHeadphones)
{
    parameters.privateHost.setValue ("SelectedView", 1.0f);
    // Built after the value is set, with no listener, so it has to take Headphones from the state
    // at construction.
    SpaceHeadphonesNewsGroup restored (*images, parameters.privateHost.state, parameters.privateIds, nullptr);
    std::vector<int> restoredKeys;
    restored.tabCallback = [&] (int key) { restoredKeys.push_back (key); };

    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return restoredKeys == std::vector<int> { 2 }; }, 5000));
    EXPECT_FALSE (restored.spacesToggle->getToggleState());
    EXPECT_TRUE (restored.headphonesToggle->getToggleState());
}
