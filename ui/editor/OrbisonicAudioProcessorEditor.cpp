/*
 * Builds the main editor window: the top bar, room view, settings page, bottom panel with the
 * meters, profile view and the space and headphone grids, the news tab, the dialogs and the guided
 * tour. The processor's selections and menu states are read from its non-parameter entries by
 * position and shown through updateFromNonParameterData. Other threads raise flags and fill slots
 * that the timer callback drains in a fixed order each tick, which is the only place the editor
 * reacts to downloads, start-up status, login results and update offers. User actions arrive
 * through controlChanged and buttonClicked and are forwarded to the processor or the services. The
 * editor attaches to the services' registration last in construction and detaches first in
 * destruction.
 */
#include "ui/editor/OrbisonicAudioProcessorEditor.h"

#include "core/Constants.h"
#include "core/ImageFileRegistry.h"
#include "platform/QueuedWindowEvents.h"
#include "plugin/OrbisonicAudioProcessor.h"
#include "services/ContentStatusHandler.h"
#include "services/OVAPIWrapper.h"

namespace
{
    // The processor's non-parameter values, by position.
    enum NonParameterEntry
    {
        // Each enumerator is a position passed to getNonParameterData, counting up from 0;
        // reordering them changes which entry each name reads.
        selectedItemEntry = 0, playbackSystemEntry, compensationEntry, profileEntry,
        headtrackerEntry, spatialEngineOnEntry, spatialEngineOrderEntry,
        spacesFilterEntry, spacesOrderEntry, spacesOrderDirectionEntry,
        headphonesFilterEntry, headphonesOrderEntry, headphonesOrderDirectionEntry
    };

    // Tags of the controls that report to the editor (the top bar's and the settings page's own
    // are named there).
    enum ControlTag
    {
        // Each value must equal the tag its control was given. The headphones filter, order and
        // direction values 38 to 40 are the ones the headphone grid passes to its base.
        newProfileTag = 5, headtrackerTag = 7, spatialEngineTag = 8, orderFiveTag = 9,
        accountLinkTag = 26, checkUpdatesTag = 27, tooltipsTag = 28, retriggerOnboardingTag = 29,
        usageDataTag = 30, privacyLinkTag = 31, onlineGuideLinkTag = 33, supportLinkTag = 34,
        spacesFilterTag = 35, spacesOrderTag = 36, spacesDirectionTag = 37,
        headphonesFilterTag = 38, headphonesOrderTag = 39, headphonesDirectionTag = 40,
        compensationMenuTag = 41, profileMenuTag = 42, deleteContentTag = 43
    };

    // Download progress is read at most once in each 100 ms window; see updateDownloadProgress.
    constexpr int progressPollIntervalMs = 100;
    const juce::String downloadProblemTitle { "Problem with content download" };
    const juce::String downloadProblemText { "There was problem downloading some content: " };
    const juce::String downloadRefusedTitle { "Could not download the content" };
    const juce::String syncFailedTitle { "Could not sync with myORVANE" };
    const juce::String updateCheckFailedTitle { "Could not check for updates" };
    const juce::String serviceUnreachableText { "The ORVANE server could not be reached. Please check your internet connection and try again later." };

    constexpr int pluginStateIndex = 0;         // public parameter "PluginState"
    constexpr int safeHeadroomIndex = 1;        // private parameter "SafeHeadroom"
    constexpr int bottomStripTop = 608, bottomStripHeight = 24;
    constexpr int topBarHeight = 32, roomViewHeight = 360, settingsHeight = 361;
    constexpr int sideViewWidth = 272, sideViewHeight = 216;
    constexpr int contentAreaWidth = 592, contentAreaHeight = 217;
    constexpr juce::uint32 black = 0xff000000;

    // Converts a stored value to a 64-bit id for comparisons with the selected item, compensation
    // and profile.
    juce::int64 int64Of (const juce::var& value)    { return (juce::int64) value; }
}

