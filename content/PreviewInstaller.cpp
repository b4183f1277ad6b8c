#include "content/PreviewInstaller.h"

#include "content/ContentFolders.h"
#include "content/ContentImageDecoder.h"
#include "content/DownloadedImages.h"
#include "content/Downloader.h"
#include "content/HeadphoneDescriptionFiles.h"
#include "content/InstallFiles.h"
#include "content/ItemInstaller.h"
#include "content/NewsDescriptionFiles.h"
#include "content/SpaceDescriptionFiles.h"
#include "core/Constants.h"
#include "core/JsonFiles.h"
#include "platform/PlatformFolders.h"
#include "platform/ServiceUrlRule.h"
#include "platform/SharedFileLock.h"

namespace
{
    /** The folder of the name directly in the kind folder, or an empty File when the kind folder is
        not an absolute path or the name would lead anywhere else. */
    juce::File previewFolder (const juce::File& kindFolder, const juce::String& folderName)
    {
        if (kindFolder == juce::File() || folderName.isEmpty() || folderName == "." || folderName == ".."
            || folderName.containsAnyOf ("/\\"))
            return {};

        const auto folder = kindFolder.getChildFile (folderName);
        return folder.getParentDirectory() == kindFolder ? folder : juce::File();
    }

    SpaceContentDescription readInstalled (const juce::var& value, const SpaceContentDescription&)
    {
        return parseSpaceDescription (value);
    }

    HeadphonesContentDescription readInstalled (const juce::var& value, const HeadphonesContentDescription&)
    {
        return parseHeadphonesDescription (value);
    }

    /** How long a call where the user waits tries for a lock that another host may hold. */
    constexpr double shortLockWaitMs = 100;

    /** Ends a wait for a content folder's installation lock (see ItemInstaller), which runs on
        the online services' start-up thread, when that thread is asked to exit. */
    bool threadShouldExit()
    {
        return juce::Thread::currentThreadShouldExit();
    }
}

//==================================================================================================
PreviewInstaller::PreviewInstaller (const juce::File& spaces, const juce::File& headphones, const juce::File& news,
                                    OptionsSource optionsSource)
    : spacesFolder (spaces),
      headphonesFolder (headphones),
      newsFolder (news),
      currentOptions (std::move (optionsSource))
{
}

template <typename Record, typename TakeInstalled>
bool PreviewInstaller::installPreview (const juce::File& kindFolder, eDCType kind, Record& record,
                                       bool& kept, bool& changed, TakeInstalled takeInstalled)
{
    if (record.DescriptionType != 1)
        return false;

    const auto itemFolder = previewFolder (kindFolder, record.getFolderName());

    if (itemFolder == juce::File())
        return false;

    record.folderPath = itemFolder.getFullPathName();

    // The folder holding this version already (from an earlier start, or put in place by another
    // instance or host meanwhile) is kept. Run while the kind folder's lock is held.
    const auto keepInstalled = [&]
    {
        const auto descriptionFile = findContentFile (itemFolder, Constants::DescriptionJson.toString());
        juce::var value;

        if (InstallFiles::isLink (itemFolder) || ! itemFolder.isDirectory() || ! descriptionFile.existsAsFile()
            || loadJSONFile (descriptionFile, value).failed())
            return false;

        const auto installed = readInstalled (value, record);

        if (installed.Version != record.Version)
            return false;

        record.DescriptionType = installed.DescriptionType;
        record.TileImage = installed.TileImage;
        record.PreviewDialogImage = installed.PreviewDialogImage;
        takeInstalled (installed, record);

        if (installed.Sort != record.Sort)
        {
            ItemInstaller::writeDescriptionFile (descriptionFile, ContentDescriptionVariant (record));
            changed = true;
        }

        kept = true;
        return true;
    };

    {
        const SharedFileLock guard (kindFolder, ItemInstaller::installationWaitLimitMs, threadShouldExit);

        if (! guard.isLocked())
            return false;

        if (keepInstalled())
            return true;
    }

    // The new preview is made whole in a download folder of its own, with its description, and
    // only then renamed into place: no instance or host ever sees a half-made preview or picture.
    juce::File downloadFolder;
    const auto folderLock = ItemInstaller::holdDownloadFolder (record.ID, downloadFolder);

    if (folderLock == nullptr)
        return false;

    const auto prepared = downloadFolder.getChildFile (itemFolder.getFileName());
    juce::String tileName, previewName;
    auto preparedRecord = record;

    InstallFiles::removeTree (downloadFolder);

    const bool made = prepared.createDirectory()
                   && downloadImage (prepared, record.TileImage, Constants::tileImageFileName, tileName)
                   && downloadImage (prepared, record.PreviewDialogImage, Constants::previewImageFileName, previewName)
                   && [&]
                      {
                          preparedRecord.TileImage = tileName;
                          preparedRecord.PreviewDialogImage = previewName;
                          return saveJSONFile (prepared.getChildFile (Constants::DescriptionJson.toString()), preparedRecord.toVar()).wasOk();
                      }();

    bool installed = false;

    {
        const SharedFileLock guard (kindFolder, ItemInstaller::installationWaitLimitMs, threadShouldExit);

        if (guard.isLocked())
        {
            if (keepInstalled())
            {
                installed = true;
            }
            else if (made && InstallFiles::placeFolder (prepared, kindFolder, itemFolder.getFileName(), false))
            {
                record = preparedRecord;
                installed = true;
            }
            else
            {
                // A preview that could not be made leaves no folder of another version behind.
                InstallFiles::removeTree (itemFolder);
            }

            if (! kept)
                ItemInstaller::removeOutdatedItemFolders (kindFolder, kind, record.ID, record.Version);
        }
    }

    InstallFiles::removeTree (downloadFolder);
    return installed;
}

