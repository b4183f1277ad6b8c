/*
 * Runs item downloads keyed by identifier. startDownload checks the link and the description,
 * reserves the identifier in the downloaders table, gives the Downloader a download folder held
 * against other instances, and starts its task with this object as listener. When the task ends,
 * downloadFinished runs on the task's thread: it installs the archive through the ItemInstaller,
 * frees the folder and records a StoredResult tagged with the downloader's serial, unless the
 * download was cancelled or the manager is closing. cancelDownload and eraseDownloader both go
 * through retireDownloader, which keeps the identifier reserved until the stopped downloader is
 * released. Preview and news calls are passed straight to the PreviewInstaller.
 */
#include "content/OrbisonicDCParserDownloader.h"

#include "content/InstallFiles.h"
#include "core/StrictUtf8.h"
#include "platform/PlatformFolders.h"
#include "platform/ServiceUrlRule.h"
#include "platform/SharedFileLock.h"

namespace
{
    // Works on the UTF-8 bytes of the text and turns each '%' followed by two hex digits into one
    // byte; every other byte is copied as it is. For example "a%20b" becomes "a b", while "100%"
    // stays "100%" because its '%' has fewer than two characters after it.
    juce::String percentDecoded (const juce::String& text)
    {
        juce::MemoryOutputStream bytes;
        const auto utf8 = text.toStdString();
        // The cast through unsigned char keeps bytes above 0x7f from becoming negative code
        // points; the result is -1 for a character that is not a hex digit.
        const auto hexValue = [] (char character) { return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) character); };

        for (size_t i = 0; i < utf8.size(); ++i)
        {
            if (utf8[i] == '%' && i + 2 < utf8.size() && hexValue (utf8[i + 1]) >= 0 && hexValue (utf8[i + 2]) >= 0)
            {
                // "%4A", for example, gives 4 * 16 + 10 = 74.
                const auto decoded = hexValue (utf8[i + 1]) * 16 + hexValue (utf8[i + 2]);

                // A control character (a zero would end the text) is replaced at once.
                bytes.writeByte (decoded < 0x20 || decoded == 0x7f ? '_' : (char) decoded);
                // Skips the two hex digits; the loop's own increment then passes the '%'.
                i += 2;
            }
            else
            {
                bytes.writeByte (utf8[i]);
            }
        }

        // Decoded bytes that are not UTF-8 give no name (the caller falls back to its own).
        if (! StrictUtf8::isValid (bytes.getData(), bytes.getDataSize()))
            return {};

        return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getDataSize());
    }
}


//==================================================================================================
OrbisonicDCParserDownloader::OrbisonicDCParserDownloader (const juce::File& spaces, const juce::File& headphones,
                                                          const juce::File& compensations, const juce::File& binauralProfiles,
                                                          const juce::File& news)
    : installer (spaces, headphones, compensations, binauralProfiles),
      previews (spaces, headphones, news, [this] { return getDownloadOptions(); }),
      visitorLock (std::make_shared<VisitorLock>()),
      selfReference (this)
{
}

OrbisonicDCParserDownloader::~OrbisonicDCParserDownloader()
{
    visitorLock->close();

    // The table is swapped out under the lock and cancelled without it, because a finishing task's
    // downloadFinished takes downloadersLock and cancel waits for that task.
    std::map<juce::int64, std::shared_ptr<Downloader>> remaining;

    {
        const std::lock_guard<std::mutex> lock (downloadersLock);
        remaining.swap (downloaders);
    }

    // Each waits for its thread, and so for an installation running on it, which stops early
    // now that the manager is closing.
    for (auto& entry : remaining)
        entry.second->cancel();

    // The stopped downloaders are released here, on the destroying thread.
    remaining.clear();

    // Reports of downloaders taken out by a cancel on another thread.
    visitorLock->waitUntilIdle();
}

