// GoogleTest comes first: the REST library defines a macro "U" that breaks its templates.
#include <gtest/gtest.h>

#include "content/ContentFolders.h"
#include "content/OrbisonicDCLoader.h"
#include "content/OrbisonicDCParserDownloader.h"
#include "services/ContentStatusHandler.h"
#include "support/EditorTestImages.h"
#include "support/FakeContentService.h"
#include "support/GuiHarness.h"
#include "support/RecordingLinkLauncher.h"
#include "ui/editor/AccountDialog.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

#include <mutex>

namespace
{
    using Page = AccountDialog::Page;

    /** Endpoints that name a service (nothing is contacted unless a log-in is started). */
    ServiceEndpoints configuredEndpoints()
    {
        // The fixture's default endpoints, which count as configured. The refresh test uses a
        // default-constructed ServiceEndpoints for its offline rows.
        return ServiceEndpoints ("http://127.0.0.1:9", {}, {});
    }

    // Owns the look and feel, the images and a controllable clock shared by every dialog a test
    // makes. accountChanges and logOuts count callbacks across all dialogs in one test.
    struct AccountDialogTest : ::testing::Test
    {
        /** A dialog as the editor builds it: sized, headed, built, hidden, with the callbacks. */
        std::unique_ptr<AccountDialog> makeDialog (const ServiceEndpoints& endpoints = configuredEndpoints(),
                                                   AccountDialog::LogInStarter starter = {})
        {
            // The clock lambda returns the fixture's now, so tests step time by adding to now
            // instead of waiting; this is how the one-second refresh rule is tested.
            auto dialog = std::make_unique<AccountDialog> (images.get(), std::move (starter), endpoints, [this] { return now; });
            // The page bounds expected later are centred in this area: (1096 − 320) / 2 = 388
            // across.
            dialog->setBounds (0, 0, 1096, 632);
            dialog->setHeaderTexts ("Venue Simulacrum", "1.1.0", {});
            dialog->build();
            // Starting hidden matches a closed dialog, so refreshes and log-in results are tested
            // from the closed state.
            dialog->setVisible (false);
            dialog->accountChangedCallback = [this] { ++accountChanges; };
            // Stands in for the editor's log-out: it counts the call, marks the dialog logged out
            // and returns true. The log-out test relies on this to find the account line and Log
            // out hidden afterwards.
            dialog->logOutCallback = [this, d = dialog.get()]
            {
                ++logOuts;
                d->setLoggedIn (false, {});
                return true;
            };
            return dialog;
        }

        // Returns empty while the panel is hidden, so a hidden panel never counts as showing its
        // last text.
        static juce::String message (AccountDialog& dialog)
        {
            return dialog.getMessagePanel().isVisible() ? dialog.getMessageText().getText() : juce::String();
        }

        SharedOrbisonicLookAndFeel lookAndFeel;
        std::unique_ptr<MRImagesContainer> images = makeEditorTestImages();
        // Only differences of now matter to the one-second checks, so the start value is
        // arbitrary.
        juce::int64 now = 5'000'000;
        int accountChanges = 0, logOuts = 0;
    };

    /** Records the log-ins that the services report. */
    class LogInRecorder final : public ContentStatusListener
    {
    public:
        // Guarded by the mutex because the test polls get while the services report log-ins from
        // their own calls.
        void loginStateChanged (TokensDescription tokens) override
        {
            const std::lock_guard<std::mutex> guard (lock);
            logIns.push_back (tokens);
        }

        // These notifications are not used by the tests and are ignored.
        void roomsUpdated (const juce::StringArray&, const juce::Array<juce::int64>&) override {}
        void headphonesUpdated (const juce::StringArray&, const juce::Array<juce::int64>&) override {}
        void binauralProfilesUpdated (const juce::Array<juce::int64>&) override {}
        void newsUpdated() override {}
        void startUpRoutineStarted() override {}
        void startUpRoutineFinished() override {}
        void softwareUpdateAvailable (SoftwareUpdateDescription) override {}
        void sessionEnded() override {}
        void softwareUpdateCheckFailed() override {}

        // Returns a copy, so the caller inspects it without holding the lock.
        std::vector<TokensDescription> get()    { const std::lock_guard<std::mutex> guard (lock); return logIns; }

    private:
        std::mutex lock;
        std::vector<TokensDescription> logIns;
    };
}

