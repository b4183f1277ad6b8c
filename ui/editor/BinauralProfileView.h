#pragma once

#include "ui/toolkit/MRImagesContainer.h"
#include "ui/toolkit/NestedComboBox.h"
#include "ui/toolkit/OVComponentWithBackgroundClr.h"
#include "ui/toolkit/OVControlsListener.h"
#include "ui/toolkit/OVKickButton.h"
#include "ui/toolkit/OVOnOffButton.h"
#include "ui/toolkit/PlainLabelComboBoxLookAndFeel.h"

#include <map>
#include <memory>

class OrbisonicAudioProcessor;
class OrbisonicDCLoader;

/** The bottom panel's right end: the menu of the listener's headphones (compensations grouped by
    brand), the binaural profile menu and the button that leads to a personalised profile, plus a
    hidden block of head-tracker and spatial-engine toggles. It holds no selection of its own: the
    editor sets what the menus show and maps their items back to content identifiers. */
class BinauralProfileView : public OVComponentWithBackgroundClr
{
public:
    /** The look-and-feel of both menus: the product's combo look with a plain text label whose
        text and outline keep their full alpha when the menu is disabled. */
    class ProfilesMenuLookAndFeel : public PlainLabelComboBoxLookAndFeel
    {
    public:
        ProfilesMenuLookAndFeel() = default;
        ~ProfilesMenuLookAndFeel() override = default;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProfilesMenuLookAndFeel)
    };

    //==============================================================================================
    /** The processor is accepted and not used; the menus are filled from the content library. */
    BinauralProfileView (MRImagesContainer& images, OVControlsListener* listener, OrbisonicAudioProcessor& processor,
                         std::shared_ptr<OrbisonicDCLoader> library);

    /** The same view without a processor. */
    BinauralProfileView (MRImagesContainer& images, OVControlsListener* listener, std::shared_ptr<OrbisonicDCLoader> library);

    ~BinauralProfileView() override;

    /** Rebuilds the compensation menu ("Default", then a sub-menu per brand) when the installed
        compensations are not the ones listed; item 1 is then selected. */
    void refreshCompensationMenu (std::shared_ptr<OrbisonicDCLoader> library);

    /** Rebuilds the profile menu (the default profile, then the others by name) when the installed
        profiles are not the ones listed; item 1 is then selected. */
    void refreshProfileMenu (std::shared_ptr<OrbisonicDCLoader> library);

    /** Show the item of the content identifier, or item 1 when it has none (asynchronous change
        notification). */
    void selectCompensation (juce::int64 id);
    void selectProfile (juce::int64 id);

    /** The content identifier of a menu item; 0 when no content item maps to it. */
    juce::int64 compensationIdForItem (int item) const;
    juce::int64 profileIdForItem (int item) const;

    /** Set the hidden toggles without notification. */
    void setHeadtrackerOn (bool on);
    void setSpatialEngineOn (bool on);
    void setOrderFive (bool on);

    //==============================================================================================
    OVKickButton newProfileButton;
    OVComboBox profileMenu;
    NestedComboBox compensationMenu;
    juce::Label headphoneLabel, profileLabel, headtrackerLabel, spatialEngineLabel, orderLabel;
    OVOnOffButton headtrackerToggle, spatialEngineToggle, orderToggle;
    std::shared_ptr<OVImage> menuImage;
    std::shared_ptr<ProfilesMenuLookAndFeel> menusLookAndFeel;
    OVKickButton calibrateButton;

    /** Content identifier -> menu item; the menus' item 1 ("Default" compensation) has no entry. */
    std::map<juce::int64, int> compensationItems;
    std::map<juce::int64, int> profileItems;

private:
    static juce::int64 idForItem (const std::map<juce::int64, int>& items, int item);
    static void selectItemOf (juce::ComboBox& menu, const std::map<juce::int64, int>& items, juce::int64 id);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinauralProfileView)
};
