/*
 * Tests BinauralProfileView, the panel with a headphone-compensation menu and a binaural-profile
 * menu, against a content library that is filled through test access. Each test first adds
 * profiles or compensations with addProfile and addCompensation, then builds the view with
 * makeView. The menus show only content present when the view is built, unless a refresh call
 * follows. A RecordingListener captures every control notification as a (tag, action) pair. The
 * menus' item trees are read back as Entry lists to compare text, item ids and sub-menu structure.
 * The image container is shared by the whole suite and loaded once.
 */
#include "support/GuiHarness.h"
#include "support/OrbisonicDCLoaderTestAccess.h"
#include "ui/editor/BinauralProfileView.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    using Access = OrbisonicDCLoaderTestAccess;

    /** Records what the controls report. */
    struct RecordingListener : OVControlsListener
    {
        // Stores the tag and the action cast to int, so tests can look for plain pairs such as (5,
        // 0) with std::find.
        void controlChanged (OVControlBase* control, ControlAction action) override
        {
            calls.push_back ({ control->getTag(), (int) action });
        }

        // Kept in arrival order; the tests that expect silence check that it is still empty after
        // messages have been pumped.
        std::vector<std::pair<int, int>> calls;
    };

    /** The entries of one menu level: text and item id, or the sub-menu's title with id 0. */
    struct Entry
    {
        juce::String text;
        int itemId;
        // The defaulted equality lets EXPECT_EQ compare whole vectors of entries in one step.
        bool operator== (const Entry&) const = default;
    };

    // Walks one menu level only, since a MenuItemIterator built without the recursive flag skips
    // nested items. A sub-menu header is reduced to id 0 so it can be told apart from selectable
    // items; use subMenuOf to look inside one.
    std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
    {
        std::vector<Entry> entries;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            entries.push_back ({ it.getItem().text, it.getItem().subMenu != nullptr ? 0 : it.getItem().itemID });
        return entries;
    }

    // Returns the sub-menu of the first item whose text equals the title, or nullptr when no item
    // matches. A plain item with that title also yields nullptr, because it has no sub-menu.
    const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& title)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == title)
                return it.getItem().subMenu.get();
        return nullptr;
    }

    void printTo (const Entry& entry, std::ostream* os)   { *os << "{\"" << entry.text << "\", " << entry.itemId << "}"; }

    struct BinauralProfileViewTest : ::testing::Test
    {
        // Runs once before the first test; every view made by makeView borrows these images by
        // reference, so they must outlive all views.
        static void SetUpTestSuite()
        {
            images = std::make_unique<MRImagesContainer>();
            images->loadEmbeddedImages();
        }

        static void TearDownTestSuite()   { images.reset(); }

        // For a default profile, the library's default is set while the record is still intact,
        // before it is moved into storage.
        void addProfile (juce::int64 id, const juce::String& name, bool isDefault = false)
        {
            LoadedBinauralProfile profile;
            profile.description.ID = id;
            profile.description.Name = name;
            profile.description.isDefaultProfile = isDefault;
            if (isDefault)
                Access::setDefaultBinauralProfile (*library, profile);
            Access::storeBinauralProfile (*library, std::move (profile));
        }

        void addCompensation (juce::int64 id, const juce::String& brand, const juce::String& name)
        {
            LoadedHeadphoneCompensation compensation;
            compensation.description.ID = id;
            compensation.description.Brand = brand;
            compensation.description.Name = name;
            Access::storeCompensation (*library, std::move (compensation));
        }

        // The view reads the library's content when it is constructed, so its menus list only
        // items added before this call. Later additions need refreshProfileMenu or
        // refreshCompensationMenu.
        std::unique_ptr<BinauralProfileView> makeView()
        {
            return std::make_unique<BinauralProfileView> (*images, &listener, library);
        }

        static inline std::unique_ptr<MRImagesContainer> images;
        SharedOrbisonicLookAndFeel lookAndFeel;
        // Each test gets its own empty library, constructed with a null argument.
        std::shared_ptr<OrbisonicDCLoader> library = std::make_shared<OrbisonicDCLoader> (nullptr);
        // The view holds a pointer to this listener, so the listener must outlive the view; views
        // are locals of the test body and are destroyed first.
        RecordingListener listener;
    };
}

