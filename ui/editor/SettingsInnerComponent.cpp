/*
 * Builds the settings column: buildRows adds the category blocks, fills them with text rows
 * carrying a label, button, switch or link, and ends with a transparent spacer. Each child added
 * through addStackedChild triggers layoutRows, which sizes this component to the visible
 * children's total height so the page's viewport can scroll it. A child's stacked index doubles as
 * the category index that the page's menu uses.
 */
#include "ui/editor/SettingsInnerComponent.h"

#include "core/Constants.h"
#include "ui/editor/FlexLayouts.h"
#include "ui/toolkit/UiFonts.h"

namespace
{
    juce::String categoryName (int index)
    {
        return Constants::settingsCategoryNames[index];   // empty beyond the list's end
    }
}

// Tag 25 on the Log out button equals the page's logOutTag. The auto-bypass switch is tied to the
// private parameter id at index 2 rather than to a tag.
SettingsInnerComponent::SettingsInnerComponent (MRImagesContainer& imagesToUse, OVControlsListener* editor, OVControlsListener* page,
                                                juce::AudioProcessorValueTreeState& privateParameters,
                                                const ParameterIdList& privateParameterIds)
    : accountCategory ({}), versionCategory ({}), optionsCategory ({}), resourcesCategory ({}),
      accountNameRow ({}), logOutRow ({}), accountLinkRow ({}), versionRow ({}), checkUpdatesRow ({}),
      autoBypassRow ({}), tooltipsRow ({}), onboardingRow ({}), usageDataRow ({}), onlineGuideRow ({}), supportRow ({}),
      logOutButton (25, nullptr, 2), checkUpdatesButton (27, nullptr, 2),
      accountLink ({}, {}, 26), learnMoreLink ({}, {}, 31), onlineGuideLink ({}, {}, 33), supportLink ({}, {}, 34),
      autoBypassSwitch (privateParameters, privateParameterIds.idAt (2), 2, nullptr),
      tooltipsSwitch (28, nullptr), onboardingSwitch (29, nullptr), usageDataSwitch (30, nullptr),
      images (imagesToUse), editorListener (editor), pageListener (page)
{
}

void SettingsInnerComponent::setUpValueLabel (juce::Label& label, SettingsRow& row)
{
    label.setJustificationType (juce::Justification::centredRight);
    label.setSize (200, 39);
    label.setFont (createUiFont (12.0f));
    row.addControl (&label);
}

void SettingsInnerComponent::setUpRowButton (OVKickButton& button, const juce::String& text, SettingsRow& row)
{
    button.setButtonImage ({ 0, 0 }, images.getImage ("Button_M_png"), 2);
    button.setButtonTexts (text, {});
    if (editorListener != nullptr)
        button.addListener (editorListener);
    row.addControl (&button);
}

void SettingsInnerComponent::setUpRowSwitch (OVOnOffButton& button, SettingsRow& row, bool reportsToEditor)
{
    button.setButtonImage ({ 0, 0 }, images.getImage ("ORBISONIC_ONOFF_png"), 2);
    // Only auto-bypass passes false, because it is bound to a private parameter instead.
    if (reportsToEditor && editorListener != nullptr)
        button.addListener (editorListener);
    row.addControl (&button);
}

void SettingsInnerComponent::setUpLink (OVHyperlinkButtonWithgTag& link, const juce::String& text)
{
    link.setFont (createUiFont (12.0f).withStyle (juce::Font::underlined), false, juce::Justification::centredLeft);
    // The 60 by 39 size sets the height; changeWidthToFitText then replaces the width once the
    // text is set.
    link.setSize (60, 39);
    link.setButtonText (text);
    link.changeWidthToFitText();
    if (editorListener != nullptr)
        link.addListener (editorListener);
    link.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffd9d9d9));
}

