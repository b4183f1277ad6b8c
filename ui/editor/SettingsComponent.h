#pragma once

#include "ui/editor/SelectableItemsContainer.h"
#include "ui/editor/SettingsInnerComponent.h"
#include "ui/editor/SettingsViewPort.h"

#include <array>
#include <functional>
#include <memory>

class PersistanceSettingsHandler;

/** The editor's settings page: a menu of the four categories with a marker on the current one at
    the left, the scrolling column of categories at the right, a title and a close cross. The page
    does its own navigation (menu entries scroll the column, scrolling moves the marker), hides
    itself on the close cross and on "Log out", and leaves every other control to the editor. */
class SettingsComponent : public OVComponentWithBackgroundImg,
                          public OVControlsListener
{
public:
    SettingsComponent (MRImagesContainer& images, OVControlsListener* editor,
                       juce::AudioProcessorValueTreeState& privateParameters, const ParameterIdList& privateParameterIds);
    ~SettingsComponent() override;

    /** Scrolls the column back to the first category, then shows or hides the page. */
    void setVisible (bool shouldBeVisible) override;

    /** The layout is fixed at construction. */
    void resized() override {}

    /** Menu entries scroll to their category; the close cross and "Log out" hide the page. */
    void controlChanged (OVControlBase* control, ControlAction action) override;

    /** The account row: the user's name and "Log out" while logged in; while logged out a text
        that says so, and no log-out row. */
    void setAccount (bool loggedIn, const juce::String& name);
    void setTooltipsToggle (bool on);
    void applySettings (const PersistanceSettingsHandler& settings);

    /** Moves the marker to the category a quarter of the way down the view, or to the following
        one when the view reaches into the blank space at the bottom. */
    void syncMenuToScroll (int top);

    /** Runs the editor's log-out; its result is not used. */
    std::function<bool()> logOutCallback;

    //==============================================================================================
    static constexpr int closeTag = 15, logOutTag = 25;
    static constexpr const char* notLoggedInText = "Not logged in";

    SettingsViewPort& getViewport() noexcept                 { return viewport; }
    SettingsInnerComponent& getInner() noexcept              { return inner; }
    SelectableItemsContainer& getMenu() noexcept             { return menu; }
    OVKickButton& getCloseButton() noexcept                  { return closeButton; }
    juce::Label& getTitleLabel() noexcept                    { return titleLabel; }
    OVKickButton& getMenuEntry (int index)                   { return *menuEntries.at ((size_t) index); }

private:
    int spacerHeight = 60;
    OVKickButton closeButton;
    juce::Label titleLabel;
    SettingsViewPort viewport;
    SettingsInnerComponent inner;
    SelectableItemsContainer menu;
    std::array<std::shared_ptr<OVKickButton>, SettingsInnerComponent::numCategories> menuEntries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
};
