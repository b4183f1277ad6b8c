#pragma once

#include "core/ParameterIdList.h"
#include "ui/editor/CategoryComponent.h"
#include "ui/editor/SettingsRow.h"
#include "ui/toolkit/MRImagesContainer.h"
#include "ui/toolkit/OVComponentWithBackgroundClr.h"
#include "ui/toolkit/OVControlsListener.h"
#include "ui/toolkit/OVHyperlinkButtonWithgTag.h"
#include "ui/toolkit/OVKickButton.h"
#include "ui/toolkit/OVOnOffButton.h"

/** The content of the settings page's scrolling column: the categories "User account",
    "Version", "Options" and "Resources" stacked from the top, then a blank spacer. It owns the
    categories, their rows and every row control; the controls report to the editor (and "Log out"
    also to the page). */
class SettingsInnerComponent : public juce::Component
{
public:
    /** Builds the members; nothing is added, styled or laid out before buildRows. */
    SettingsInnerComponent (MRImagesContainer& images, OVControlsListener* editor, OVControlsListener* page,
                            juce::AudioProcessorValueTreeState& privateParameters, const ParameterIdList& privateParameterIds);
    ~SettingsInnerComponent() override = default;

    /** Sets up every control, fills the categories with their rows and stacks them and the spacer. */
    void buildRows();

    /** Appends the child to the stack (a non-null one becomes a visible child) and lays out. */
    void addStackedChild (juce::Component* child);

    /** Stacks the visible children from the top, each as high as it needs and 16 px narrower than
        the column; the column becomes as high as their sum. */
    void layoutRows();

    /** The index of the first visible stacked child whose vertical extent holds y; 0 for none. */
    int categoryIndexAt (int y) const;

    /** The stacked child's top; 0 for an index outside the stack. */
    int categoryTop (int index) const;

    /** Whether category 0 to 3 is visible; false for any other index. */
    bool isCategoryVisible (int index) const;

    void setSpacerHeight (int height) noexcept     { spacerHeight = height; }

    /** Takes the switches' states from the settings, without notification. */
    void applySettings (bool tooltipsEnabled, bool sendUsageData);

    //==============================================================================================
    static constexpr int numCategories = 4;

    CategoryComponent accountCategory, versionCategory, optionsCategory, resourcesCategory;
    SettingsRow accountNameRow, logOutRow, accountLinkRow, versionRow, checkUpdatesRow,
                autoBypassRow, tooltipsRow, onboardingRow, usageDataRow, onlineGuideRow, supportRow;

    juce::Label accountNameLabel, versionLabel;
    OVKickButton logOutButton, checkUpdatesButton;
    OVHyperlinkButtonWithgTag accountLink, learnMoreLink, onlineGuideLink, supportLink;
    OVOnOffButton autoBypassSwitch, tooltipsSwitch, onboardingSwitch, usageDataSwitch;

    OVComponentWithBackgroundClr bottomSpacer;

    const juce::Array<juce::Component*>& getStackedChildren() const noexcept   { return stackedChildren; }

private:
    void setUpValueLabel (juce::Label& label, SettingsRow& row);
    void setUpRowButton (OVKickButton& button, const juce::String& text, SettingsRow& row);
    void setUpRowSwitch (OVOnOffButton& button, SettingsRow& row, bool reportsToEditor);
    void setUpLink (OVHyperlinkButtonWithgTag& link, const juce::String& text);

    MRImagesContainer& images;
    OVControlsListener* editorListener;
    OVControlsListener* pageListener;
    int spacerHeight = -1;
    juce::Array<juce::Component*> stackedChildren;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsInnerComponent)
};
