#pragma once

#include "content/ArchiveUnpacker.h"
#include "content/DownloadResult.h"
#include "content/Downloader.h"
#include "content/ItemInstaller.h"
#include "content/PreviewInstaller.h"
#include "content/VisitorLock.h"
#include "core/ContentDescriptionVariant.h"
#include "core/NewsDescription.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

/** The download manager: one Downloader per item identifier, each finished archive installed
    into the user content folder of its kind on the download's own thread, and one DownloadResult
    per identifier kept until the processor collects it. */
class OrbisonicDCParserDownloader final : public Downloader::DownloaderProgressListener
{
public:
    // Locks: downloadersLock guards the downloaders, resultsLock the results; neither is held
    // while a download starts or stops, while an archive is installed, or with the other.
    // Several instances and hosts share the folders: a download holds the SharedFileLock of its
    // download folder from its start to the end of its installation, and an installation that of
    // its kind folder (the compensations folder for the bundle), so installations into one kind
    // folder run one at a time everywhere. A Downloader is never released on its own task's
    // thread: every path that takes one out of the table stops its task and waits for it first.
    // Progress is a polled flag.
    using VisitorLock = ::VisitorLock;

    /** Names the downloads use inside the per-user download folder. */
    static constexpr const char* unpackFolderName = ItemInstaller::unpackFolderName;
    static constexpr const char* fallbackFileName = "download.zip";

    /** The most downloads of one item that can run at once on the machine, each in its folder. */
    static constexpr int maximumDownloadFolders = ItemInstaller::maximumDownloadFolders;

    //==============================================================================================
    /** An empty manager for the five user content folders. */
    OrbisonicDCParserDownloader (const juce::File& spacesFolder, const juce::File& headphonesFolder,
                                 const juce::File& compensationsFolder, const juce::File& binauralProfilesFolder,
                                 const juce::File& newsFolder);

    /** Closes the door to new reports, stops every download (waiting for its thread, so also for
        an installation running on it) and then waits for reports still inside. */
    ~OrbisonicDCParserDownloader() override;

    //==============================================================================================
    /** Starts downloading the item: 0 when started, -1 with one or two lines added to errors
        when not (already downloading or not collected yet, an empty or refused link, a link
        without a file name, a description that does not match the kind, no task). The identifier
        is reserved before the task starts, so two starts cannot both download it. While another
        instance or host downloads the item, this download takes a folder of its own. */
    int startDownload (juce::int64 id, eDCType kind, const juce::URL& url, juce::StringArray& errors,
                       ContentDescriptionVariant description);

    /** True from the start of a download until its result has been collected (eraseDownloader). */
    bool isDownloading (juce::int64 id) const;

    /** Adds (identifier, fraction) for every download whose identifier is not in the map yet. */
    void getProgress (std::map<juce::int64, float>& progress) const;

    /** True once after any progress report. */
    bool consumeProgressChanged();

    /** Stops the download of the identifier and forgets it, leaving no result; waits until its
        thread has ended (an installation running on it stops before it changes anything). */
    void cancelDownload (juce::int64 id);

    /** Forgets the downloader of the identifier (stopping it if it still runs); always true. */
    bool eraseDownloader (juce::int64 id);

    void eraseResult (juce::int64 id);
    void clearResults();

    /** A copy of the results not yet collected, by identifier. */
    std::map<juce::int64, DownloadResult> getResults() const;

    //==============================================================================================
    /** Installs the downloader's archive (see ItemInstaller::install), stopping early when the
        download is cancelled or the manager is closing. */
    bool installDownloaded (std::shared_ptr<Downloader> downloader, juce::String& message, bool& versionUpdated);

    //==============================================================================================
    // Catalogue previews and the news item, installed on the online services' start-up thread
    // (see PreviewInstaller), with the downloads' limits.

    bool installSpacePreview (SpaceContentDescription& record, bool& kept, bool& changed);
    bool installHeadphonesPreview (HeadphonesContentDescription& record, bool& kept, bool& changed);
    bool installNewsItem (NewsDescription& news);
    void markNewsAsRead();

    //==============================================================================================
    /** A folder of the item's downloads in the per-user download folder, named by the identifier;
        the second and later ones (for downloads of the item running at once in several instances
        or hosts) followed by "-" and their number. */
    static juce::File getItemDownloadFolder (juce::int64 id, int slot = 1);

    /** The archive's file name from the link: the last part of its path, percent-decoded, with
        separators and control characters replaced by "_"; "download.zip" for an empty name,
        "." or "..". */
    static juce::String fileNameFromUrl (const juce::String& url);

    /** Limits for the downloads started from now on (time-out, size cap). */
    void setDownloadOptions (const ContentDownloadTask::Options& options);

    /** Limits for the archives installed from now on (sizes, nesting, free space kept). */
    void setArchiveLimits (const ArchiveUnpacker::Limits& limits);

    //==============================================================================================
    void downloadProgress (juce::int64 id, ContentDownloadTask* task, juce::int64 downloadedBytes, juce::int64 totalBytes) override;
    void downloadFinished (juce::int64 id, ContentDownloadTask* task, bool success) override;

private:
    /** Takes the downloader out of the table, stops it and waits for its thread, then releases
        it on this thread; the identifier stays reserved meanwhile. With dropResult, a result it
        recorded is removed too. */
    void retireDownloader (juce::int64 id, bool dropResult);

    /** The download options in force, read under downloadersLock. */
    ContentDownloadTask::Options getDownloadOptions() const;

    /** A result with the serial of the downloader that recorded it. */
    struct StoredResult
    {
        DownloadResult result;
        juce::uint64 serial = 0;    // of the downloader that recorded it
    };

    //==============================================================================================
    ItemInstaller installer;
    PreviewInstaller previews;

    std::map<juce::int64, std::shared_ptr<Downloader>> downloaders;     // under downloadersLock
    std::set<juce::int64> retiring;         // identifiers whose downloader is being stopped; under downloadersLock
    ContentDownloadTask::Options downloadOptions;                        // under downloadersLock
    ArchiveUnpacker::Limits archiveLimits;                              // under downloadersLock
    std::atomic<bool> progressChanged { false };
    mutable std::mutex downloadersLock;

    std::map<juce::int64, StoredResult> results;                        // under resultsLock
    mutable std::mutex resultsLock;

    const std::shared_ptr<VisitorLock> visitorLock;

    // Made once here, so the downloaders only ever read the listener's weak-reference anchor.
    const juce::WeakReference<Downloader::DownloaderProgressListener> selfReference;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbisonicDCParserDownloader)
};
