// The installer: the input's first byte picks the kind of the download (0 room, 1 headphone
// emulation, 2 compensation, 3 binaural profile, 4 compensation bundle) and the rest is the
// downloaded archive, which the download manager installs as it installs a finished download
// (installDownloaded: archive checks, unpacking in the staging folder, description and images
// prepared, the item placed in the user content folder). The user content is removed after each
// input. The download itself is refused (no service host is allowed), so no network is touched;
// the five downloaders, one per kind, are started (and refused) once, and every input is then
// written where their download would have left the archive.
#include "content/ContentFolders.h"
#include "content/InstallFiles.h"
#include "content/OrbisonicDCParserDownloader.h"
#include "tools/fuzz/FuzzScratch.h"

#include <thread>

namespace
{
    constexpr juce::int64 itemId = 42;
    const eDCType kinds[] = { dcSpace, dcHeadphones, dcHeadphoneCompensation, dcBinauralProfile, dcHeadphoneCompensationBundle };
    std::unique_ptr<OrbisonicDCParserDownloader> manager;
    std::vector<std::shared_ptr<Downloader>> downloaders;
    juce::File archive;

    /** The record that the online services hand to a download of the kind. */
    ContentDescriptionVariant recordOf (eDCType kind)
    {
        const auto fill = [] (auto record)
        {
            record.ID = itemId;
            record.Version = 2;
            record.Name = "Item";
            return ContentDescriptionVariant (std::move (record));
        };

        switch (kind)
        {
            case dcSpace:                         return fill (SpaceContentDescription());
            case dcHeadphones:                    return fill (HeadphonesContentDescription());
            case dcHeadphoneCompensation:         return fill (HeadphoneCompensationDescription());
            case dcBinauralProfile:               return fill (BinauralProfileDescription());
            case dcHeadphoneCompensationBundle:   return fill (HeadphoneCompensationBundleDescription());
            default:                              return {};
        }
    }

    void removeUserContent()
    {
        for (const auto kind : kinds)
            for (const auto& child : getUserContentFolder (kind).findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                                                 juce::File::FollowSymlinks::no))
                InstallFiles::removeTree (child);

        InstallFiles::removeTree (OrbisonicDCParserDownloader::getItemDownloadFolder (itemId));
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzScratch::checkIsolation();
    manager = std::make_unique<OrbisonicDCParserDownloader> (getUserContentFolder (dcSpace), getUserContentFolder (dcHeadphones),
                                                             getUserContentFolder (dcHeadphoneCompensation),
                                                             getUserContentFolder (dcBinauralProfile), getUserContentFolder (dcNews));

    archive = OrbisonicDCParserDownloader::getItemDownloadFolder (itemId).getChildFile ("item.zip");
    for (const auto kind : kinds)
    {
        auto downloader = std::make_shared<Downloader> (juce::URL ("https://content.invalid/item.zip"), itemId, recordOf (kind));
        downloader->setKind (kind);

        if (! downloader->start (archive, nullptr))
            std::abort();

        while (! downloader->getTask()->isFinished())
            std::this_thread::yield();

        downloaders.push_back (std::move (downloader));
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    FuzzScratch::write (archive, data + 1, size - 1);

    juce::String message;
    bool versionUpdated = false;
    manager->installDownloaded (downloaders[data[0] % downloaders.size()], message, versionUpdated);

    removeUserContent();
    return 0;
}