//==================================================================================================
int OrbisonicDCParserDownloader::startDownload (juce::int64 id, eDCType kind, const juce::URL& url,
                                                juce::StringArray& errors, ContentDescriptionVariant description)
{
    // A downloader in the table and one still being retired both count, so an identifier can be
    // reused only once its retiring downloader has been fully released.
    const auto alreadyThere = [this, id]
    {
        return downloaders.find (id) != downloaders.end() || retiring.count (id) != 0;
    };

    {
        const std::lock_guard<std::mutex> lock (downloadersLock);

        // This first check only turns a duplicate away early; the lock is released while the link
        // is checked, so the check is repeated before the identifier is reserved.
        if (alreadyThere())
        {
            errors.add ("Downloader for this task already exists!");
            return -1;
        }
    }

    const auto link = url.toString (true);

    if (link.isEmpty())
    {
        errors.add ("Wrong download URL by backend!");
        errors.add (link);
        return -1;
    }

    // The index of the alternative held in description must equal the numeric value of kind.
    if (! ItemInstaller::isDownloadKind (kind) || (int) description.index() != (int) kind)
    {
        errors.add ("The item's description does not match its content kind");
        return -1;
    }

    // fileNameFromUrl takes the part after the last '/', so a link without one has no name to
    // take.
    if (! link.containsChar ('/'))
    {
        errors.add ("Could not parse file name from URL!");
        return -1;
    }

    if (const auto check = ServiceUrlRule::checkUrl (link); check.failed())
    {
        errors.add ("Wrong download URL by backend!");
        errors.add (check.getErrorMessage());
        return -1;
    }

    auto downloader = std::make_shared<Downloader> (url, id, description);
    downloader->setKind (kind);
    ContentDownloadTask::Options options;

    // The installed bundle version before this download, or -1 when there is none, travels with
    // the downloader to the installer.
    if (kind == dcHeadphoneCompensationBundle)
        downloader->setVersionAtStart (installer.getInstalledBundleVersion().value_or (-1));

    // The identifier is reserved before anything is written or started.
    {
        const std::lock_guard<std::mutex> lock (downloadersLock);

        // Another thread may have started the same identifier while the lock was released.
        if (alreadyThere())
        {
            errors.add ("Downloader for this task already exists!");
            return -1;
        }

        downloaders[id] = downloader;
        // The options are copied under the lock that setDownloadOptions takes, so this task starts
        // with one consistent set.
        options = downloadOptions;
    }

    // Removes the reservation only while the table still holds this very downloader. If a cancel
    // has retired it and a newer start has placed another downloader under the same identifier,
    // the newer one stays.
    const auto refuse = [&]
    {
        {
            const std::lock_guard<std::mutex> lock (downloadersLock);

            if (auto found = downloaders.find (id); found != downloaders.end() && found->second == downloader)
                downloaders.erase (found);
        }

        errors.add ("Could not start downloading, task problem");
        return -1;
    };

    // Other instances and hosts download the same item too: each download takes a folder that no
    // other one holds, and keeps it until its installation has ended.
    juce::File folder;
    // Null when no download folder of the item can be held; otherwise folder is set to the one
    // held.
    auto folderLock = ItemInstaller::holdDownloadFolder (id, folder);

    if (folderLock == nullptr)
        return refuse();

    // The downloader now owns the folder's lock and keeps it until releaseFolder runs after the
    // installation.
    downloader->holdFolder (std::move (folderLock), folder);

    // Whatever an earlier download of the folder left behind.
    InstallFiles::removeTree (folder);

    // fileNameFromUrl never returns a name containing '/' or '\', nor "." or "..", so the target
    // file stays directly inside the held folder.
    if (! downloader->start (juce::File (folder.getFullPathName() + "/" + fileNameFromUrl (link)), this, visitorLock, options))
        return refuse();

    return 0;
}

// Finishing does not remove a downloader from the table, so this stays true after the result is
// recorded, until eraseDownloader or cancelDownload.
bool OrbisonicDCParserDownloader::isDownloading (juce::int64 id) const
{
    const std::lock_guard<std::mutex> lock (downloadersLock);
    return downloaders.find (id) != downloaders.end();
}

// emplace leaves an entry the caller already put in the map unchanged.
void OrbisonicDCParserDownloader::getProgress (std::map<juce::int64, float>& progress) const
{
    const std::lock_guard<std::mutex> lock (downloadersLock);

    for (const auto& entry : downloaders)
        progress.emplace (entry.first, entry.second->getProgress());
}

