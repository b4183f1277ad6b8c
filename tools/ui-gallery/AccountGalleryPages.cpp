/*
 * Builds the gallery pages of the account dialog, the update dialog and the guided tour, each as a
 * page name, a state name and a builder. Every account-dialog page goes through one helper that
 * makes the dialog offline, sized and logged out, then hands it to a step that puts it in the
 * state shown. The message pages add one such step per text. Update pages differ only in the
 * offered version and whether a manual check was asked for, and tour pages only in which of the
 * six pages is shown.
 */
#include "tools/ui-gallery/GalleryPage.h"

#include "core/Constants.h"
#include "ui/editor/AccountDialog.h"
#include "ui/editor/OVOnBoardingView.h"
#include "ui/editor/UpdateDialog.h"

namespace
{
    /** The account dialog as the editor builds it, offline (nothing is ever sent), in the state
        the step puts it in. */
    std::unique_ptr<juce::Component> accountDialog (MRImagesContainer& images, const std::function<void (AccountDialog&)>& step)
    {
        // Bounds are set before build(), and the logged-out state before the step runs, so each
        // step starts from the same built, logged-out dialog at the gallery's 1096 by 632 size.
        auto dialog = std::make_unique<AccountDialog> (&images, AccountDialog::LogInStarter(), ServiceEndpoints());
        dialog->setBounds (0, 0, 1096, 632);
        dialog->setHeaderTexts (Constants::productName, Constants::productVersion, {});
        dialog->build();
        dialog->setLoggedIn (false, {});
        step (*dialog);
        return dialog;
    }

    void typed (AccountDialog& dialog)
    {
        // Switches to the log-in page first, so the page shows both editors with text typed in.
        dialog.showLogInPage();
        dialog.getUserNameEditor().setText ("anna@example.org");
        dialog.getPasswordEditor().setText ("not-a-real-one");
    }

    void accountPage (AccountDialog& dialog, bool loggedIn)
    {
        // A logged-out page passes an empty user name; the status text is then refreshed from the
        // state just set.
        dialog.setLoggedIn (loggedIn, loggedIn ? "anna@example.org" : "");
        dialog.updateAccountStatusText();
    }

    /** The update dialog with an offer; a manual check shows it whatever the versions say. */
    std::unique_ptr<juce::Component> updateDialog (MRImagesContainer& images, const juce::String& version, bool manualCheck)
    {
        auto dialog = std::make_unique<UpdateDialog> (images, nullptr);
        dialog->setBounds (0, 0, 1096, 632);
        dialog->build();
        dialog->setUpdateInfo ({ VersionNumber (version), "https://example.invalid/download" });
        // The manual check is asked for before shouldShow() is read, so the visibility set next
        // takes it into account; without one, shouldShow() alone decides whether the dialog is
        // drawn at all.
        if (manualCheck)
            dialog->requestManualCheck();
        dialog->setVisible (dialog->shouldShow());
        return dialog;
    }

    /** The guided tour with the editor's six pages, showing one. */
    std::unique_ptr<juce::Component> onboarding (MRImagesContainer& images, juce::uint16 shown)
    {
        // One point per tour page, indexed by page number; the six entries match the loop bound of
        // six below and in makeAccountGalleryPages.
        const juce::Point<int> centres[] { { 121, 347 }, { 208, 283 }, { 208, 326 }, { 208, 326 }, { 208, 363 }, { 678, 310 } };

        auto view = std::make_unique<OVOnBoardingView> (&images);
        view->setBounds (0, 0, 1096, 632);
        // Image names count from 1: page 0 uses "Image_1_png" and page 5 uses "Image_6_png".
        for (juce::uint16 page = 0; page < 6; ++page)
            view->addPage (page, { images.getImage ("Image_" + juce::String (page + 1) + "_png"), centres[page] });
        // Buttons are set up only after all six pages exist; the tour is then started and moved to
        // the page to be shown.
        view->setupButtons();
        view->start();
        view->showPage (shown);
        return view;
    }
}

std::vector<GalleryPage> makeAccountGalleryPages()
{
    std::vector<GalleryPage> pages {
        { "account-dialog", "log-in-page", [] (auto& images) { return accountDialog (images, [] (auto& d) { d.showLogInPage(); }); } },
        { "account-dialog", "log-in-typed", [] (auto& images) { return accountDialog (images, typed); } },
        { "account-dialog", "account-page", [] (auto& images) { return accountDialog (images, [] (auto& d) { accountPage (d, true); }); } },
        { "account-dialog", "account-page-logged-out", [] (auto& images) { return accountDialog (images, [] (auto& d) { accountPage (d, false); }); } },
    };

    const std::pair<const char*, const char*> messages[] { { "message-not-set", "Username or password not set." },
                                                           { "message-failed", "Log in process failed!" },
                                                           { "message-logged-in", "Successfully logged in." },
                                                           { "message-logged-out", "You have been successfully logged out." } };
    for (const auto& [state, text] : messages)
    {
        // The init-capture copies the pointer to the string literal, which has static storage, so
        // the builder can run long after this loop has ended.
        pages.push_back ({ "account-dialog", state, [text = text] (auto& images)
        {
            return accountDialog (images, [text] (auto& d) { d.showLogInPage(); d.showMessage (text); });
        } });
    }

    // The three offers give a newer version, a newer build of the same version, and a 1.1.0 offer
    // whose up-to-date state needs the manual check to make the dialog visible.
    pages.push_back ({ "update-dialog", "new-version", [] (auto& images) { return updateDialog (images, "1.2.0", false); } });
    pages.push_back ({ "update-dialog", "new-build", [] (auto& images) { return updateDialog (images, "1.1.0.1", false); } });
    pages.push_back ({ "update-dialog", "up-to-date", [] (auto& images) { return updateDialog (images, "1.1.0", true); } });

    // page is captured by value, so each builder shows its own page; state names count from 1, so
    // index 0 becomes "page-1".
    for (juce::uint16 page = 0; page < 6; ++page)
        pages.push_back ({ "onboarding", "page-" + juce::String (page + 1), [page] (auto& images) { return onboarding (images, page); } });

    return pages;
}
