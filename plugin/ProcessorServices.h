#pragma once

#include "core/ActiveTimeCounter.h"
#include "content/DownloadResult.h"
#include "core/ContentDescriptionVariant.h"
#include "plugin/EditorRegistration.h"
#include "services/ContentStatusListener.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ContentStatusHandler;
class EventTracker;
class OrbisonicDCLoader;
class OrbisonicDCParserDownloader;
class PersistanceSettingsHandler;

/** The processor's online side: it owns the download manager and the online-services handler,
    listens to the handler, collects finished downloads and sends the usage events of the
    processor's selections and session.

    The handler reports on its own threads while it holds its listener lock, so a report is only
    copied here, in order; the processor's timer applies the reports and collects the downloads
    on the message thread (applyServiceReports, checkAsyncDownloadsResults). Only the start-up
    status goes to an open editor at once, as a filled slot. The open editor is reached through
    the EditorRegistration that this object owns.
*/
class ProcessorServices final : private ContentStatusListener
{
public:
    /** A downloaded default room has arrived (message thread). */
    using DefaultRoomArrived = std::function<void (juce::int64 id)>;

    /** A download manager for the five user content folders. */
    static std::shared_ptr<OrbisonicDCParserDownloader> makeDownloadManager();

    /** Builds the handler (no thread started, nothing sent), listens to it and reads the token
        file. */
    ProcessorServices (std::shared_ptr<OrbisonicDCParserDownloader> downloadManager,
                       std::shared_ptr<OrbisonicDCLoader> contentLibrary,
                       PersistanceSettingsHandler& settings,
                       const juce::String& pluginFormatName,
                       DefaultRoomArrived defaultRoomArrived);

    /** Stops listening, then destroys the handler, which waits for its threads and for the usage
        events under way. */
    ~ProcessorServices();

    //==============================================================================
    /** Starts the start-up routine unless it runs already; an open editor refreshes its content. */
    void startStartUpRoutine();
    bool isStartUpRoutineRunning() const;

    /** Tells the tracker the user's choice; before each event the tracker reads the settings file
        again all the same, where another instance or host may have changed it. */
    void setSendUsageData (bool send);

    /** The 1000 ms tick (message thread): the services' reports, then the downloads. */
    void timerTick();

    /** Applies the reports that the services made since the last call, in order (message thread). */
    void applyServiceReports();

    /** Reads the finished downloads into the content library, selects a default room that arrived
        and hands the texts to an open editor, with the editor's download starts that were refused
        (message thread). */
    void checkAsyncDownloadsResults();

    /** Stops the session counter and, when the session lasted more than 5 seconds, sends its
        length and the bypassed time. */
    void sendSessionLength (ActiveTimeCounter& sessionCounter);

    /** No report is taken after this returns; the ones not yet applied are dropped. */
    void stopListening();

    /** Hands the credentials to the log-in thread and starts it; the result comes as a report.
        Always false: nothing is known yet. */
    bool logIn (const juce::String& userName, const juce::String& password);

    /** The web links of the account record. */
    enum class AccountLink { binauralProfile, account, privacy, onlineGuide, supportForm };

    /** Open links with the platform's link launcher only. An account link that the record leaves
        empty, or that is no absolute web link, opens the product's own page for it. */
    void openLatestNewsLink() const;
    void openAccountLink (AccountLink which) const;
    void markNewsAsRead();

    //==============================================================================
    // Usage events of the selections; each sends a copy of the selected record, or an empty one.
    void trackRoomSelected (juce::int64 id);
    void trackHeadphonesSelected (juce::int64 id);
    void trackCompensationSelected (juce::int64 id);
    void trackBinauralProfileSelected (juce::int64 id);
    /** One event for every playback system of the room with the identifier. */
    void trackPlaybackSystemSelected (juce::int64 roomId, juce::int64 playbackSystemId);

    //==============================================================================
    EditorRegistration& getEditorRegistration() noexcept                       { return *editors; }
    std::shared_ptr<OrbisonicDCParserDownloader> getDownloadManager() const    { return downloadManager; }
    std::shared_ptr<ContentStatusHandler> getContentStatusHandler() const      { return handler; }
    std::shared_ptr<EventTracker> getEventTracker() const                      { return tracker; }

    /** Sessions of at most this length send no session-length event. */
    static constexpr double minimumSessionSeconds = 5.0;

private:
    // ContentStatusListener: called on the services' threads under the handler's listener lock.
    void loginStateChanged (TokensDescription tokens) override;
    void sessionEnded() override;
    void sessionFollowed (TokensDescription tokens) override;
    void roomsUpdated (const juce::StringArray& changedFolders, const juce::Array<juce::int64>& listedIds) override;
    void headphonesUpdated (const juce::StringArray& changedFolders, const juce::Array<juce::int64>& listedIds) override;
    void binauralProfilesUpdated (const juce::Array<juce::int64>& listedIds) override;
    void newsUpdated() override;
    void compensationsInstalled() override;
    void itemsLoadedAfterReplacement() override;
    void startUpRoutineStarted() override;
    void startUpRoutineFinished() override;
    void softwareUpdateAvailable (SoftwareUpdateDescription update) override;
    void softwareUpdateCheckFailed() override;

    /** Keeps a report for the message thread. */
    void queue (std::function<void()> report);

    // The reports' work on the message thread.
    void applyLogin (const TokensDescription& tokens);
    void applySessionEnd();
    void applyUpdateOffer (const SoftwareUpdateDescription& update);
    DownloadOutcome installResult (const DownloadResult& result);
    /** Reads the compensations again on the library's thread; an open editor refreshes after. */
    void reloadCompensations();
    /** Hands the editor's download starts that were refused to the open editor. */
    void collectRefusedDownloadStarts();

    void track (ContentDescriptionVariant content);

    const std::shared_ptr<EditorRegistration> editors = std::make_shared<EditorRegistration>();
    const std::shared_ptr<OrbisonicDCParserDownloader> downloadManager;
    const std::shared_ptr<OrbisonicDCLoader> contentLibrary;
    PersistanceSettingsHandler& settings;
    const DefaultRoomArrived defaultRoomArrived;

    std::mutex reportsLock;
    std::vector<std::function<void()>> reports;     // guarded by reportsLock
    bool listening = true;                          // guarded by reportsLock

    std::shared_ptr<ContentStatusHandler> handler;
    std::shared_ptr<EventTracker> tracker;

    JUCE_DECLARE_NON_COPYABLE (ProcessorServices)
};