// Checks the fixed layout: the five visible controls stack in 244-wide rows with tops at 10, 36,
// 68, 94 and 126. The engine, order and headtracker controls exist but stay hidden.
TEST_F (BinauralProfileViewTest, ControlsSitAtTheirBoundsAndTheEngineBlockIsHidden)
{
    auto view = makeView();

    EXPECT_EQ (view->compensationMenu.getBounds(), juce::Rectangle<int> (18, 36, 244, 28));
    EXPECT_EQ (view->profileMenu.getBounds(), juce::Rectangle<int> (18, 94, 244, 28));
    EXPECT_EQ (view->headphoneLabel.getBounds(), juce::Rectangle<int> (18, 10, 244, 28));
    EXPECT_EQ (view->profileLabel.getBounds(), juce::Rectangle<int> (18, 68, 244, 28));
    EXPECT_EQ (view->newProfileButton.getBounds(), juce::Rectangle<int> (18, 126, 244, 28));
    EXPECT_EQ (view->newProfileButton.getOnText(), "New binaural profile");
    EXPECT_EQ (view->compensationMenu.getTag(), 41);
    EXPECT_EQ (view->profileMenu.getTag(), 42);

    for (juce::Component* shown : std::initializer_list<juce::Component*> { &view->compensationMenu, &view->profileMenu,
                                                                            &view->headphoneLabel, &view->profileLabel,
                                                                            &view->newProfileButton })
        EXPECT_TRUE (shown->isVisible());
    for (juce::Component* hidden : std::initializer_list<juce::Component*> { &view->spatialEngineToggle, &view->orderToggle,
                                                                             &view->spatialEngineLabel, &view->orderLabel,
                                                                             &view->headtrackerToggle, &view->calibrateButton,
                                                                             &view->headtrackerLabel })
        EXPECT_FALSE (hidden->isVisible());

    // The new-profile button reports its click with its tag.
    GuiHarness::click (view->newProfileButton);
    // The button reports action 0 under tag 5; std::find is used so that other notifications
    // around it do not break the check.
    EXPECT_NE (std::find (listener.calls.begin(), listener.calls.end(), std::pair (5, 0)), listener.calls.end());
}

// Item ids follow display order. The default profile takes item 1 whatever its id, and the rest
// follow sorted by name, so "A" (id 5) becomes item 2 and "Z" (id 3) becomes item 3.
TEST_F (BinauralProfileViewTest, TheProfileMenuListsTheDefaultFirstThenTheOthersByName)
{
    addProfile (7, "S", true);
    addProfile (3, "Z");
    addProfile (5, "A");
    auto view = makeView();

    EXPECT_EQ (entriesOf (*view->profileMenu.getRootMenu()), (std::vector<Entry> { { "S", 1 }, { "A", 2 }, { "Z", 3 } }));
    // profileItems maps each profile id back to its item, so selecting by id never depends on the
    // text.
    EXPECT_EQ (view->profileItems, (std::map<juce::int64, int> { { 3, 3 }, { 5, 2 }, { 7, 1 } }));
    EXPECT_EQ (view->profileMenu.getSelectedId(), 1);

    struct Case { int item; juce::int64 id; };
    // Items outside the menu, 4 and 0, both map to profile id 0.
    for (const auto& c : { Case { 1, 7 }, Case { 2, 5 }, Case { 3, 3 }, Case { 4, 0 }, Case { 0, 0 } })
        EXPECT_EQ (view->profileIdForItem (c.item), c.id) << "item " << c.item;
}

