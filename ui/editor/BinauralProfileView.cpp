/*
 * Builds the binaural panel: a headphone-compensation menu grouped into per-brand sub-menus, a
 * binaural-profile menu, a new-profile button, and a head-tracker and spatial-engine block that is
 * built and then hidden. The refresh methods fill both menus from the content library. They also
 * record in compensationItems and profileItems which menu item id stands for which content
 * identifier. The editor uses those maps both ways: selectCompensation and selectProfile turn an
 * identifier into an item, while compensationIdForItem and profileIdForItem turn an item back into
 * an identifier. Each rebuild leaves item 1 selected without notifying.
 */
#include "ui/editor/BinauralProfileView.h"

#include "content/OrbisonicDCLoader.h"
#include "ui/toolkit/HtmlEntities.h"

#include <algorithm>

namespace
{
    /** True when the installed items are those the menu lists: the same identifiers in order. */
    template <typename Installed>
    bool listsTheSameItems (const Installed& installed, const std::map<juce::int64, int>& items)
    {
        // Only the keys are compared, position by position, so a library with the same identifiers
        // but changed names leaves the menu as it is; e.g. installed ids 3 and 7 against a map
        // holding 3 and 7 gives true and the caller skips the rebuild.
        return installed.size() == items.size()
            && std::equal (installed.begin(), installed.end(), items.begin(),
                           [] (const auto& item, const auto& entry) { return item.first == entry.first; });
    }
}

//==================================================================================================
BinauralProfileView::BinauralProfileView (MRImagesContainer& images, OVControlsListener* listener, OrbisonicAudioProcessor&,
                                          std::shared_ptr<OrbisonicDCLoader> library)
    : BinauralProfileView (images, listener, std::move (library))
{
}