void SettingsInnerComponent::buildRows()
{
    const auto rowFont = createUiFont (12.0f);
    // This order fixes the category indexes that the page's menu entries use as tags.
    CategoryComponent* categories[] = { &accountCategory, &versionCategory, &optionsCategory, &resourcesCategory };

    for (int i = 0; i < numCategories; ++i)
    {
        // Each call lays out again, so the column grows one category at a time.
        addStackedChild (categories[i]);
        categories[i]->setTitle (categoryName (i), createUiFontBold (14.0f));
    }

    const auto addRow = [&rowFont] (CategoryComponent& category, SettingsRow& row, const juce::String& text)
    {
        row.setText (text, rowFont);
        category.addRow (&row);
    };

    // A link row has no text of its own; its link is aligned left in place of a value.
    const auto addLinkRow = [this, &addRow] (CategoryComponent& category, SettingsRow& row, OVHyperlinkButtonWithgTag& link,
                                             const juce::String& text)
    {
        row.alignControlsLeft();
        setUpLink (link, text);
        row.addControl (&link);
        addRow (category, row, {});
    };

    // User account
    setUpValueLabel (accountNameLabel, accountNameRow);
    addRow (accountCategory, accountNameRow, "Connected myORVANE account:");

    setUpRowButton (logOutButton, "Log out", logOutRow);
    // Log out reports to the page as well as the editor, so the page can hide itself on it.
    if (pageListener != nullptr)
        logOutButton.addListener (pageListener);
    addRow (accountCategory, logOutRow, "Log out of your myORVANE account");

    addLinkRow (accountCategory, accountLinkRow, accountLink, "Visit your myORVANE account online");

    // Version
    versionLabel.setText (Constants::productName + " " + Constants::productVersion, juce::dontSendNotification);
    setUpValueLabel (versionLabel, versionRow);
    addRow (versionCategory, versionRow, "Version number");

    setUpRowButton (checkUpdatesButton, "Check updates", checkUpdatesRow);
    addRow (versionCategory, checkUpdatesRow, "Check for available updates");

    // Options
    setUpRowSwitch (autoBypassSwitch, autoBypassRow, false);
    addRow (optionsCategory, autoBypassRow, "Auto-bypass on render");

    setUpRowSwitch (tooltipsSwitch, tooltipsRow, true);
    addRow (optionsCategory, tooltipsRow, "Tooltips");

    setUpRowSwitch (onboardingSwitch, onboardingRow, true);
    addRow (optionsCategory, onboardingRow, "Retrigger onboarding");

    setUpLink (learnMoreLink, "Learn more");
    // The link is added after the row's label and before the switch joins the row.
    usageDataRow.addAfterLabel (&learnMoreLink);
    setUpRowSwitch (usageDataSwitch, usageDataRow, true);
    addRow (optionsCategory, usageDataRow, "Send usage data?");

    // Resources
    addLinkRow (resourcesCategory, onlineGuideRow, onlineGuideLink, "Online guide");
    addLinkRow (resourcesCategory, supportRow, supportLink, "Contact support");

    bottomSpacer.setBackgroundColour (juce::Colour (0x00000000));
    // The spacer adds spacerHeight of blank space below the last category. The page's scroll sync
    // treats the view reaching into it as reaching the bottom.
    bottomSpacer.setBounds (0, 0, 100, spacerHeight);
    addStackedChild (&bottomSpacer);
}

void SettingsInnerComponent::addStackedChild (juce::Component* child)
{
    stackedChildren.add (child);

    // Null children keep a slot, so later indexes stay aligned with the category numbers.
    if (child != nullptr)
        addAndMakeVisible (child);

    layoutRows();
}

void SettingsInnerComponent::layoutRows()
{
    auto box = FlexLayouts::box (juce::FlexBox::Direction::column, juce::FlexBox::AlignContent::flexStart,
                                 juce::FlexBox::AlignItems::stretch, juce::FlexBox::JustifyContent::spaceBetween);
    int sum = 0;

    for (auto* child : stackedChildren)
    {
        if (child == nullptr || ! child->isVisible())
            continue;

        // Categories refit to their rows before their height is summed.
        if (auto* category = dynamic_cast<CategoryComponent*> (child))
            category->fitHeight();

        sum += child->getHeight();
        child->setSize (getWidth(), child->getHeight());
        // The only margin is 16 pixels on the right, so the vertical sizes add up exactly to sum.
        box.items.add (juce::FlexItem (*child).withMinHeight ((float) child->getHeight())
                                              .withMargin ({ 0.0f, 16.0f, 0.0f, 0.0f }));
    }

    // The height becomes the sum of the visible children: three visible 200-pixel categories and
    // the 60-pixel spacer give 660.
    setSize (getWidth(), sum);
    box.performLayout (juce::Rectangle<int> (0, 0, getWidth(), getHeight()));
}

int SettingsInnerComponent::categoryIndexAt (int y) const
{
    // This returns the stacked-child index, so the spacer can match too. A y in no visible child,
    // such as a hidden category, gives 0.
    for (int i = 0; i < stackedChildren.size(); ++i)
        if (auto* child = stackedChildren[i]; child != nullptr && child->isVisible()
                                              && y >= child->getY() && y < child->getBottom())
            return i;

    return 0;
}

int SettingsInnerComponent::categoryTop (int index) const
{
    // Hidden children still report their y; any index without a child gives 0.
    if (auto* child = stackedChildren[index])   // null outside the list
        return child->getY();

    return 0;
}

bool SettingsInnerComponent::isCategoryVisible (int index) const
{
    // The spacer's index is outside this range, so it never counts as a category.
    if (index < 0 || index >= numCategories)
        return false;

    auto* child = stackedChildren[index];
    return child != nullptr && child->isVisible();
}

void SettingsInnerComponent::applySettings (bool tooltipsEnabled, bool sendUsageData)
{
    // dontSendNotification keeps the restoring of saved settings from reaching the editor as
    // clicks.
    tooltipsSwitch.setToggleState (tooltipsEnabled, juce::dontSendNotification);
    usageDataSwitch.setToggleState (sendUsageData, juce::dontSendNotification);
}
