#include "content/OrbisonicDCParserDownloader.h"

#include "content/BinauralProfileFiles.h"
#include "content/ContentFolders.h"
#include "content/DownloadedImages.h"
#include "content/HeadphoneDescriptionFiles.h"
#include "content/InstallFiles.h"
#include "content/ItemFolderReader.h"
#include "content/NewsDescriptionFiles.h"
#include "content/SpaceDescriptionFiles.h"
#include "core/Constants.h"
#include "core/JsonFiles.h"
#include "core/JsonValues.h"
#include "core/StrictUtf8.h"
#include "platform/PlatformFolders.h"
#include "platform/ServiceUrlRule.h"
#include "platform/SharedFileLock.h"

#include <variant>

namespace
{
    /** The playback-system files of a room folder. */
    constexpr const char* roomPlaybackSystemPattern = "*Speakers.json";

    /** How long an installation waits while other ones into its kind folder run. */
    constexpr double installationWaitLimitMs = 10 * 60 * 1000;

    bool isDownloadKind (int kind)
    {
        return kind == dcSpace || kind == dcHeadphones || kind == dcHeadphoneCompensation
            || kind == dcHeadphoneCompensationBundle || kind == dcBinauralProfile;
    }

    /** The version in the item's description, or -1 when it does not read or the kind has none.
        `preview` (when given) tells whether a room or headphone emulation is the catalogue's preview. */
    juce::int64 installedVersion (const juce::File& descriptionFile, eDCType kind, bool* preview = nullptr)
    {
        const auto read = [preview] (int outcome, const auto& record) -> juce::int64
        {
            if (preview != nullptr)
                *preview = outcome == 0 && record.isPreview();

            return outcome == 0 ? (juce::int64) record.Version : -1;
        };

        switch (kind)
        {
            case dcSpace:
            {
                SpaceContentDescription record;
                return read (readSpaceDescriptionFile (descriptionFile, record), record);
            }
            case dcHeadphones:
            {
                HeadphonesContentDescription record;
                return read (readHeadphonesDescriptionFile (descriptionFile, record), record);
            }
            case dcHeadphoneCompensation:
            {
                HeadphoneCompensationDescription record;
                return readCompensationDescriptionFile (descriptionFile, record) == 0 ? record.Version : -1;
            }
            case dcBinauralProfile:
            {
                BinauralProfileDescription record;
                return readBinauralProfileDescriptionFile (descriptionFile, record) == 0 ? record.Version : -1;
            }
            default:
                return -1;
        }
    }

    /** True when the installed folder would be deleted as outdated by a new version: a link, no
        description, or a lower version. */
    bool isOutdated (const juce::File& folder, eDCType kind, juce::int64 newVersion)
    {
        if (InstallFiles::isLink (folder) || ! folder.isDirectory())
            return true;

        const auto description = findContentFile (folder, Constants::DescriptionJson.toString());
        return ! description.existsAsFile() || installedVersion (description, kind) < newVersion;
    }

    /** The installed folder's name, identifier and version of an item record; an empty name
        for a record that is installed into no folder of its own (the bundle). */
    struct ItemIdentity
    {
        juce::String folderName;
        juce::int64 id = 0, version = 0;
    };

    ItemIdentity identityOf (const ContentDescriptionVariant& description)
    {
        return std::visit ([] (const auto& record) -> ItemIdentity
        {
            if constexpr (requires { record.getFolderName(); })
                return { record.getFolderName(), record.ID, (juce::int64) record.Version };
            else
                return {};
        }, description);
    }

    /** True when the folder holds the item in full (not the catalogue's preview) at the version,
        as the content library would load it, pictures included. */
    bool holdsInstalledItem (const juce::File& folder, eDCType kind, juce::int64 version)
    {
        if (InstallFiles::isLink (folder) || ! folder.isDirectory())
            return false;

        bool preview = false;

        return installedVersion (findContentFile (folder, Constants::DescriptionJson.toString()), kind, &preview) == version
            && ! preview
            && ItemFolderReader::findLoadFailure (kind, folder).isEmpty()
            && DownloadedImages::findPictureFailure (kind, folder).isEmpty();
    }