// The root holds "Default" as item 1, then one sub-menu per brand sorted by brand. Item ids run on
// across sub-menus in display order: A's "Z" gets 2, and B's "X" and "Y" get 3 and 4, because
// names are sorted within a brand.
TEST_F (BinauralProfileViewTest, TheCompensationMenuGroupsByBrandAfterDefault)
{
    addCompensation (10, "B", "Y");
    addCompensation (11, "B", "X");
    addCompensation (12, "A", "Z");
    auto view = makeView();

    const auto& root = *view->compensationMenu.getRootMenu();
    EXPECT_EQ (entriesOf (root), (std::vector<Entry> { { "Default", 1 }, { "A", 0 }, { "B", 0 } }));
    ASSERT_NE (subMenuOf (root, "A"), nullptr);
    ASSERT_NE (subMenuOf (root, "B"), nullptr);
    EXPECT_EQ (entriesOf (*subMenuOf (root, "A")), (std::vector<Entry> { { "Z", 2 } }));
    EXPECT_EQ (entriesOf (*subMenuOf (root, "B")), (std::vector<Entry> { { "X", 3 }, { "Y", 4 } }));
    EXPECT_EQ (view->compensationItems, (std::map<juce::int64, int> { { 10, 4 }, { 11, 3 }, { 12, 2 } }));
    EXPECT_EQ (view->compensationMenu.getText(), "Default");

    struct Case { int item; juce::int64 id; };
    // Item 1 ("Default") and the unknown item 99 both map to compensation id 0.
    for (const auto& c : { Case { 1, 0 }, Case { 2, 12 }, Case { 3, 11 }, Case { 4, 10 }, Case { 99, 0 } })
        EXPECT_EQ (view->compensationIdForItem (c.item), c.id) << "item " << c.item;

    // An item inside a sub-menu is selectable and shown.
    view->selectCompensation (10);
    EXPECT_EQ (view->compensationMenu.getSelectedId(), 4);
    EXPECT_EQ (view->compensationMenu.getText(), "Y");
}

TEST_F (BinauralProfileViewTest, WithoutContentTheMenusStillOfferDefault)
{
    // No compensation installed: "Default" is there and selected; no default profile: item 1 is
    // empty and stands for no profile.
    addProfile (3, "Z");
    auto view = makeView();

    EXPECT_EQ (entriesOf (*view->compensationMenu.getRootMenu()), (std::vector<Entry> { { "Default", 1 } }));
    EXPECT_EQ (view->compensationMenu.getSelectedId(), 1);
    EXPECT_EQ (view->compensationMenu.getText(), "Default");
    EXPECT_TRUE (view->compensationItems.empty());

    // The blank first item keeps the numbering stable: "Z" is item 2 even though no default
    // profile exists.
    EXPECT_EQ (entriesOf (*view->profileMenu.getRootMenu()), (std::vector<Entry> { { "", 1 }, { "Z", 2 } }));
    EXPECT_EQ (view->profileIdForItem (1), 0);
    EXPECT_EQ (view->profileIdForItem (2), 3);

    // Nothing installed at all: the profile menu keeps its own "Default".
    auto emptyLibrary = std::make_shared<OrbisonicDCLoader> (nullptr);
    BinauralProfileView empty (*images, nullptr, emptyLibrary);
    // With no profiles at all, item 1 reads "Default" instead of being blank, unlike the case
    // above where another profile exists.
    EXPECT_EQ (entriesOf (*empty.profileMenu.getRootMenu()), (std::vector<Entry> { { "Default", 1 } }));
    EXPECT_EQ (empty.profileIdForItem (1), 0);
}

// Duplicate names get separate items. Selection goes by profile id through profileItems, so ids 4
// and 6 land on items 2 and 3.
TEST_F (BinauralProfileViewTest, ProfilesOfOneNameEachSelectTheirOwnItem)
{
    addProfile (2, "Generic", true);
    addProfile (4, "Mine");
    addProfile (6, "Mine");
    auto view = makeView();

    EXPECT_EQ (entriesOf (*view->profileMenu.getRootMenu()), (std::vector<Entry> { { "Generic", 1 }, { "Mine", 2 }, { "Mine", 3 } }));
    for (const juce::int64 id : { 4, 6, 2 })
    {
        view->selectProfile (id);
        EXPECT_EQ (view->profileIdForItem (view->profileMenu.getSelectedId()), id);
    }
}

