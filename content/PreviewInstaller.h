#pragma once

#include "content/ContentDownloadTask.h"
#include "core/ContentDescriptionVariant.h"
#include "core/NewsDescription.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

/** Installs the catalogue previews of rooms and headphone emulations and the news item: their
    folders in the user content folders, with the pictures they name downloaded into them. */
class PreviewInstaller
{
public:
    /** Tells the limits of the downloads in force at the time of each image download. */
    using OptionsSource = std::function<ContentDownloadTask::Options()>;

    /** An installer for the rooms, headphone emulations and news folders. */
    PreviewInstaller (const juce::File& spacesFolder, const juce::File& headphonesFolder, const juce::File& newsFolder,
                      OptionsSource currentOptions);

    //==============================================================================================
    // Run on the online services' start-up thread. Image downloads block that thread; they share
    // the downloads' limits and end early when it is asked to exit. Folder names come only from
    // ItemFolderName, and only direct sub-folders of the kind folder are ever made or deleted here.
    // Every instance and host shares the folders: a preview or news item is made whole in a
    // download folder of its own (see ItemInstaller::holdDownloadFolder) and put in place while
    // the content folder's installation lock is held, which these calls wait for until the
    // thread is asked to exit.

    /** Makes or confirms the preview folder of a catalogue room (DescriptionType 1; false at once
        for any other) in the rooms folder and sets the record's folder path. A folder holding the
        same version (a preview or the item in full, also one that another instance or host put in
        place meanwhile) is kept: the record takes its description type and image names, and a new
        "Sort" is written into its description (changed). Otherwise the folder is made anew with
        "TileImage.jpg", "PreviewImage.jpg" and the record's "Description.json"; true only when
        both images arrived, the record then naming them. A preview that could not be made leaves
        no folder of the item but one at this version. `kept` and `changed` are only ever set to
        true. */
    bool installSpacePreview (SpaceContentDescription& record, bool& kept, bool& changed);

    /** As installSpacePreview, for a headphone emulation; a kept one also takes the installed
        "BigImage" and "BinFileBaseName". */
    bool installHeadphonesPreview (HeadphonesContentDescription& record, bool& kept, bool& changed);

    /** Replaces the news folder with the item and its image "NewsImage.jpg"; the item stays read
        only when the stored item had its identifier and was read. True when the image arrived and
        "News.json" was written (the record then names the stored image and carries the read
        mark). An image that did not arrive gives false and leaves the news folder and the record
        as they were: the stored item, its images and its read mark stay, and nothing of the new
        item is written. A news installation that a process ending cut short is tidied before the
        stored item is read (InstallFiles::removePlacingLeftovers). */
    bool installNewsItem (NewsDescription& news);

    /** Marks the stored news item as read; nothing happens when there is none. Waits for
        another host's installation of the news item at most 100 ms. */
    void markNewsAsRead();

    /** Downloads an image link (a web address that the scheme and host rules allow) into the
        folder under the file name as its double-scale variant and writes the plain variant
        beside it; `localName` receives the plain file name. The download waits in the downloads
        folder until the checking decoder has read it: a refused picture never reaches the folder
        and gives false. */
    bool downloadImage (const juce::File& folder, const juce::String& link, const juce::String& fileName,
                        juce::String& localName) const;

private:
    /** The preview installation shared by rooms and headphone emulations. */
    template <typename Record, typename TakeInstalled>
    bool installPreview (const juce::File& kindFolder, eDCType kind, Record& record, bool& kept, bool& changed,
                         TakeInstalled takeInstalled);

    const juce::File spacesFolder, headphonesFolder, newsFolder;
    const OptionsSource currentOptions;
    std::mutex newsLock;        // around each read or write of the news folder

    JUCE_DECLARE_NON_COPYABLE (PreviewInstaller)
};