    juce::String percentDecoded (const juce::String& text)
    {
        juce::MemoryOutputStream bytes;
        const auto utf8 = text.toStdString();
        const auto hexValue = [] (char character) { return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) character); };

        for (size_t i = 0; i < utf8.size(); ++i)
        {
            if (utf8[i] == '%' && i + 2 < utf8.size() && hexValue (utf8[i + 1]) >= 0 && hexValue (utf8[i + 2]) >= 0)
            {
                const auto decoded = hexValue (utf8[i + 1]) * 16 + hexValue (utf8[i + 2]);

                // A control character (a zero would end the text) is replaced at once.
                bytes.writeByte (decoded < 0x20 || decoded == 0x7f ? '_' : (char) decoded);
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

    /** Removes the outdated folders of the item (see removeOutdatedItemFolders), except one. */
    bool removeOutdatedFolders (const juce::File& kindFolder, eDCType kind, juce::int64 id, juce::int64 newVersion,
                                const juce::File& except)
    {
        bool removed = false;

        for (const auto& folder : InstallFiles::findSubFolders (kindFolder))
            if (folder != except && OrbisonicDCParserDownloader::leadingNumber (folder.getFileName()) == id
                && isOutdated (folder, kind, newVersion))
                removed = InstallFiles::removeTree (folder) || removed;

        return removed;
    }
}

//==================================================================================================
OrbisonicDCParserDownloader::OrbisonicDCParserDownloader (const juce::File& spaces, const juce::File& headphones,
                                                          const juce::File& compensations, const juce::File& binauralProfiles,
                                                          const juce::File& news)
    : spacesFolder (spaces),
      headphonesFolder (headphones),
      compensationsFolder (compensations),
      binauralProfilesFolder (binauralProfiles),
      newsFolder (news),
      previews (spaces, headphones, news, [this] { return getDownloadOptions(); }),
      visitorLock (std::make_shared<VisitorLock>()),
      selfReference (this)
{
}

OrbisonicDCParserDownloader::~OrbisonicDCParserDownloader()
{
    visitorLock->close();

    std::map<juce::int64, std::shared_ptr<Downloader>> remaining;

    {
        const std::lock_guard<std::mutex> lock (downloadersLock);
        remaining.swap (downloaders);
    }

    // Each waits for its thread, and so for an installation running on it, which stops early
    // now that the manager is closing.
    for (auto& entry : remaining)
        entry.second->cancel();

    remaining.clear();

    // Reports of downloaders taken out by a cancel on another thread.
    visitorLock->waitUntilIdle();
}

//==================================================================================================
int OrbisonicDCParserDownloader::startDownload (juce::int64 id, eDCType kind, const juce::URL& url,
                                                juce::StringArray& errors, ContentDescriptionVariant description)
{
    const auto alreadyThere = [this, id]
    {
        return downloaders.find (id) != downloaders.end() || retiring.count (id) != 0;
    };

    {
        const std::lock_guard<std::mutex> lock (downloadersLock);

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

    if (! isDownloadKind (kind) || (int) description.index() != (int) kind)
    {
        errors.add ("The item's description does not match its content kind");
        return -1;
    }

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

    if (kind == dcHeadphoneCompensationBundle)
        downloader->setVersionAtStart (getInstalledBundleVersion().value_or (-1));

    // The identifier is reserved before anything is written or started.
    {
        const std::lock_guard<std::mutex> lock (downloadersLock);

        if (alreadyThere())
        {
            errors.add ("Downloader for this task already exists!");
            return -1;
        }

        downloaders[id] = downloader;
        options = downloadOptions;
    }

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

    for (int slot = 1; slot <= maximumDownloadFolders && folder == juce::File(); ++slot)
    {
        auto folderLock = std::make_unique<SharedFileLock> (getItemDownloadFolder (id, slot), 0);

        if (folderLock->isLocked())
        {
            folder = getItemDownloadFolder (id, slot);
            downloader->holdFolder (std::move (folderLock));
        }
    }

    if (folder == juce::File())
        return refuse();

    // Whatever an earlier download of the folder left behind.
    InstallFiles::removeTree (folder);

    if (! downloader->start (juce::File (folder.getFullPathName() + "/" + fileNameFromUrl (link)), this, visitorLock, options))
        return refuse();

    return 0;
}

bool OrbisonicDCParserDownloader::isDownloading (juce::int64 id) const
{
    const std::lock_guard<std::mutex> lock (downloadersLock);
    return downloaders.find (id) != downloaders.end();
}

void OrbisonicDCParserDownloader::getProgress (std::map<juce::int64, float>& progress) const
{
    const std::lock_guard<std::mutex> lock (downloadersLock);

    for (const auto& entry : downloaders)
        progress.emplace (entry.first, entry.second->getProgress());
}

bool OrbisonicDCParserDownloader::consumeProgressChanged()
{
    return progressChanged.exchange (false);
}

void OrbisonicDCParserDownloader::cancelDownload (juce::int64 id)
{
    retireDownloader (id, true);
}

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

        downloader = std::move (found->second);
        downloaders.erase (found);
        retiring.insert (id);
    }

    // After this its thread has ended: the handler has let go of it, so it is released here.
    downloader->cancel();

    if (dropResult)
    {
        const std::lock_guard<std::mutex> lock (resultsLock);

        if (auto found = results.find (id); found != results.end() && found->second.serial == downloader->getSerial())
            results.erase (found);
    }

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
    progressChanged.exchange (true);
}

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

    const Downloader* const source = downloader.get();
    StoredResult stored;
    stored.serial = downloader->getSerial();
    stored.result.id = id;
    stored.result.kind = downloader->getKind();

    try
    {
        stored.result.statusCode = task != nullptr ? task->getStatusCode() : 0;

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

    // The download's folder is free again: the installation has removed what was in it.
    downloader->releaseFolder();

    // Let go before publishing: once the result is visible the processor may release the
    // downloader, and the last reference must never be this thread's.
    downloader.reset();

    const std::lock_guard<std::mutex> lock (resultsLock);

    if (source->isCancelled() || visitorLock->isClosing())
        return;

    results.emplace (id, std::move (stored));
}