// Reading and clearing in one step: after one report, two polls give true and then false.
bool OrbisonicDCParserDownloader::consumeProgressChanged()
{
    return progressChanged.exchange (false);
}

void OrbisonicDCParserDownloader::cancelDownload (juce::int64 id)
{
    retireDownloader (id, true);
}

// Unlike cancelDownload, a recorded result is kept for the processor.
bool OrbisonicDCParserDownloader::eraseDownloader (juce::int64 id)
{
    retireDownloader (id, false);
    return true;
}

void OrbisonicDCParserDownloader::retireDownloader (juce::int64 id, bool dropResult)
{
    std::shared_ptr<Downloader> downloader;

    {
        const std::lock_guard<std::mutex> lock (downloadersLock);
        const auto found = downloaders.find (id);

        if (found == downloaders.end())
            return;

        // Moving the downloader out under the lock and adding the identifier to retiring keeps
        // alreadyThere true until the end of this method.
        downloader = std::move (found->second);
        downloaders.erase (found);
        retiring.insert (id);
    }

    // After this its thread has ended: the handler has let go of it, so it is released here.
    downloader->cancel();

    if (dropResult)
    {
        const std::lock_guard<std::mutex> lock (resultsLock);

        // The serial match removes only a result this downloader recorded, not an earlier
        // download's result that is still uncollected under the same identifier.
        if (auto found = results.find (id); found != results.end() && found->second.serial == downloader->getSerial())
            results.erase (found);
    }

    // The last reference is dropped here, on the caller's thread, before the identifier is freed
    // again below.
    downloader.reset();

    const std::lock_guard<std::mutex> lock (downloadersLock);
    retiring.erase (id);
}

void OrbisonicDCParserDownloader::eraseResult (juce::int64 id)
{
    const std::lock_guard<std::mutex> lock (resultsLock);
    results.erase (id);
}

void OrbisonicDCParserDownloader::clearResults()
{
    const std::lock_guard<std::mutex> lock (resultsLock);
    results.clear();
}

// The serials are internal and are stripped from the copy.
std::map<juce::int64, DownloadResult> OrbisonicDCParserDownloader::getResults() const
{
    std::map<juce::int64, DownloadResult> copy;
    const std::lock_guard<std::mutex> lock (resultsLock);

    for (const auto& entry : results)
        copy.emplace (entry.first, entry.second.result);

    return copy;
}

void OrbisonicDCParserDownloader::setDownloadOptions (const ContentDownloadTask::Options& options)
{
    const std::lock_guard<std::mutex> lock (downloadersLock);
    downloadOptions = options;
}

ContentDownloadTask::Options OrbisonicDCParserDownloader::getDownloadOptions() const
{
    const std::lock_guard<std::mutex> lock (downloadersLock);
    return downloadOptions;
}

void OrbisonicDCParserDownloader::setArchiveLimits (const ArchiveUnpacker::Limits& limits)
{
    const std::lock_guard<std::mutex> lock (downloadersLock);
    archiveLimits = limits;
}

//==================================================================================================
void OrbisonicDCParserDownloader::downloadProgress (juce::int64, ContentDownloadTask*, juce::int64, juce::int64)
{
    // Any number of reports set the flag once until consumeProgressChanged reads it.
    progressChanged.exchange (true);
}