//==================================================================================================
OrbisonicAudioProcessorEditor::OrbisonicAudioProcessorEditor (OrbisonicAudioProcessor& p)
    : OVPluginEditorBase (p),
      orbisonicProcessor (p),
      publicParameterIds (p.publicParameterIds),
      services (p.getServices()),
      contentLibrary (std::shared_ptr<void>(), &p.getContentLoader()),
      binauralProfileView (imageRegistry, this, p, contentLibrary),
      metersView (imageRegistry, p, p.publicParameterIds, *p.privateParameterIds, this),
      tabGroup (imageRegistry, p.hiddenProcessor.privateParameters, *p.privateParameterIds, this),
      previewDialog (&imageRegistry),
      roomView (imageRegistry),
      roomGrid (imageRegistry, this),
      headphoneGrid (imageRegistry, this),
      errorDialog (&imageRegistry),
      smallDialog (&imageRegistry),
      accountDialog (&imageRegistry, [handler = p.getServices().getContentStatusHandler()] (const juce::String& user,
                                                                                           const juce::String& password)
                     { return handler->loginAsync (user, password); }),
      updateDialog (imageRegistry, &p.getSettingsHandler()),
      settingsPage (imageRegistry, this, p.hiddenProcessor.privateParameters, *p.privateParameterIds),
      onboardingView (&imageRegistry)
{
    // The settings and favourites as any instance or host left them last.
    orbisonicProcessor.getSettingsHandler().load();
    // Favourites are loaded before buildLayout fills both grids, so the first fill sees them.
    contentLibrary->loadFavourites (dcSpace);
    contentLibrary->loadFavourites (dcHeadphones);

    // Only the first editor of a processor pays for registering the installed items' pictures.
    contentLibrary->registerItemImages();

    // The editor bounds are set before buildLayout, which lays the dialogs out on editorBounds and
    // the rest on the editor's width and height.
    setEditorBounds ({ 0, 0, editorWidth, editorHeight });
    buildLayout();
    // This runs after the layout, when the views shown in the first frame and their pictures
    // exist.
    decodeFirstFramePicturesAhead();
    startTimer (timerPeriodMs);

    // Last: from here on other threads may raise the flags and fill the slots.
    services.getEditorRegistration().attach (*this);
}

OrbisonicAudioProcessorEditor::~OrbisonicAudioProcessorEditor()
{
    // First: once this returns no other thread is in the editor, and none comes in.
    stopTimer();
    // Detaching after the timer has stopped means no tick can run against a half-detached editor.
    services.getEditorRegistration().detach (*this);

    // Both dialogs were given the shared look-and-feel during the layout; it is cleared here while
    // they still exist.
    backgroundComponent.setLookAndFeel (nullptr);
    accountDialog.setLookAndFeel (nullptr);
    updateDialog.setLookAndFeel (nullptr);
}

