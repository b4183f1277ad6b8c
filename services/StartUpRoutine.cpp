#include "services/StartUpRoutine.h"

#include "content/ContentFolders.h"
#include "content/HeadphoneDescriptionFiles.h"
#include "content/ItemInstaller.h"
#include "content/OrbisonicDCLoader.h"
#include "content/OrbisonicDCParserDownloader.h"
#include "core/Constants.h"
#include "core/JsonFiles.h"
#include "platform/SharedFileLock.h"
#include "services/OVAPIWrapper.h"

#include <optional>

namespace
{
    template <typename Record, typename Install>
    void mergeItems (OrbisonicDCLoader& library, const std::vector<Record>& entries, Install install,
                     juce::StringArray& changedFolders, juce::Array<juce::int64>& listedIds,
                     StartUpRoutine::AutoDownloads<Record>& autoDownloads, const std::function<bool()>& shouldStop)
    {
        for (const auto& entry : entries)
        {
            if (shouldStop())
                return;

            auto item = entry;
            bool existed = false, sortRewritten = false;

            // A preview that fails leaves no folder of the item (but one that another instance or
            // host has put in place at the version, which is then kept).
            if (! install (item, existed, sortRewritten))
                continue;

            listedIds.add (item.ID);

            if (! existed || library.addOrUpdateItem (ContentDescriptionVariant (item)) || sortRewritten)
                changedFolders.add (item.folderPath);

            if (item.DescriptionType == 1 && item.autoDownload)
                autoDownloads.emplace (item.Sort, item);        // an earlier entry of the same Sort stays
        }
    }

    void finished (ContentStatusHandler& handler)
    {
        handler.callListener ([] (ContentStatusListener& l) { l.startUpRoutineFinished(); });
    }
}

//==============================================================================
void StartUpRoutine::run (ContentStatusHandler& handler, juce::Thread& thread)
{
    // Whatever fails inside a step ends the run here, with its one "finished" report.
    try
    {
        runSteps (handler, thread);
    }
    catch (...)
    {
    }

    try
    {
        finished (handler);
    }
    catch (...)
    {
    }
}