bool PreviewInstaller::installSpacePreview (SpaceContentDescription& record, bool& kept, bool& changed)
{
    return installPreview (spacesFolder, dcSpace, record, kept, changed, [] (const auto&, auto&) {});
}

bool PreviewInstaller::installHeadphonesPreview (HeadphonesContentDescription& record, bool& kept, bool& changed)
{
    return installPreview (headphonesFolder, dcHeadphones, record, kept, changed,
                           [] (const HeadphonesContentDescription& installed, HeadphonesContentDescription& target)
                           {
                               target.BigImage = installed.BigImage;
                               target.BinFileBaseName = installed.BinFileBaseName;
                           });
}

bool PreviewInstaller::installNewsItem (NewsDescription& news)
{
    if (newsFolder == juce::File())
        return false;

    const auto newsFileName = Constants::NewsJson.toString();

    // The item is made whole in a download folder of its own, then put in place of the news
    // folder while its lock is held, so that no instance or host reads a half-made item.
    juce::File downloadFolder;
    const auto folderLock = ItemInstaller::holdDownloadFolder (news.ID, downloadFolder);

    if (folderLock == nullptr)
        return false;

    const auto prepared = downloadFolder.getChildFile (newsFolder.getFileName());
    juce::String imageName;
    InstallFiles::removeTree (downloadFolder);

    const bool downloaded = prepared.createDirectory()
                         && downloadImage (prepared, news.ImgName, Constants::newsImageFileName, imageName);
    bool installed = false;

    // No item without its image. A picture that did not arrive (a full disk, an answer refused or
    // cut short, a picture the checking decoder refused) leaves the news folder untouched: the
    // stored item stays shown with its picture and the user's read mark until a later start
    // brings its successor whole.
    if (downloaded)
    {
        news.ImgName = imageName;

        // A news installation of a host that ended halfway, after this one started, is tidied
        // first, so that the stored item and its read mark are found below.
        InstallFiles::removePlacingLeftovers (newsFolder);

        const SharedFileLock guard (newsFolder, ItemInstaller::installationWaitLimitMs, threadShouldExit);
        const std::lock_guard<std::mutex> lock (newsLock);

        if (guard.isLocked())
        {
            NewsDescription previous;       // identifier 0, read
            juce::var value;

            if (! InstallFiles::isLink (newsFolder) && loadJSONFile (newsFolder.getChildFile (newsFileName), value).wasOk())
                previous = parseNewsDescription (value);

            news.WasRead = previous.ID == news.ID && previous.WasRead;

            if (juce::JSON::toString (value) == juce::JSON::toString (news.toVar())
                && newsFolder.getChildFile (imageName).existsAsFile())
            {
                // Stored as it is by another instance or host meanwhile, and perhaps being read.
                installed = true;
            }
            else
            {
                installed = saveJSONFile (prepared.getChildFile (newsFileName), news.toVar()).wasOk()
                         && InstallFiles::placeFolder (prepared, newsFolder.getParentDirectory(), newsFolder.getFileName(), false);
            }
        }
    }

    InstallFiles::removeTree (downloadFolder);
    return installed;
}

void PreviewInstaller::markNewsAsRead()
{
    if (newsFolder == juce::File())
        return;

    const std::lock_guard<std::mutex> lock (newsLock);

    // Called where the user waits: one short try for the lock across hosts. Without it the mark
    // is still written (the file is replaced whole), at worst over an item put in place meanwhile.
    const SharedFileLock guard (newsFolder, shortLockWaitMs);
    const auto newsFile = newsFolder.getChildFile (Constants::NewsJson.toString());
    juce::var value;

    if (InstallFiles::isLink (newsFolder) || ! newsFile.existsAsFile() || loadJSONFile (newsFile, value).failed())
        return;

    auto news = parseNewsDescription (value);
    news.WasRead = true;
    saveJSONFile (newsFile, news.toVar());
}

bool PreviewInstaller::downloadImage (const juce::File& folder, const juce::String& link,
                                      const juce::String& fileName, juce::String& localName) const
{
    if (! juce::URL::isProbablyAWebsiteURL (link) || ServiceUrlRule::checkUrl (link).failed())
        return false;

    auto target = folder.getChildFile (fileName);

    if (target.getParentDirectory() != folder)
        return false;

    auto options = currentOptions();
    options.maximumBytes = juce::jmin (options.maximumBytes, ContentImageDecoder::maximumFileBytes);

    // The picture arrives in the downloads folder and reaches the item folder only once the
    // checking decoder has read it; a refused one is treated as missing.
    juce::TemporaryFile download (PlatformFolders::getDownloadsFolder().getChildFile (fileName));

    {
        Downloader image (juce::URL (link), 0, {});

        if (! image.downloadSynchronously (download.getFile(), Downloader::synchronousTimeLimit, options))
            return false;
    }

    if (juce::String whyRefused; ! ContentImageDecoder::decodeFile (download.getFile(), whyRefused).isValid())
    {
        juce::Logger::writeToLog (ContentImageDecoder::refusalLogLine (link, whyRefused));
        return false;
    }

    if (! download.getFile().moveFileTo (target))
        return false;

    juce::String plainName;

    if (! DownloadedImages::storeAsDoubleScale (target, plainName))
        return false;

    localName = plainName;
    return true;
}
