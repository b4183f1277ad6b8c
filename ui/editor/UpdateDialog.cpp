/*
 * Keeps two copies of the update offer. setUpdateInfo drops the newest offer into pendingOffer
 * under a mutex, from any thread. shouldShow, on the message thread, copies it into offer,
 * refreshes the version text and mode, and decides visibility. build must run once the dialog has
 * bounds; after that the three buttons route to buttonClicked, which hides the dialog or opens the
 * offer's link.
 */
#include "ui/editor/UpdateDialog.h"

#include "core/Constants.h"
#include "platform/LinkLauncher.h"
#include "ui/editor/DialogParts.h"

// Both offers start equal to the running version. Until an offer arrives, shouldShow therefore
// sees the product as up to date and answers false unless a manual check was requested.
UpdateDialog::UpdateDialog (MRImagesContainer& registry, PersistanceSettingsHandler* settingsHandler)
    : downloadButton (-1, nullptr, 2),
      closeButton (-1, nullptr, 2),
      skipButton (-1, nullptr, 2),
      images (registry),
      settings (settingsHandler),
      installedVersion { VersionNumber (Constants::productVersion), {} },
      offer (installedVersion),
      pendingOffer (installedVersion)
{
}

void UpdateDialog::build()
{
    setBackgroundColour (juce::Colour (DialogParts::frameVeilColour));
    DialogParts::addFramePanel (*this, panel, &images, true);

    const auto panelWidth = panel.getWidth();
    // This leaves a 20-pixel margin on each side. The title's x is panelWidth / 2 - width / 2,
    // which is 20 for an even panel width.
    const auto width = panelWidth - 40;
    const auto left = juce::Justification::left;

    DialogParts::addPanelLabel (panel, titleLabel, { panelWidth / 2 - width / 2, 45, width, 20 },
                                "NEW VERSION AVAILABLE!", juce::Justification::centred);
    const auto boldFont = titleLabel.getFont().boldened();
    titleLabel.setFont (boldFont);

    // The value labels reach past the panel's right edge; the panel clips them.
    DialogParts::addPanelLabel (panel, currentVersionCaption, { 30, 120, width, 20 }, "Current version:", left);
    currentVersionCaption.setFont (boldFont);
    DialogParts::addPanelLabel (panel, currentVersionLabel, { 160, 120, width, 20 }, Constants::productVersion, left);
    DialogParts::addPanelLabel (panel, newVersionCaption, { 30, 150, width, 20 }, "New version:", left);
    newVersionCaption.setFont (boldFont);
    DialogParts::addPanelLabel (panel, newVersionLabel, { 160, 150, width, 20 }, {}, left);

    // The button centres are 34 pixels apart, and all three report to this dialog.
    DialogParts::addLargeButton (panel, downloadButton, &images, "Download", { panelWidth / 2, 280 }, this);
    DialogParts::addLargeButton (panel, closeButton, &images, "Close", { panelWidth / 2, 314 }, this);
    DialogParts::addLargeButton (panel, skipButton, &images, "Skip", { panelWidth / 2, 348 }, this);
}

//==================================================================================================
void UpdateDialog::setUpdateInfo (const SoftwareUpdateDescription& newOffer)
{
    const std::lock_guard<std::mutex> lock (pendingOfferLock);
    pendingOffer = newOffer;
}

bool UpdateDialog::shouldShow()
{
    {
        // Only the copy happens under the lock, so a writer on another thread waits no longer than
        // that.
        const std::lock_guard<std::mutex> lock (pendingOfferLock);
        offer = pendingOffer;
    }

    const auto skip = settings != nullptr && settings->getSkipThisVersion();
    newVersionLabel.setText (versionText (offer.version), juce::dontSendNotification);

    // Equal packed versions count as up to date. An offer of the running version therefore gets
    // the "latest version" mode.
    const auto upToDate = installedVersion.version.packed >= offer.version.packed;
    setMode (upToDate ? 1 : 0);

    // The manual flag is consumed here and overrides both the version test and the skip flag.
    if (manualCheck)
    {
        manualCheck = false;
        return true;
    }

    // The skip flag is a single setting with no version attached. Once it is set, every newer
    // offer stays hidden except after a manual check.
    return ! upToDate && ! skip;
}

void UpdateDialog::setMode (int upToDate)
{
    upToDateMode = upToDate;
    const auto available = upToDate == 0;

    titleLabel.setText (available ? "NEW VERSION AVAILABLE!" : "You have the latest version.", juce::dontSendNotification);

    // These are hidden in the up-to-date mode, although shouldShow still sets the new version
    // label's text.
    for (auto* component : std::initializer_list<juce::Component*> { &downloadButton, &skipButton, &newVersionCaption, &newVersionLabel })
        component->setVisible (available);

    // These stay visible in both modes.
    for (auto* component : std::initializer_list<juce::Component*> { &closeButton, &currentVersionCaption, &currentVersionLabel })
        component->setVisible (true);
}

juce::String UpdateDialog::versionText (const VersionNumber& version)
{
    // Without the build part an offer of 1.1.0.1 would read like the running 1.1.0.
    return version.build != 0 ? version.toString() + "." + juce::String ((int) version.build)
                              : version.toString();
}

//==================================================================================================
void UpdateDialog::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
    {
        // Close only hides the dialog and leaves the skip flag as it was.
        setVisible (false);
    }
    else if (button == &downloadButton)
    {
        // The link comes from the service: only an absolute http or https link is opened, and
        // never through a shell. The dialog stays open either way.
        LinkLauncher::openLink (offer.link);
    }
    else if (button == &skipButton)
    {
        // Without settings the skip is not remembered, so the next newer offer shows again.
        if (settings != nullptr)
            settings->setSkipThisVersion (true);
        setVisible (false);
    }
}

void UpdateDialog::resized()
{
    panel.setCentrePosition (getWidth() / 2, getHeight() / 2);
}
