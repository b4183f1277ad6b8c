/*
 * Runs an overlay dialog with a log-in page, an account page and a message panel above both, all
 * children of this veiled component. build lays the panels out once, after setHeaderTexts and
 * after the dialog has bounds. setLoggedIn then decides which log-in controls and account line
 * show. Page switches go through showPage, which refuses while a message or a visible account page
 * holds the dialog, and refreshAccountState, timed by the injected clock, pulls the log-in page
 * forward while logged out. Submit hands the credentials to the log-in starter, and results come
 * back through onLoginResult or onSessionEnded, which show a message and run
 * accountChangedCallback.
 */
#include "ui/editor/AccountDialog.h"

#include "core/Constants.h"
#include "ui/editor/DialogParts.h"

#include <chrono>

namespace
{
    /** The refresh acts at most once in this many milliseconds. */
    constexpr juce::int64 refreshIntervalMs = 1000;

    // Counts from the steady clock's own epoch, so its values only make sense compared with each
    // other; the refresh uses only differences.
    juce::int64 monotonicMilliseconds()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }
}

// An empty clock falls back to monotonicMilliseconds, so refreshAccountState can always call
// clock(). serviceConfigured is read once here and is never updated.
AccountDialog::AccountDialog (MRImagesContainer* registry, LogInStarter logInStarter, const ServiceEndpoints& endpoints,
                              Clock refreshClock)
    : images (registry),
      startLogIn (std::move (logInStarter)),
      serviceConfigured (endpoints.isServiceConfigured()),
      clock (refreshClock ? std::move (refreshClock) : Clock (monotonicMilliseconds)),
      logOutButton (-1, DialogParts::image (registry, "button_large_png"), 6),
      closeButton (-1, DialogParts::image (registry, "button_large_png"), 6),
      submitButton (-1, DialogParts::image (registry, "button_large_png"), 6),
      createAccountLink ("Create account", Constants::createAccountLink, -1),
      forgotPasswordLink ("Forgot password?", Constants::forgotPasswordLink, -1),
      messageOkButton (-1, DialogParts::image (registry, "button_large_png"), 6)
{
}

AccountDialog::~AccountDialog()
{
    // Undoes the addListener in buildLogInPage, so the editor keeps no pointer to this dialog
    // while it is torn down.
    passwordEditor.removeListener (this);
}

// Only stored here: addHeader reads these during build, so calls after build leave the shown
// headers unchanged.
void AccountDialog::setHeaderTexts (const juce::String& product, const juce::String& productVersion, const juce::String& versionSuffix)
{
    productName = product;
    version = productVersion;
    suffix = versionSuffix;
}

//==================================================================================================
void AccountDialog::build()
{
    setBackgroundColour (juce::Colour (DialogParts::frameVeilColour));

    // The pages first, so that the message panel lies above them.
    DialogParts::addFramePanel (*this, accountPage, images, false);
    DialogParts::addFramePanel (*this, logInPage, images, false);
    DialogParts::addFramePanel (*this, messagePanel, images, false);

    buildMessagePanel();
    buildAccountPage();
    buildLogInPage();

    // Applies the state stored before build (false and empty by default), so the log-in controls
    // start with visibility that matches it.
    setLoggedIn (loggedIn, userName);
}

void AccountDialog::buildMessagePanel()
{
    // Sized from the panel, so addFramePanel must have sized messagePanel first; leaving out the
    // bottom 200 px keeps the text clear of the OK button at y 333.
    messageText.setBounds (20, 50, messagePanel.getWidth() - 40, messagePanel.getHeight() - 200);
    messageText.setMultiLine (true, true);
    messageText.setReadOnly (true);
    messageText.setJustification (juce::Justification::centred);
    messageText.setColour (juce::TextEditor::textColourId, juce::Colour (DialogParts::panelTextColour));
    for (const auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                           juce::TextEditor::focusedOutlineColourId })
        messageText.setColour (id, juce::Colours::transparentBlack);
    // Neither the text nor its children take clicks, so it never grabs focus or the caret.
    messageText.setInterceptsMouseClicks (false, false);
    messagePanel.addAndMakeVisible (messageText);

    DialogParts::addLargeButton (messagePanel, messageOkButton, images, "OK", { messagePanel.getWidth() / 2, 333 }, this);
}

void AccountDialog::addHeader (juce::Component& page, juce::Label& header)
{
    DialogParts::addPanelLabel (page, header, { 20, 45, page.getWidth() - 40, 20 },
                                productName + " " + version + " " + suffix, juce::Justification::centred);
    header.setFont (header.getFont().boldened());
}

