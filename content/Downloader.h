#pragma once

#include "content/ContentDownloadTask.h"
#include "content/VisitorLock.h"
#include "core/ContentDescriptionVariant.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

class SharedFileLock;

/** The download of one content item (link, description record, running task), kept by the
    download manager per identifier until its result is collected. Its task is waited for when it
    goes, so it must never be released on that task's own thread. */
class Downloader final : private ContentDownloadTask::Listener
{
public:
    /** Hears the progress and the completion of downloads, on their task threads. */
    class DownloaderProgressListener
    {
    public:
        virtual ~DownloaderProgressListener() = default;
        virtual void downloadProgress (juce::int64 id, ContentDownloadTask* task, juce::int64 downloadedBytes, juce::int64 totalBytes) = 0;
        virtual void downloadFinished (juce::int64 id, ContentDownloadTask* task, bool success) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (DownloaderProgressListener)
    };

    /** Time limit of downloadSynchronously. */
    static constexpr std::chrono::seconds synchronousTimeLimit { 120 };

    //==============================================================================================
    /** A downloader that has not started: kind 0, progress 0 of 1. */
    Downloader (const juce::URL& url, juce::int64 id, const ContentDescriptionVariant& description);

    /** Stops the task and waits for its thread. */
    ~Downloader() override;

    /** Starts the task that downloads the link into the target, replacing an existing file and
        creating the target's folder. Its reports go to the listener while the visitor lock (when
        given) lets them in. False when the download could not be started (the folder cannot be
        made, no thread, or the downloader was cancelled already). */
    bool start (const juce::File& target, DownloaderProgressListener* listener,
                std::shared_ptr<VisitorLock> visitorLock = {}, const ContentDownloadTask::Options& options = {});

    /** Downloads the link into the target and waits for the end, in 50 ms steps, at most for the
        time limit and only while the calling thread is not asked to exit (it is then cancelled).
        True when the whole body arrived with status 200. */
    bool downloadSynchronously (const juce::File& target,
                                std::chrono::milliseconds timeLimit = synchronousTimeLimit,
                                const ContentDownloadTask::Options& options = {});

    /** Stops the task and waits for its thread (only flags it when called on that thread). No
        completion is reported afterwards, and start refuses from then on. */
    void cancel();

    //==============================================================================================
    /** downloadedBytes / totalLength, as single-precision numbers: 0 before the first report,
        negative when the server announced no length. */
    float getProgress() const;

    ContentDescriptionVariant& getDescription()             { return description; }
    const ContentDescriptionVariant& getDescription() const { return description; }

    juce::int64 getId() const noexcept                      { return id; }
    int getKind() const noexcept                            { return kind; }
    void setKind (int newKind) noexcept                     { kind = newKind; }
    juce::URL getUrl() const                                { return url; }
    juce::File getTargetFile() const;

    /** The running (or finished) task, or null. */
    ContentDownloadTask* getTask() const;

    bool isCancelled() const noexcept                       { return cancelled.load(); }

    /** A number no other downloader of this process has. */
    juce::uint64 getSerial() const noexcept                 { return serial; }

    /** The version of the item installed when the download began, where the installer needs
        it (the compensation bundle: -1 for none); nothing when not known. Set before the start. */
    void setVersionAtStart (std::optional<juce::int64> version)     { versionAtStart = version; }
    std::optional<juce::int64> getVersionAtStart() const            { return versionAtStart; }

    /** Keeps the lock on the download's folder until releaseFolder or the downloader's end. */
    void holdFolder (std::unique_ptr<SharedFileLock> folderLock, const juce::File& folder);

    /** Removes the download's folder with whatever a failed or stopped download left in it, then
        lets its lock go. Only once nothing writes into the folder any more. */
    void releaseFolder();

private:
    void progress (ContentDownloadTask* task, juce::int64 downloadedBytes, juce::int64 totalBytes) override;
    void finished (ContentDownloadTask* task, bool success) override;

    //==============================================================================================
    const juce::URL url;
    std::unique_ptr<ContentDownloadTask> task;              // under taskLock
    const juce::int64 id;
    juce::File targetFile;                                  // under taskLock
    int kind = dcNone;                                      // set before the start
    ContentDescriptionVariant description;
    juce::WeakReference<DownloaderProgressListener> listener;   // set by start, before the task runs
    std::atomic<juce::int64> totalLength { 1 };
    std::atomic<juce::int64> downloadedBytes { 0 };

    std::shared_ptr<VisitorLock> visitorLock;               // set by start, before the task runs
    std::atomic<bool> cancelled { false };
    const juce::uint64 serial;
    std::optional<juce::int64> versionAtStart;              // set before the start
    std::unique_ptr<SharedFileLock> heldFolderLock;         // under taskLock
    juce::File heldFolder;                                  // under taskLock
    mutable std::mutex taskLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Downloader)
};
