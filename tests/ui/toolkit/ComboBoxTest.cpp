/*
 * Exercises the toolkit's combo boxes, their look-and-feel and the button-group alias through a
 * GUI harness that sends mouse events, pumps the message loop and takes snapshots. Each test
 * builds its own boxes and fills them with numbered entries or nested menus. It then drives them
 * by wheel, click or direct calls and checks the selection, the listener calls, the pop-up options
 * and drawn pixels. WindowlessBox keeps pop-ups from opening windows, so the pop-up state can be
 * tested without a menu. RecordingListener keeps (tag, action) pairs in the order they arrive.
 */
#include "support/GuiHarness.h"
#include "tools/ui-support/ParameterHost.h"
#include "support/TestImages.h"
#include "ui/toolkit/NestedComboBox.h"
#include "ui/toolkit/OVButtonsGroupAlias.h"
#include "ui/toolkit/OrbisonicComboBoxLookAndFeel.h"
#include "ui/toolkit/UntickableItemCustomCallback.h"

#include <gtest/gtest.h>

namespace
{
    /** A box whose pop-up never opens a window: a mouse press only puts it into its pop-up state. */
    template <typename Box>
    struct WindowlessBox : Box
    {
        using Box::Box;
        // Left empty so no menu window is ever created; tests that press this box check
        // isPopupActive alone and must call hidePopup to leave that state.
        void showPopup() override {}
    };

    // Keeps every controlChanged call in arrival order, so a test can check both how many calls
    // came and what the first one was.
    struct RecordingListener : OVControlsListener
    {
        std::vector<std::pair<int, ControlAction>> calls;
        // Reads the tag at the moment of the call, so the control must be non-null each time.
        void controlChanged (OVControlBase* control, ControlAction action) override { calls.emplace_back (control->getTag(), action); }
    };

    /** Ids 1 ... count, texts "Item <id>". */
    void fill (juce::ComboBox& box, int count)
    {
        // Ids start at 1 because a JUCE combo box reserves id 0 for "nothing selected".
        for (int id = 1; id <= count; ++id)
            box.addItem ("Item " + juce::String (id), id);
    }

    void addUntickable (OVComboBox& box, int id)
    {
        juce::PopupMenu::Item item ("Action " + juce::String (id));
        item.itemID = id;
        // The callback gets the item id and the box, so that triggering it can hand the id back to
        // the box. The item's reference-counted pointer owns the object created here.
        item.customCallback = new UntickableItemCustomCallback (id, &box);
        // Added straight to the root menu, so the entry takes an index in the box (findItemAtIndex
        // finds it) while trySelectIndex refuses it.
        box.getRootMenu()->addItem (item);
    }
}