//==================================================================================================
void OrbisonicAudioProcessorEditor::buildLayout()
{
    backgroundComponent.setBounds (0, 0, editorWidth, editorHeight);
    addAndMakeVisible (backgroundComponent);

    // The two dialogs are only sized here; they join the background near the end of the layout,
    // above the controls added before them.
    errorDialog.setSize (editorWidth, editorHeight);
    errorDialog.build();
    smallDialog.setSize (editorWidth, editorHeight);

    previewDialog.setSize (editorWidth, editorHeight);
    // The preview is a child of the editor itself, added after the background, so it lies above
    // everything the background holds, the error dialog included.
    addAndMakeVisible (previewDialog);
    previewDialog.build();
    previewDialog.setVisible (false);

    topBar = std::make_shared<TopBarComponent> (imageRegistry, processor.parameters, publicParameterIds, this);
    topBar->setBounds (0, 0, editorWidth, topBarHeight);
    topBar->setBackgroundColour (juce::Colour (black));
    const auto handler = services.getContentStatusHandler();
    // The spinner and the no-internet badge show the state at opening; later changes come through
    // showStartUpStatus.
    topBar->setStartUpSpinnerVisible (services.isStartUpRoutineRunning());
    topBar->setNoInternetVisible (! handler->getAPIWrapper()->isInternetAvailable());
    backgroundComponent.addAndMakeVisible (*topBar);

    // A problem the service reported before the editor opened shows at the first tick. Until the
    // service has been asked the status is "not available" without a message, and without internet
    // the answer says nothing about the service: neither is a problem.
    const auto& facade = *handler->getAPIWrapper();
    // The message is taken once, at opening, and shown at the first tick. For example, a status
    // reported as not available with a message while there is internet sets the flag; the same
    // status without internet does not.
    backendMessagePending = ! facade.getBackendStatus (openingBackendMessage) && openingBackendMessage.isNotEmpty()
                            && facade.isInternetAvailable();

    roomView.setBounds (0, topBarHeight, editorWidth, roomViewHeight);
    roomView.setOpaque (true);
    roomView.setup();
    backgroundComponent.addAndMakeVisible (roomView);

    speakerLeft.setBackgroundImage (imageRegistry.getImage ("Speaker_svg"));
    speakerRight.setBackgroundImage (imageRegistry.getImage ("Speaker_svg"));
    // This runs after roomView.setup, because it takes the playback-system menu from the room view
    // at the place it has then.
    placePlaybackSystemHolder();

    settingsPage.setBounds (0, topBarHeight, editorWidth, settingsHeight);
    settingsPage.applySettings (orbisonicProcessor.getSettingsHandler());
    backgroundComponent.addChildComponent (settingsPage);

    bottomPanel.setBackgroundImage (imageRegistry.getImage ("bottomPanel_png"));
    // The panel's picture is opaque and covers the lowest rows of the settings page and the room
    // view: a click on it ends there instead of reaching a control that cannot be seen.
    bottomPanel.setInterceptsMouseClicks (true, true);
    // The panel's bottom edge meets the bottom strip at 608; a panel 300 px high would have its
    // top at 308.
    const auto panelHeight = bottomPanel.getHeight();
    bottomPanel.setTopLeftPosition (0, bottomStripTop - panelHeight);
    backgroundComponent.addAndMakeVisible (bottomPanel);

    // Both side views are 216 px high and sit at the panel's bottom, the meters at the left edge
    // and the profile view against the right edge.
    binauralProfileView.setBounds (editorWidth - sideViewWidth, panelHeight - sideViewHeight, sideViewWidth, sideViewHeight);
    metersView.setBounds (0, panelHeight - sideViewHeight, sideViewWidth, sideViewHeight);
    bottomPanel.addAndMakeVisible (binauralProfileView);
    bottomPanel.addAndMakeVisible (metersView);

    // This gives the lock state at opening; later changes arrive through privateParameterChanged.
    metersView.setSafeHeadroomLock (processor.getPrivateParameterValue (safeHeadroomIndex) > 0.5f);

    contentArea.setSize (contentAreaWidth, contentAreaHeight);
    const auto panelCentreX = bottomPanel.getWidth() / 2;
    // The menu holder is centred 28 px below the panel's top, and the content area 23 px below the
    // panel's middle.
    playbackSystemHolder.setCentrePosition (panelCentreX, 28);
    bottomPanel.addAndMakeVisible (playbackSystemHolder);
    contentArea.setCentrePosition (panelCentreX, panelHeight / 2 + 23);
    bottomPanel.addAndMakeVisible (contentArea);

    roomGrid.setBounds (0, 0, contentArea.getWidth(), contentArea.getHeight());
    roomGrid.setup (contentLibrary.get(), services.getDownloadManager());
    contentArea.addAndMakeVisible (roomGrid);
    roomGrid.refreshItems (this);
    roomGrid.setRoomView (&roomView);
    roomGrid.setPreviewDialog (&previewDialog);
    // The headphone grid takes a copy of this predicate below, so both grids ask the same handler.
    roomGrid.isStartPending = [this] (juce::int64 id) { return services.getContentStatusHandler()->isDownloadStartPending (id); };
    previewDialog.downloadCallback = [this] { downloadPreviewedItem(); };
    previewDialog.cancelDownloadCallback = [this] { cancelPreviewedDownload(); };

    roomView.onPlaybackSystemChosen = [this] (juce::int64 id) { onPlaybackSystemChosen (id); };

    headphoneGrid.setBounds (0, 0, contentArea.getWidth(), contentArea.getHeight());
    headphoneGrid.setup (contentLibrary.get(), services.getDownloadManager());
    contentArea.addAndMakeVisible (headphoneGrid);
    headphoneGrid.refreshItems (this);
    headphoneGrid.setRoomView (&roomView);
    headphoneGrid.setPreviewDialog (&previewDialog);
    headphoneGrid.isStartPending = roomGrid.isStartPending;
    // The spaces tab is the one shown at opening.
    headphoneGrid.setVisible (false);

    // Both grids must be set up first, since the restored menu choices reach each grid's own
    // listeners.
    restoreGridChoices();

    tabGroup.setBounds (146, 12, 300, 28);
    contentArea.addAndMakeVisible (tabGroup);

    // With the content area at 592 by 217, the 522 by 160 box lands at x = 296 − 261 = 35 and y =
    // 108 − 66 = 42.
    newsViewBounds = { contentArea.getWidth() / 2 - 261, contentArea.getHeight() / 2 - 66, 522, 160 };
    newsView.setBounds (newsViewBounds);
    contentArea.addAndMakeVisible (newsView);
    newsView.linkCallback = [this] { openNewsLink(); };

    tabGroup.tabCallback = [this] (int key) { onContentTabChanged (key); };

    bottomStrip.setBounds (0, bottomStripTop, editorWidth, bottomStripHeight);
    bottomStrip.setBackgroundColour (juce::Colour (black));
    backgroundComponent.addAndMakeVisible (bottomStrip);
    tooltipWindow.setBounds (0, 0, editorWidth, bottomStripHeight);
    bottomStrip.addAndMakeVisible (tooltipWindow);

    // The grids and the profile view exist by now; off the locked message thread this only raises
    // the flag for the next tick.
    updateFromNonParameterData();
    buildDialogs();

    const auto tooltipsOn = orbisonicProcessor.getSettingsHandler().getTooltipsEnabled();
    settingsPage.setTooltipsToggle (tooltipsOn);
    tooltipWindow.setTooltipsDisabled (! tooltipsOn);

    auto& settings = orbisonicProcessor.getSettingsHandler();
    updateDialog.setLookAndFeel (&lookAndFeel.get());
    updateDialog.setBounds (editorBounds);
    updateDialog.build();
    updateDialog.setUpdateInfo ({ VersionNumber (settings.getNewUpdateVersion()), settings.getNewUpdateLink() });
    addAndMakeVisible (updateDialog);
    // The update dialog opens at once only when the stored offer calls for it.
    updateDialog.setVisible (updateDialog.shouldShow());

    // Added after the panel and strips, so they lie above them; the tour is added later still and
    // lies above these dialogs.
    backgroundComponent.addChildComponent (errorDialog);
    backgroundComponent.addChildComponent (smallDialog);

    updateNewsView();

    // The guided tour: each page's picture and the point its buttons gather round.
    const juce::Point<int> barCentres[] { { 121, 347 }, { 208, 283 }, { 208, 326 }, { 208, 326 }, { 208, 363 }, { 678, 310 } };
    onboardingView.setBounds (backgroundComponent.getBounds());
    // Page numbers 0 to 5 take pictures named with numbers 1 to 6 and their centres from the array
    // by the same index; the loop bound must match the array's six entries.
    for (juce::uint16 page = 0; page < 6; ++page)
        onboardingView.addPage (page, { imageRegistry.getImage ("Image_" + juce::String (page + 1) + "_png"), barCentres[page] });
    onboardingView.setupButtons();
    backgroundComponent.addChildComponent (onboardingView);
    // The callback is set only after the pages and buttons exist; the first page shown, through
    // start, reaches it.
    onboardingView.pageChangedCallback = [this] (juce::uint16 page) { onOnboardingPageShown (page); };
}