//==================================================================================================
TEST_F (AccountDialogTest, PagesAndMessagePanelAreCentredFramesWithTheirControlsInPlace)
{
    auto dialog = makeDialog();

    // All three panels share one centred frame, start hidden and are direct children of the
    // dialog.
    for (auto* panel : { &dialog->getAccountPage(), &dialog->getLogInPage(), &dialog->getMessagePanel() })
    {
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (388, 100, 320, 433));
        EXPECT_FALSE (panel->isVisible());
        EXPECT_EQ (panel->getParentComponent(), dialog.get());
    }
    // Index 2 among the children puts the message panel in front of both pages, so a message
    // covers whichever page is shown.
    EXPECT_EQ (dialog->getIndexOfChildComponent (&dialog->getMessagePanel()), 2);   // above both pages

    for (auto* header : { &dialog->getAccountHeader(), &dialog->getLogInHeader() })
    {
        EXPECT_EQ (header->getText(), "Venue Simulacrum 1.1.0 ");
        EXPECT_EQ (header->getBounds(), juce::Rectangle<int> (20, 45, 280, 20));
        EXPECT_TRUE (header->getFont().isBold());
    }

    EXPECT_EQ (dialog->getMessageText().getBounds(), juce::Rectangle<int> (20, 50, 280, 233));
    EXPECT_TRUE (dialog->getMessageText().isReadOnly());
    EXPECT_EQ (dialog->getMessageOkButton().getBounds(), juce::Rectangle<int> (98, 319, 125, 28));
    EXPECT_EQ (dialog->getLogOutButton().getBounds(), juce::Rectangle<int> (98, 209, 125, 28));
    EXPECT_EQ (dialog->getCloseButton().getBounds(), juce::Rectangle<int> (98, 326, 125, 28));
    EXPECT_EQ (dialog->getAccountLabel().getBounds(), juce::Rectangle<int> (20, 170, 280, 20));

    EXPECT_EQ (dialog->getPromptLabel().getBounds(), juce::Rectangle<int> (32, 82, 256, 40));
    EXPECT_EQ (dialog->getUserNameLabel().getBounds(), juce::Rectangle<int> (32, 114, 256, 40));
    EXPECT_EQ (dialog->getPasswordLabel().getBounds(), juce::Rectangle<int> (32, 184, 256, 40));
    EXPECT_EQ (dialog->getUserNameEditor().getBounds(), juce::Rectangle<int> (60, 152, 200, 32));
    EXPECT_EQ (dialog->getPasswordEditor().getBounds(), juce::Rectangle<int> (60, 222, 200, 32));
    // The password editor masks its text; zero on the name editor means no masking.
    EXPECT_EQ (dialog->getPasswordEditor().getPasswordCharacter(), (juce::juce_wchar) 0x2022);
    EXPECT_EQ (dialog->getUserNameEditor().getPasswordCharacter(), (juce::juce_wchar) 0);
    EXPECT_EQ (dialog->getSubmitButton().getBounds(), juce::Rectangle<int> (98, 286, 125, 28));
    EXPECT_EQ (dialog->getCreateAccountLink().getBounds(), juce::Rectangle<int> (90, 320, 140, 20));
    EXPECT_EQ (dialog->getForgotPasswordLink().getBounds(), juce::Rectangle<int> (90, 340, 140, 20));

    for (auto* button : { &dialog->getMessageOkButton(), &dialog->getLogOutButton(), &dialog->getCloseButton(),
                          &dialog->getSubmitButton() })
        EXPECT_EQ (button->getTag(), -1);

    dialog->showLogInPage();
    dialog->getUserNameEditor().setText ("anna");
    dialog->getPasswordEditor().setText ("secret");
    // The corner pixel lies outside the page, so its alpha is the veil's, checked at both scales.
    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = GuiHarness::snapshot (*dialog, scale, "log-in-page");
        EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0xd4);
    }
}