TEST (ComboBoxTest, WheelSteppingTable)
{
    // Each row starts from the selection the previous row left.
    struct Step { float delta; bool smooth; int expectedIndex; float expectedAccumulator; };
    // The rows share one box and run in order. Smooth deltas build up in the accumulator across
    // rows, and a step happens only once it passes ±1, which leaves the remainder, as rows 5 and 7
    // show. Non-smooth notches step at once and leave the accumulator as it was.
    const Step steps[] = {
        { 1.0f, false, 1, 0.0f },     // a notch up selects the previous entry
        { 1.0f, false, 0, 0.0f },
        { 1.0f, false, 0, 0.0f },     // none before the first
        { -1.0f, false, 1, 0.0f },    // a notch down selects the next
        { 0.25f, true, 0, 0.25f },    // smooth +0.25: 1.25, one step back, 0.25 left
        { -0.25f, true, 0, -1.0f },   // smooth -0.25: -1.0, not below -1, no step
        { -0.04f, true, 1, -0.2f },   // -1.2: one step on
        { 1.0e-39f, false, 1, -0.2f }, // approximately zero (below the smallest normal value): nothing
    };

    WindowlessBox<OVComboBox> box (7);
    fill (box, 4);
    box.setSize (120, 24);
    box.setSelectedItemIndex (2, juce::dontSendNotification);
    // A first notch from index 2 is checked before the table; the selection is then reset to 2 so
    // the table's first row starts from the same place.
    GuiHarness::mouseWheel (box, { 10.0f, 10.0f }, 1.0f);
    ASSERT_EQ (box.getSelectedItemIndex(), 1);
    box.setSelectedItemIndex (2, juce::dontSendNotification);

    int row = 0;
    for (const auto& step : steps)
    {
        // Every event goes to the same point inside the 120 x 24 box, so it always lands on the
        // box itself.
        GuiHarness::mouseWheel (box, { 10.0f, 10.0f }, step.delta, step.smooth);
        EXPECT_EQ (box.getSelectedItemIndex(), step.expectedIndex) << "row " << row;
        // The 1e-5 tolerance covers float rounding in the accumulated sums.
        EXPECT_NEAR (box.getWheelAccumulator(), step.expectedAccumulator, 1.0e-5f) << "row " << row;
        ++row;
    }

    // While the pop-up is showing the wheel is left to the parent.
    GuiHarness::mouseDown (box, { 10.0f, 10.0f });
    // Asserted because the next check only means something while the pop-up state is on.
    ASSERT_TRUE (box.isPopupActive());
    GuiHarness::mouseWheel (box, { 10.0f, 10.0f }, 1.0f);
    // Still index 1, where the table left it: the wheel was passed on instead of stepping.
    EXPECT_EQ (box.getSelectedItemIndex(), 1);

    // Switched off, the wheel steps no more.
    box.hidePopup();
    // hidePopup comes first so that this check is not already explained by the pop-up rule above.
    box.disableWheelStepping();
    GuiHarness::mouseWheel (box, { 10.0f, 10.0f }, 1.0f);
    EXPECT_EQ (box.getSelectedItemIndex(), 1);
}

TEST (ComboBoxTest, SteppingSkipsDisabledAndUntickableEntries)
{
    RecordingListener listener;
    // Tag 12 with the recorder as listener; the face test passes an image handle in the third
    // slot, which is null here.
    OVComboBox box (12, &listener, nullptr);
    fill (box, 2);
    addUntickable (box, 3);
    box.addItem ("Item 4", 4);
    box.addItem ("Item 5", 5);
    // setItemEnabled takes an item id, so the indices are now 0: id 1, 1: id 2 disabled, 2: id 3
    // untickable, 3: id 4, 4: id 5.
    box.setItemEnabled (2, false);
    box.setSelectedId (1, juce::dontSendNotification);

    EXPECT_FALSE (box.trySelectIndex (1));   // disabled
    EXPECT_FALSE (box.trySelectIndex (2));   // untickable
    EXPECT_FALSE (box.trySelectIndex (5));   // no such entry
    EXPECT_EQ (box.getSelectedId(), 1);

    // +1 from index 0 skips indices 1 and 2 and lands on id 4. -1 skips back to id 1. A further -1
    // finds nothing before it, so it returns false and leaves the selection alone.
    EXPECT_TRUE (box.stepSelection (1));
    EXPECT_EQ (box.getSelectedId(), 4);
    EXPECT_TRUE (box.stepSelection (-1));
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_FALSE (box.stepSelection (-1));
    EXPECT_EQ (box.getSelectedId(), 1);

    // The box's own selections reach the listener asynchronously as action 2.
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return ! listener.calls.empty(); }, 5000));
    EXPECT_EQ (listener.calls.front(), std::make_pair (12, OVControlsListener::ControlAction::comboBoxChanged));
}

TEST (ComboBoxTest, AnUntickableChoiceSendsAction3AndKeepsTheSelection)
{
    RecordingListener listener;
    OVComboBox box (21, &listener, nullptr);
    fill (box, 2);
    addUntickable (box, 40);
    box.setSelectedId (2, juce::dontSendNotification);
    // -1 means no untickable entry has been triggered yet.
    EXPECT_EQ (box.getLastUntickableItemId(), -1);

    auto* item = box.findItemAtIndex (2);
    ASSERT_NE (item, nullptr);
    ASSERT_NE (item->customCallback, nullptr);
    // Triggering the callback directly, with no menu shown, stores the id and notifies the
    // listener synchronously, as the next checks show.
    EXPECT_FALSE (item->customCallback->menuItemTriggered());   // the menu then reports 0

    EXPECT_EQ (box.getLastUntickableItemId(), 40);
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.calls[0], std::make_pair (21, OVControlsListener::ControlAction::untickableItemChosen));
    // Pumps messages so any queued selection change would arrive; the unchanged selection and call
    // count show that none was queued.
    GuiHarness::pumpMessages (50);
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (listener.calls.size(), 1u);
}

