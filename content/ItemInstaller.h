#pragma once

#include "content/ArchiveUnpacker.h"
#include "core/ContentDescriptionVariant.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

class SharedFileLock;

/** The installation step of a download: a downloaded archive unpacked, checked and prepared in
    its download's folder, then moved into the user content folder of its kind while that
    folder's installation lock (SharedFileLock, across every instance and host) is held. */
class ItemInstaller
{
public:
    /** How long an installation waits while other ones into its kind folder run. */
    static constexpr double installationWaitLimitMs = 10 * 60 * 1000;

    /** The name of the folder, inside the download's folder, that the archive is unpacked into. */
    static constexpr const char* unpackFolderName = "unzip";

    /** An installer into the four user content folders of the downloadable kinds (the bundle
        goes into the compensations folder). */
    ItemInstaller (const juce::File& spacesFolder, const juce::File& headphonesFolder,
                   const juce::File& compensationsFolder, const juce::File& binauralProfilesFolder);

    //==============================================================================================
    /** Unpacks the archive in a staging folder beside it, checks it (see ArchiveUnpacker),
        prepares its description and images there (DownloadedImages: ".jpeg" pictures become
        ".jpg", and the descriptions name them so) and, when the item folder loads as the content
        library would load it (ItemFolderReader) and its pictures show as its descriptions name
        them (no two under one name, none that a playback system names missing), moves it into
        the kind's user folder, removing outdated folders of the item afterwards (a room copied
        over an installed folder of the same item drops that folder's "*Speakers.json" playback
        systems first and keeps the archive's); for the compensation bundle, replaces the
        bundle's files when the download is newer. The item that another instance or host has
        installed in full at the record's version, every file of the archive in place with its
        bytes, is taken as it is (for the bundle of the same version, put in place since the
        download began, `versionUpdated` is set so that it is read again); one with a file
        missing, truncated, changed, unreadable or replaced by a folder is installed again from
        the archive (the bundle: each such file of its two is replaced, and `versionUpdated` set).
        True when installed, the bundle's files then holding the downloaded bytes.
        `message` becomes the installed folder's path, or why the installation failed ("The
        downloaded item does not load: " and the reason for an item that would not load; the
        file of the installed item that could not be copied, where one could not);
        `versionUpdated` is set for a newer or repaired bundle. A failure leaves the installed items as they
        were; the archive's folder, the archive with it, is removed whatever the outcome.
        `shouldStop` ends a wait for the lock and stops the installation before it changes
        anything. */
    bool install (const juce::File& archive, int kind, const ContentDescriptionVariant& description,
                  std::optional<juce::int64> bundleVersionAtStart, const ArchiveUnpacker::Limits& limits,
                  const std::function<bool()>& shouldStop, juce::String& message, bool& versionUpdated);

    /** The version of the installed compensation bundle (0 when its description does not
        read), or nothing when there is none. */
    std::optional<juce::int64> getInstalledBundleVersion() const;

    /** The version of the compensation bundle installed in the folder, as getInstalledBundleVersion. */
    static std::optional<juce::int64> readBundleVersion (const juce::File& compensationsFolder);

    //==============================================================================================
    /** The most downloads of one item that can run at once on the machine, each in its folder. */
    static constexpr int maximumDownloadFolders = 16;

    /** A folder of the item's downloads in the per-user download folder, named by the identifier;
        the second and later ones (for downloads of the item running at once in several instances
        or hosts) followed by "-" and their number. */
    static juce::File getItemDownloadFolder (juce::int64 id, int slot = 1);

    /** Takes the first of the item's download folders that no other download, preview or news
        item holds, in this process or another: its lock, held until it is released, and the
        folder in `folder`. Null (and `folder` as it was) when all are taken. */
    static std::unique_ptr<SharedFileLock> holdDownloadFolder (juce::int64 id, juce::File& folder);

    /** Removes the item download folders (as getItemDownloadFolder names them) that downloads
        left behind, a crash or a closed host among their causes: only those no download, preview
        or news item holds now, in this process or another. Never waits for another process. */
    static void removeAbandonedDownloadFolders();

    /** True for the kinds a download installs: rooms, headphone emulations, single
        compensations, the compensation bundle and binaural profiles. */
    static bool isDownloadKind (int kind);

    /** Deletes every real folder directly in the kind folder whose name's leading number is the
        identifier and which holds no "Description.json", or one of a lower version than the new
        one (a description that does not read counts as version -1). True when one was deleted. */
    static bool removeOutdatedItemFolders (const juce::File& kindFolder, eDCType kind, juce::int64 id, juce::int64 newVersion);

    /** Rewrites the description file with "Sort" and "Category" from a room or headphone
        emulation record and without "apiResponse", its keys in ascending order; a missing or
        unreadable file gives one with just those two keys. A failure to write says why; the file
        is then as it was. */
    static juce::Result writeDescriptionFile (const juce::File& descriptionFile, const ContentDescriptionVariant& description);

    /** The number a folder name starts with (leading blanks, an optional sign, digits), 0 when
        there is none. */
    static juce::int64 leadingNumber (const juce::String& text);

private:
    /** The kind folder of an installable kind, or an empty File. */
    juce::File getKindFolder (int kind) const;

    bool installBundle (const juce::File& itemFolder, HeadphoneCompensationBundleDescription bundle,
                        std::optional<juce::int64> versionAtStart, juce::String& message, bool& versionUpdated);

    const juce::File spacesFolder, headphonesFolder, compensationsFolder, binauralProfilesFolder;

    JUCE_DECLARE_NON_COPYABLE (ItemInstaller)
};