TEST_F (AccountDialogTest, LogInControlsShowOnlyWhileLoggedOutAndTheAccountLineOnlyWhileLoggedIn)
{
    auto dialog = makeDialog();
    const std::vector<juce::Component*> logInControls { &dialog->getPromptLabel(), &dialog->getUserNameLabel(),
                                                        &dialog->getUserNameEditor(), &dialog->getPasswordLabel(),
                                                        &dialog->getPasswordEditor(), &dialog->getSubmitButton(),
                                                        &dialog->getCreateAccountLink(), &dialog->getForgotPasswordLink() };

    // The sequence true, false, true checks both directions of the switch, including the return to
    // logged in.
    for (const auto loggedIn : { true, false, true })
    {
        dialog->setLoggedIn (loggedIn, loggedIn ? "anna" : "");
        for (auto* control : logInControls)
            EXPECT_EQ (control->isVisible(), ! loggedIn) << control->getName();
        // The header and Close stay visible in both states; only the log-in controls, the account
        // line and Log out follow the log-in state.
        EXPECT_TRUE (dialog->getLogInHeader().isVisible());
        EXPECT_EQ (dialog->getAccountLabel().isVisible(), loggedIn);
        EXPECT_EQ (dialog->getLogOutButton().isVisible(), loggedIn);
        EXPECT_TRUE (dialog->getCloseButton().isVisible());
    }

    // Shows the account page while logged in and fills the account line from the name given to
    // setLoggedIn.
    dialog->updateAccountStatusText();
    EXPECT_EQ (dialog->getShownPage(), Page::account);
    EXPECT_EQ (dialog->getAccountLabel().getText(), "myORVANE account: anna");
    for (const auto scale : { 1.0f, 2.0f })
        GuiHarness::snapshot (*dialog, scale, "account-page");
}

//==================================================================================================
TEST_F (AccountDialogTest, RefreshBringsTheLogInPageOnlyWhileLoggedOutWithoutMessageOrAccountPage)
{
    // Each row gives whether endpoints are configured, the page open before, whether a message is
    // up, the log-in state, and whether more than a second passed since the first refresh. It then
    // gives the expected page and dialog visibility.
    struct Case
    {
        const char* name;
        bool configured;
        Page before;
        bool message, loggedIn, overASecond;
        Page after;
        bool visibleAfter;
    };

    // The rows show that refresh opens the log-in page only when configured, logged out, with
    // nothing else open and more than 1000 ms elapsed. After that time it hides a log-in page once
    // logged in, offline too. It leaves the account page and anything under a message as they are.
    const Case cases[] {
        { "logged out, nothing open",               true,  Page::none,    false, false, true,  Page::logIn,   true },
        { "logged out, exactly a second",           true,  Page::none,    false, false, false, Page::none,    false },
        { "logged out, message open",               true,  Page::none,    true,  false, true,  Page::none,    true },
        { "logged out, account page open",          true,  Page::account, false, false, true,  Page::account, true },
        { "logged out, account page and message",   true,  Page::account, true,  false, true,  Page::account, true },
        { "logged out, log-in page open",           true,  Page::logIn,   false, false, true,  Page::logIn,   true },
        { "logged in, log-in page open",            true,  Page::logIn,   false, true,  true,  Page::none,    false },
        { "logged in, log-in page, within a second",true,  Page::logIn,   false, true,  false, Page::logIn,   true },
        { "logged in, log-in page and message",     true,  Page::logIn,   true,  true,  true,  Page::logIn,   true },
        { "logged in, account page open",           true,  Page::account, false, true,  true,  Page::account, true },
        { "logged in, nothing open",                true,  Page::none,    false, true,  true,  Page::none,    false },
        { "offline, logged out, nothing open",      false, Page::none,    false, false, true,  Page::none,    false },
        { "offline, logged in, log-in page open",   false, Page::logIn,   false, true,  true,  Page::none,    false },
    };

    for (const auto& c : cases)
    {
        // A fresh dialog per row keeps the rows independent; the fixture's clock still advances
        // across rows, which matters only as differences.
        auto dialog = makeDialog (c.configured ? configuredEndpoints() : ServiceEndpoints());

        // A first refresh while logged in opens nothing and starts the one-second count.
        dialog->setLoggedIn (true, "anna");
        // This refresh sets the start of the one-second count; being logged in, it opens nothing.
        dialog->refreshAccountState();
        ASSERT_FALSE (dialog->isVisible()) << c.name;

        // The log-in page is opened while logged out, and only then is the row's state applied, so
        // logged-in rows start with that page already up.
        if (c.before == Page::logIn)
        {
            dialog->setLoggedIn (false, {});
            dialog->showLogInPage();
        }
        dialog->setLoggedIn (c.loggedIn, c.loggedIn ? "anna" : "");
        if (c.before == Page::account)
            dialog->updateAccountStatusText();
        ASSERT_EQ (dialog->getShownPage(), c.before) << c.name;
        if (c.message)
            dialog->showMessage ("Something to read");

        // Exactly 1000 ms does not count as over a second and 1001 does. For example, the row for
        // exactly a second stays with nothing open.
        now += c.overASecond ? 1001 : 1000;
        dialog->refreshAccountState();

        EXPECT_EQ (dialog->getShownPage(), c.after) << c.name;
        EXPECT_EQ (dialog->isVisible(), c.visibleAfter) << c.name;
        // A message panel keeps its visibility through any refresh.
        EXPECT_EQ (dialog->getMessagePanel().isVisible(), c.message) << c.name;
    }

    // A veil shown without a page does not stay over the editor once logged in.
    auto dialog = makeDialog();
    dialog->setLoggedIn (true, "anna");
    // Shown with no page, as a bare veil; the refresh after more than a second hides it because
    // the dialog is logged in.
    dialog->setVisible (true);
    now += 1001;
    dialog->refreshAccountState();
    EXPECT_FALSE (dialog->isVisible());
}