void OrbisonicAudioProcessorEditor::buildDialogs()
{
    accountDialog.setHeaderTexts (Constants::productName, Constants::productVersion, {});
    accountDialog.setLookAndFeel (&lookAndFeel.get());
    accountDialog.setBounds (editorBounds);
    accountDialog.build();
    addChildComponent (accountDialog);

    accountDialog.accountChangedCallback = [this] { onAccountChanged(); };
    // Both the account dialog and the settings page log out through logOut, which also refreshes
    // the shown account.
    accountDialog.logOutCallback = [this] { return logOut(); };
    settingsPage.logOutCallback = [this] { return logOut(); };
    // Called once here so that both views show the current login at opening.
    onAccountChanged();
}

void OrbisonicAudioProcessorEditor::placePlaybackSystemHolder()
{
    auto& menu = roomView.getPlaybackSystemBox();
    const auto menuBounds = menu.getBounds();

    // The holder is 150 px wider on each side and 10 px taller above and below than the menu; jmax
    // keeps a degenerate menu from giving negative sizes.
    playbackSystemHolder.setBounds (menuBounds.getX() - 150, menuBounds.getY() - 10,
                                    juce::jmax (0, menuBounds.getWidth() + 300), juce::jmax (0, menuBounds.getHeight() + 20));

    const auto centreX = playbackSystemHolder.getWidth() / 2, centreY = playbackSystemHolder.getHeight() / 2;
    playbackSystemHolder.addAndMakeVisible (menu);
    menu.setCentrePosition (centreX, centreY);

    // For example, a menu 200 px wide with 30 px speakers gives a distance of 134, so each
    // speaker's centre is 134 px from the middle and 4 px clear of the menu's edge.
    const auto distance = menu.getWidth() / 2 + speakerLeft.getWidth() + 4;
    playbackSystemHolder.addAndMakeVisible (speakerLeft);
    playbackSystemHolder.addAndMakeVisible (speakerRight);
    speakerLeft.setCentrePosition (centreX - distance, centreY);
    speakerRight.setCentrePosition (centreX + distance, centreY);
}

void OrbisonicAudioProcessorEditor::restoreGridChoices()
{
    // The menus report asynchronously and the direction toggles at once, so each grid filters and
    // sorts itself through its own listeners.
    roomGrid.getFilterBox().setSelectedId ((int) processor.getNonParameterData (spacesFilterEntry), juce::sendNotificationAsync);
    // An empty or missing entry converts to 0, which selects no item in the menu.
    roomGrid.getSortBox().setSelectedId ((int) processor.getNonParameterData (spacesOrderEntry), juce::sendNotificationAsync);
    roomGrid.getDirectionButton().setToggleState ((bool) processor.getNonParameterData (spacesOrderDirectionEntry),
                                                  juce::sendNotificationSync);

    headphoneGrid.getFilterBox().setSelectedId ((int) processor.getNonParameterData (headphonesFilterEntry), juce::sendNotificationAsync);
    headphoneGrid.getSortBox().setSelectedId ((int) processor.getNonParameterData (headphonesOrderEntry), juce::sendNotificationAsync);
    headphoneGrid.getDirectionButton().setToggleState ((bool) processor.getNonParameterData (headphonesOrderDirectionEntry),
                                                       juce::sendNotificationSync);
}

//==================================================================================================
void OrbisonicAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (black));
}

