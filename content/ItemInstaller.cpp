#include "content/ItemInstaller.h"

#include "content/BinauralProfileFiles.h"
#include "content/CompensationsBinFile.h"
#include "content/ContentFolders.h"
#include "content/DownloadedImages.h"
#include "content/HeadphoneDescriptionFiles.h"
#include "content/InstallFiles.h"
#include "content/ItemFolderReader.h"
#include "content/SpaceDescriptionFiles.h"
#include "core/Constants.h"
#include "core/JsonFiles.h"
#include "core/JsonValues.h"
#include "platform/PlatformFolders.h"
#include "platform/SharedFileLock.h"

#include <variant>

namespace
{
    /** The playback-system files of a room folder. */
    constexpr const char* roomPlaybackSystemPattern = "*Speakers.json";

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

    /** True when every file of the prepared item folder but its description lies at the same
        place in the installed folder with the same bytes: nothing of the item was deleted,
        truncated or changed since it was installed. */
    bool holdsFilesOf (const juce::File& installed, const juce::File& prepared)
    {
        const auto description = findContentFile (prepared, Constants::DescriptionJson.toString());

        for (const auto& file : InstallFiles::findFilesBelow (prepared, "*"))
            if (file != description
                && ! InstallFiles::haveSameContent (file, installed.getChildFile (file.getRelativePathFrom (prepared))))
                return false;

        return true;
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

    /** Removes the outdated folders of the item (see removeOutdatedItemFolders), except one. */
    bool removeOutdatedFolders (const juce::File& kindFolder, eDCType kind, juce::int64 id, juce::int64 newVersion,
                                const juce::File& except)
    {
        bool removed = false;

        for (const auto& folder : InstallFiles::findSubFolders (kindFolder))
            if (folder != except && ItemInstaller::leadingNumber (folder.getFileName()) == id
                && isOutdated (folder, kind, newVersion))
                removed = InstallFiles::removeTree (folder) || removed;

        return removed;
    }
}

//==================================================================================================
ItemInstaller::ItemInstaller (const juce::File& spaces, const juce::File& headphones,
                              const juce::File& compensations, const juce::File& binauralProfiles)
    : spacesFolder (spaces),
      headphonesFolder (headphones),
      compensationsFolder (compensations),
      binauralProfilesFolder (binauralProfiles)
{
}

juce::File ItemInstaller::getItemDownloadFolder (juce::int64 id, int slot)
{
    return PlatformFolders::getDownloadsFolder().getChildFile (juce::String (id) + (slot > 1 ? "-" + juce::String (slot) : juce::String()));
}

std::unique_ptr<SharedFileLock> ItemInstaller::holdDownloadFolder (juce::int64 id, juce::File& folder)
{
    for (int slot = 1; slot <= maximumDownloadFolders; ++slot)
    {
        auto folderLock = std::make_unique<SharedFileLock> (getItemDownloadFolder (id, slot), 0);

        if (folderLock->isLocked())
        {
            folder = getItemDownloadFolder (id, slot);
            return folderLock;
        }
    }

    return nullptr;
}

void ItemInstaller::removeAbandonedDownloadFolders()
{
    for (const auto& folder : InstallFiles::findSubFolders (PlatformFolders::getDownloadsFolder()))
    {
        const auto id = leadingNumber (folder.getFileName());
        bool isDownloadFolder = false;

        for (int slot = 1; slot <= maximumDownloadFolders && ! isDownloadFolder; ++slot)
            isDownloadFolder = folder == getItemDownloadFolder (id, slot);

        if (! isDownloadFolder)
            continue;

        // One try for the folder's lock: a folder held elsewhere is in use.
        if (const SharedFileLock unused (folder, 0); unused.isLocked())
            InstallFiles::removeTree (folder);
    }
}

bool ItemInstaller::isDownloadKind (int kind)
{
    return kind == dcSpace || kind == dcHeadphones || kind == dcHeadphoneCompensation
        || kind == dcHeadphoneCompensationBundle || kind == dcBinauralProfile;
}

juce::File ItemInstaller::getKindFolder (int kind) const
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

bool ItemInstaller::install (const juce::File& archive, int kind, const ContentDescriptionVariant& description,
                             std::optional<juce::int64> bundleVersionAtStart, const ArchiveUnpacker::Limits& limits,
                             const std::function<bool()>& shouldStop, juce::String& message, bool& versionUpdated)
{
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

    const auto temporaryFolder = archive.getParentDirectory();
    const auto unpackFolder = temporaryFolder.getChildFile (unpackFolderName);
    juce::File itemFolder;
    juce::int64 unpackedSize = 0;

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
            InstallFiles::removeTree (temporaryFolder);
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
    juce::String replacedPattern;
    const auto descriptionFile = getContentFile (itemFolder, Constants::DescriptionJson.toString());

    juce::Result written = juce::Result::ok();

    switch (kind)
    {
        case dcSpace:
            written = writeDescriptionFile (descriptionFile, description);

            // The playback systems of an installed copy are replaced by the archive's, never the
            // archive's own files deleted: the room's description lists them.
            replacedPattern = roomPlaybackSystemPattern;
            break;

        case dcHeadphones:
            written = writeDescriptionFile (descriptionFile, description);
            break;

        case dcHeadphoneCompensation:
            written = saveJSONFile (descriptionFile, std::get<HeadphoneCompensationDescription> (description).toVar());
            break;

        case dcBinauralProfile:
        {
            auto profile = std::get<BinauralProfileDescription> (description);
            profile.zipFileLink = {};
            written = saveJSONFile (descriptionFile, profile.toVar());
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
                                       bundleVersionAtStart, message, versionUpdated);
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
        juce::String writeFailure;
        const auto pictures = DownloadedImages::prepareItemFolder (itemFolder, writeFailure);

        if (written.failed())
        {
            message = "Could not write the item's description " + descriptionFile.getFullPathName() + ": " + written.getErrorMessage();
        }
        else if (holdsInstalledItem (target, (eDCType) kind, identity.version) && holdsFilesOf (target, itemFolder))
        {
            // Installed in full at the version meanwhile by another instance or host, which may
            // be loading it now: the item in place is this download's item. One whose files were
            // deleted or damaged since is installed again below.
            installed = true;
            message = target.getFullPathName();
        }
        else if (pictures.failed())
        {
            message = writeFailure.isNotEmpty() ? writeFailure : doesNotLoad + pictures.getErrorMessage();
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
        else if (InstallFiles::CopyFailure failed;
                 ! InstallFiles::placeFolder (itemFolder, kindFolder, identity.folderName, ! isOutdated (target, (eDCType) kind, identity.version),
                                              replacedPattern, loads, &failed))
        {
            message = loadFailure.isNotEmpty() ? doesNotLoad + loadFailure
                                               : "Could not copy the item into " + target.getFullPathName()
                                                     + (failed.file != juce::File() ? ": " + failed.file.getFullPathName() + " could not be copied"
                                                                                    : juce::String())
                                                     + (failed.reason.isNotEmpty() ? ": " + failed.reason : juce::String());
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

std::optional<juce::int64> ItemInstaller::getInstalledBundleVersion() const
{
    return readBundleVersion (compensationsFolder);
}

std::optional<juce::int64> ItemInstaller::readBundleVersion (const juce::File& compensationsFolder)
{
    const auto bundleFile = getContentFile (compensationsFolder, Constants::CompensationsBundleJson.toString());

    if (! bundleFile.existsAsFile())
        return {};

    juce::var installed;
    loadJSONFile (bundleFile, installed);
    return parseCompensationBundleDescription (installed).Version;
}

bool ItemInstaller::installBundle (const juce::File& itemFolder, HeadphoneCompensationBundleDescription bundle,
                                                 std::optional<juce::int64> versionAtStart, juce::String& message,
                                                 bool& versionUpdated)
{
    // Two files that another instance or host was putting in place when its process ended are
    // made a whole bundle again before the installed one is looked at.
    InstallFiles::finishReplacingFiles (compensationsFolder);

    const auto bundleFile = getContentFile (compensationsFolder, Constants::CompensationsBundleJson.toString());
    const auto binaryFile = getContentFile (compensationsFolder, Constants::compensationsBin.toString());
    const auto installed = getInstalledBundleVersion();
    const auto binary = getContentFile (itemFolder, Constants::compensationsBin.toString());

    juce::var list;

    if (loadJSONFile (getContentFile (itemFolder, Constants::compensationsJson.toString()), list).wasOk())
        parseCompensationList (list, bundle.compensations);

    // A bundle with a filter that would be refused for its values is never put in place.
    if (const auto failure = findRefusedCompensationFilter (binary, bundle); failure.isNotEmpty())
    {
        message = "The downloaded item does not load: " + failure;
        return false;
    }

    if (installed.has_value() && bundle.Version < *installed)
        return true;

    bundle.zipFileLink = {};

    // Both files are built aside in the download's folder, then each one that the folder does not
    // hold with the same bytes is put in place: at the installed version that is only a file
    // deleted, cut short or changed since, which is installed again.
    const auto description = itemFolder.getChildFile ("." + Constants::CompensationsBundleJson.toString());

    if (const auto written = saveJSONFile (description, bundle.toVar()); written.failed())
    {
        message = "Could not write " + description.getFullPathName() + ": " + written.getErrorMessage();
        return false;
    }

    const bool sameVersion = installed.has_value() && bundle.Version == *installed;

    // Each file goes into place unless it holds those bytes at this version already (a repair
    // replaces only what was deleted, cut short or changed); the files that do go, both of them
    // for a new bundle, go all together or not at all, so that a failure (a full disk) leaves the
    // installed bundle, or the lack of one, exactly as it was.
    std::vector<std::pair<juce::File, juce::File>> toPlace;

    for (const auto& [source, target] : { std::pair (binary, binaryFile), std::pair (description, bundleFile) })
        if (! (sameVersion && InstallFiles::haveSameContent (source, target)))
            toPlace.emplace_back (source, target);

    if (InstallFiles::CopyFailure failed; ! toPlace.empty() && ! InstallFiles::replaceFilesWithCopies (toPlace, &failed))
    {
        message = (failed.file == binaryFile ? "Could not copy " + binary.getFullPathName() + " into " + binaryFile.getFullPathName()
                                             : "Could not write " + failed.file.getFullPathName())
                + ": " + failed.reason;
        return false;
    }

    for (const auto& [source, target] : toPlace)
    {
        if (! InstallFiles::haveSameContent (source, target))
        {
            message = "The compensations bundle's file " + target.getFullPathName() + " differs from the downloaded one";
            return false;
        }
    }

    const bool replaced = ! toPlace.empty();

    // The new bundle replaces every single compensation.
    if (! sameVersion)
        for (const auto& folder : InstallFiles::findSubFolders (compensationsFolder))
            InstallFiles::removeTree (folder);

    // This very version, put in place by another instance or host since the download began, or
    // repaired: the compensations are read again all the same.
    versionUpdated = replaced || (sameVersion && versionAtStart.has_value() && *versionAtStart != *installed);

    if (versionUpdated)
        message = compensationsFolder.getFullPathName();

    return true;
}

//==================================================================================================
bool ItemInstaller::removeOutdatedItemFolders (const juce::File& kindFolder, eDCType kind,
                                                              juce::int64 id, juce::int64 newVersion)
{
    return removeOutdatedFolders (kindFolder, kind, id, newVersion, {});
}

juce::Result ItemInstaller::writeDescriptionFile (const juce::File& descriptionFile, const ContentDescriptionVariant& description)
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
    return saveJSONFile (descriptionFile, mapToJsonObject (properties));
}

juce::int64 ItemInstaller::leadingNumber (const juce::String& text)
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