TEST (ComboBoxTest, MenuItemSizesAndPopupOptions)
{
    OrbisonicComboBoxLookAndFeel lookAndFeel;
    int width = 0, height = 0;

    // With the separator flag set the text is ignored: a standard height of 25 gives 50 x 5 and 0
    // gives 50 x 10, so a separator's height depends on the height passed.
    lookAndFeel.getIdealPopupMenuItemSize ({}, true, 25, width, height);
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (50, 5));
    lookAndFeel.getIdealPopupMenuItemSize ({}, true, 0, width, height);
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (50, 10));

    // For ordinary items the height stays 20 whatever standard height is passed, and the width
    // follows the text.
    for (const auto standard : { 0, 12, 40 })
    {
        lookAndFeel.getIdealPopupMenuItemSize ("Concert hall", false, standard, width, height);
        EXPECT_EQ (height, 20) << standard;
        EXPECT_GT (width, 20) << standard;
    }

    OVComboBox box (3);
    fill (box, 6);
    box.setLookAndFeel (&lookAndFeel);
    box.setSize (300, 28);
    box.setSelectedId (4, juce::dontSendNotification);
    // The box's first child is its label, which must be the box's own CustomComboBoxLabel
    // subclass.
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    EXPECT_NE (dynamic_cast<OVComboBox::CustomComboBoxLabel*> (label), nullptr);
    // The label is inset by one pixel on each side: a 300 x 28 box gives 1, 1, 298, 26.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (1, 1, 298, 26));
    EXPECT_EQ (label->getFont().getTypefacePtr(), lookAndFeel.regularTypeface);

    // Built from the box and its label: aimed at the box, one column, at least the box's width,
    // opening on the selected id 4, and using the label's height (26) for items.
    const auto options = lookAndFeel.getOptionsForComboBoxPopupMenu (box, *label);
    EXPECT_EQ (options.getTargetComponent(), &box);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    EXPECT_GE (options.getMinimumWidth(), 300);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 4);
    EXPECT_EQ (options.getItemThatMustBeVisible(), 0);
    EXPECT_EQ (options.getStandardItemHeight(), label->getHeight());

    // Custom label bounds.
    box.setLabelBounds ({ 0, 0, 100, 18 });
    // Look-and-feels are cleared while the local lookAndFeel still exists, since a JUCE component
    // must not keep pointing at a destroyed look-and-feel.
    box.clearLookAndFeels();
    box.setLookAndFeel (nullptr);
    // A fresh box with no look-and-feel set shows that setLabelBounds places the label exactly
    // where asked, without the inset.
    OVComboBox plain (4);
    plain.setSize (200, 30);
    plain.setLabelBounds ({ 0, 0, 100, 18 });
    EXPECT_EQ (plain.getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, 100, 18));
}

