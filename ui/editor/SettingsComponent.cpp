/*
 * Wires a scrolling column of settings categories to a menu of entries at the left. Clicking an
 * entry scrolls the column to its category, and each scroll moves the menu marker back to the
 * category in view. The layout is fixed in the constructor, and every show or hide first returns
 * the column to the first category. Log-out and close clicks arrive here as tags through
 * controlChanged.
 */
#include "ui/editor/SettingsComponent.h"

#include "core/Constants.h"
#include "plugin/PersistanceSettingsHandler.h"
#include "ui/toolkit/UiFonts.h"

SettingsComponent::SettingsComponent (MRImagesContainer& images, OVControlsListener* editor,
                                      juce::AudioProcessorValueTreeState& privateParameters,
                                      const ParameterIdList& privateParameterIds)
    : closeButton (closeTag, nullptr, 2),
      titleLabel (juce::String(), juce::String()),
      inner (images, editor, this, privateParameters, privateParameterIds)
{
    setBackgroundImage (images.getImage ("Settings_background_png"));

    // The height is passed before buildRows, whose blank bottom spacer uses it, and
    // syncMenuToScroll's bottom test relies on the same value.
    inner.setSpacerHeight (spacerHeight);
    inner.buildRows();

    constexpr int scrollBarThickness = 8;
    viewport.setScrollBarThickness (scrollBarThickness);
    // The viewport does not own inner, so the destructor detaches it before inner is destroyed.
    viewport.setViewedComponent (&inner, false);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff999999));
    addAndMakeVisible (viewport);
    viewport.setBounds (305, 38, 785, 320);

    // The width is set before layoutRows, which stretches every category to it: 785 minus 8 gives
    // 777.
    inner.setBounds (viewport.getBounds().withTrimmedLeft (scrollBarThickness));
    inner.layoutRows();

    viewport.onVisibleAreaChanged = [this] (int top) { syncMenuToScroll (top); };

    auto marker = images.getImage ("menu_selector_png");
    // Without the marker image the entries get size zero.
    const auto entrySize = marker != nullptr ? marker->getLogicalSize() : juce::Point<int>();
    menu.setBounds (15, 50, 244, 180);
    menu.setItemGap (2);
    menu.getHighlight().setBackgroundImage (std::move (marker));
    addAndMakeVisible (menu);

    // Each entry's tag is its category index, which controlChanged turns into a scroll target.
    // menuEntries keeps the buttons alive because the menu only borrows pointers.
    for (int i = 0; i < SettingsInnerComponent::numCategories; ++i)
    {
        auto entry = std::make_shared<OVKickButton> (i, nullptr, 2);
        entry->setSize (entrySize.x, entrySize.y);
        entry->setButtonTexts (Constants::settingsCategoryNames[i], {});
        entry->setTextJustification (juce::Justification::centredLeft);
        entry->indentText();
        menu.addItem (entry.get());
        entry->addListener (this);
        menuEntries[(size_t) i] = std::move (entry);
    }

    closeButton.setButtonImage ({ getWidth() - 32, 4 }, images.getImage ("xclose_svg"), 2);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);

    titleLabel.setText ("Settings", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setFont (createUiFont (14.0f));
    // The title spans from x 400 to 400 pixels short of the right edge, clamped to zero on narrow
    // pages.
    titleLabel.setBounds (400, 0, juce::jmax (getWidth() - 800, 0), juce::jmax (juce::jmin (32, getHeight()), 0));
    addAndMakeVisible (titleLabel);
}

SettingsComponent::~SettingsComponent()
{
    viewport.onVisibleAreaChanged = nullptr;
    viewport.setViewedComponent (nullptr, false);
}

void SettingsComponent::setVisible (bool shouldBeVisible)
{
    // This runs on hide too. The close path calls back in here, and it does not loop because entry
    // 0 carries a category tag.
    controlChanged (menuEntries[0].get(), ControlAction::buttonClicked);
    OVComponentWithBackgroundImg::setVisible (shouldBeVisible);
}

void SettingsComponent::controlChanged (OVControlBase* control, ControlAction action)
{
    if (control == nullptr || action != ControlAction::buttonClicked)
        return;

    const auto tag = control->getTag();

    if (tag >= 0 && tag < SettingsInnerComponent::numCategories)
    {
        viewport.setViewPosition (viewport.getViewPositionX(), inner.categoryTop (tag));
    }
    else if (tag == closeTag)
    {
        setVisible (false);
    }
    else if (tag == logOutTag && logOutCallback != nullptr)
    {
        logOutCallback();
        setVisible (false);
    }
}

void SettingsComponent::setAccount (bool loggedIn, const juce::String& name)
{
    inner.accountNameLabel.setText (loggedIn ? name : juce::String (notLoggedInText), juce::dontSendNotification);
    inner.logOutRow.setVisible (loggedIn);
}

void SettingsComponent::setTooltipsToggle (bool on)
{
    inner.tooltipsSwitch.setToggleState (on, juce::dontSendNotification);
}

void SettingsComponent::applySettings (const PersistanceSettingsHandler& settings)
{
    inner.applySettings (settings.getTooltipsEnabled(), settings.getSendUsageData());
}

void SettingsComponent::syncMenuToScroll (int top)
{
    // Example: a top of 100 with a 320-pixel view gives a probe at 180.
    const auto probe = top + (int) ((double) viewport.getViewHeight() * 0.25);
    auto index = inner.categoryIndexAt (probe);

    // The last category's top never reaches the probe: once the view reaches into the blank space
    // at the bottom, the marker moves on to the next visible category.
    const auto& scrollBar = viewport.getVerticalScrollBar();
    // This is true once the view's lower edge is within spacerHeight of the content end. With 1000
    // pixels of content and a 60-pixel spacer, that holds from 940 on.
    const auto reachesBottom = scrollBar.getCurrentRange().getEnd() >= scrollBar.getRangeLimit().getEnd() - spacerHeight;

    if (reachesBottom && index < SettingsInnerComponent::numCategories - 1)
    {
        for (int next = index + 1; next < SettingsInnerComponent::numCategories; ++next)
        {
            if (inner.isCategoryVisible (next))
            {
                index = next;
                break;
            }
        }
    }

    // categoryIndexAt can return the bottom spacer, which follows the last category in the inner
    // list, and that index is dropped here.
    if (index >= 0 && index < SettingsInnerComponent::numCategories)
        menu.selectItem (index);
}
