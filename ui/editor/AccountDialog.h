#pragma once

#include "ui/toolkit/MRImagesContainer.h"
#include "ui/toolkit/OVComponentWithBackgroundClr.h"
#include "ui/toolkit/OVComponentWithBackgroundImg.h"
#include "ui/toolkit/OVHyperlinkButtonWithgTag.h"
#include "ui/toolkit/OVKickButton.h"
#include "webapi/api/ServiceEndpoints.h"

#include <functional>
#include <optional>

/** The overlay of the user's myORVANE account: a log-in page (user name, password, links to
    register or reset the password), an account page with "Log out", and a message panel over
    both. It starts log-ins itself; results, log-out and account changes come through the editor.
    Message thread only. */
class AccountDialog : public OVComponentWithBackgroundClr,
                      public juce::Button::Listener,
                      public juce::TextEditor::Listener
{
public:
    enum class Page { none, account, logIn };

    /** Hands the credentials to the services' log-in thread; false when no log-in was started
        (one runs already, or the services are stopping). The result comes back later through
        onLoginResult. */
    using LogInStarter = std::function<bool (const juce::String& userName, const juce::String& password)>;

    /** Milliseconds of a clock that never runs backwards. */
    using Clock = std::function<juce::int64()>;

    //==============================================================================================
    /** Builds the members; the page builder places them. Without a configured service origin the
        periodic refresh never forces the log-in page in front (every log-in would fail). The
        clock times the refresh (a monotonic clock when none is given). */
    AccountDialog (MRImagesContainer* images, LogInStarter startLogIn,
                   const ServiceEndpoints& endpoints = ServiceEndpoints::fromEnvironment(), Clock clock = {});
    ~AccountDialog() override;

    /** The header texts ("Venue Simulacrum", "1.1.0", ""); set before build. */
    void setHeaderTexts (const juce::String& productName, const juce::String& version, const juce::String& suffix);

    /** Places both pages, the message panel and their controls; run once after the dialog has its
        bounds. Also gives the dialog its grey veil. */
    void build();

    //==============================================================================================
    /** Stores the account state: the log-in page's controls show exactly while logged out, and
        the account page shows the user and "Log out" only while logged in. */
    void setLoggedIn (bool isLoggedIn, const juce::String& user);
    bool isLoggedIn() const noexcept                        { return loggedIn; }

    /** Shows the text on the message panel and the dialog. */
    void showMessage (const juce::String& text);

    /** Brings the page forward unless it is the current one, a message shows or a visible account
        page holds the dialog (that one is left only through closeDialog). Page::none hides. */
    void showPage (Page page);
    void showLogInPage()                                    { showPage (Page::logIn); }

    /** Writes the account line and shows the account page. */
    void updateAccountStatusText();

    /** Hides both pages and the dialog; the current page stays as it was. */
    void closeDialog();

    /** A log-in ended: a failure is always shown, a success only while the dialog is visible (and
        "OK" then closes it); the account callback runs in both cases. */
    void onLoginResult (bool success);

    /** The service no longer accepts the held log-in: the message says that the session ended
        (no log-in was attempted, so none failed); the account callback runs. */
    void onSessionEnded();

    /** The editor timer's periodic step; acts at most once per 1000 ms. While logged out it brings
        the log-in page forward (only with a configured service, no message showing and no
        visible account page); while logged in it closes an open log-in page. */
    void refreshAccountState();

    /** The page last brought forward (closeDialog leaves it as it was). */
    Page getCurrentPage() const noexcept                    { return currentPage; }

    /** The page in front: the current page while it and the dialog are visible, else none. */
    Page getShownPage() const;

    //==============================================================================================
    void buttonClicked (juce::Button*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void visibilityChanged() override;
    void resized() override;

    /** Set by the editor: its account-changed operation (which calls setLoggedIn) and its log-out. */
    std::function<void()> accountChangedCallback;
    std::function<bool()> logOutCallback;

    //==============================================================================================
    OVComponentWithBackgroundImg& getAccountPage() noexcept  { return accountPage; }
    OVComponentWithBackgroundImg& getLogInPage() noexcept    { return logInPage; }
    OVComponentWithBackgroundImg& getMessagePanel() noexcept { return messagePanel; }
    juce::Label& getAccountHeader() noexcept                 { return accountHeaderLabel; }
    juce::Label& getLogInHeader() noexcept                   { return logInHeaderLabel; }
    juce::Label& getAccountLabel() noexcept                  { return accountLabel; }
    OVKickButton& getLogOutButton() noexcept                 { return logOutButton; }
    OVKickButton& getCloseButton() noexcept                  { return closeButton; }
    juce::Label& getPromptLabel() noexcept                   { return promptLabel; }
    juce::Label& getUserNameLabel() noexcept                 { return userNameLabel; }
    juce::Label& getPasswordLabel() noexcept                 { return passwordLabel; }
    juce::TextEditor& getUserNameEditor() noexcept           { return userNameEditor; }
    juce::TextEditor& getPasswordEditor() noexcept           { return passwordEditor; }
    OVKickButton& getSubmitButton() noexcept                 { return submitButton; }
    OVHyperlinkButtonWithgTag& getCreateAccountLink() noexcept   { return createAccountLink; }
    OVHyperlinkButtonWithgTag& getForgotPasswordLink() noexcept  { return forgotPasswordLink; }
    juce::TextEditor& getMessageText() noexcept              { return messageText; }
    OVKickButton& getMessageOkButton() noexcept              { return messageOkButton; }

private:
    /** Sends the typed credentials to the log-in thread, or tells that one is missing. */
    void submit();

    /** The account line and "Log out" for the stored state. */
    void showAccountState();

    void buildMessagePanel();
    void buildAccountPage();
    void buildLogInPage();
    void addHeader (juce::Component& page, juce::Label& header);

    bool isShowingAccountPage() const                        { return isVisible() && accountPage.isVisible(); }

    //==============================================================================================
    MRImagesContainer* images = nullptr;
    const LogInStarter startLogIn;
    const bool serviceConfigured;
    const Clock clock;

    juce::String productName, version, suffix;

    OVComponentWithBackgroundImg accountPage, logInPage, messagePanel;
    juce::Label accountHeaderLabel, logInHeaderLabel;

    juce::Label accountLabel;
    OVKickButton logOutButton, closeButton;

    juce::Label promptLabel, userNameLabel, passwordLabel;
    juce::TextEditor userNameEditor, passwordEditor;
    OVKickButton submitButton;
    OVHyperlinkButtonWithgTag createAccountLink, forgotPasswordLink;

    juce::TextEditor messageText;
    OVKickButton messageOkButton;

    Page currentPage = Page::none;
    bool loggedIn = false;
    juce::String userName;
    bool closeAfterMessage = false;
    std::optional<juce::int64> lastRefreshMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountDialog)
};