TEST_F (AccountDialogTest, AVisibleAccountPageStaysUntilCloseAndAMessageHoldsThePage)
{
    auto dialog = makeDialog();
    dialog->setLoggedIn (true, "anna");
    dialog->updateAccountStatusText();

    dialog->showLogInPage();
    dialog->showPage (Page::none);
    // Three refreshes 1.5 s apart, 4.5 s in all, must leave the account page in place.
    for (int i = 0; i < 3; ++i)
    {
        now += 1500;
        dialog->refreshAccountState();
    }
    EXPECT_EQ (dialog->getShownPage(), Page::account);

    GuiHarness::click (dialog->getCloseButton());
    EXPECT_FALSE (dialog->isVisible());
    // Close hides the dialog while its current page stays the account page.
    EXPECT_EQ (dialog->getCurrentPage(), Page::account);

    // A closed page can be brought back at once.
    dialog->updateAccountStatusText();
    EXPECT_EQ (dialog->getShownPage(), Page::account);
    GuiHarness::click (dialog->getCloseButton());

    // A message keeps the page where it is; after "OK" the page changes again.
    dialog->setLoggedIn (false, {});
    dialog->showLogInPage();
    dialog->showMessage ("Read me");
    dialog->updateAccountStatusText();
    EXPECT_EQ (dialog->getShownPage(), Page::logIn);
    GuiHarness::click (dialog->getMessageOkButton());
    // OK removes the message without changing the page; the next update, now logged in, moves to
    // the account page.
    EXPECT_EQ (dialog->getShownPage(), Page::logIn);
    dialog->setLoggedIn (true, "anna");
    dialog->updateAccountStatusText();
    EXPECT_EQ (dialog->getShownPage(), Page::account);
}

//==================================================================================================
TEST_F (AccountDialogTest, LogInResultsAndLogOutShowTheirMessages)
{
    {
        // A failure opens the closed dialog; "OK" leaves no empty veil behind.
        auto dialog = makeDialog();
        // A failed log-in calls accountChangedCallback once.
        dialog->onLoginResult (false);
        EXPECT_TRUE (dialog->isVisible());
        EXPECT_EQ (message (*dialog), "Log in process failed!\n");
        EXPECT_EQ (accountChanges, 1);
        for (const auto scale : { 1.0f, 2.0f })
            GuiHarness::snapshot (*dialog, scale, "failed");
        GuiHarness::click (dialog->getMessageOkButton());
        EXPECT_FALSE (dialog->isVisible());
    }
    {
        // A failure over the open log-in page stays over it until "OK", then the page is back.
        auto dialog = makeDialog();
        dialog->showLogInPage();
        dialog->onLoginResult (false);
        GuiHarness::click (dialog->getMessageOkButton());
        EXPECT_EQ (dialog->getShownPage(), Page::logIn);
    }
    {
        // Success while visible: the message, and "OK" closes the dialog.
        auto dialog = makeDialog();
        dialog->showLogInPage();
        dialog->onLoginResult (true);
        EXPECT_EQ (message (*dialog), "Successfully logged in.\n");
        GuiHarness::click (dialog->getMessageOkButton());
        EXPECT_FALSE (dialog->isVisible());
        EXPECT_FALSE (dialog->getMessagePanel().isVisible());
    }
    {
        // Success while hidden shows nothing.
        auto dialog = makeDialog();
        dialog->onLoginResult (true);
        EXPECT_FALSE (dialog->isVisible());
        EXPECT_FALSE (dialog->getMessagePanel().isVisible());
    }
    // Each of the four results, success or failure, shown or hidden, called accountChangedCallback
    // once.
    EXPECT_EQ (accountChanges, 4);

    {
        // "Log out" signs out through the editor and tells; the page then offers only "Close".
        auto dialog = makeDialog();
        dialog->setLoggedIn (true, "anna");
        dialog->updateAccountStatusText();
        GuiHarness::click (dialog->getLogOutButton());
        // The fixture's logOutCallback ran once and set the dialog logged out, which is why the
        // account line and Log out are hidden after OK.
        EXPECT_EQ (logOuts, 1);
        EXPECT_EQ (message (*dialog), "You have been successfully logged out.\n");
        for (const auto scale : { 1.0f, 2.0f })
            GuiHarness::snapshot (*dialog, scale, "logged-out");
        GuiHarness::click (dialog->getMessageOkButton());
        EXPECT_EQ (dialog->getShownPage(), Page::account);
        EXPECT_FALSE (dialog->getLogOutButton().isVisible());
        EXPECT_FALSE (dialog->getAccountLabel().isVisible());
        EXPECT_TRUE (dialog->getCloseButton().isVisible());

        // After "Close" the next refresh brings the log-in page.
        GuiHarness::click (dialog->getCloseButton());
        // More than a second after Close, a configured, logged-out dialog with nothing open gets
        // the log-in page.
        now += 1001;
        dialog->refreshAccountState();
        EXPECT_EQ (dialog->getShownPage(), Page::logIn);
    }
}