//==================================================================================================
juce::File OrbisonicDCParserDownloader::getKindFolder (int kind) const
{
    switch (kind)
    {
        case dcSpace:                 return spacesFolder;
        case dcHeadphones:            return headphonesFolder;
        case dcHeadphoneCompensation: return compensationsFolder;
        case dcBinauralProfile:       return binauralProfilesFolder;
        default:                      return {};
    }
}

bool OrbisonicDCParserDownloader::installDownloaded (std::shared_ptr<Downloader> downloader, juce::String& message,
                                                     bool& versionUpdated)
{
    if (downloader == nullptr)
        return false;

    const auto archive = downloader->getTargetFile();
    const auto kind = downloader->getKind();
    const auto& description = downloader->getDescription();

    if (archive == juce::File() || ! archive.exists())
    {
        message = "The downloaded archive is missing";
        return false;
    }

    if (! isDownloadKind (kind) || (int) description.index() != kind)
    {
        message = "The item's description does not match its content kind";
        archive.deleteFile();
        return false;
    }

    const auto shouldStop = [&] { return downloader->isCancelled() || visitorLock->isClosing(); };
    const auto temporaryFolder = archive.getParentDirectory();
    const auto unpackFolder = temporaryFolder.getChildFile (unpackFolderName);
    juce::File itemFolder;
    juce::int64 unpackedSize = 0;

    const auto limits = [this]
    {
        const std::lock_guard<std::mutex> lock (downloadersLock);
        return archiveLimits;
    }();

    InstallFiles::removeTree (unpackFolder);

    // A refused archive or a failed unpack leaves nothing behind on the disk.
    if (const auto unpacked = ArchiveUnpacker::unpack (archive, unpackFolder, itemFolder, shouldStop, limits, &unpackedSize);
        unpacked.failed())
    {
        message = unpacked.getErrorMessage();
        InstallFiles::removeTree (temporaryFolder);
        return false;
    }

    archive.deleteFile();

    const auto lockedFolder = kind == dcHeadphoneCompensationBundle ? compensationsFolder : getKindFolder (kind);

    // The download's own folder holds the unpacked item; from here on, one installation into a
    // kind folder at a time, across every instance and host. A cancelled or closing one stops
    // waiting.
    const SharedFileLock installGuard (lockedFolder, installationWaitLimitMs, shouldStop);

    if (! installGuard.isLocked())
    {
        if (shouldStop())
        {
            message = "The installation was stopped";
            return false;
        }

        // No lock file can be made, or another installation never ends.
        message = "Could not lock the folder " + lockedFolder.getFullPathName() + " for the installation";
        InstallFiles::removeTree (temporaryFolder);
        return false;
    }

    const auto identity = identityOf (description);
    const auto kindFolder = getKindFolder (kind);
    const auto target = juce::File (kindFolder.getFullPathName() + "/" + identity.folderName);

    bool installed = false;
    bool descriptionWritten = true;
    juce::String replacedPattern;
    const auto descriptionFile = getContentFile (itemFolder, Constants::DescriptionJson.toString());

    switch (kind)
    {
        case dcSpace:
            writeDescriptionFile (descriptionFile, description);

            // The playback systems of an installed copy are replaced by the archive's, never the
            // archive's own files deleted: the room's description lists them.
            replacedPattern = roomPlaybackSystemPattern;
            break;

        case dcHeadphones:
            writeDescriptionFile (descriptionFile, description);
            break;

        case dcHeadphoneCompensation:
            descriptionWritten = saveJSONFile (descriptionFile, std::get<HeadphoneCompensationDescription> (description).toVar()).wasOk();
            break;

        case dcBinauralProfile:
        {
            auto profile = std::get<BinauralProfileDescription> (description);
            profile.zipFileLink = {};
            descriptionWritten = saveJSONFile (descriptionFile, profile.toVar()).wasOk();
            break;
        }
        case dcHeadphoneCompensationBundle:
        {
            if (shouldStop())
            {
                message = "The installation was stopped";
                break;
            }

            installed = installBundle (itemFolder, std::get<HeadphoneCompensationBundleDescription> (description),
                                       downloader->getVersionAtStart(), message, versionUpdated);
            break;
        }
        default:
            break;
    }

    // The item goes into place only as a folder that loads and whose pictures show as its
    // descriptions name them, so that a failure leaves what was there before and the catalogue
    // still offers the item.
    juce::String loadFailure;
    const auto loads = [&loadFailure, kind] (const juce::File& folder)
    {
        loadFailure = ItemFolderReader::findLoadFailure (kind, folder);

        if (loadFailure.isEmpty())
            loadFailure = DownloadedImages::findPictureFailure (kind, folder);

        return loadFailure.isEmpty();
    };

    const juce::String doesNotLoad ("The downloaded item does not load: ");

    if (identity.folderName.isNotEmpty())
    {
        const auto pictures = DownloadedImages::prepareItemFolder (itemFolder);

        if (! descriptionWritten)
        {
            message = "Could not write the item's description " + descriptionFile.getFullPathName();
        }
        else if (holdsInstalledItem (target, (eDCType) kind, identity.version))
        {
            // Installed in full at the version meanwhile by another instance or host, which may
            // be loading it now: the item in place is this download's item.
            installed = true;
            message = target.getFullPathName();
        }
        else if (pictures.failed())
        {
            message = doesNotLoad + pictures.getErrorMessage();
        }
        else if (shouldStop())
        {
            message = "The installation was stopped";
        }
        else if (const auto space = ArchiveUnpacker::checkFreeSpace (kindFolder, unpackedSize, limits.minimumFreeSpace);
                 space.failed())
        {
            // Counted as a copy even where the item is only renamed into place: cautious, and
            // never more than the item's size.
            message = space.getErrorMessage();
        }
        else if (! InstallFiles::placeFolder (itemFolder, kindFolder, identity.folderName, ! isOutdated (target, (eDCType) kind, identity.version),
                                              replacedPattern, loads))
        {
            message = loadFailure.isNotEmpty() ? doesNotLoad + loadFailure
                                               : "Could not copy the item into " + target.getFullPathName();
        }
        else
        {
            installed = true;
            message = target.getFullPathName();

            // Other folders of the same item, now that the new one is in place.
            removeOutdatedFolders (kindFolder, (eDCType) kind, identity.id, identity.version, target);
        }
    }

    InstallFiles::removeTree (temporaryFolder);
    return installed;
}

