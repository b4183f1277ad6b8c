#pragma once

#include "core/TokensDescription.h"
#include "plugin/OrbisonicEditorInterface.h"
#include "ui/editor/AccountDialog.h"
#include "ui/editor/BinauralProfileView.h"
#include "ui/editor/HeadphonesViewManager.h"
#include "ui/editor/MetersView.h"
#include "ui/editor/OVNewsView.h"
#include "ui/editor/OVOnBoardingView.h"
#include "ui/editor/OVPluginEditorBase.h"
#include "ui/editor/PreviewDialog.h"
#include "ui/editor/SettingsComponent.h"
#include "ui/editor/SmallDialog.h"
#include "ui/editor/SomeErrorDialog.h"
#include "ui/editor/SpaceBigImgView.h"
#include "ui/editor/SpaceHeadphonesNewsGroup.h"
#include "ui/editor/SpacesViewManager.h"
#include "ui/editor/TopBarComponent.h"
#include "ui/editor/UpdateDialog.h"
#include "ui/toolkit/OVComponentWithBackgroundClr.h"
#include "ui/toolkit/OVTooltipComponent.h"

#include <map>
#include <memory>

class OrbisonicAudioProcessor;
class ProcessorServices;

/** The plug-in's editor window, 1096 x 632 and laid out once: the top bar, the room picture with
    its playback-system menu, the bottom panel with meters, content tabs and the binaural profile
    view, the tooltip strip, the settings page and the overlay dialogs. Other threads reach it
    only through the processor's editor registration, by the flags and slots of its editor
    interface, which the 20 ms timer takes on the message thread. */