TEST (ComboBoxTest, NestedMenuMarksTheSelectionAndItsParents)
{
    NestedComboBox box (41);
    juce::PopupMenu brandA, brandB, series;
    brandA.addItem (1, "A one");
    brandA.addItem (2, "A two");
    series.addItem (4, "B series four");
    brandB.addItem (3, "B three");
    brandB.addSubMenu ("B series", series);
    box.getRootMenu()->addSubMenu ("Brand A", brandA);
    box.getRootMenu()->addSubMenu ("Brand B", brandB);
    box.setSize (240, 28);
    // Id 4 sits two submenus deep: Brand B, then B series, then B series four.
    box.setSelectedId (4, juce::dontSendNotification);

    // The created menu ticks the selected entry and every submenu on its path; passing true makes
    // the iterator walk into submenus.
    auto menu = box.createPopupMenu();
    std::map<juce::String, bool> ticked;
    for (juce::PopupMenu::MenuItemIterator iterator (menu, true); iterator.next();)
        ticked[iterator.getItem().text] = iterator.getItem().isTicked;

    const std::map<juce::String, bool> expected { { "Brand A", false }, { "A one", false }, { "A two", false },
                                                  { "Brand B", true }, { "B three", false }, { "B series", true },
                                                  { "B series four", true } };
    EXPECT_EQ (ticked, expected);

    const auto options = box.getPopupMenuOptions();
    EXPECT_EQ (options.getTargetComponent(), &box);
    // Unlike the plain box's options, item 4 is made visible and the item height is left at 0.
    EXPECT_EQ (options.getItemThatMustBeVisible(), 4);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 4);
    EXPECT_EQ (options.getMinimumWidth(), 240);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);
    EXPECT_EQ (options.getStandardItemHeight(), 0);

    // A ticked parent entry is drawn in the accent colour, an unticked one is not.
    OrbisonicComboBoxLookAndFeel lookAndFeel;
    // Draws one active, unhighlighted submenu entry called Brand B, with only the ticked flag
    // changing between the two images.
    const auto drawEntry = [&] (bool isTicked)
    {
        juce::Image image (juce::Image::ARGB, 200, 24, true);
        juce::Graphics g (image);
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, false, isTicked, true, "Brand B", {}, nullptr, nullptr);
        return image;
    };
    EXPECT_TRUE (TestImages::holdsColour (drawEntry (true), juce::Colour (0xff96be0d)));
    EXPECT_FALSE (TestImages::holdsColour (drawEntry (false), juce::Colour (0xff96be0d)));

    // Only separators: one disabled entry with the no-choices text.
    NestedComboBox empty (42);
    // A root holding only a separator counts as empty: the created menu gets one disabled entry
    // with id 1 and the no-choices text, while the box still reports 0 items.
    empty.getRootMenu()->addSeparator();
    empty.setTextWhenNoChoicesAvailable ("Nothing installed");
    auto emptyMenu = empty.createPopupMenu();
    juce::PopupMenu::MenuItemIterator iterator (emptyMenu, true);
    bool found = false;
    while (iterator.next())
        if (iterator.getItem().itemID == 1)
        {
            found = true;
            EXPECT_FALSE (iterator.getItem().isEnabled);
            EXPECT_EQ (iterator.getItem().text, "Nothing installed");
        }
    EXPECT_TRUE (found);
    EXPECT_EQ (empty.getNumItems(), 0);
}

TEST (ComboBoxTest, PopupBackgroundAndEntriesAreDrawnInTheirColours)
{
    OrbisonicComboBoxLookAndFeel lookAndFeel;

    juce::Image background (juce::Image::ARGB, 100, 60, true);
    {
        juce::Graphics g (background);
        lookAndFeel.drawPopupMenuBackground (g, 100, 60);
    }
    // The middle pixel holds the plain fill colour.
    EXPECT_EQ (background.getPixelAt (50, 30).getARGB(), 0xff222222u);
    // The outline of width 1 runs along x = 1, half over the pixels 0 and 1.
    EXPECT_GT (background.getPixelAt (1, 30).getRed(), 0x40);

    juce::Image entries (juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g (entries);
        // A highlighted entry in the top 20 rows, then a separator in a 10-row area starting at y
        // 20.
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 200, 20 }, false, true, true, false, false, "Hall", {}, nullptr, nullptr);
        lookAndFeel.drawPopupMenuItem (g, { 0, 20, 200, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    // The highlight from x 5 (corner 4), then the separator line at 10 ... 189 in the middle of its area.
    EXPECT_EQ (entries.getPixelAt (180, 10).getARGB(), 0xff383838u);
    // Nothing is drawn left of the rounded highlight.
    EXPECT_EQ (entries.getPixelAt (2, 10).getAlpha(), 0);
    const auto separator = entries.getPixelAt (100, 25);
    // Only the separator's middle row (y 25) is drawn, semi-transparent; row 24 and x 5, outside
    // its span, stay clear.
    EXPECT_EQ (separator.getAlpha(), 76);
    EXPECT_NEAR (separator.getRed(), 0xd9, 4);
    EXPECT_EQ (entries.getPixelAt (5, 25).getAlpha(), 0);
    EXPECT_EQ (entries.getPixelAt (100, 24).getAlpha(), 0);
}

TEST (ComboBoxTest, TheFaceShowsTheActiveFrameWhileThePopupShows)
{
    TestImages::RasterEntry entry;
    TestImages::fillBothScales (entry, 40, 20, { 0xffff0000, 0xff0000ff });

    // The box takes its size from the image (40 x 20), with face layout 1 and two frames.
    WindowlessBox<OVComboBox> box (5, nullptr, entry.handle());
    EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 40, 20));
    EXPECT_EQ (box.getFaceLayout(), 1);
    EXPECT_EQ (box.getFaceFrameCount(), 2);

    for (const auto scale : { 1.0f, 2.0f })
        EXPECT_EQ (GuiHarness::snapshot (box, scale, "normal").getPixelAt (0, 0).getARGB(), 0xffff0000u) << scale;

    // The press turns on the pop-up state, which switches the face to its second frame at both
    // scales.
    GuiHarness::mouseDown (box, { 5.0f, 5.0f });
    ASSERT_TRUE (box.isPopupActive());
    for (const auto scale : { 1.0f, 2.0f })
        EXPECT_EQ (GuiHarness::snapshot (box, scale, "popup").getPixelAt (0, 0).getARGB(), 0xff0000ffu) << scale;

    // A one-frame face stays on frame 0; no image draws no face.
    box.setImage (entry.handle());
    EXPECT_EQ (GuiHarness::snapshot (box, 1.0f, "one-frame").getPixelAt (0, 0).getARGB(), 0xffff0000u);
    box.setImage (nullptr);
    EXPECT_EQ (GuiHarness::snapshot (box, 1.0f, "no-image").getPixelAt (0, 0).getAlpha(), 0);
    // Clears the pop-up state left by the press.
    box.hidePopup();
}