void StartUpRoutine::runSteps (ContentStatusHandler& handler, juce::Thread& thread)
{
    auto& facade = *handler.getAPIWrapper();
    auto& manager = *handler.getDownloadManager();
    auto& library = *handler.getContentLibrary();
    const auto tell = [&handler] (const std::function<void (ContentStatusListener&)>& call) { handler.callListener (call); };
    const std::function<bool()> shouldStop = [&thread] { return thread.threadShouldExit(); };

    // The content folders' tidying, which the instance's constructor only tries briefly: here an
    // installation of another instance or host is waited for.
    OrbisonicDCLoader::removeEmptyItemFolders (true, dcNone, ItemInstaller::installationWaitLimitMs, shouldStop);

    // Download folders that earlier runs left in the cache (a crash, a host closed meanwhile).
    ItemInstaller::removeAbandonedDownloadFolders();

    // Items that the library, read while the host waited, found parked aside by an installation
    // elsewhere: that installation is waited for here and the items loaded from their folders.
    if (library.loadItemsBeingReplaced (ItemInstaller::installationWaitLimitMs, shouldStop))
        tell ([] (ContentStatusListener& l) { l.itemsLoadedAfterReplacement(); });

    const bool online = facade.checkInternetConnection();
    tell ([] (ContentStatusListener& l) { l.startUpRoutineStarted(); });

    if (! facade.checkBackendStatus())
        return;

    // Instances and hosts ask the service about the one session of the token file one at a time,
    // each until what came of it is in the file: where the service renews a token only once, the
    // next one to ask is refused the old token and finds the renewal there.
    handler.followTokenFile();
    std::unique_ptr<SharedFileLock> checking;

    if (facade.hasToken())
    {
        checking = handler.lockSessionCheck (shouldStop);

        if (shouldStop())
            return;

        handler.followTokenFile();      // what the instance before this one made of the session
    }

    // The session this run checks: taken before its token is read, so that a log-in or log-out
    // from here on makes it an older one, which the run then leaves alone.
    auto session = facade.getSessionGeneration();

    if (facade.getTokens().token.isEmpty())
    {
        facade.clearTokensOf (session);     // nobody was logged in: nothing ended, nothing to tell
        return;
    }

    bool statusAnswered = false;
    bool loggedIn = facade.checkLoginStatus (statusAnswered);

    if (shouldStop() || ! statusAnswered)
        return;     // a status that never came says nothing about the session

    if (loggedIn)
    {
        // Renewed and written while the token file's lock is held (a failed write is not fatal:
        // the session goes on).
        bool refused = false;
        loggedIn = handler.renewHeldSession (refused, shouldStop);

        if (! loggedIn && ! refused)
            return;     // no answer, a server error, a session replaced meanwhile or a stop: nothing ended
    }

    if (! online)
        return;

    // The service no longer accepts the session. Unless another instance or host renewed it or
    // logged in anew (then the run goes on with the session in the file, once the service has
    // accepted that one too), it ends here, and its token file goes with it, so that no later
    // start sends the dead token again; nothing ends when a log-in or log-out here replaced it
    // while its status or renewal was out (that one has its own file and its own report).
    while (! loggedIn)
    {
        switch (handler.endRefusedSession (session, ContentStatusHandler::HeldRecord::clear, shouldStop))
        {
            case ContentStatusHandler::RefusedSession::ended:
                tell ([] (ContentStatusListener& l) { l.sessionEnded(); });
                return;

            case ContentStatusHandler::RefusedSession::endedElsewhere:
                tell ([&facade] (ContentStatusListener& l) { l.sessionFollowed (facade.getTokens()); });
                return;

            case ContentStatusHandler::RefusedSession::replacedMeanwhile:
            case ContentStatusHandler::RefusedSession::notDecided:
                return;

            case ContentStatusHandler::RefusedSession::takenFromFile:
                break;
        }

        session = facade.getSessionGeneration();
        loggedIn = facade.checkLoginStatus (statusAnswered);

        if (shouldStop() || ! statusAnswered)
            return;
    }

    checking.reset();

    if (shouldStop())
        return;

    // Binaural profiles.
    {
        juce::Array<juce::int64> profileIds;

        if (updateBinauralProfiles (handler, profileIds))
            tell ([&profileIds] (ContentStatusListener& l) { l.binauralProfilesUpdated (profileIds); });
    }

    if (shouldStop())
        return;

    // Rooms, then headphone emulations: merged as they arrive, reported only when the list was
    // read completely. False when a stop was asked for.
    const auto refreshCatalogue = [&] (auto query, auto merge, auto& autoDownloads, auto report)
    {
        juce::StringArray folders;
        juce::Array<juce::int64> ids;
        const bool listed = query ([&] (const auto& items) { merge (manager, library, items, folders, ids, autoDownloads, shouldStop); });

        if (shouldStop())
            return false;

        if (listed)
            tell ([&] (ContentStatusListener& l) { report (l, folders, ids); });

        return true;
    };

    AutoDownloads<SpaceContentDescription> roomDownloads;
    AutoDownloads<HeadphonesContentDescription> headphoneDownloads;

    if (! refreshCatalogue ([&facade] (const auto& callback) { return facade.getRoomPreviews (callback); }, &mergeRooms, roomDownloads,
                            [] (ContentStatusListener& l, const auto& folders, const auto& ids) { l.roomsUpdated (folders, ids); })
        || shouldStop())
        return;

    if (! refreshCatalogue ([&facade] (const auto& callback) { return facade.getHeadphonesPreviews (callback); }, &mergeHeadphones,
                            headphoneDownloads,
                            [] (ContentStatusListener& l, const auto& folders, const auto& ids) { l.headphonesUpdated (folders, ids); }))
        return;

    // Automatic downloads, rooms then headphone emulations, each in ascending Sort.
    for (const auto& [sort, room] : roomDownloads)
    {
        if (shouldStop())
            return;

        juce::StringArray errors;
        handler.startContentDownload (room.ID, dcSpace, errors, ContentDescriptionVariant (room));
    }

    for (const auto& [sort, headphones] : headphoneDownloads)
    {
        if (shouldStop())
            return;

        juce::StringArray errors;
        handler.startContentDownload (headphones.ID, dcHeadphones, errors, ContentDescriptionVariant (headphones));
    }

    // News: the item is taken out of the answer and installed here, so that its image download
    // ends when this thread is asked to stop.
    {
        std::optional<NewsDescription> latest;
        facade.getLatestNews ([&latest] (NewsDescription news) { latest = std::move (news); });

        if (latest.has_value() && ! shouldStop())
            manager.installNewsItem (*latest);
    }

    if (shouldStop())
        return;

    tell ([] (ContentStatusListener& l) { l.newsUpdated(); });

    updateHeadphoneCompensations (handler);

    if (shouldStop())
        return;

    handler.checkForUpdatesNow();
}

