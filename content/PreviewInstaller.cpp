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

    if (itemFolder.exists() || InstallFiles::isLink (itemFolder))
    {
        const auto descriptionFile = findContentFile (itemFolder, Constants::DescriptionJson.toString());
        juce::var value;

        if (! InstallFiles::isLink (itemFolder) && itemFolder.isDirectory() && descriptionFile.existsAsFile()
            && loadJSONFile (descriptionFile, value).wasOk())
        {
            const auto installed = readInstalled (value, record);

            if (installed.Version == record.Version)
            {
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
            }
        }

        InstallFiles::removeTree (itemFolder);
    }

    ItemInstaller::removeOutdatedItemFolders (kindFolder, kind, record.ID, record.Version);

    if (! itemFolder.createDirectory())
        return false;

    juce::String tileName, previewName;
    const bool tile = downloadImage (itemFolder, record.TileImage, Constants::tileImageFileName, tileName);
    const bool preview = downloadImage (itemFolder, record.PreviewDialogImage, Constants::previewImageFileName, previewName);

    if (! (tile && preview))
        return false;

    record.TileImage = tileName;
    record.PreviewDialogImage = previewName;
    return true;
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

    const auto newsFile = newsFolder.getChildFile (Constants::NewsJson.toString());
    NewsDescription previous;       // identifier 0, read

    {
        const std::lock_guard<std::mutex> lock (newsLock);

        if (newsFolder.exists() || InstallFiles::isLink (newsFolder))
        {
            juce::var value;

            if (! InstallFiles::isLink (newsFolder) && loadJSONFile (newsFile, value).wasOk())
                previous = parseNewsDescription (value);

            InstallFiles::removeTree (newsFolder);
        }

        if (! newsFolder.createDirectory())
            return false;
    }

    juce::String imageName;
    const bool downloaded = downloadImage (newsFolder, news.ImgName, Constants::newsImageFileName, imageName);

    news.ImgName = downloaded ? imageName : juce::String (Constants::newsImageFileName);
    news.WasRead = previous.ID == news.ID && previous.WasRead;

    if (! downloaded)
        return false;

    const std::lock_guard<std::mutex> lock (newsLock);
    saveJSONFile (newsFile, news.toVar());
    return true;
}

void PreviewInstaller::markNewsAsRead()
{
    if (newsFolder == juce::File())
        return;

    const std::lock_guard<std::mutex> lock (newsLock);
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
