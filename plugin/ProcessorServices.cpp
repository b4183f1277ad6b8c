/*
 * Connects the processor to the online services: it builds the download manager over the user
 * content folders, owns the status handler and shares that handler's event tracker. The handler's
 * listener callbacks arrive on other threads and are wrapped as closures into a locked queue.
 * timerTick on the message thread drains that queue, then installs finished downloads into the
 * content library and passes outcome texts to editors through the EditorRegistration. The two
 * start-up status callbacks are the exception and reach the editors at once. Selection methods
 * look up the chosen record in the library and send it as a usage event, gated by a consent check
 * that rereads the settings.
 */
#include "plugin/ProcessorServices.h"

#include "content/ContentFolders.h"
#include "content/ItemInstaller.h"
#include "content/OrbisonicDCLoader.h"
#include "content/OrbisonicDCParserDownloader.h"
#include "core/Constants.h"
#include "plugin/PersistanceSettingsHandler.h"
#include "platform/LinkLauncher.h"
#include "services/ContentStatusHandler.h"
#include "services/EventTracker.h"
#include "services/OVAPIWrapper.h"

//==============================================================================
std::shared_ptr<OrbisonicDCParserDownloader> ProcessorServices::makeDownloadManager()
{
    // The five folders are passed in a fixed order (space, headphones, compensation, binaural
    // profile, news), which must match the downloader's constructor parameters.
    return std::make_shared<OrbisonicDCParserDownloader> (getUserContentFolder (dcSpace),
                                                          getUserContentFolder (dcHeadphones),
                                                          getUserContentFolder (dcHeadphoneCompensation),
                                                          getUserContentFolder (dcBinauralProfile),
                                                          getUserContentFolder (dcNews));
}

// The handler is built from downloadManager and contentLibrary in the initialiser list. This works
// only because both members are declared before handler, so they are already moved in when it is
// created.
ProcessorServices::ProcessorServices (std::shared_ptr<OrbisonicDCParserDownloader> manager,
                                      std::shared_ptr<OrbisonicDCLoader> library,
                                      PersistanceSettingsHandler& settingsHandler,
                                      const juce::String& pluginFormatName,
                                      DefaultRoomArrived onDefaultRoom)
    : downloadManager (std::move (manager)),
      contentLibrary (std::move (library)),
      settings (settingsHandler),
      defaultRoomArrived (std::move (onDefaultRoom)),
      handler (std::make_shared<ContentStatusHandler> (downloadManager, contentLibrary, pluginFormatName))
{
    // Listening starts before any tokens are read, so a report caused by loading them already
    // reaches queue.
    handler->setListener (this);

    bool wasRead = false;
    handler->loadTokens (wasRead);

    // The tracker comes from the handler and is shared with it, not built here; the destructor
    // therefore has to treat it as possibly still alive elsewhere.
    tracker = handler->getEventTracker();

    // The user's choice is read again before every usage event: another instance or host may
    // have turned usage data off since.
    tracker->setConsentCheck ([&current = settings]
    {
        current.load();
        return current.getSendUsageData();
    });
}

// The order matters: the consent check first drops its reference to settings, stopListening then
// ends the queue, and only then do the tracker and handler references go.
ProcessorServices::~ProcessorServices()
{
    // The tracker may outlive this object (another owner holds it), the settings not.
    tracker->setConsentCheck ([] { return false; });
    // Queued reports capture this, so they must be discarded before the object goes; after this
    // call no new report is kept.
    stopListening();

    // The handler stops and waits for its threads; the tracker goes with the last reference.
    tracker.reset();
    handler.reset();
}

void ProcessorServices::stopListening()
{
    handler->removeListener();

    // The taken reports are destroyed when this vector leaves scope, after the lock is released,
    // so their captured copies are freed without holding reportsLock.
    std::vector<std::function<void()>> dropped;

    {
        const std::lock_guard<std::mutex> guard (reportsLock);
        listening = false;
        dropped.swap (reports);
    }
}