// Called on the task's thread. The report is taken only when both the identifier and the task
// pointer match the table entry, so a report from a task that is no longer the current one for the
// identifier is ignored.
void OrbisonicDCParserDownloader::downloadFinished (juce::int64 id, ContentDownloadTask* task, bool success)
{
    std::shared_ptr<Downloader> downloader;

    {
        const std::lock_guard<std::mutex> lock (downloadersLock);

        if (auto found = downloaders.find (id); found != downloaders.end() && found->second->getTask() == task)
            downloader = found->second;
    }

    // Cancelled (taken out of the table) or not one of ours: nothing is recorded.
    if (downloader == nullptr)
        return;

    // Kept so that isCancelled can be read after the shared reference is dropped below.
    const Downloader* const source = downloader.get();
    StoredResult stored;
    stored.serial = downloader->getSerial();
    stored.result.id = id;
    stored.result.kind = downloader->getKind();

    // An exception from the installation becomes a failed result instead of leaving this thread.
    try
    {
        stored.result.statusCode = task != nullptr ? task->getStatusCode() : 0;

        // Only a successful task with status 200 installs. A 404, for example, records the task's
        // error text with installed left false.
        if (success && stored.result.statusCode == 200)
            stored.result.installed = installDownloaded (downloader, stored.result.message, stored.result.versionUpdated);
        else
            stored.result.message = task != nullptr ? task->getErrorText() : juce::String ("The download failed");
    }
    catch (const std::exception& exception)
    {
        stored.result.installed = false;
        stored.result.message = "The installation failed: " + juce::String (exception.what());
    }
    catch (...)
    {
        stored.result.installed = false;
        stored.result.message = "The installation failed";
    }

    // The download's folder goes, with whatever a failed download or installation left in it,
    // and is free again.
    downloader->releaseFolder();

    // Let go before publishing: once the result is visible the processor may release the
    // downloader, and the last reference must never be this thread's.
    downloader.reset();

    const std::lock_guard<std::mutex> lock (resultsLock);

    // A download cancelled, or a manager closed, while it was installing records nothing. The
    // check is made under resultsLock, which retireDownloader also takes to drop a result.
    if (source->isCancelled() || visitorLock->isClosing())
        return;

    // emplace does not replace a result already stored under the identifier.
    results.emplace (id, std::move (stored));
}

//==================================================================================================
bool OrbisonicDCParserDownloader::installDownloaded (std::shared_ptr<Downloader> downloader, juce::String& message,
                                                     bool& versionUpdated)
{
    if (downloader == nullptr)
        return false;

    // The limits are copied under the lock, and the installation then runs without it.
    const auto limits = [this]
    {
        const std::lock_guard<std::mutex> lock (downloadersLock);
        return archiveLimits;
    }();

    // The installer polls the lambda, which turns true once the download is cancelled or the
    // manager starts closing.
    return installer.install (downloader->getTargetFile(), downloader->getKind(), downloader->getDescription(),
                              downloader->getVersionAtStart(), limits,
                              [&] { return downloader->isCancelled() || visitorLock->isClosing(); },
                              message, versionUpdated);
}

//==================================================================================================
bool OrbisonicDCParserDownloader::installSpacePreview (SpaceContentDescription& record, bool& kept, bool& changed)
{
    return previews.installSpacePreview (record, kept, changed);
}

bool OrbisonicDCParserDownloader::installHeadphonesPreview (HeadphonesContentDescription& record, bool& kept, bool& changed)
{
    return previews.installHeadphonesPreview (record, kept, changed);
}

bool OrbisonicDCParserDownloader::installNewsItem (NewsDescription& news)
{
    return previews.installNewsItem (news);
}

void OrbisonicDCParserDownloader::markNewsAsRead()
{
    previews.markNewsAsRead();
}

//==================================================================================================
//==================================================================================================
juce::File OrbisonicDCParserDownloader::getItemDownloadFolder (juce::int64 id, int slot)
{
    return ItemInstaller::getItemDownloadFolder (id, slot);
}

juce::String OrbisonicDCParserDownloader::fileNameFromUrl (const juce::String& url)
{
    auto path = url.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);

    if (path.contains ("://"))
    {
        path = path.fromFirstOccurrenceOf ("://", false, false);
        path = path.containsChar ('/') ? path.fromFirstOccurrenceOf ("/", true, false) : juce::String();
    }

    auto name = percentDecoded (path.fromLastOccurrenceOf ("/", false, false));
    juce::String safe;

    // Also catches a raw control character or separator, and a '/' decoded from "%2F", so "a%2Fb"
    // becomes "a_b".
    for (auto pointer = name.getCharPointer(); ! pointer.isEmpty(); ++pointer)
    {
        const auto character = *pointer;
        safe << ((character < 0x20 || character == 0x7f || character == '/' || character == '\\') ? juce::juce_wchar ('_') : character);
    }

    // An empty name also covers decoded bytes that are not valid UTF-8.
    if (safe.isEmpty() || safe == "." || safe == "..")
        return fallbackFileName;

    return safe;
}
