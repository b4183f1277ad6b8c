/*
 * Feeds the crafted pictures of the hostile fixture set into four intake paths: a news item, a
 * room preview, an archive install and the loading of a room folder from disk. Each test serves or
 * writes every refused picture, then checks three things: the outcome the path reports, the
 * pictures left on disk or in the image registry, and the number of "refused" lines the
 * RecordingLogger caught. Where a loop runs one case per picture, the logger is cleared at the
 * start of each case. Every path is also given good pictures, which must still come through, so a
 * refusal is shown to fall on the crafted files alone.
 */
#include "DownloadTestSupport.h"

#include "support/RecordingLogger.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/HostilePictures.h"
#include "tools/fixtures/HostileTexts.h"
#include "tools/fixtures/JpegWriter.h"
#include "core/ImageFileRegistry.h"
#include "ui/toolkit/MRImagesContainer.h"

// Crafted pictures from a hostile content service or archive, through the paths that bring them
// in: the news item, catalogue previews, archive installs and the loading of item folders. Each
// is refused, treated as missing with one log line, and never reaches the user's folders.

using namespace DownloadTestSupport;
using fixtures::ContentTreeWriter;
using fixtures::HostilePictures;
using fixtures::JpegWriter;
using fixtures::ZipArchiveWriter;

namespace
{
    using Bytes = std::vector<uint8_t>;

    // Copies the bytes one for one into a std::string, the form ZipArchiveWriter::file takes for
    // an entry's contents.
    std::string textOf (const Bytes& bytes)    { return std::string (bytes.begin(), bytes.end()); }

    /** Every crafted file that must be refused (one decodes: its cut chunk lies after the pixels). */
    std::map<std::string, Bytes> refusedPictures()
    {
        auto pictures = HostilePictures::all();
        // The key must match the fixture's name exactly: erasing an absent key removes nothing,
        // and the decodable file would then be counted among the refusals, breaking every test's
        // count.
        pictures.erase ("png-truncated-text-after-pixels");
        return pictures;
    }

    /** The names of the files below the folder that are not JSON files. */
    juce::StringArray pictureFilesBelow (const juce::File& folder)
    {
        juce::StringArray names;

        // Recursive and not following symbolic links, so only files really below the folder are
        // listed, each as a path relative to it, such as "pictures/x.png".
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
            if (! file.hasFileExtension (".json") && ! file.getFileName().startsWithChar ('.'))     // not a lock's companion
                names.add (file.getRelativePathFrom (folder));

        names.sort (false);
        return names;
    }

    // Adds a recording logger and a helper that serves bytes from the fixture's fake service and
    // hands back the link as plain text.
    class CraftedPicturesTest : public DownloadFixture
    {
    protected:
        juce::String link (const juce::String& name, const Bytes& bytes)
        {
            // toString (false) leaves out any parameters, giving the plain link text that
            // description fields such as ImgName and TileImage hold.
            return serve (name, toBlock (bytes)).toString (false);
        }

        RecordingLogger log;
    };
}

//==================================================================================================
TEST_F (CraftedPicturesTest, NewsItemWithACraftedPictureIsRefusedAndLeavesNothing)
{
    const auto newsFolder = getUserContentFolder (dcNews);
    const auto downloads = PlatformFolders::getDownloadsFolder();
    // Taken before any install, so the later comparisons show that no refused picture was left in
    // the downloads folder.
    const auto downloadsBefore = pictureFilesBelow (downloads);

    for (const auto& [name, bytes] : refusedPictures())
    {
        SCOPED_TRACE (name);
        // Cleared on each pass, so the count of "refused" lines belongs to this picture alone.
        log.clear();

        NewsDescription news;
        news.ID = 9;
        // Each picture is served under its own name, so no case's link reaches another case's
        // bytes.
        news.ImgName = link ("news-" + juce::String (name) + ".jpg", bytes);
        EXPECT_FALSE (manager->installNewsItem (news));
        EXPECT_EQ (pictureFilesBelow (newsFolder), juce::StringArray());
        // No News.json either: a refused picture stops the news item from being recorded at all.
        EXPECT_FALSE (newsFolder.getChildFile ("News.json").exists());
        EXPECT_EQ (pictureFilesBelow (downloads), downloadsBefore);
        EXPECT_EQ (log.getLines ("refused").size(), 1);
    }

    // A picture that passes is stored at both scales.
    NewsDescription news;
    news.ID = 10;
    news.ImgName = link ("news.jpg", JpegWriter::pattern (48, 16));
    ASSERT_TRUE (manager->installNewsItem (news));
    // The accepted picture is stored under a fixed name whatever the link's file name was:
    // "news.jpg" becomes NewsImage.jpg plus its @2x copy.
    EXPECT_EQ (pictureFilesBelow (newsFolder), juce::StringArray ({ "NewsImage.jpg", "NewsImage@2x.jpg" }));
    EXPECT_EQ (pictureFilesBelow (downloads), downloadsBefore);
}