TEST_F (BinauralProfileViewTest, SelectionsNotifyAsynchronouslyAndUnknownIdsShowItemOne)
{
    addProfile (7, "S", true);
    addProfile (3, "Z");
    addCompensation (10, "B", "Y");
    auto view = makeView();

    view->selectCompensation (10);
    view->selectProfile (3);
    // Neither select call notifies synchronously; the notifications come later through the message
    // loop.
    EXPECT_TRUE (listener.calls.empty());
    // Pumps messages until both notifications have arrived or the limit of 5000 runs out.
    EXPECT_TRUE (GuiHarness::pumpUntil ([this] { return listener.calls.size() >= 2; }, 5000));
    // Both menus report action 2, under their tags 41 and 42.
    EXPECT_NE (std::find (listener.calls.begin(), listener.calls.end(), std::pair (41, 2)), listener.calls.end());
    EXPECT_NE (std::find (listener.calls.begin(), listener.calls.end(), std::pair (42, 2)), listener.calls.end());

    struct Case { juce::int64 id; int compensationItem, profileItem; };
    // Trace: ids 0 and 999 fall back to item 1 on both menus. Id 10 is a compensation (item 2) but
    // not a profile, so the profile menu falls back to item 1. Id 3 is profile item 2, and id 7,
    // the default profile, is item 1.
    for (const auto& c : { Case { 0, 1, 1 }, Case { 10, 2, 1 }, Case { 999, 1, 1 }, Case { 3, 1, 2 }, Case { 7, 1, 1 } })
    {
        view->selectCompensation (c.id);
        view->selectProfile (c.id);
        EXPECT_EQ (view->compensationMenu.getSelectedId(), c.compensationItem) << c.id;
        EXPECT_EQ (view->profileMenu.getSelectedId(), c.profileItem) << c.id;
    }
    // The last case left item 1 selected on both menus, which shows "Default" and the default
    // profile's name "S".
    EXPECT_EQ (view->compensationMenu.getText(), "Default");
    EXPECT_EQ (view->profileMenu.getText(), "S");
}

TEST_F (BinauralProfileViewTest, ASecondRefreshWithTheSameContentChangesNothing)
{
    addProfile (7, "S", true);
    addProfile (3, "Z");
    addCompensation (10, "B", "Y");
    addCompensation (11, "A", "X");
    auto view = makeView();

    // Selections are set without notification, so any later listener call could only come from the
    // refreshes.
    view->profileMenu.setSelectedId (2, juce::dontSendNotification);
    view->compensationMenu.setSelectedId (3, juce::dontSendNotification);
    const auto profiles = entriesOf (*view->profileMenu.getRootMenu());
    const auto compensations = entriesOf (*view->compensationMenu.getRootMenu());

    view->refreshCompensationMenu (library);
    view->refreshProfileMenu (library);
    GuiHarness::pumpMessages (50);

    // Refreshing with unchanged content keeps the chosen items and the item lists and sends
    // nothing, even after messages are pumped.
    EXPECT_EQ (view->profileMenu.getSelectedId(), 2);
    EXPECT_EQ (view->compensationMenu.getSelectedId(), 3);
    EXPECT_EQ (entriesOf (*view->profileMenu.getRootMenu()), profiles);
    EXPECT_EQ (entriesOf (*view->compensationMenu.getRootMenu()), compensations);
    EXPECT_TRUE (listener.calls.empty());

    // New content rebuilds, and the rebuild leaves item 1 selected.
    addProfile (9, "B");
    view->refreshProfileMenu (library);
    // "B" sorts before "Z", so the new profile 9 takes item 2 and "Z" moves to item 3. The earlier
    // selection of item 2 is not carried over.
    EXPECT_EQ (entriesOf (*view->profileMenu.getRootMenu()), (std::vector<Entry> { { "S", 1 }, { "B", 2 }, { "Z", 3 } }));
    EXPECT_EQ (view->profileMenu.getSelectedId(), 1);

    // Every compensation gone: "Default" alone, selected.
    library->deleteUserContent();
    view->refreshCompensationMenu (library);
    // After deleteUserContent the refreshed menu holds no brand sub-menus, so the library no
    // longer lists the compensations added above.
    EXPECT_EQ (entriesOf (*view->compensationMenu.getRootMenu()), (std::vector<Entry> { { "Default", 1 } }));
    EXPECT_EQ (view->compensationMenu.getSelectedId(), 1);
    EXPECT_TRUE (view->compensationItems.empty());
}