void AccountDialog::buildAccountPage()
{
    const auto centreX = accountPage.getWidth() / 2;
    addHeader (accountPage, accountHeaderLabel);

    DialogParts::addPanelLabel (accountPage, accountLabel, { 20, 170, accountPage.getWidth() - 40, 20 },
                                "myORVANE user name: ", juce::Justification::centred);
    DialogParts::addLargeButton (accountPage, logOutButton, images, "Log out", { centreX, 223 }, this);
    DialogParts::addLargeButton (accountPage, closeButton, images, "Close", { centreX, 340 }, this);
}

void AccountDialog::buildLogInPage()
{
    const auto centreX = logInPage.getWidth() / 2;
    // The labels take 80% of the page width, centred: for a 400 px page that is a width of 320 and
    // a left edge of 40.
    const auto width = (int) ((float) logInPage.getWidth() * 0.8f);
    const auto left = centreX - width / 2;
    addHeader (logInPage, logInHeaderLabel);

    DialogParts::addLargeButton (logInPage, submitButton, images, "Submit", { centreX, 300 }, this);
    DialogParts::addPanelLabel (logInPage, promptLabel, { left, 82, width, 40 },
                                "Please log into your myORVANE account ", juce::Justification::centred);
    DialogParts::addPanelLabel (logInPage, userNameLabel, { left, 114, width, 40 },
                                "Username or email address", juce::Justification::centred);
    DialogParts::addPanelLabel (logInPage, passwordLabel, { left, 184, width, 40 },
                                "Password", juce::Justification::centred);

    for (auto* editor : { &userNameEditor, &passwordEditor })
    {
        editor->setSize (200, 32);
        editor->setJustification (juce::Justification::centred);
        editor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (DialogParts::panelTextColour));
        editor->setColour (juce::TextEditor::textColourId, juce::Colours::black);
        logInPage.addAndMakeVisible (editor);
    }
    userNameEditor.setCentrePosition (centreX, 168);
    passwordEditor.setCentrePosition (centreX, 238);
    // Shows a bullet for each typed character instead of the password itself.
    passwordEditor.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    // Only the password field is listened to, so Return submits only from there.
    passwordEditor.addListener (this);

    // Both links open through the link launcher (OVHyperlinkButtonWithgTag), never through a shell.
    const auto linkFont = logInHeaderLabel.getFont();
    const auto linkWidth = logInPage.getWidth() - 180;
    int top = 320;
    // Stacks the links 20 px apart from y 320: the create link at 320 and the reset link at 340,
    // each 180 px narrower than the page.
    for (auto* link : { &createAccountLink, &forgotPasswordLink })
    {
        link->setBounds (centreX - linkWidth / 2, top, linkWidth, 20);
        link->setTooltip ({});
        link->setFont (linkFont, true, juce::Justification::horizontallyCentred);
        logInPage.addAndMakeVisible (link);
        top += 20;
    }
}

//==================================================================================================
void AccountDialog::setLoggedIn (bool isLoggedIn, const juce::String& user)
{
    loggedIn = isLoggedIn;
    userName = user;

    // Each of these hides while logged in and shows while logged out; which page is in front is
    // not changed here.
    const std::initializer_list<juce::Component*> logInControls { &promptLabel, &userNameLabel, &userNameEditor,
                                                                  &passwordLabel, &passwordEditor, &submitButton,
                                                                  &createAccountLink, &forgotPasswordLink };
    for (auto* control : logInControls)
        control->setVisible (! loggedIn);

    showAccountState();
}

void AccountDialog::showAccountState()
{
    // Rewritten even while logged out, so the line is current whenever the account page later
    // appears. Close shows in both states.
    accountLabel.setText ("myORVANE account: " + userName, juce::dontSendNotification);
    accountLabel.setVisible (loggedIn);
    logOutButton.setVisible (loggedIn);
    closeButton.setVisible (true);
}

void AccountDialog::showMessage (const juce::String& text)
{
    messageText.setText (text + "\n", false);
    messagePanel.setVisible (true);
    setVisible (true);
}

AccountDialog::Page AccountDialog::getShownPage() const
{
    // The dialog's own visibility comes first: while it is hidden, pages still flagged visible
    // count as none.
    if (! isVisible())
        return Page::none;
    if (currentPage == Page::account && accountPage.isVisible())
        return Page::account;
    if (currentPage == Page::logIn && logInPage.isVisible())
        return Page::logIn;
    return Page::none;
}