//==============================================================================
void ProcessorServices::startStartUpRoutine()
{
    handler->startStartUpRoutine();
    // The refresh follows the start request, so an editor sees the routine's state rather than the
    // state before it.
    editors->raiseContentChanged();
}

bool ProcessorServices::isStartUpRoutineRunning() const
{
    return handler->isStartUpRoutineRunning();
}

void ProcessorServices::setSendUsageData (bool send)
{
    tracker->setEnabled (send);
}

void ProcessorServices::sendSessionLength (ActiveTimeCounter& sessionCounter)
{
    // The counter is stopped first so the elapsed and active times read next are final. With
    // minimumSessionSeconds at 5.0, a 5.0 s session sends nothing and a 5.1 s session sends its
    // length.
    sessionCounter.stop();

    const auto length = sessionCounter.getElapsedSeconds();

    if (length > minimumSessionSeconds)
        tracker->trackSessionLength (length, sessionCounter.getActiveSeconds());
}

bool ProcessorServices::logIn (const juce::String& userName, const juce::String& password)
{
    handler->loginAsync (userName, password);
    // The outcome arrives later through loginStateChanged and applyLogin, so the caller cannot
    // learn it here.
    return false;
}

void ProcessorServices::openLatestNewsLink() const
{
    contentLibrary->openNewsLink();
}

void ProcessorServices::openAccountLink (AccountLink which) const
{
    const auto tokens = handler->getAPIWrapper()->getTokens();

    // Each link kind is paired with the account record's field and the product's own URL as a
    // fallback. supportForm breaks out of the switch and takes the final return, as would any
    // value not listed.
    const auto [field, fallback] = [&]() -> std::pair<juce::String, const juce::URL*>
    {
        switch (which)
        {
            case AccountLink::binauralProfile:  return { tokens.hrttfTrainingLink, &Constants::binauralProfileLink };
            case AccountLink::account:          return { tokens.account_link, &Constants::accountPageLink };
            case AccountLink::privacy:          return { tokens.privacy_link, &Constants::privacyPageLink };
            case AccountLink::onlineGuide:      return { tokens.online_guide_link, &Constants::onlineGuideLink };
            case AccountLink::supportForm:      break;
        }

        return { tokens.online_support_form, &Constants::supportFormLink };
    }();

    // For example, an empty account_link fails isOpenableLink and opens Constants::accountPageLink
    // instead, with its GET parameters kept by toString (true).
    LinkLauncher::openLink (LinkLauncher::isOpenableLink (field) ? field : fallback->toString (true));
}

void ProcessorServices::markNewsAsRead()
{
    downloadManager->markNewsAsRead();
}

//==============================================================================
void ProcessorServices::queue (std::function<void()> report)
{
    // Once stopListening has cleared listening, a late callback from a services thread is silently
    // discarded instead of queued.
    const std::lock_guard<std::mutex> guard (reportsLock);

    if (listening)
        reports.push_back (std::move (report));
}

void ProcessorServices::loginStateChanged (TokensDescription tokens)
{
    // The tokens are copied into the closure because it runs later on the message thread, after
    // this callback has returned.
    queue ([this, tokens] { applyLogin (tokens); });
}

void ProcessorServices::sessionEnded()
{
    queue ([this] { applySessionEnd(); });
}

void ProcessorServices::sessionFollowed (TokensDescription)
{
    // The handler set the tracker's user already; an open editor shows the account as it is now.
    queue ([this]
    {
        editors->visit ([] (OrbisonicEditorInterface& e) { e.raiseAccountChanged(); });
        editors->raiseContentChanged();
    });
}