// Names and brands stored with "&amp;" are shown with a plain ampersand, and each sub-menu is
// titled by its decoded brand.
TEST_F (BinauralProfileViewTest, EntitiesInNamesAndBrandsAreDecoded)
{
    addProfile (7, "Tom &amp; Ann", true);
    addProfile (8, "Rock &amp; Roll");
    addCompensation (10, "A&amp;B", "Studio &amp; Stage");
    auto view = makeView();

    EXPECT_EQ (entriesOf (*view->profileMenu.getRootMenu()), (std::vector<Entry> { { "Tom & Ann", 1 }, { "Rock & Roll", 2 } }));
    const auto& root = *view->compensationMenu.getRootMenu();
    ASSERT_NE (subMenuOf (root, "A&B"), nullptr);
    EXPECT_EQ (entriesOf (*subMenuOf (root, "A&B")), (std::vector<Entry> { { "Studio & Stage", 2 } }));
}

// The setters only move the toggle states. No notification arrives even after pumping, and the
// three toggles keep tags 7, 8 and 9.
TEST_F (BinauralProfileViewTest, TheHiddenTogglesFollowTheirSettersSilently)
{
    auto view = makeView();

    struct Case { bool headtracker, spatialEngine, orderFive; };
    for (const auto& c : { Case { true, false, true }, Case { false, true, false }, Case { true, true, true }, Case { false, false, false } })
    {
        view->setHeadtrackerOn (c.headtracker);
        view->setSpatialEngineOn (c.spatialEngine);
        view->setOrderFive (c.orderFive);
        EXPECT_EQ (view->headtrackerToggle.getToggleState(), c.headtracker);
        EXPECT_EQ (view->spatialEngineToggle.getToggleState(), c.spatialEngine);
        EXPECT_EQ (view->orderToggle.getToggleState(), c.orderFive);
    }
    GuiHarness::pumpMessages (20);
    EXPECT_TRUE (listener.calls.empty());
    EXPECT_EQ (view->headtrackerToggle.getTag(), 7);
    EXPECT_EQ (view->spatialEngineToggle.getTag(), 8);
    EXPECT_EQ (view->orderToggle.getTag(), 9);
}

TEST_F (BinauralProfileViewTest, TheMenuLabelIsPlainAndKeepsItsAlphaWhenDisabled)
{
    addProfile (7, "Generic profile", true);
    auto view = makeView();

    juce::Label* label = nullptr;
    // Takes the combo box's Label child (the last one if there are several). The test then
    // requires a plain juce::Label, not the custom label subclass, with centred text.
    for (auto* child : view->profileMenu.getChildren())
        if (auto* found = dynamic_cast<juce::Label*> (child))
            label = found;
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (dynamic_cast<OVComboBox::CustomComboBoxLabel*> (label), nullptr);
    EXPECT_EQ (label->getText(), "Generic profile");
    EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));

    // Renders the label before and after the menu is disabled.
    const auto enabled = GuiHarness::snapshot (*label, 1.0f, "enabled");
    view->profileMenu.setEnabled (false);
    const auto disabled = GuiHarness::snapshot (*label, 1.0f, "disabled");

    // Every pixel must match, so disabling must not fade the text. At least one pixel must be
    // non-transparent, so the comparison is not between two empty images.
    bool anyText = false, same = true;
    for (int y = 0; y < enabled.getHeight(); ++y)
        for (int x = 0; x < enabled.getWidth(); ++x)
        {
            anyText = anyText || enabled.getPixelAt (x, y).getAlpha() > 0;
            same = same && enabled.getPixelAt (x, y) == disabled.getPixelAt (x, y);
        }
    EXPECT_TRUE (anyText);
    EXPECT_TRUE (same);
}