BinauralProfileView::BinauralProfileView (MRImagesContainer& images, OVControlsListener* listener,
                                          std::shared_ptr<OrbisonicDCLoader> library)
    : newProfileButton (5, nullptr, 2),
      profileMenu (42, listener, nullptr),
      compensationMenu (41, listener, nullptr),
      headphoneLabel ({}, "Your headphone"),
      profileLabel ({}, "Your binaural profile"),
      headtrackerLabel ({}, "Headtracker"),
      spatialEngineLabel ({}, "Spatial engine"),
      orderLabel ({}, "Order 3/5"),
      headtrackerToggle (7, nullptr),
      spatialEngineToggle (8, nullptr),
      orderToggle (9, nullptr),
      menusLookAndFeel (std::make_shared<ProfilesMenuLookAndFeel>()),
      calibrateButton (-1, nullptr, 2)
{
    // Only the headtracker label keeps its bounds from here; placeCaption below moves the
    // headphone and profile labels over their menus.
    headphoneLabel.setBounds (18, 15, 120, 20);
    profileLabel.setBounds (18, 72, 120, 20);
    headtrackerLabel.setBounds (18, 178, 120, 20);
    for (auto* label : { &headphoneLabel, &profileLabel, &headtrackerLabel })
        addAndMakeVisible (*label);

    menuImage = images.getImage ("ORBISONIC_menu_png");
    // Without the menu picture the size is 0 by 0, so both menus are laid out with no area.
    const auto menuSize = menuImage != nullptr ? menuImage->getLogicalSize() : juce::Point<int>();

    // The captions sit right above their menus, as wide as them.
    const auto placeCaption = [] (juce::Label& caption, const juce::ComboBox& menu)
    {
        // With a menu at y 36 that is 30 high, the caption spans y 8 to 38, overlapping the menu's
        // top 2 pixels.
        caption.setBounds (menu.getX(), menu.getY() + 2 - menu.getHeight(), menu.getWidth(), menu.getHeight());
        caption.setJustificationType (juce::Justification::centred);
    };

    compensationMenu.setBounds (18, 36, menuSize.x, menuSize.y);
    compensationMenu.setImage (menuImage);
    compensationMenu.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (compensationMenu);
    placeCaption (headphoneLabel, compensationMenu);
    compensationMenu.setLookAndFeel (menusLookAndFeel.get());
    compensationMenu.disableWheelStepping();
    compensationMenu.setTooltip ("Select the headphone you are using");
    // "Default" is there from the start, so that no compensation can always be chosen.
    compensationMenu.getRootMenu()->addItem (1, "Default", true, false);
    compensationMenu.setSelectedId (1, juce::dontSendNotification);
    // The refresh returns before rebuilding when the library is null or lists no compensations (0
    // items against the still empty map), so the Default item above is then all the menu shows.
    refreshCompensationMenu (library);

    profileMenu.setBounds (18, 94, menuSize.x, menuSize.y);
    profileMenu.setImage (menuImage);
    addAndMakeVisible (profileMenu);
    // As above: with no profiles installed refreshProfileMenu keeps this item, whereas its rebuild
    // would name item 1 after the default profile or leave it blank.
    profileMenu.getRootMenu()->addItem (1, "Default", true, false);
    profileMenu.setSelectedId (1, juce::dontSendNotification);
    profileMenu.disableWheelStepping();
    profileMenu.setLookAndFeel (menusLookAndFeel.get());
    profileMenu.setJustificationType (juce::Justification::centred);
    profileMenu.setTooltip ("Select your personalized binaural profile");
    placeCaption (profileLabel, profileMenu);

    refreshProfileMenu (library);

    newProfileButton.setButtonImage ({ 18, 126 }, images.getImage ("ORBISONIC_trigger_L_png"), 2);
    newProfileButton.setTooltip ("Create a personalized binaural profile");
    newProfileButton.setButtonTexts ("New binaural profile", {});
    addAndMakeVisible (newProfileButton);
    // The listener may be null; the button and the toggles then get no listener.
    if (listener != nullptr)
        newProfileButton.addListener (listener);

    // The hidden block: head tracker and spatial engine switches.
    calibrateButton.setClickingTogglesState (true);
    calibrateButton.setButtonImage ({ 188, 174 }, images.getImage ("ORBISONIC_headtracker_reset_png"), 2);
    calibrateButton.setTooltip ("Calibrate headtracker");
    addAndMakeVisible (calibrateButton);

    // One on/off picture serves all three toggles; only their positions differ.
    const auto onOff = images.getImage ("ORBISONIC_ONOFF_png");
    struct Toggle { OVOnOffButton& button; juce::Point<int> position; const char* tooltip; };
    for (const auto& toggle : { Toggle { headtrackerToggle, { 222, 179 }, "Headtracker on/off" },
                                Toggle { spatialEngineToggle, { 10, 179 }, "Spatial engine" },
                                Toggle { orderToggle, { 110, 179 }, "Spatial order 3/5" } })
    {
        toggle.button.setClickingTogglesState (true);
        toggle.button.setButtonImage (toggle.position, onOff, 2);
        toggle.button.setTooltip (toggle.tooltip);
        if (listener != nullptr)
            toggle.button.addListener (listener);
        addAndMakeVisible (toggle.button);
    }

    spatialEngineLabel.setBounds (10, 160, 100, 20);
    orderLabel.setBounds (110, 160, 100, 20);
    for (auto* label : { &spatialEngineLabel, &orderLabel })
    {
        label->setJustificationType (juce::Justification::left);
        addAndMakeVisible (*label);
    }

    // The block is built in full and then hidden, so the setters at the end still keep the
    // toggles' states while none of it is shown.
    for (juce::Component* hidden : std::initializer_list<juce::Component*> { &spatialEngineToggle, &orderToggle, &spatialEngineLabel,
                                                                             &orderLabel, &headtrackerToggle, &calibrateButton,
                                                                             &headtrackerLabel })
        hidden->setVisible (false);
}

BinauralProfileView::~BinauralProfileView()
{
    // The destructor body runs before any member is destroyed; menusLookAndFeel is declared after
    // the menus and labels, so it would be destroyed before them, and they are detached from
    // look-and-feels here first.
    for (auto* label : { &headphoneLabel, &profileLabel, &headtrackerLabel, &spatialEngineLabel, &orderLabel })
        label->setLookAndFeel (nullptr);

    compensationMenu.clearLookAndFeels();
    profileMenu.clearLookAndFeels();
}

//==================================================================================================
void BinauralProfileView::refreshCompensationMenu (std::shared_ptr<OrbisonicDCLoader> library)
{
    if (library == nullptr)
        return;

    const auto compensations = library->getCompensations();
    if (listsTheSameItems (*compensations, compensationItems))
        return;

    struct Entry { juce::String brand, name; juce::int64 id; };
    std::vector<Entry> entries;
    // Brand and name are decoded from HTML entities before sorting, so the order follows the text
    // the menu shows.
    for (const auto& [id, compensation] : *compensations)
        entries.push_back ({ replaceHtmlEntities (compensation->description.Brand),
                             replaceHtmlEntities (compensation->description.Name), id });

    // By brand, then by name; equal pairs keep their identifier order.
    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b)
    {
        const auto brands = a.brand.compare (b.brand);
        return brands != 0 ? brands < 0 : a.name.compare (b.name) < 0;
    });

    // The map is emptied with the menu so no identifier keeps an item id from the old layout.
    compensationItems.clear();
    compensationMenu.clear (juce::dontSendNotification);
    auto& menu = *compensationMenu.getRootMenu();
    menu.addItem (1, "Default", true, false);

    int itemId = 2;
    for (size_t first = 0; first < entries.size();)
    {
        juce::PopupMenu brandMenu;
        auto next = first;
        // Relies on the sort putting each brand's entries next to each other, so each brand yields
        // one sub-menu; e.g. brands A (x, y) and B (z) give A: x=2, y=3 and B: z=4, with ids
        // counting on across sub-menus so they stay unique in the whole menu.
        for (; next < entries.size() && entries[next].brand == entries[first].brand; ++next, ++itemId)
        {
            brandMenu.addItem (itemId, entries[next].name, true, false);
            compensationItems[entries[next].id] = itemId;
        }

        menu.addSubMenu (entries[first].brand, brandMenu, true);
        first = next;
    }

    // Without notification, so a rebuild is not reported as a user choice; the editor picks the
    // real item with selectCompensation.
    compensationMenu.setSelectedId (1, juce::dontSendNotification);
}