void OrbisonicAudioProcessorEditor::updateFromNonParameterData()
{
    // A plug-in's editor is built on the host's thread while it holds the message thread's lock:
    // the first frame shows the selection, and its pictures can be decoded ahead.
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();

    // Without a message manager, or off the thread that holds its lock, only the flag is raised;
    // the next timer tick takes it and calls this again.
    if (messages == nullptr || ! messages->currentThreadHasLockedMessageManager())
    {
        raiseNonParameterDataChanged();
        return;
    }

    const auto id = int64Of (processor.getNonParameterData (selectedItemEntry));
    // The holder shows only while a space is selected, since the menu belongs to spaces.
    playbackSystemHolder.setVisible (contentLibrary->getContentType (id) == dcSpace);

    // Both grids get the same id; the grid that does not know it treats it as no selection of its
    // own.
    roomGrid.setSelectedSpace (id);
    roomGrid.refreshPlaybackSystemView();
    headphoneGrid.setSelectedHeadphones (id);

    binauralProfileView.selectCompensation (int64Of (processor.getNonParameterData (compensationEntry)));
    binauralProfileView.selectProfile (int64Of (processor.getNonParameterData (profileEntry)));
    binauralProfileView.setHeadtrackerOn ((bool) processor.getNonParameterData (headtrackerEntry));
    binauralProfileView.setSpatialEngineOn ((bool) processor.getNonParameterData (spatialEngineOnEntry));
    // Any stored order other than 5 shows as off.
    binauralProfileView.setOrderFive ((int) processor.getNonParameterData (spatialEngineOrderEntry) == 5);
}

void OrbisonicAudioProcessorEditor::refreshContentViews()
{
    roomGrid.refreshItems (this);
    headphoneGrid.refreshItems (this);

    binauralProfileView.refreshCompensationMenu (contentLibrary);
    binauralProfileView.refreshProfileMenu (contentLibrary);
    binauralProfileView.newProfileButton.setVisible (true);

    updateNewsView();
    // Last, so that the selection is shown on the refreshed items and menus.
    updateFromNonParameterData();
}

void OrbisonicAudioProcessorEditor::updateNewsView()
{
    const auto news = contentLibrary->getNews();
    auto& newsToggle = *tabGroup.newsToggle;

    // With no news the tab is disabled and the marker hidden, and the news view keeps what it
    // showed.
    newsToggle.setEnabled (! news.empty());
    tabGroup.unreadMarker->setVisible (! news.empty());

    if (news.empty())
        return;

    const auto& item = news.front();
    const auto registry = contentLibrary->getImageRegistry();
    auto image = registry != nullptr ? imageRegistry.getImage (*registry, item.ImgName) : nullptr;

    // A news item whose picture is missing disables the tab even though news exist.
    if (image == nullptr)
    {
        newsToggle.setEnabled (false);
        return;
    }

    newsView.setBackgroundImage (std::move (image));
    newsView.setBounds (newsViewBounds);
    newsView.setContent (item.Title, item.Subtitle, item.Text, item.LinkText);
    // The marker follows the read state of the first, newest item only.
    tabGroup.unreadMarker->setVisible (! item.WasRead);
}

void OrbisonicAudioProcessorEditor::onContentTabChanged (int key)
{
    // The keys are taken as ordered from spaces to news; a key outside that range leaves all three
    // views as they are.
    if (key < SpaceHeadphonesNewsGroup::spacesKey || key > SpaceHeadphonesNewsGroup::newsKey)
        return;

    roomGrid.setVisible (key == SpaceHeadphonesNewsGroup::spacesKey);
    headphoneGrid.setVisible (key == SpaceHeadphonesNewsGroup::headphonesKey);
    newsView.setVisible (key == SpaceHeadphonesNewsGroup::newsKey);

    // The read mark is sent only while the marker shows, so going back to the tab does not send it
    // again.
    if (key == SpaceHeadphonesNewsGroup::newsKey && tabGroup.unreadMarker->isVisible())
    {
        tabGroup.unreadMarker->setVisible (false);
        services.markNewsAsRead();

        // The library reads the news again, so that a later refresh does not show it unread.
        contentLibrary->loadNewsFolder();
    }
}

void OrbisonicAudioProcessorEditor::onAccountChanged()
{
    const auto account = currentAccount();
    accountDialog.setLoggedIn (account.loginSuccessful, account.username);
    settingsPage.setAccount (account.loginSuccessful, account.username);
}

void OrbisonicAudioProcessorEditor::showSettingsPage()
{
    auto& settings = orbisonicProcessor.getSettingsHandler();
    // The settings are loaded again, so changes made by another instance show on the page.
    settings.load();
    settingsPage.applySettings (settings);
    tooltipWindow.setTooltipsDisabled (! settings.getTooltipsEnabled());
    settingsPage.setVisible (true);
}

void OrbisonicAudioProcessorEditor::showOnboarding()
{
    onboardingView.start();
}

void OrbisonicAudioProcessorEditor::onOnboardingPageShown (juce::uint16 page)
{
    // Page 3 explains the headphones tab and selects it; every other page brings the spaces tab
    // back unless it already shows.
    if (page == 3)
        tabGroup.headphonesToggle->triggerClick();
    else if (! roomGrid.isVisible())
        tabGroup.spacesToggle->triggerClick();
}