//==============================================================================
void StartUpRoutine::mergeRooms (OrbisonicDCParserDownloader& manager, OrbisonicDCLoader& library,
                                 const std::vector<SpaceContentDescription>& rooms,
                                 juce::StringArray& changedFolders, juce::Array<juce::int64>& listedIds,
                                 AutoDownloads<SpaceContentDescription>& autoDownloads,
                                 const std::function<bool()>& shouldStop)
{
    mergeItems (library, rooms,
                [&manager] (SpaceContentDescription& room, bool& existed, bool& sortRewritten)
                { return manager.installSpacePreview (room, existed, sortRewritten); },
                changedFolders, listedIds, autoDownloads, shouldStop);
}

void StartUpRoutine::mergeHeadphones (OrbisonicDCParserDownloader& manager, OrbisonicDCLoader& library,
                                      const std::vector<HeadphonesContentDescription>& headphones,
                                      juce::StringArray& changedFolders, juce::Array<juce::int64>& listedIds,
                                      AutoDownloads<HeadphonesContentDescription>& autoDownloads,
                                      const std::function<bool()>& shouldStop)
{
    mergeItems (library, headphones,
                [&manager] (HeadphonesContentDescription& item, bool& existed, bool& sortRewritten)
                { return manager.installHeadphonesPreview (item, existed, sortRewritten); },
                changedFolders, listedIds, autoDownloads, shouldStop);
}

bool StartUpRoutine::updateBinauralProfiles (ContentStatusHandler& handler, juce::Array<juce::int64>& listedIds)
{
    // The list is copied out of the answer's handler; the downloads start on this thread.
    std::vector<BinauralProfileDescription> profiles;
    const bool listed = handler.getAPIWrapper()->getBinauralProfiles ([&profiles] (const std::vector<BinauralProfileDescription>& received)
    {
        profiles = received;
    });

    juce::StringArray errors;

    for (const auto& profile : profiles)
    {
        // A refused start (still downloading from an earlier run, a link the rules refuse) is
        // dropped; the profile is listed all the same.
        handler.getDownloadManager()->startDownload (profile.ID, dcBinauralProfile, juce::URL (profile.zipFileLink),
                                                     errors, ContentDescriptionVariant (profile));
        listedIds.add (profile.ID);
    }

    return listed;
}

void StartUpRoutine::updateHeadphoneCompensations (ContentStatusHandler& handler)
{
    std::optional<HeadphoneCompensationBundleDescription> offered;
    const bool answered = handler.getAPIWrapper()->getHeadphoneCompensationsBundle ([&offered] (const HeadphoneCompensationBundleDescription& bundle)
    {
        offered = bundle;
    });

    if (! answered || ! offered.has_value())
        return;

    // An unreadable description counts as version 0.
    if (const auto installed = ItemInstaller::readBundleVersion (getUserContentFolder (dcHeadphoneCompensation));
        installed.has_value() && offered->Version <= *installed)
    {
        if (handler.getContentLibrary()->getUserBundleVersionRead() != *installed)
            handler.callListener ([] (ContentStatusListener& l) { l.compensationsInstalled(); });

        return;
    }

    juce::StringArray errors;
    handler.getDownloadManager()->startDownload (offered->ID, dcHeadphoneCompensationBundle, juce::URL (offered->zipFileLink),
                                                 errors, ContentDescriptionVariant (*offered));
}