TEST_F (AccountDialogTest, LinksOpenTheirFixedPagesThroughTheLauncher)
{
    // Created before the clicks so it records the links they open; the test waits for its lines
    // instead of checking at once.
    const RecordingLinkLauncher launcher;
    auto dialog = makeDialog();
    dialog->showLogInPage();

    GuiHarness::click (dialog->getCreateAccountLink());
    EXPECT_EQ (launcher.waitForLines (1).size(), 1);
    GuiHarness::click (dialog->getForgotPasswordLink());

    const auto opened = launcher.waitForLines (2);
    ASSERT_EQ (opened.size(), 2);
    // Only the end of each path and the scheme are checked.
    EXPECT_TRUE (opened[0].endsWith ("/vs-register")) << opened[0];
    EXPECT_TRUE (opened[1].endsWith ("/vs-pwd")) << opened[1];
    for (const auto& link : opened)
        EXPECT_TRUE (link.startsWith ("https://")) << link;
}

//==================================================================================================
TEST_F (AccountDialogTest, SubmitAndReturnInThePasswordStartOneLogInAgainstTheServiceAndEmptyTheField)
{
    // The shared fake service is reset so only this test's requests are counted. Its log-in answer
    // carries a user, a token and a logout token, which makes a successful log-in.
    auto& service = FakeContentService::shared();
    service.reset();
    service.setAnswer (FakeContentService::Answer::route ("/user/login").body (
        R"({"current_user":{"uid":42,"name":"anna"},"token":"tok-1","logout_token":"out-1"})"));

    // The 10 s request timeout stays under the 20 s that waitForLogIns allows for a report.
    ServiceEndpoints endpoints (service.getOrigin(), "127.0.0.1:" + juce::String (service.getProbePort()), {});
    endpoints.setRequestTimeout (std::chrono::seconds (10));

    auto manager = std::make_shared<OrbisonicDCParserDownloader> (getUserContentFolder (dcSpace), getUserContentFolder (dcHeadphones),
                                                                  getUserContentFolder (dcHeadphoneCompensation),
                                                                  getUserContentFolder (dcBinauralProfile), getUserContentFolder (dcNews));
    LogInRecorder recorder;
    // Real content services wired to the fake service's endpoints. The recorder hears each log-in
    // result, and the starter below counts each call before passing it to loginAsync.
    ContentStatusHandler services (manager, std::make_shared<OrbisonicDCLoader> (manager), "VST3", endpoints);
    services.setListener (&recorder);

    int starts = 0;
    auto dialog = makeDialog (endpoints, [&] (const juce::String& user, const juce::String& password)
    {
        ++starts;
        return services.loginAsync (user, password);
    });
    dialog->showLogInPage();
    auto& name = dialog->getUserNameEditor();
    auto& password = dialog->getPasswordEditor();

    // Pumps the message loop for up to 20 s until the recorder holds count log-ins, and returns
    // whether it got there.
    const auto waitForLogIns = [&] (size_t count)
    {
        return GuiHarness::pumpUntil ([&] { return recorder.get().size() >= count; }, 20000);
    };
    // The body of the most recent request the fake service received.
    const auto lastBody = [&] { const auto requests = service.getRequests(); return requests.back().getBodyText(); };

    // Submit.
    name.setText ("anna");
    password.setText ("first-secret");
    GuiHarness::click (dialog->getSubmitButton());
    EXPECT_EQ (starts, 1);
    // Submitting empties the password field but keeps the user name.
    EXPECT_TRUE (password.isEmpty());
    EXPECT_EQ (name.getText(), "anna");
    ASSERT_TRUE (waitForLogIns (1));
    // The body carries exactly the typed name and password.
    EXPECT_EQ (lastBody(), R"({"password":"first-secret","username":"anna"})");
    EXPECT_TRUE (recorder.get().back().loginSuccessful);

    // Return in the password field.
    password.setText ("second-secret");
    password.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Return may start the log-in only once messages are pumped, so the test pumps until the
    // second start.
    GuiHarness::pumpUntil ([&] { return starts == 2; }, 5000);
    EXPECT_TRUE (password.isEmpty());
    ASSERT_TRUE (waitForLogIns (2));
    EXPECT_EQ (lastBody(), R"({"password":"second-secret","username":"anna"})");
    // Exactly one request per log-in so far.
    EXPECT_EQ (service.getRequests().size(), 2u);

    // Return in the name field does nothing; an empty field is named and nothing is sent.
    password.setText ("third-secret");
    // Return in the name field must not submit, even with both fields filled.
    name.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    GuiHarness::pumpMessages (100);
    EXPECT_EQ (starts, 2);
    EXPECT_FALSE (dialog->getMessagePanel().isVisible());

    name.clear();
    GuiHarness::click (dialog->getSubmitButton());
    // An empty name shows the message on submit, with no start and no request.
    EXPECT_EQ (message (*dialog), "Username or password not set.\n");
    GuiHarness::click (dialog->getMessageOkButton());
    name.setText ("anna");
    password.clear();
    password.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The message for Return in an empty password field is awaited by pumping messages.
    GuiHarness::pumpUntil ([&] { return dialog->getMessagePanel().isVisible(); }, 5000);
    EXPECT_EQ (message (*dialog), "Username or password not set.\n");

    // The counts are unchanged since the second log-in: neither empty-field attempt reached the
    // starter, the service or the listener.
    EXPECT_EQ (starts, 2);
    EXPECT_EQ (service.getRequests().size(), 2u);
    EXPECT_EQ (recorder.get().size(), 2u);
    // Detaches the recorder before the test's locals are destroyed, so no report arrives during
    // teardown.
    services.removeListener();
}