TEST_F (CraftedPicturesTest, PreviewWithACraftedTileKeepsNoTileAndReportsFailure)
{
    const auto preview = link ("preview.jpg", JpegWriter::pattern (16, 8));
    // A fresh ID for each case, so no preview left by an earlier case can pass for this one's.
    juce::int64 id = 700;

    for (const auto& [name, bytes] : refusedPictures())
    {
        SCOPED_TRACE (name);
        log.clear();

        SpaceContentDescription room;
        room.ID = id++;
        room.Name = "Preview";
        room.DescriptionType = 1;
        room.TileImage = link ("tile-" + juce::String (name) + ".jpg", bytes);
        // The preview picture is well formed, so the failure can only come from the crafted tile.
        room.PreviewDialogImage = preview;

        bool kept = false, changed = false;
        EXPECT_FALSE (manager->installSpacePreview (room, kept, changed));

        // The preview is made aside and never put in place without both pictures.
        EXPECT_FALSE (juce::File (room.folderPath).exists());
        EXPECT_EQ (log.getLines ("refused").size(), 1);
    }
}

TEST_F (CraftedPicturesTest, ArchiveInstallsWithoutItsCraftedPictures)
{
    const auto pictures = refusedPictures();
    std::vector<ZipArchiveWriter::Entry> entries {
        ZipArchiveWriter::file ("Room/Description.json", R"({ "ID": 42, "Version": 1, "Name": "Room", "TileImage": "TileImage.jpg",)"
                                R"( "PreviewDialogImage": "PreviewImage.jpg", "PlaybackSystemsJSONs": [ { "Name": "Stereo.json" } ] })"),
        ZipArchiveWriter::file ("Room/Stereo.json", R"({ "ID": 5, "Name": "Stereo" })"),
        ZipArchiveWriter::file ("Room/TileImage.jpg", textOf (JpegWriter::pattern (16, 8))),
        ZipArchiveWriter::file ("Room/PreviewImage.jpg", textOf (JpegWriter::pattern (16, 8))),
        ZipArchiveWriter::file ("Room/Stereo.png", textOf (ContentTreeWriter::tinyPng())),
    };

    // Each crafted file under a picture name, as .jpg, .jpeg and .png in turn.
    const char* const extensions[] = { ".jpg", ".jpeg", ".png" };
    // index++ % 3 cycles the extensions in the map's key order: the first, fourth and seventh
    // crafted files get .jpg, the second .jpeg, the third .png.
    int index = 0;

    for (const auto& [name, bytes] : pictures)
        entries.push_back (ZipArchiveWriter::file ("Room/pictures/" + name + extensions[index++ % 3], textOf (bytes)));

    const auto url = serve ("room.zip", toBlock (ZipArchiveWriter::write (entries)));
    auto downloader = std::make_shared<Downloader> (url, 42, roomRecord (42, "Studio"));
    downloader->setKind (dcSpace);
    const auto archiveFolder = OrbisonicDCParserDownloader::getItemDownloadFolder (42);
    // Downloaded synchronously into the item's own download folder, where installDownloaded then
    // finds and unpacks the archive.
    ASSERT_TRUE (downloader->downloadSynchronously (archiveFolder.getChildFile ("room.zip")));

    juce::String message;
    bool versionUpdated = false;
    ASSERT_TRUE (manager->installDownloaded (downloader, message, versionUpdated)) << message;

    // The folder is named from roomRecord's ID and name, "42_Studio", not from the name "Room" in
    // the archive's Description.json.
    const auto folder = getUserContentFolder (dcSpace).getChildFile ("42_Studio");
    // The good tile and preview gain @2x copies, Stereo.png stays as it is, and nothing under
    // pictures/ survives.
    EXPECT_EQ (pictureFilesBelow (folder), juce::StringArray ({ "PreviewImage.jpg", "PreviewImage@2x.jpg", "Stereo.png",
                                                                "TileImage.jpg", "TileImage@2x.jpg" }));
    EXPECT_EQ (log.getLines ("refused").size(), (int) pictures.size());
}