TEST (ComboBoxTest, GroupAliasFollowsTheParameterAndKeepsItsButtonOn)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Three choices with default index 1, so the alias starts on id 2: ids are choice index + 1.
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "SelectedView", 1 }, "Selected View",
                                                              juce::StringArray { "Spaces", "Headphones", "News" }, 1));
    ParameterHost host (std::move (layout));

    OVButtonsGroupAlias alias (host.state, "SelectedView");
    EXPECT_EQ (alias.getNumItems(), 3);
    EXPECT_EQ (alias.getSelectedId(), 2);

    std::vector<std::shared_ptr<juce::ToggleButton>> buttons;
    for (int key = 1; key <= 3; ++key)
    {
        buttons.push_back (std::make_shared<juce::ToggleButton>());
        buttons.back()->setClickingTogglesState (true);
        // Keys 1 to 3 match the entry ids.
        alias.addButton (buttons.back(), key);
    }
    const auto states = [&] { return std::vector<bool> { buttons[0]->getToggleState(), buttons[1]->getToggleState(), buttons[2]->getToggleState() }; };

    // The button states are set asynchronously, so the test waits until only the second button is
    // on.
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return states() == std::vector<bool> { false, true, false }; }, 5000));

    // A click selects the button's entry and the parameter follows.
    GuiHarness::click (*buttons[2]);
    // Clicking the third button selects id 3, which the parameter holds as index 2.
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return host.getValue ("SelectedView") == 2.0f; }, 5000));
    EXPECT_EQ (states(), (std::vector<bool> { false, false, true }));

    // The button that is on stays on.
    GuiHarness::click (*buttons[2]);
    GuiHarness::pumpMessages (50);
    EXPECT_EQ (states(), (std::vector<bool> { false, false, true }));
    EXPECT_EQ (host.getValue ("SelectedView"), 2.0f);

    // The parameter drives the buttons.
    host.setValue ("SelectedView", 0.0f);
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return states() == std::vector<bool> { true, false, false }; }, 5000));
    EXPECT_EQ (alias.getSelectedId(), 1);

    // Without a parameter the keys become the entries.
    OVButtonsGroupAlias unbound (host.state, "NoSuchParameter");
    EXPECT_EQ (unbound.getNumItems(), 0);
    unbound.addButton (buttons[0], 1);
    unbound.addButton (buttons[1], 2);
    unbound.addButton (buttons[2], 2);
    unbound.addButton (std::make_shared<juce::ToggleButton>(), 0);
    EXPECT_EQ (unbound.getNumItems(), 2);
    EXPECT_EQ (unbound.getItemText (1), "2");
}