void BinauralProfileView::refreshProfileMenu (std::shared_ptr<OrbisonicDCLoader> library)
{
    if (library == nullptr)
        return;

    const auto profiles = library->getBinauralProfiles();
    if (listsTheSameItems (*profiles, profileItems))
        return;

    // The default profile first (an empty entry while there is none), then the others by name.
    const auto defaultId = library->getDefaultBinauralProfileId();
    // A default id of 0 means none; a nonzero id the library cannot find also leaves
    // defaultProfile null.
    const auto defaultProfile = defaultId != 0 ? library->findBinauralProfile (defaultId) : nullptr;

    struct Entry { juce::String text; juce::int64 id; };
    std::vector<Entry> others;
    // The default is left out by the ID in its description, not by the map key it is listed under.
    for (const auto& [id, profile] : *profiles)
        if (defaultProfile == nullptr || id != defaultProfile->description.ID)
            others.push_back ({ replaceHtmlEntities (profile->description.Name), id });

    std::stable_sort (others.begin(), others.end(), [] (const Entry& a, const Entry& b) { return a.text.compare (b.text) < 0; });

    profileItems.clear();
    profileMenu.clear (juce::dontSendNotification);
    auto& menu = *profileMenu.getRootMenu();

    // E.g. profiles 5 "B" and 9 "A" with default 5: item 1 is "B" mapped from 5, then "A" is item
    // 2 mapped from 9. Without a default, item 1 is blank and has no map entry.
    menu.addItem (1, defaultProfile != nullptr ? replaceHtmlEntities (defaultProfile->description.Name) : juce::String(), true, false);
    if (defaultProfile != nullptr)
        profileItems[defaultProfile->description.ID] = 1;

    int itemId = 2;
    for (const auto& entry : others)
    {
        menu.addItem (itemId, entry.text, true, false);
        profileItems[entry.id] = itemId++;
    }

    profileMenu.setSelectedId (1, juce::dontSendNotification);
}

//==================================================================================================
void BinauralProfileView::selectItemOf (juce::ComboBox& menu, const std::map<juce::int64, int>& items, juce::int64 id)
{
    const auto found = items.find (id);
    // Unknown ids, 0 among them, fall back to item 1; listeners hear of the change asynchronously,
    // after this call returns.
    menu.setSelectedId (found != items.end() ? found->second : 1, juce::sendNotificationAsync);
}

void BinauralProfileView::selectCompensation (juce::int64 id)   { selectItemOf (compensationMenu, compensationItems, id); }
void BinauralProfileView::selectProfile (juce::int64 id)        { selectItemOf (profileMenu, profileItems, id); }

juce::int64 BinauralProfileView::idForItem (const std::map<juce::int64, int>& items, int item)
{
    // A linear search over the values, as the map is keyed by content identifier; e.g.
    // compensation item 1 (Default) has no entry and yields 0.
    for (const auto& [id, itemId] : items)
        if (itemId == item)
            return id;

    return 0;
}

juce::int64 BinauralProfileView::compensationIdForItem (int item) const   { return idForItem (compensationItems, item); }
juce::int64 BinauralProfileView::profileIdForItem (int item) const        { return idForItem (profileItems, item); }

// No notification, so mirroring state into a toggle does not reach its listener as a click.
void BinauralProfileView::setHeadtrackerOn (bool on)    { headtrackerToggle.setToggleState (on, juce::dontSendNotification); }
void BinauralProfileView::setSpatialEngineOn (bool on)  { spatialEngineToggle.setToggleState (on, juce::dontSendNotification); }
void BinauralProfileView::setOrderFive (bool on)        { orderToggle.setToggleState (on, juce::dontSendNotification); }