void OrbisonicAudioProcessorEditor::startFirstOnboarding()
{
    auto& settings = orbisonicProcessor.getSettingsHandler();

    // This runs every tick, so the tour starts at the first tick where it was never shown, the
    // user is logged in and no account or error dialog is open.
    if (settings.getOnboardShown() || ! currentAccount().loginSuccessful || accountDialog.isVisible() || errorDialog.isVisible())
        return;

    // Another instance or host may have shown it meanwhile: only one of them does.
    if (settings.setOnboardShown())
        showOnboarding();
}

TokensDescription OrbisonicAudioProcessorEditor::currentAccount() const
{
    return services.getContentStatusHandler()->getTokens();
}

bool OrbisonicAudioProcessorEditor::logOut()
{
    services.getContentStatusHandler()->logout();
    onAccountChanged();
    // The result is always true; the callers get it from the two logOut callbacks.
    return true;
}

void OrbisonicAudioProcessorEditor::onPlaybackSystemChosen (juce::int64 playbackSystemId)
{
    // The grid is told first, then the processor.
    roomGrid.setCurrentPlaybackSystem (playbackSystemId);
    orbisonicProcessor.selectPlaybackSystem (playbackSystemId);
}

//==================================================================================================
void OrbisonicAudioProcessorEditor::parameterChanged (int index)
{
    if (index != pluginStateIndex)
        return;

    // The identifier at position 0 is the plugin state. An empty list or a missing parameter gives
    // 0, which shows the plug-in as off; normalised values below 0.5 count as off.
    const auto* parameter = publicParameterIds.size() > 0 ? processor.parameters.getParameter (publicParameterIds[0]) : nullptr;
    const auto value = parameter != nullptr ? parameter->getValue() : 0.0f;
    roomView.setPluginOff (value < 0.5f);
}

void OrbisonicAudioProcessorEditor::privateParameterChanged (int index)
{
    if (index == safeHeadroomIndex)
        metersView.setSafeHeadroomLock (processor.getPrivateParameterValue (safeHeadroomIndex) > 0.5f);
}

void OrbisonicAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (auto* headphones = dynamic_cast<HeadphonesButton*> (button))
    {
        // Choosing headphones clears the space selection and choosing a space clears the headphone
        // selection, so only one tile is ever marked; the base class still sees every click.
        roomGrid.setSelectedSpace (0);
        orbisonicProcessor.selectHeadphones (headphones->getItemId());
    }
    else if (auto* room = dynamic_cast<SpaceButton*> (button))
    {
        headphoneGrid.setSelectedHeadphones (0);
        orbisonicProcessor.selectSpace (room->getItemId());
    }

    OVPluginEditorBase::buttonClicked (button);
}

void OrbisonicAudioProcessorEditor::controlChanged (OVControlBase* control, ControlAction action)
{
    // State changes are ignored; every other action that is not a click is a menu selection.
    if (control == nullptr || action == ControlAction::buttonStateChanged)
        return;

    const auto tag = control->getTag();

    if (action != ControlAction::buttonClicked)
    {
        menuChanged (tag, control);
        return;
    }

    // The tag tells the class: every toggle below is a tagged text button (cast only for those).
    const auto toggle = [control] { return static_cast<OVTextButtonWithTag*> (control); };
    // Both helpers cast only when called, so tags that are not toggles never cast.
    const auto on = [&toggle] { return toggle()->getToggleState(); };
    using Link = ProcessorServices::AccountLink;

    switch (tag)
    {
        case newProfileTag:             services.openAccountLink (Link::binauralProfile); break;
        case headtrackerTag:            orbisonicProcessor.setHeadtrackerOnOff (on()); break;
        case spatialEngineTag:          orbisonicProcessor.setSpatialEngineOn (on()); break;
        // On selects order 5, off selects order 3.
        case orderFiveTag:              orbisonicProcessor.setSpatialEngineOrder (on() ? 5 : 3); break;
        case TopBarComponent::settingsTag:  showSettingsPage(); break;
        case TopBarComponent::feedbackTag:  services.openAccountLink (Link::supportForm); break;
        // The flag lets showStartUpStatus report a sync that never reached the service.
        case TopBarComponent::syncTag:      syncRequested = true; services.startStartUpRoutine(); break;
        case accountLinkTag:            services.openAccountLink (Link::account); break;
        case checkUpdatesTag:           checkForUpdates(); break;
        case privacyLinkTag:            services.openAccountLink (Link::privacy); break;
        case onlineGuideLinkTag:        services.openAccountLink (Link::onlineGuide); break;
        case supportLinkTag:            services.openAccountLink (Link::supportForm); break;
        case usageDataTag:              orbisonicProcessor.setSendUsageData (on()); break;
        case spacesDirectionTag:        orbisonicProcessor.setSelectedSpacesOrderDirection (on()); break;
        case headphonesDirectionTag:    orbisonicProcessor.setSelectedHeadphonesOrderDirection (on()); break;
        case deleteContentTag:          orbisonicProcessor.deleteUserContent(); break;

        case tooltipsTag:
            tooltipWindow.setTooltipsDisabled (! on());
            orbisonicProcessor.getSettingsHandler().setTooltipsEnabled (on());
            break;

        case retriggerOnboardingTag:
            // The toggle is set back without notification, so it acts as a one-shot button; the
            // settings page is hidden so the tour is not covered.
            if (on())
            {
                toggle()->setToggleState (false, juce::dontSendNotification);
                settingsPage.setVisible (false);
                showOnboarding();
            }
            break;

        default:
            break;
    }
}