void ProcessorServices::roomsUpdated (const juce::StringArray& changedFolders, const juce::Array<juce::int64>& listedIds)
{
    // The folder list and identifiers are copied because the closure outlives the callback's
    // references. Changed folders are reloaded first, then rooms the server no longer lists are
    // removed.
    queue ([this, changedFolders, listedIds]
    {
        for (const auto& folder : changedFolders)
            contentLibrary->reloadSpaceFolder (juce::File (folder), false);

        contentLibrary->removeRoomsNotIn (listedIds);
        editors->raiseContentChanged();
    });
}

void ProcessorServices::headphonesUpdated (const juce::StringArray& changedFolders, const juce::Array<juce::int64>& listedIds)
{
    queue ([this, changedFolders, listedIds]
    {
        for (const auto& folder : changedFolders)
            contentLibrary->reloadHeadphonesFolder (juce::File (folder), false);

        contentLibrary->removeHeadphonesNotIn (listedIds);
        editors->raiseContentChanged();
    });
}

void ProcessorServices::binauralProfilesUpdated (const juce::Array<juce::int64>& listedIds)
{
    queue ([this, listedIds]
    {
        contentLibrary->removeBinauralProfilesNotIn (listedIds);
        editors->raiseContentChanged();
    });
}

void ProcessorServices::compensationsInstalled()
{
    // The reload itself starts only on the message thread, when the queued report runs.
    queue ([this] { reloadCompensations(); });
}

void ProcessorServices::itemsLoadedAfterReplacement()
{
    queue ([this] { editors->raiseContentChanged(); });
}

void ProcessorServices::reloadCompensations()
{
    // The editor may be gone when the reload ends; the registration outlives neither.
    std::weak_ptr<EditorRegistration> registration = editors;
    contentLibrary->reloadCompensationsAsync ([registration] (bool)
    {
        if (const auto current = registration.lock())
            current->raiseContentChanged();
    });
}

void ProcessorServices::newsUpdated()
{
    queue ([this]
    {
        contentLibrary->loadNewsFolder();
        editors->raiseContentChanged();
    });
}

void ProcessorServices::startUpRoutineStarted()
{
    const bool online = handler->getAPIWrapper()->isInternetAvailable();
    // Sent directly from the services thread rather than queued: the routine is marked running,
    // and the offline flag is the inverse of the internet check.
    editors->visit ([online] (OrbisonicEditorInterface& e) { e.setStartUpStatus (true, ! online, false, {}); });
}

void ProcessorServices::startUpRoutineFinished()
{
    const auto& facade = *handler->getAPIWrapper();
    juce::String message;
    // getBackendStatus both returns the flag and fills message, which goes to the editor together
    // with the offline and backend-failure flags.
    const bool backendOk = facade.getBackendStatus (message);
    const bool online = facade.isInternetAvailable();

    editors->visit ([&] (OrbisonicEditorInterface& e) { e.setStartUpStatus (false, ! online, ! backendOk, message); });
}

void ProcessorServices::softwareUpdateAvailable (SoftwareUpdateDescription update)
{
    queue ([this, update] { applyUpdateOffer (update); });
}

void ProcessorServices::softwareUpdateCheckFailed()
{
    queue ([this] { editors->visit ([] (OrbisonicEditorInterface& e) { e.raiseUpdateCheckFailed(); }); });
}

//==============================================================================
void ProcessorServices::timerTick()
{
    // Reports come first, so the library already reflects login and listing changes before the
    // downloads of this tick are installed.
    applyServiceReports();
    checkAsyncDownloadsResults();

    // The remote-logout outcome is polled on every tick; editors are told only when the handler
    // has one to give.
    if (const auto accepted = handler->collectRemoteLogoutOutcome())
        editors->visit ([accepted] (OrbisonicEditorInterface& e) { e.setRemoteLogoutOutcome (*accepted); });
}

void ProcessorServices::applyServiceReports()
{
    std::vector<std::function<void()>> taken;

    {
        const std::lock_guard<std::mutex> guard (reportsLock);
        // Swapping empties the member under the lock, so reports run without holding it. Reports
        // queued meanwhile wait for the next tick.
        taken.swap (reports);
    }

    for (auto& report : taken)
        report();
}