TEST_F (CraftedPicturesTest, ItemFolderLoadingRegistersTheGoodPicturesOnly)
{
    const auto pictures = refusedPictures();

    ContentTreeWriter::Room layout;
    layout.id = 3;
    layout.name = "Crafted";
    const auto folder = ContentTestSupport::toFile (ContentTreeWriter::writeRoom (ContentTestSupport::toPath (getUserContentFolder (dcSpace)), layout));

    int index = 0;
    // Every crafted file gets a .png name, Crafted0.png onwards, whatever its real format.
    for (const auto& [name, bytes] : pictures)
        ContentTreeWriter::writeBytes (ContentTestSupport::toPath (folder.getChildFile ("Crafted" + juce::String (index++) + ".png")), bytes);

    // Drawings are XML: one nested 100 000 deep is refused before the framework's parser sees it.
    const auto deep = fixtures::HostileTexts::xmlNestingBomb ("<svg xmlns=\"http://www.w3.org/2000/svg\">", "</svg>");
    ASSERT_TRUE (folder.getChildFile ("Deep.svg").replaceWithText (deep));
    ASSERT_TRUE (folder.getChildFile ("Flat.svg").replaceWithText ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect width=\"4\" height=\"4\"/></svg>"));

    OrbisonicDCLoader library (nullptr);
    library.loadAll();
    library.registerItemImages();

    // Refused when registered, with one log line each: the registry neither holds nor counts them.
    EXPECT_EQ (log.getLines ("refused").size(), (int) pictures.size());
    const auto registry = library.getImageRegistry();

    // Registered names join the folder name, the file's stem and its extension with underscores,
    // such as "<folder>_Crafted0_png".
    for (int i = 0; i < index; ++i)
        EXPECT_TRUE (registry->findRasterFiles (folder.getFileName() + "_Crafted" + juce::String (i) + "_png").empty()) << i;

    ImageFileRegistry unchecked;
    // A registry that does not check contents counts every picture in the folder; the checked one
    // holds exactly the crafted count fewer. Deep.svg is therefore still registered, and it is
    // refused only when it is decoded.
    EXPECT_EQ (registry->getNumImages(), unchecked.addImagesFromFolder (folder) - index);

    MRImagesContainer images { juce::StringArray() };     // the interface's decoding of the registered files
    const auto room = library.findSpace (3);
    ASSERT_NE (room, nullptr);
    // The layout's own tile decodes, so the images container is working and the nulls below are
    // real refusals.
    EXPECT_NE (images.getImage (*registry, room->TileImage), nullptr);

    for (int i = 0; i < index; ++i)
        EXPECT_EQ (images.getImage (*registry, folder.getFileName() + "_Crafted" + juce::String (i) + "_png"), nullptr) << i;

    // The deep drawing is registered but decodes to nothing, while the flat one decodes.
    EXPECT_EQ (images.getImage (*registry, folder.getFileName() + "_Deep_svg"), nullptr);
    EXPECT_NE (images.getImage (*registry, folder.getFileName() + "_Flat_svg"), nullptr);

    // Decoding adds no "refused" lines: the count is the same as after registration.
    EXPECT_EQ (log.getLines ("refused").size(), (int) pictures.size());
}
