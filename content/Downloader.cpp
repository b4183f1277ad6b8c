/*
 * Runs one item's download on a ContentDownloadTask and passes its reports on. start or
 * downloadSynchronously clears the target and creates the task under taskLock. The task then calls
 * progress and finished on its own thread, and they forward those calls to the listener through
 * the visitor lock. cancel and the destructor set cancelled first, so no new task can start, and
 * they wait for the task outside taskLock. releaseFolder, called last by the destructor, removes
 * the held folder while its lock is still held.
 */
#include "content/Downloader.h"

#include "content/InstallFiles.h"
#include "platform/SharedFileLock.h"

namespace
{
    // The pre-increment makes the first serial 1, and the atomic counter keeps serials distinct
    // across threads.
    juce::uint64 nextSerial()
    {
        static std::atomic<juce::uint64> counter { 0 };
        return ++counter;
    }

    /** Removes an old file at the target and makes its folder. */
    bool prepareTarget (const juce::File& target)
    {
        // An empty file or an existing folder cannot be downloaded into, so both starts fail
        // before any task exists.
        if (target == juce::File() || target.isDirectory())
            return false;

        // A file from an earlier attempt is removed first; if it cannot be deleted, the download
        // is refused.
        if (target.existsAsFile() && ! target.deleteFile())
            return false;

        return target.getParentDirectory().createDirectory().wasOk();
    }
}

//==================================================================================================
Downloader::Downloader (const juce::URL& urlToUse, juce::int64 idToUse, const ContentDescriptionVariant& descriptionToUse)
    : url (urlToUse), id (idToUse), description (descriptionToUse), serial (nextSerial())
{
}

Downloader::~Downloader()
{
    std::unique_ptr<ContentDownloadTask> finishedTask;

    {
        const std::lock_guard<std::mutex> lock (taskLock);
        // Set together with taking the task, so a start racing with destruction sees cancelled and
        // creates no new task.
        cancelled = true;
        finishedTask = std::move (task);
    }

    // Stops the download and waits for its thread, outside the lock, which the task's reports take.
    finishedTask.reset();

    // The folder is let go only once nothing writes into it any more.
    releaseFolder();
}

void Downloader::holdFolder (std::unique_ptr<SharedFileLock> folderLock, const juce::File& folder)
{
    const std::lock_guard<std::mutex> lock (taskLock);
    // Move-assignment destroys any lock held before, without removing that earlier folder.
    heldFolderLock = std::move (folderLock);
    heldFolder = folder;
}

void Downloader::releaseFolder()
{
    std::unique_ptr<SharedFileLock> folderLock;
    juce::File folder;

    {
        const std::lock_guard<std::mutex> lock (taskLock);
        folderLock = std::move (heldFolderLock);
        // The exchange leaves heldFolder empty, so a second call (the destructor's after an
        // explicit one) finds no lock and removes nothing.
        folder = std::exchange (heldFolder, juce::File());
    }

    // Removed while its lock is still held, so no other download has taken the folder meanwhile.
    if (folderLock != nullptr && folderLock->isLocked())
        InstallFiles::removeTree (folder);
}

bool Downloader::start (const juce::File& target, DownloaderProgressListener* listenerToUse,
                        std::shared_ptr<VisitorLock> visitorLockToUse, const ContentDownloadTask::Options& options)
{
    std::unique_ptr<ContentDownloadTask> previous;

    {
        const std::lock_guard<std::mutex> lock (taskLock);

        if (cancelled)
            return false;

        listener = listenerToUse;
        visitorLock = std::move (visitorLockToUse);
        targetFile = target;

        // Only one task per downloader: a second start, or one after downloadSynchronously,
        // returns false.
        if (task != nullptr)
            return false;

        if (! prepareTarget (target))
            return false;

        // The task reports to this downloader through the private Listener base, which progress
        // and finished implement.
        task = std::make_unique<ContentDownloadTask> (url, target, static_cast<ContentDownloadTask::Listener*> (this), options);

        // A task whose thread did not start is moved into previous and destroyed at return, after
        // the lock is released, leaving task null for a later attempt.
        if (! task->wasStarted())
        {
            previous = std::move (task);
            return false;
        }
    }

    return true;
}

bool Downloader::downloadSynchronously (const juce::File& target, std::chrono::milliseconds timeLimit,
                                        const ContentDownloadTask::Options& options)
{
    ContentDownloadTask* running = nullptr;

    {
        const std::lock_guard<std::mutex> lock (taskLock);

        if (cancelled || task != nullptr || ! prepareTarget (target))
            return false;

        // No listener: the task's reports reach this downloader and go no further.
        listener = nullptr;
        targetFile = target;
        task = std::make_unique<ContentDownloadTask> (url, target, static_cast<ContentDownloadTask::Listener*> (this), options);
        running = task.get();
    }

    // An unstarted task stays in task here, so this downloader refuses any later start.
    if (! running->wasStarted())
        return false;

    // With the default 120 s limit and 50 ms sleeps, that is about 2400 polls before giving up.
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;

    while (! running->isFinished())
    {
        // cancelled is atomic, so a cancel from another thread ends the wait at the next poll.
        if (juce::Thread::currentThreadShouldExit() || cancelled || std::chrono::steady_clock::now() >= deadline)
        {
            running->cancelAndWait();
            return false;
        }

        juce::Thread::sleep (50);
    }

    // A completed task with any other status, such as 404, counts as a failure.
    return running->getOutcome() == ContentDownloadTask::Outcome::completed && running->getStatusCode() == 200;
}

void Downloader::cancel()
{
    ContentDownloadTask* running = nullptr;

    {
        const std::lock_guard<std::mutex> lock (taskLock);
        cancelled = true;
        running = task.get();
    }

    // The task is owned until the destructor, so it stays valid here; waiting happens outside
    // the lock, which the task's reports may need.
    if (running != nullptr)
        running->cancelAndWait();
}

//==================================================================================================
float Downloader::getProgress() const
{
    // totalLength starts at 1, so before any report this gives 0 rather than dividing by zero; 500
    // of 2000 bytes gives 0.25.
    return (float) downloadedBytes.load() / (float) totalLength.load();
}

juce::File Downloader::getTargetFile() const
{
    const std::lock_guard<std::mutex> lock (taskLock);
    return targetFile;
}

ContentDownloadTask* Downloader::getTask() const
{
    const std::lock_guard<std::mutex> lock (taskLock);
    return task.get();
}

void Downloader::progress (ContentDownloadTask* reportingTask, juce::int64 downloaded, juce::int64 total)
{
    // Stored before forwarding, so getProgress follows every report even when the listener is gone
    // or the visitor lock refuses it.
    totalLength = total;
    downloadedBytes = downloaded;

    // Local copies: nothing of the downloader is touched after the report returns.
    const auto gate = visitorLock;
    const VisitorLock::Visit visit (gate.get());

    // Without a visitor lock the report goes straight to the listener; with one, only when the
    // visit was entered.
    if (gate == nullptr || visit.entered())
        if (auto* target = listener.get())
            target->downloadProgress (id, reportingTask, downloaded, total);
}

void Downloader::finished (ContentDownloadTask* reportingTask, bool success)
{
    const auto gate = visitorLock;
    const VisitorLock::Visit visit (gate.get());

    // The weak reference gives null once the listener is destroyed, and the completion is then
    // dropped.
    if (gate == nullptr || visit.entered())
        if (auto* target = listener.get())
            target->downloadFinished (id, reportingTask, success);
}