void ProcessorServices::applyLogin (const TokensDescription& tokens)
{
    // The user id is set from the tokens even when the log-in failed.
    tracker->setUserId (tokens.user_id);

    // Only a log-in that happened is an event: a failed attempt logged nobody in.
    if (tokens.loginSuccessful)
    {
        tracker->trackLogIn();
        startStartUpRoutine();
    }

    editors->visit ([] (OrbisonicEditorInterface& e)
    {
        e.raiseLoginResult();
        e.raiseContentChanged();
    });
}

void ProcessorServices::applySessionEnd()
{
    // Identifier 0 is what a session end sets as the tracker's user.
    tracker->setUserId (0);

    // An editor opened later still tells the user.
    editors->raiseSessionEnded();
    editors->raiseContentChanged();
}

void ProcessorServices::applyUpdateOffer (const SoftwareUpdateDescription& update)
{
    // The offer is stored in the settings as well as shown, so it is kept beyond this editor.
    settings.setNewUpdateInfo (update.version.toString(), update.link);
    editors->visit ([&update] (OrbisonicEditorInterface& e) { e.setUpdateInfo (update); });
}

//==============================================================================
void ProcessorServices::checkAsyncDownloadsResults()
{
    // Refused starts are handed over before the finished results, each tick.
    collectRefusedDownloadStarts();

    DownloadOutcomes outcomes;

    // A copy taken under the results lock; the work is done outside it.
    for (const auto& [id, result] : downloadManager->getResults())
    {
        outcomes.insert ({ id, installResult (result) });

        // The result goes before the downloader: while the identifier is still reserved, no new
        // download of it can leave a result that this erase would lose.
        downloadManager->eraseResult (id);
        downloadManager->eraseDownloader (id);

        // The callback fires only for an installed room that is also the library's default space
        // with the same identifier. For example, room 42 installed while findDefaultSpace returns
        // room 42 calls defaultRoomArrived (42).
        if (result.installed && result.kind == dcSpace)
            if (const auto room = contentLibrary->findDefaultSpace(); room != nullptr && room->ID == id && defaultRoomArrived)
                defaultRoomArrived (id);
    }

    // When nothing finished, no editor is visited and no content refresh is raised.
    if (outcomes.empty())
        return;

    editors->visit ([&outcomes] (OrbisonicEditorInterface& e)
    {
        e.mergeDownloadTexts (outcomes);
        e.raiseContentChanged();
    });
}

void ProcessorServices::collectRefusedDownloadStarts()
{
    DownloadOutcomes refused;

    // A nonzero result marks a refused start; zero means the download started and will report
    // through the results.
    for (const auto& start : handler->collectDownloadStarts())
        if (start.result != 0)
            refused[start.id] = { start.errors[0], false };     // the first error text, or none

    if (! refused.empty())
        editors->visit ([&refused] (OrbisonicEditorInterface& e) { e.addRefusedDownloadStarts (refused); });
}