void OrbisonicAudioProcessorEditor::menuChanged (int tag, OVControlBase* control)
{
    // The tag tells the class: every menu below is a tagged combo box.
    const auto selected = [control] { return static_cast<OVComboBoxWithTag*> (control)->getSelectedId(); };

    switch (tag)
    {
        case spacesFilterTag:       orbisonicProcessor.setSelectedSpacesFilter (selected()); break;
        case spacesOrderTag:        orbisonicProcessor.setSelectedSpacesOrder (selected()); break;
        case headphonesFilterTag:   orbisonicProcessor.setSelectedHeadphonesFilter (selected()); break;
        case headphonesOrderTag:    orbisonicProcessor.setSelectedHeadphonesOrder (selected()); break;

        // The menus also report the selection that updateFromNonParameterData shows: that is no
        // new choice, so it selects (and reports) nothing again.
        case compensationMenuTag:
            // For example, with compensation 12 stored and the menu item mapping to 12, nothing is
            // selected and nothing is reported back.
            if (const auto id = binauralProfileView.compensationIdForItem (selected());
                id != int64Of (processor.getNonParameterData (compensationEntry)))
                orbisonicProcessor.selectHeadphoneCompensation (id);
            break;

        case profileMenuTag:
            if (const auto id = binauralProfileView.profileIdForItem (selected());
                id != int64Of (processor.getNonParameterData (profileEntry)))
                orbisonicProcessor.selectBinauralProfile (id);
            break;

        default:
            break;
    }
}

void OrbisonicAudioProcessorEditor::checkForUpdates()
{
    // A manual check clears the skip mark, so a version skipped earlier is offered again.
    orbisonicProcessor.getSettingsHandler().setSkipThisVersion (false);
    updateDialog.requestManualCheck();
    services.getContentStatusHandler()->startUpdateCheck();
}

void OrbisonicAudioProcessorEditor::openNewsLink()
{
    services.openLatestNewsLink();
}

//==================================================================================================
void OrbisonicAudioProcessorEditor::checkAsyncDownloadResults()
{
    // Results that arrive meanwhile wait for the next call.
    const auto results = takeDownloadTexts();
    juce::StringArray failures;

    for (const auto& [id, outcome] : results)
    {
        // The preview closes for any finished download of the item it shows, whether it worked or
        // not.
        if (previewDialog.isVisible() && previewDialog.getShownItemId() == id)
            previewDialog.setVisible (false);

        // The grid's progress is cleared for every finished item, successful or not.
        roomGrid.setItemDownloadProgress (id, false, 0.0f);

        if (! outcome.success)
            failures.add (outcome.text);
    }

    if (failures.isEmpty())
        return;

    // For example, failures "A" and "B" give the fixed text, a line break and "A, B.".
    errorDialog.showMessage (downloadProblemTitle, downloadProblemText + "\n" + failures.joinIntoString (", ") + ".");
    // The callback removes itself when it runs.
    errorDialog.okCallback = [this] { errorDialog.okCallback = nullptr; };
}

void OrbisonicAudioProcessorEditor::showRefusedDownloadStarts()
{
    for (const auto& [id, refusal] : takeRefusedDownloadStarts())
    {
        // The preview offers "Download" again; it lies above the error dialog, so it closes.
        if (previewDialog.getShownItemId() == id)
        {
            previewDialog.setDownloading (false);
            previewDialog.setVisible (false);
        }

        // Each refused item's grid progress is cleared, and the error dialog is shown with that
        // refusal's text.
        roomGrid.setItemDownloadProgress (id, false, 0.0f);
        errorDialog.showMessage (downloadRefusedTitle, refusal.text);
    }
}

void OrbisonicAudioProcessorEditor::updateDownloadProgress()
{
    const auto now = juce::Time::currentTimeMillis();

    // With the last poll at 1000 ms, a call at 1100 ms is skipped and one at 1101 ms polls.
    if (now - lastProgressPollMs <= progressPollIntervalMs)
        return;

    lastProgressPollMs = now;
    const auto manager = services.getDownloadManager();

    // Nothing is read when the manager reports no change since the last time it was asked.
    if (! manager->consumeProgressChanged())
        return;

    std::map<juce::int64, float> progress;
    manager->getProgress (progress);
    showDownloadProgress (progress);
}