std::optional<juce::int64> OrbisonicDCParserDownloader::getInstalledBundleVersion() const
{
    const auto bundleFile = getContentFile (compensationsFolder, Constants::CompensationsBundleJson.toString());

    if (! bundleFile.existsAsFile())
        return {};

    juce::var installed;
    loadJSONFile (bundleFile, installed);
    return parseCompensationBundleDescription (installed).Version;
}

bool OrbisonicDCParserDownloader::installBundle (const juce::File& itemFolder, HeadphoneCompensationBundleDescription bundle,
                                                 std::optional<juce::int64> versionAtStart, juce::String& message,
                                                 bool& versionUpdated)
{
    const auto bundleFile = getContentFile (compensationsFolder, Constants::CompensationsBundleJson.toString());

    if (const auto installed = getInstalledBundleVersion(); installed.has_value() && bundle.Version <= *installed)
    {
        // This very version, put in place by another instance or host since the download began:
        // the compensations are read again all the same.
        versionUpdated = bundle.Version == *installed && versionAtStart.has_value() && *versionAtStart != *installed;

        if (versionUpdated)
            message = compensationsFolder.getFullPathName();

        return true;
    }

    juce::var list;

    if (loadJSONFile (getContentFile (itemFolder, Constants::compensationsJson.toString()), list).wasOk())
        parseCompensationList (list, bundle.compensations);

    const auto binary = getContentFile (itemFolder, Constants::compensationsBin.toString());

    // The filter file first, the description only after it: a failure leaves the installed
    // bundle, and its version, as they were.
    if (! compensationsFolder.createDirectory()
        || ! InstallFiles::replaceFileWithCopy (binary, getContentFile (compensationsFolder, Constants::compensationsBin.toString())))
    {
        message = "Could not copy " + binary.getFullPathName() + " into " + compensationsFolder.getFullPathName();
        return false;
    }

    bundle.zipFileLink = {};

    if (const auto written = saveJSONFile (bundleFile, bundle.toVar()); written.failed())
    {
        message = "Could not write " + bundleFile.getFullPathName() + ": " + written.getErrorMessage();
        return false;
    }

    // The new bundle replaces every single compensation.
    for (const auto& folder : InstallFiles::findSubFolders (compensationsFolder))
        InstallFiles::removeTree (folder);

    versionUpdated = true;
    message = compensationsFolder.getFullPathName();
    return true;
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
bool OrbisonicDCParserDownloader::removeOutdatedItemFolders (const juce::File& kindFolder, eDCType kind,
                                                              juce::int64 id, juce::int64 newVersion)
{
    return removeOutdatedFolders (kindFolder, kind, id, newVersion, {});
}

void OrbisonicDCParserDownloader::writeDescriptionFile (const juce::File& descriptionFile, const ContentDescriptionVariant& description)
{
    juce::var parsed;
    loadJSONFile (descriptionFile, parsed);

    std::map<juce::String, juce::var> properties;
    jsonObjectToMap (parsed, properties);

    const auto takeCatalogueOrder = [&properties] (const auto& record)
    {
        properties[Constants::Sort.toString()] = (juce::int64) record.Sort;
        properties[Constants::Category.toString()] = (int) record.Category;
    };

    if (const auto* room = std::get_if<SpaceContentDescription> (&description))
        takeCatalogueOrder (*room);
    else if (const auto* headphones = std::get_if<HeadphonesContentDescription> (&description))
        takeCatalogueOrder (*headphones);

    properties.erase (Constants::apiResponse.toString());
    saveJSONFile (descriptionFile, mapToJsonObject (properties));
}

//==================================================================================================
juce::File OrbisonicDCParserDownloader::getItemDownloadFolder (juce::int64 id, int slot)
{
    return PlatformFolders::getDownloadsFolder().getChildFile (juce::String (id) + (slot > 1 ? "-" + juce::String (slot) : juce::String()));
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

    for (auto pointer = name.getCharPointer(); ! pointer.isEmpty(); ++pointer)
    {
        const auto character = *pointer;
        safe << ((character < 0x20 || character == 0x7f || character == '/' || character == '\\') ? juce::juce_wchar ('_') : character);
    }

    if (safe.isEmpty() || safe == "." || safe == "..")
        return fallbackFileName;

    return safe;
}

juce::int64 OrbisonicDCParserDownloader::leadingNumber (const juce::String& text)
{
    auto pointer = text.getCharPointer();

    while (juce::CharacterFunctions::isWhitespace (*pointer))
        ++pointer;

    bool negative = false;

    if (*pointer == '-' || *pointer == '+')
    {
        negative = *pointer == '-';
        ++pointer;
    }

    juce::uint64 value = 0;

    while (*pointer >= '0' && *pointer <= '9')
    {
        value = value * 10 + (juce::uint64) (*pointer - '0');
        ++pointer;
    }

    return negative ? (juce::int64) (0 - value) : (juce::int64) value;
}