DownloadOutcome ProcessorServices::installResult (const DownloadResult& result)
{
    // The outcome starts as a failure carrying the result's message. For an installed item that
    // message is the folder path.
    DownloadOutcome outcome { result.message, false };

    if (! result.installed)
    {
        // The transfer went through and the installer said why it refused the item; any other
        // failure is named by its status.
        if (result.statusCode == 200 && result.message.isNotEmpty())
            outcome.text = result.message;
        else
            outcome.text = "Status code: " + juce::String (result.statusCode);

        return outcome;
    }

    const juce::File folder (result.message);

    switch (result.kind)
    {
        case dcSpace:
            if (contentLibrary->reloadSpaceFolder (folder, true))
            {
                outcome.success = true;
                // When the reloaded room is not found by identifier, the text stays the folder
                // path while success is true.
                if (const auto room = contentLibrary->findSpace (result.id))
                    outcome.text = room->Name;
            }
            break;

        case dcHeadphones:
            if (contentLibrary->reloadHeadphonesFolder (folder, true))
            {
                outcome.success = true;
                if (const auto headphones = contentLibrary->findHeadphones (result.id))
                    outcome.text = headphones->description.Name;
            }
            break;

        case dcHeadphoneCompensation:
            outcome.success = contentLibrary->loadCompensationFolder (folder);
            if (outcome.success)
                if (const auto compensation = contentLibrary->findCompensation (result.id))
                    outcome.text = compensation->description.Name;
            break;

        case dcHeadphoneCompensationBundle:
            // Also when another instance or host put this version in place after this library
            // last read the folder (its download then found the bundle whole and changed nothing):
            // a start-up check made just before that installation ended had asked for this download.
            if (result.versionUpdated
                || contentLibrary->getUserBundleVersionRead()
                       != ItemInstaller::readBundleVersion (getUserContentFolder (dcHeadphoneCompensation)).value_or (-1))
                reloadCompensations();

            // The bundle is always reported as a success under this fixed text, whether or not a
            // reload started.
            outcome = { "Compensations bundle", true };
            break;

        case dcBinauralProfile:
            outcome.success = contentLibrary->loadBinauralProfileFolder (folder);
            if (outcome.success)
            {
                if (const auto profile = contentLibrary->findBinauralProfile (result.id))
                {
                    outcome.text = profile->description.Name;

                    // A default profile becomes the user's profile only when the settings still
                    // hold 0, so an existing choice is never overwritten.
                    if (profile->description.isDefaultProfile && settings.getUserBinauralProfile() == 0)
                        settings.setUserBinauralProfile (profile->description.ID);
                }
            }
            break;

        // Kinds not handled here keep success false and so get the failure text below.
        default:
            break;
    }

    // The installer checks that the item loads before it puts it in place; this is left for a
    // folder changed since.
    if (! outcome.success)
        outcome.text = "The item was installed but could not be loaded from " + folder.getFullPathName();

    return outcome;
}

//==============================================================================
void ProcessorServices::track (ContentDescriptionVariant content)
{
    tracker->trackSelectContent (std::move (content));
}

void ProcessorServices::trackRoomSelected (juce::int64 id)
{
    if (const auto room = contentLibrary->findSpace (id))
        track (ContentDescriptionVariant (*room));
    else
        track ({});
}

void ProcessorServices::trackHeadphonesSelected (juce::int64 id)
{
    if (const auto headphones = contentLibrary->findHeadphones (id))
        track (ContentDescriptionVariant (headphones->description));
    else
        track ({});
}

void ProcessorServices::trackCompensationSelected (juce::int64 id)
{
    if (const auto compensation = contentLibrary->findCompensation (id))
    {
        track (ContentDescriptionVariant (compensation->description));
        return;
    }

    // An unknown compensation is reported as a record named "Default" rather than an empty
    // variant, unlike the other selections.
    HeadphoneCompensationDescription none;
    none.Name = "Default";
    track (ContentDescriptionVariant (none));
}

void ProcessorServices::trackBinauralProfileSelected (juce::int64 id)
{
    if (const auto profile = contentLibrary->findBinauralProfile (id))
        track (ContentDescriptionVariant (profile->description));
    else
        track ({});
}

void ProcessorServices::trackPlaybackSystemSelected (juce::int64 roomId, juce::int64 playbackSystemId)
{
    // An unknown room sends nothing. Otherwise one event is sent for each playback system of the
    // room whose ID matches playbackSystemId.
    if (const auto room = contentLibrary->findSpace (roomId))
        for (const auto& [position, playbackSystem] : room->playbackSystems)
            if (playbackSystem.ID == playbackSystemId)
                track (ContentDescriptionVariant (playbackSystem));
}