void AccountDialog::showPage (Page page)
{
    // A message or a shown account page blocks every switch, Page::none included; only closeDialog
    // or the OK button gets out of them.
    if (messagePanel.isVisible() || isShowingAccountPage())
        return;

    // Compared with what shows rather than with the page last brought forward, so that a page
    // closed with closeDialog can come back at once (and "none" also hides an empty veil).
    if (page == getShownPage() && (page != Page::none || ! isVisible()))
        return;

    setVisible (page != Page::none);
    accountPage.setVisible (page == Page::account);
    logInPage.setVisible (page == Page::logIn);
    // Records the request even for none, so getCurrentPage then reports none.
    currentPage = page;
}

void AccountDialog::updateAccountStatusText()
{
    showAccountState();
    // If a message shows, showPage does nothing, but the account line is still rewritten.
    showPage (Page::account);
}

void AccountDialog::closeDialog()
{
    // currentPage is left alone, so getCurrentPage still names the page hidden here.
    accountPage.setVisible (false);
    logInPage.setVisible (false);
    setVisible (false);
}

void AccountDialog::onLoginResult (bool success)
{
    if (! success)
    {
        showMessage ("Log in process failed!");
    }
    else if (isVisible())
    {
        // Makes the next OK close the whole dialog. A success while the dialog is hidden shows no
        // message at all.
        closeAfterMessage = true;
        showMessage ("Successfully logged in.");
    }

    // Runs for success and failure alike, so the editor can refresh the stored account state.
    if (accountChangedCallback)
        accountChangedCallback();
}

void AccountDialog::onSessionEnded()
{
    // showMessage also makes the dialog visible. With no page beneath, OK then closes it rather
    // than leaving a bare veil.
    showMessage ("Your myORVANE session has ended. Please log in again.");

    if (accountChangedCallback)
        accountChangedCallback();
}

void AccountDialog::refreshAccountState()
{
    const auto now = clock();
    // With a 1000 ms interval, a call at 5000 acts, one at 6000 is skipped (the difference 1000 is
    // not above it) and one at 6001 acts. The first call always acts, because lastRefreshMs starts
    // empty.
    if (lastRefreshMs.has_value() && now - *lastRefreshMs <= refreshIntervalMs)
        return;
    lastRefreshMs = now;

    if (loggedIn)
    {
        // Closes a log-in page that is still open after the log-in succeeded.
        showPage (Page::none);
        return;
    }

    // Without a service every log-in fails, so the page would only cover the editor for good.
    if (! serviceConfigured || isShowingAccountPage())
        return;

    // Acts only when the log-in page is not already in front and no message shows, and sets the
    // visibilities directly, bypassing showPage's checks.
    if (getShownPage() != Page::logIn && ! messagePanel.isVisible())
    {
        setVisible (true);
        accountPage.setVisible (false);
        logInPage.setVisible (true);
        currentPage = Page::logIn;
    }
}

//==================================================================================================
void AccountDialog::submit()
{
    const auto name = userNameEditor.getText();
    const auto password = passwordEditor.getText();

    // isEmpty does not trim, so a name made only of spaces passes this check.
    if (name.isEmpty() || password.isEmpty())
    {
        showMessage ("Username or password not set.");
        return;
    }

    if (startLogIn)
        startLogIn (name, password);

    // The password has gone to the log-in thread: it does not stay in the field (nor in its undo history).
    passwordEditor.clear();
}

void AccountDialog::buttonClicked (juce::Button* button)
{
    if (button == &submitButton)
    {
        submit();
    }
    else if (button == &messageOkButton)
    {
        messagePanel.setVisible (false);

        // A message shown over no page (a failed log-in while the dialog was closed) leaves no
        // empty veil behind.
        if (closeAfterMessage || getShownPage() == Page::none)
        {
            // Reset so that a later message's OK does not close a page that should stay.
            closeAfterMessage = false;
            closeDialog();
        }
    }
    else if (button == &logOutButton)
    {
        if (logOutCallback)
            logOutCallback();
        // The account page stays under the message; the stored log-in state changes only when the
        // editor calls setLoggedIn.
        showMessage ("You have been successfully logged out.");
    }
    else if (button == &closeButton)
    {
        closeDialog();
    }
}

void AccountDialog::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &passwordEditor)
        submit();
}

void AccountDialog::visibilityChanged()
{
    // Every hide of the dialog, through closeDialog or showPage (Page::none), wipes the typed
    // password; the user name is kept.
    if (! isVisible())
        passwordEditor.clear();
}

void AccountDialog::resized()
{
    const auto centre = getLocalBounds().getCentre();
    // Recentres all three panels on each resize; their sizes stay as build set them.
    for (auto* panel : { &accountPage, &logInPage, &messagePanel })
        panel->setCentrePosition (centre);
}