void OrbisonicAudioProcessorEditor::showDownloadProgress (const std::map<juce::int64, float>& progress)
{
    for (const auto& [id, fraction] : progress)
    {
        if (id == previewDialog.getShownItemId())
            previewDialog.setDownloadProgress (juce::jlimit (0.0f, 1.0f, fraction), id);

        // Headphone downloads are followed in the preview only.
        roomGrid.setItemDownloadProgress (id, true, fraction);
    }
}

void OrbisonicAudioProcessorEditor::downloadPreviewedItem()
{
    const auto item = previewDialog.getItem();

    // A download that could not start at all closes the preview and opens the error dialog without
    // text; refusals that come later arrive through showRefusedDownloadStarts.
    if (services.getContentStatusHandler()->startContentDownloadAsync (previewDialog.getShownItemId(), previewDialog.getItemKind(), item))
    {
        previewDialog.setDownloading (true);
        return;
    }

    previewDialog.setVisible (false);
    errorDialog.showMessage (downloadRefusedTitle, {});
}

void OrbisonicAudioProcessorEditor::cancelPreviewedDownload()
{
    const auto id = previewDialog.getShownItemId();
    services.getContentStatusHandler()->cancelContentDownload (id);
    previewDialog.setDownloading (false);
    // The grid's progress is cleared at once, without waiting for a result.
    roomGrid.setItemDownloadProgress (id, false, 0.0f);
}

//==================================================================================================
void OrbisonicAudioProcessorEditor::showStartUpStatus (const OrbisonicEditorInterface::StartUpStatus& status)
{
    // The top bar exists from buildLayout onwards; this runs only from the timer, which starts
    // after it.
    topBar->startUpSpinner.setVisible (status.running);
    topBar->noInternetBadge.setVisible (status.noInternet);

    // The service's text is kept in the notice; a problem shows the fixed maintenance notice. A
    // start-up routine without internet never asked the service: the badge tells that.
    smallDialog.setText (status.backendMessage);

    // A problem is shown only with internet, since without it the service was never asked.
    if (status.backendProblem && ! status.noInternet)
    {
        smallDialog.setMode (0);
        smallDialog.show();
    }
    else if (status.noInternet && ! status.running && std::exchange (syncRequested, false))
    {
        // A sync the user asked for that never reached the service says so; the maintenance
        // notice above already speaks for a service that answered with a problem.
        errorDialog.showMessage (syncFailedTitle, serviceUnreachableText);
    }

    // A finished routine drops the request, so a later routine the user did not ask for reports no
    // error.
    if (! status.running)
        syncRequested = false;
}

void OrbisonicAudioProcessorEditor::timerCallback()
{
    // The base first turns changed parameter flags into refresh calls.
    OVPluginEditorBase::timerCallback();

    if (takeNonParameterDataChanged())
        updateFromNonParameterData();

    metersView.updateMeters();

    // Download results are handled before the refresh, so a finished item's preview closes before
    // the grids are filled again.
    if (takeContentChanged())
    {
        checkAsyncDownloadResults();
        refreshContentViews();
    }

    accountDialog.refreshAccountState();

    showRefusedDownloadStarts();
    updateDownloadProgress();

    if (const auto status = takeStartUpStatus())
        showStartUpStatus (*status);

    // The message captured at opening is shown once, at the first tick.
    if (std::exchange (backendMessagePending, false))
    {
        smallDialog.setText (openingBackendMessage);
        smallDialog.setMode (0);
        smallDialog.show();
    }

    // This runs after the status and dialog updates above, so a dialog opened on this tick holds
    // the tour back.
    startFirstOnboarding();

    if (takeLoginResult())
        accountDialog.onLoginResult (currentAccount().loginSuccessful);

    if (takeSessionEnded())
        accountDialog.onSessionEnded();

    if (takeAccountChanged())
        onAccountChanged();

    if (takeUpdateCheckFailed())
        errorDialog.showMessage (updateCheckFailedTitle, serviceUnreachableText);

    if (const auto offer = takeUpdateInfo())
    {
        updateDialog.setUpdateInfo (*offer);
        const auto show = updateDialog.shouldShow();
        updateDialog.setVisible (show);
        // An offer that should show is brought to the front without taking the focus.
        if (show)
            updateDialog.toFront (false);
    }

    // Last, so that nothing here follows what the events do. The host's loop wakes for new data on
    // the display connection only, and round trips to the display server made on this thread (the
    // tooltip strip asks where the pointer is) can leave a click's events read but unhandled.
    QueuedWindowEvents::dispatch();
}

//==================================================================================================
juce::AudioProcessorEditor* createOrbisonicEditor (OrbisonicAudioProcessor& processor)
{
    // The caller takes ownership of the new editor.
    return new OrbisonicAudioProcessorEditor (processor);
}
