#pragma once

#include "plugin/PersistanceSettingsHandler.h"
#include "core/SoftwareUpdateDescription.h"
#include "ui/toolkit/MRImagesContainer.h"
#include "ui/toolkit/OVComponentWithBackgroundClr.h"
#include "ui/toolkit/OVComponentWithBackgroundImg.h"
#include "ui/toolkit/OVKickButton.h"

#include <mutex>

/** The overlay that offers a newer version of the product ("Download", "Close", "Skip") or, after
    a manual check, says that the running version is the latest. It compares the running version
    with the newest offer the update check reported; the editor asks it whether to show. */
class UpdateDialog : public OVComponentWithBackgroundClr,
                     public juce::Button::Listener
{
public:
    /** The settings may be null (no skip flag to read or store). Nothing is placed yet. */
    UpdateDialog (MRImagesContainer& images, PersistanceSettingsHandler* settings);
    ~UpdateDialog() override = default;

    /** Places the panel, texts and buttons; run once after the dialog has its bounds. Also gives
        the dialog its grey veil. */
    void build();

    //==============================================================================================
    /** Stores the newest offer. Any thread: the offer waits in a guarded slot that only the
        message thread reads, at the next shouldShow; no component is touched here. */
    void setUpdateInfo (const SoftwareUpdateDescription& offer);

    /** The next shouldShow answers true once, whatever the versions and the skip flag say. */
    void requestManualCheck()                               { manualCheck = true; }

    /** Takes the stored offer, refreshes the texts and the mode, and says whether the dialog
        should be visible now: for a newer offer that was not skipped, or once after a manual
        check. The caller sets the visibility. */
    bool shouldShow();

    /** 0: a new version is available (all texts and buttons); any other value: up to date (only
        the title, the running version and "Close"). */
    void setMode (int upToDate);
    int getMode() const noexcept                            { return upToDateMode; }

    /** The offer as the dialog shows it: major.minor.patch, with the build part when it is not 0. */
    static juce::String versionText (const VersionNumber& version);

    //==============================================================================================
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override       {}
    void resized() override;

    //==============================================================================================
    OVComponentWithBackgroundImg& getPanel() noexcept        { return panel; }
    juce::Label& getTitleLabel() noexcept                    { return titleLabel; }
    juce::Label& getCurrentVersionCaption() noexcept         { return currentVersionCaption; }
    juce::Label& getCurrentVersionLabel() noexcept           { return currentVersionLabel; }
    juce::Label& getNewVersionCaption() noexcept             { return newVersionCaption; }
    juce::Label& getNewVersionLabel() noexcept               { return newVersionLabel; }
    OVKickButton& getDownloadButton() noexcept               { return downloadButton; }
    OVKickButton& getCloseButton() noexcept                  { return closeButton; }
    OVKickButton& getSkipButton() noexcept                   { return skipButton; }

private:
    OVComponentWithBackgroundImg panel;
    juce::Label titleLabel, currentVersionCaption, currentVersionLabel, newVersionCaption, newVersionLabel;
    OVKickButton downloadButton, closeButton, skipButton;

    MRImagesContainer& images;
    PersistanceSettingsHandler* const settings;

    // Message thread only.
    const SoftwareUpdateDescription installedVersion;   ///< the product's version, no link
    SoftwareUpdateDescription offer;                    ///< the offer as last shown
    bool manualCheck = false;
    int upToDateMode = 0;

    // Written on any thread by setUpdateInfo, read on the message thread by shouldShow.
    std::mutex pendingOfferLock;
    SoftwareUpdateDescription pendingOffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateDialog)
};