TEST_F (AccountDialogTest, ATypedPasswordDoesNotOutliveTheDialogClosing)
{
    auto dialog = makeDialog();

    // Closed with "OK" after a success, and hidden by the refresh once logged in.
    dialog->showLogInPage();
    dialog->getPasswordEditor().setText ("typed");
    dialog->onLoginResult (true);
    GuiHarness::click (dialog->getMessageOkButton());
    // Closing with OK after a success empties the password field.
    EXPECT_TRUE (dialog->getPasswordEditor().isEmpty());

    dialog->showLogInPage();
    dialog->getPasswordEditor().setText ("typed");
    dialog->setLoggedIn (true, "anna");
    now += 1001;
    dialog->refreshAccountState();
    EXPECT_FALSE (dialog->isVisible());
    // The refresh that hides a log-in page once logged in also empties the password field.
    EXPECT_TRUE (dialog->getPasswordEditor().isEmpty());

    // Undo brings nothing back.
    dialog->setLoggedIn (false, {});
    dialog->showLogInPage();
    EXPECT_TRUE (dialog->getPasswordEditor().isEmpty());
    // insertTextAtCaret records the typing in the editor's undo history, so the command-Z after
    // closeDialog checks that closing leaves nothing to undo back.
    dialog->getPasswordEditor().insertTextAtCaret ("typed");
    dialog->closeDialog();
    // Command-Z, the undo key press, sent straight to the password editor.
    dialog->getPasswordEditor().keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    EXPECT_TRUE (dialog->getPasswordEditor().isEmpty());
}