class OrbisonicAudioProcessorEditor : public OVPluginEditorBase,
                                      public OrbisonicEditorInterface
{
public:
    /** Builds every view in the processor's current state, starts the timer and registers with
        the processor last. */
    explicit OrbisonicAudioProcessorEditor (OrbisonicAudioProcessor& processor);
    ~OrbisonicAudioProcessorEditor() override;

    static constexpr int editorWidth = 1096, editorHeight = 632, timerPeriodMs = 20;

    //==============================================================================================
    /** Makes the grids, menus and toggles show the stored selection. Off the message thread and
        without its lock (a host restoring its state) it only asks the next tick to do so. */
    void updateFromNonParameterData() override;

    /** The grids, menus and news again from the content library, then the selection. */
    void refreshContentViews();

    /** The newest news item on the News tab, its toggle and the unread marker. */
    void updateNewsView();

    /** Room grid, headphone grid or news view for the tab key (1, 2, 3); opening News marks
        unread news as read. */
    void onContentTabChanged (int key);

    /** The account dialog and the settings page show the account the services hold now. */
    void onAccountChanged();

    /** The guided tour from its first page, in front. */
    void showOnboarding();

    /** Opens the settings page with the settings as any instance or host left them last. */
    void showSettingsPage();

    /** Signs out here and at the service (in the background); the account shows logged out. */
    bool logOut();

    /** Opens the newest news item's link; without news nothing opens. */
    void openNewsLink();

    //==============================================================================================
    // Downloads

    /** Reports the downloads that ended since the last call: the preview of such an item closes,
        its tile stops showing progress, and failures are listed together in the error dialog. */
    void checkAsyncDownloadResults();

    /** At most every 100 ms, when the download manager reports a change: the progress of every
        running download on its tile and, for the previewed item, in the preview. */
    void updateDownloadProgress();

    /** The progress step of updateDownloadProgress with the manager's fractions. */
    void showDownloadProgress (const std::map<juce::int64, float>& progress);

    /** The preview's "Download": the start runs on the services' thread (it asks for the link),
        and the preview shows the download at once; a refusal is reported at a later tick. */
    void downloadPreviewedItem();

    /** The preview's cancel: stops the item's download, also one that is still starting. */
    void cancelPreviewedDownload();

    //==============================================================================================
    void paint (juce::Graphics&) override;
    void resized() override {}

    void parameterChanged (int index) override;
    void privateParameterChanged (int index) override;
    /** Content tiles select their item (clearing the other grid's selection first); tagged
        buttons go on to controlChanged. */
    void buttonClicked (juce::Button* button) override;

    /** The editor's controls by tag: processor calls, stored values, settings, links and views. */
    void controlChanged (OVControlBase* control, ControlAction action) override;
    void timerCallback() override;

    //==============================================================================================
    // The views, for the tests and the gallery.
    OVComponentWithBackgroundImg& getBackgroundComponent() noexcept     { return backgroundComponent; }
    OVComponentWithBackgroundImg& getBottomPanel() noexcept             { return bottomPanel; }
    OVComponentWithBackgroundImg& getSpeakerLeft() noexcept             { return speakerLeft; }
    OVComponentWithBackgroundImg& getSpeakerRight() noexcept            { return speakerRight; }
    OVComponentWithBackgroundClr& getContentArea() noexcept             { return contentArea; }
    OVComponentWithBackgroundClr& getBottomStrip() noexcept             { return bottomStrip; }
    OVComponentWithBackgroundClr& getPlaybackSystemHolder() noexcept    { return playbackSystemHolder; }
    BinauralProfileView& getBinauralProfileView() noexcept              { return binauralProfileView; }
    MetersView& getMetersView() noexcept                                { return metersView; }
    TopBarComponent& getTopBar() noexcept                               { return *topBar; }
    SpaceHeadphonesNewsGroup& getTabGroup() noexcept                    { return tabGroup; }
    PreviewDialog& getPreviewDialog() noexcept                          { return previewDialog; }
    SpaceBigImgView& getRoomView() noexcept                             { return roomView; }
    SpacesViewManager& getRoomGrid() noexcept                           { return roomGrid; }
    HeadphonesViewManager& getHeadphoneGrid() noexcept                  { return headphoneGrid; }
    OVNewsView& getNewsView() noexcept                                  { return newsView; }
    SomeErrorDialog& getErrorDialog() noexcept                          { return errorDialog; }
    SmallDialog& getSmallDialog() noexcept                              { return smallDialog; }
    AccountDialog& getAccountDialog() noexcept                          { return accountDialog; }
    UpdateDialog& getUpdateDialog() noexcept                            { return updateDialog; }
    SettingsComponent& getSettingsPage() noexcept                       { return settingsPage; }
    OVOnBoardingView& getOnboardingView() noexcept                      { return onboardingView; }
    OVTooltipComponent& getTooltipWindow() noexcept                     { return tooltipWindow; }

private:
    void buildLayout();
    void placePlaybackSystemHolder();
    void restoreGridChoices();

    void buildDialogs();

    /** The onboarding page shown: page 3 explains the headphones tab, the others the spaces tab. */
    void onOnboardingPageShown (juce::uint16 page);

    /** The first log-in starts the guided tour once, unless a dialog is open. */
    void startFirstOnboarding();

    /** The account the services hold now (the empty record without them). */
    TokensDescription currentAccount() const;

    /** The playback system chosen in the room view's menu. */
    void onPlaybackSystemChosen (juce::int64 playbackSystemId);

    /** A menu of the grids or the binaural profile view changed its selection. */
    void menuChanged (int tag, OVControlBase* control);

    /** "Check updates": the next answer shows the update dialog, whatever it offers. */
    void checkForUpdates();

    /** Downloads asked for from the preview that could not start. */
    void showRefusedDownloadStarts();

    /** The start-up spinner, the no-internet badge and the service's notice. */
    void showStartUpStatus (const OrbisonicEditorInterface::StartUpStatus& status);

    //==============================================================================================
    OrbisonicAudioProcessor& orbisonicProcessor;
    ParameterIdList& publicParameterIds;
    ProcessorServices& services;
    std::shared_ptr<OrbisonicDCLoader> contentLibrary;      // borrowed: the processor outlives the editor

    OVComponentWithBackgroundImg bottomPanel, speakerLeft, speakerRight;
    OVComponentWithBackgroundClr contentArea, bottomStrip, playbackSystemHolder;
    BinauralProfileView binauralProfileView;
    MetersView metersView;
    std::shared_ptr<TopBarComponent> topBar;
    SpaceHeadphonesNewsGroup tabGroup;
    PreviewDialog previewDialog;
    SpaceBigImgView roomView;
    SpacesViewManager roomGrid;
    HeadphonesViewManager headphoneGrid;
    OVNewsView newsView;
    SomeErrorDialog errorDialog;
    SmallDialog smallDialog;
    AccountDialog accountDialog;
    UpdateDialog updateDialog;
    SettingsComponent settingsPage;
    OVOnBoardingView onboardingView;
    OVTooltipComponent tooltipWindow;

    juce::Rectangle<int> newsViewBounds;
    juce::int64 lastProgressPollMs = 0;     // message thread
    bool backendMessagePending = false;     // message thread: a problem known before the editor opened
    bool syncRequested = false;             // message thread: the sync button started the routine that runs
    juce::String openingBackendMessage;     // message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbisonicAudioProcessorEditor)
};
