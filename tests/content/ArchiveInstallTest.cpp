/*
 * Tests the installation of downloaded item archives. Each case builds a ZIP in memory with
 * ZipArchiveWriter or zips a fixture folder, serves it, downloads it through a Downloader of the
 * given kind into the item's download folder, and hands it to the fixture manager's
 * installDownloaded. The cases then check the result's flags and message and what the user content
 * folders hold. They cover folder naming and description rewriting for each kind, replacing or
 * keeping an installed version, repairing a damaged item, refusing items that do not load and
 * archives whose entries are malformed, the bundle's version rules, and the naming helpers. Folder
 * snapshots taken before and after show that a refused installation changes nothing.
 */
#include "DownloadTestSupport.h"

#include "content/ArchiveUnpacker.h"
#include "content/HeadphoneDescriptionFiles.h"
#include "content/InstallFiles.h"
#include "platform/SharedFileLock.h"
#include "support/FileModesEnforced.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/ImpossibleFilters.h"
#include "tools/fixtures/RenderDataGenerator.h"
#include "tools/fixtures/RenderDataWriter.h"

#include <zlib.h>

using namespace DownloadTestSupport;
using ContentTestSupport::keysOf;
using fixtures::RenderDataGenerator;
using fixtures::RenderDataWriter;
using fixtures::ZipArchiveWriter;
using Entry = ZipArchiveWriter::Entry;

namespace
{
    // The block's bytes are copied into a std::string unchanged, zero bytes included, so binary
    // JPEG data can serve as an entry's content.
    std::string text (const juce::MemoryBlock& block)
    {
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // An encoded JPEG of the given size, as entry text. The tests use 8 by 6 so that the half-size
    // copy the installer makes comes out at 4 by 3.
    std::string jpegText (int width, int height)   { return text (jpegImage (width, height)); }

    /** A room's "Description.json" as an archive carries it. */
    std::string roomDescription (juce::int64 id, int version, const std::string& extra = {})
    {
        // The keys are deliberately out of order ("zeta" before "alpha") and include an
        // "apiResponse" object, with Sort 9 and Category 1. This lets the tests see that the
        // installer sorts keys, drops "apiResponse" and takes Sort and Category from the catalogue
        // record rather than the archive. The extra text goes just before the closing brace, for
        // example ", \"DescriptionType\": 1".
        return "{ \"ID\": " + std::to_string (id) + ", \"Version\": " + std::to_string (version)
             + ", \"Name\": \"Archive name\", \"Sort\": 9, \"Category\": 1, \"zeta\": true, \"alpha\": 1"
             + ", \"apiResponse\": { \"raw\": 1 }, \"DefaultPlaybackSystem\": 5"
             + ", \"TileImage\": \"TileImage.jpg\", \"PreviewDialogImage\": \"PreviewImage.jpg\""
             + ", \"PlaybackSystemsJSONs\": [ { \"Name\": \"Stereo.json\" } ]" + extra + " }";
    }

    /** Besides its description, what a room archive needs to load: its playback system and its
        two pictures. */
    std::vector<Entry> roomFiles (const std::string& root)
    {
        // The playback system's ID 5 matches the description's DefaultPlaybackSystem, and the two
        // JPEG names match TileImage and PreviewImage, so the room is complete enough to load.
        return { ZipArchiveWriter::file (root + "/Stereo.json", "{ \"ID\": 5 }"),
                 ZipArchiveWriter::file (root + "/TileImage.jpg", jpegText (8, 6)),
                 ZipArchiveWriter::file (root + "/PreviewImage.jpg", jpegText (8, 6)) };
    }

    /** The entries followed by the room files. */
    std::vector<Entry> withRoomFiles (std::vector<Entry> entries, const std::string& root = "Room")
    {
        // The room files are appended after the caller's entries, so the description, when the
        // caller passes one first, stays the archive's first entry.
        for (auto& file : roomFiles (root))
            entries.push_back (std::move (file));

        return entries;
    }

    void writeText (const juce::File& file, const juce::String& content)
    {
        // An ASSERT in a void helper returns only from the helper. The failure is still recorded,
        // but the calling test carries on.
        ASSERT_TRUE (file.create().wasOk()) << file.getFullPathName();
        ASSERT_TRUE (file.replaceWithText (content));
    }

    /** Writes an installed room folder of the version, with one more file. */
    juce::File writeInstalledRoom (const juce::String& folderName, juce::int64 id, int version)
    {
        // The folder's name is the caller's choice, and the installer reads the item's identifier
        // from its leading number. The extra "old.txt" shows afterwards whether an installation
        // kept the folder or replaced it.
        const auto folder = getUserContentFolder (dcSpace).getChildFile (folderName);
        writeText (folder.getChildFile ("Description.json"), roomDescription (id, version));
        writeText (folder.getChildFile ("old.txt"), "old");
        return folder;
    }

    /** Sizes of every file below the folder, leaving out one sub-folder. */
    std::map<juce::String, juce::int64> sizesBelow (const juce::File& folder, const juce::File& except)
    {
        // Folders map to -1, so a folder that appears or disappears changes the map just as a file
        // would. Comparing file sizes catches a file that was cut short or grew.
        std::map<juce::String, juce::int64> sizes;

        // Links are not followed, so a link left behind shows up as an entry of its own rather
        // than as the tree it points to.
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            if (entry != except && ! entry.isAChildOf (except))
                sizes[entry.getFullPathName()] = entry.isDirectory() ? -1 : entry.getSize();

        return sizes;
    }

    // Builds on DownloadFixture, which supplies the served files (serve), the manager and the
    // result type used below.
    class ArchiveInstallTest : public DownloadFixture
    {
    protected:
        /** Downloads the archive as a downloader of the kind would and installs it. */
        DownloadResult install (juce::int64 id, int kind, const juce::MemoryBlock& archive, const ContentDescriptionVariant& description)
        {
            // Each identifier gets its own served name; id 42 is served as "item42.zip".
            const auto url = serve ("item" + juce::String (id) + ".zip", archive);
            auto downloader = std::make_shared<Downloader> (url, id, description);
            downloader->setKind (kind);

            // The item's download folder is cleared first, so nothing from an earlier case can mix
            // into this download.
            const auto folder = OrbisonicDCParserDownloader::getItemDownloadFolder (id);
            folder.deleteRecursively();
            // EXPECT rather than ASSERT: if the download fails, installDownloaded still runs and
            // its message is still reported.
            EXPECT_TRUE (downloader->downloadSynchronously (folder.getChildFile ("item.zip")));

            DownloadResult result;
            result.id = id;
            result.kind = kind;
            // The status is set by hand; only the outcome of installDownloaded is under test here.
            result.statusCode = 200;
            // On success the message is the installed folder's path, which later checks turn back
            // into a juce::File. On failure it is the reason.
            result.installed = manager->installDownloaded (downloader, result.message, result.versionUpdated);
            return result;
        }

        DownloadResult install (juce::int64 id, int kind, const std::vector<Entry>& entries, const ContentDescriptionVariant& description)
        {
            // The same as above, with the archive first written from the entries into a memory
            // block.
            return install (id, kind, toBlock (ZipArchiveWriter::write (entries)), description);
        }
    };
}

//==================================================================================================
TEST_F (ArchiveInstallTest, RoomIsInstalledWithItsDescriptionAndImagesPrepared)
{
    // The archive names its tile ".jpeg", puts one playback-system file in a sub-folder, and lists
    // the folder entry "Room" explicitly.
    const auto result = install (42, dcSpace, {
        ZipArchiveWriter::folder ("Room"),
        ZipArchiveWriter::file ("Room/Description.json", roomDescription (42, 3)),
        ZipArchiveWriter::file ("Room/TileImage.jpeg", jpegText (8, 6)),
        ZipArchiveWriter::file ("Room/PreviewImage.jpg", jpegText (8, 6)),
        ZipArchiveWriter::file ("Room/Stereo.json", "{ \"ID\": 5 }"),
        ZipArchiveWriter::file ("Room/Studio_Speakers.json", "{}"),
        ZipArchiveWriter::file ("Room/systems/Left_SPEAKERS.JSON", "{}"),
        ZipArchiveWriter::file ("Room/systems/Stereo_44100.bin", "data"),
    }, roomRecord (42, "Studio A", 3));

    // The folder name is the identifier plus the record's name with spaces turned into
    // underscores, so "Studio A" becomes "42_Studio_A". The archive's own "Archive name" is not
    // used.
    const auto folder = getUserContentFolder (dcSpace).getChildFile ("42_Studio_A");
    ASSERT_TRUE (result.installed) << result.message;
    // A room's first installation leaves versionUpdated false; among these tests, only the
    // compensation bundle sets it.
    EXPECT_FALSE (result.versionUpdated);
    EXPECT_EQ (result.message, folder.getFullPathName());

    const auto description = readJson (folder.getChildFile ("Description.json"));
    auto keys = keysOf (description);
    auto sorted = keys;
    // sort(false) is case-sensitive, so the comparison expects the keys in plain byte order.
    sorted.sort (false);
    EXPECT_EQ (keys, sorted);
    EXPECT_FALSE (keys.contains ("apiResponse"));
    // The archive says Sort 9 and Category 1; the written values come from the record, not the
    // archive.
    EXPECT_EQ ((juce::int64) description["Sort"], 4);
    EXPECT_EQ ((int) description["Category"], 8);
    EXPECT_EQ ((int) description["Version"], 3);
    // A key the installer does not know, such as "zeta", is kept as the archive had it.
    EXPECT_TRUE ((bool) description["zeta"]);

    // The downloaded picture is the double-scale one; a half-size copy has the plain name.
    const auto big = juce::ImageFileFormat::loadFrom (folder.getChildFile ("TileImage@2x.jpg"));
    const auto plain = juce::ImageFileFormat::loadFrom (folder.getChildFile ("TileImage.jpg"));
    EXPECT_EQ (big.getBounds(), juce::Rectangle<int> (8, 6));
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (4, 3));
    EXPECT_FALSE (folder.getChildFile ("TileImage.jpeg").exists());

    // The archive's playback-system files are the room's own: they stay.
    EXPECT_TRUE (folder.getChildFile ("Studio_Speakers.json").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("systems/Left_SPEAKERS.JSON").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Stereo.json").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("systems/Stereo_44100.bin").existsAsFile());

    // Nothing is left in the download folder, and no hidden staging folder beside the item.
    EXPECT_FALSE (OrbisonicDCParserDownloader::getItemDownloadFolder (42).exists());
    EXPECT_EQ (getUserContentFolder (dcSpace).findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
}

// Unlike the hand-made archives above, this room is written by the content-tree fixture and then
// checked by actually loading it, not just by its files being present.
TEST_F (ArchiveInstallTest, RoomArchiveWithItsPlaybackSystemsInstallsValidatesAndLoads)
{
    // A room as the catalogue ships it: two playback systems named "*Speakers.json", one in a
    // sub-folder, each with its render data beside it.
    fixtures::ContentTreeWriter::Room room;
    room.id = 43;
    room.name = "Hall";
    room.folderName = "Room";
    room.playbackSystems = { { "Studio_Speakers.json", 431, "Studio", "Studio.png", "studio" },
                             { "systems/Near_Speakers.json", 432, "Near", "Near.png", "near" } };
    // The generator's arguments only shape the fixture data; the case needs render data that loads
    // for both playback systems.
    room.renderData = RenderDataWriter::writeRoom (RenderDataGenerator::makeRoom (4, 2, 1, RenderDataGenerator::Shape::delta));
    const auto source = ContentTestSupport::toFile (fixtures::ContentTreeWriter::writeRoom (
        ContentTestSupport::toPath (TestEnvironment::makeTemporaryFolder ("source")), room));
    // The fixture's pictures are replaced by real 8 by 6 JPEGs, because the installer reads and
    // halves them and would refuse pictures it cannot decode.
    for (const auto* image : { "TileImage.jpg", "PreviewImage.jpg" })
        ASSERT_TRUE (source.getChildFile (image).replaceWithData (jpegImage (8, 6).getData(), jpegImage (8, 6).getSize()));

    const auto result = install (43, dcSpace, zipFolder (source, "Room"), roomRecord (43, "Hall", 1));
    ASSERT_TRUE (result.installed) << result.message;

    const auto folder = juce::File (result.message);
    EXPECT_TRUE (folder.getChildFile ("Studio_Speakers.json").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("systems/Near_Speakers.json").existsAsFile());

    // A separate library, built without a handler, loads the installed folder the way a later
    // start would.
    OrbisonicDCLoader library (nullptr);
    ASSERT_TRUE (library.loadSpaceFolder (folder, true));
    const auto installed = library.findSpace (43);
    ASSERT_EQ (installed->playbackSystems.size(), 2u);

    // Render data is loaded for each sample rate, so both playback systems must load at 44100 and
    // again at 48000.
    for (const auto rate : { 44100.0, 48000.0 })
    {
        library.setSampleRate (rate);
        EXPECT_TRUE (library.loadRoomRenderData (43, 431)) << rate;
        EXPECT_TRUE (library.loadRoomRenderData (43, 432)) << rate;
    }
}

// Three separate cases, each starting from a different installed state and installing the same
// archive.
TEST_F (ArchiveInstallTest, OlderFoldersOfTheItemGoAndNewerOnesTakeTheFilesOver)
{
    const auto archive = withRoomFiles ({
        ZipArchiveWriter::file ("Room/Description.json", roomDescription (42, 2)),
        ZipArchiveWriter::file ("Room/new.txt", "new"),
        ZipArchiveWriter::file ("Room/New_Speakers.json", "{}"),
    });

    // Version 3 removes version 2, an unreadable description and a folder without one; 420 is another item.
    {
        // The same identifier 42 at version 2 under another name; the installer finds it by the
        // folder name's leading number.
        writeInstalledRoom ("42_Old Name", 42, 2);
        writeText (getUserContentFolder (dcSpace).getChildFile ("42_Other/Description.json"), "not json");
        writeText (getUserContentFolder (dcSpace).getChildFile ("42_Empty/readme.txt"), "x");
        // "420_X" begins with the same characters as 42, but its leading number is 420, so it
        // belongs to another item and must survive.
        writeInstalledRoom ("420_X", 420, 1);

        const auto result = install (42, dcSpace, archive, roomRecord (42, "Name", 3));
        ASSERT_TRUE (result.installed) << result.message;

        juce::StringArray names;
        for (const auto& folder : getUserContentFolder (dcSpace).findChildFiles (juce::File::findDirectories, false))
            names.add (folder.getFileName());
        names.sort (false);
        // Of the four folders written before, only "420_X" remains, beside the new "42_Name".
        EXPECT_EQ (names, juce::StringArray ("420_X", "42_Name"));
    }

    // Version 2 over a folder of the same name holding version 5: copied over, the old files
    // stay, except the old playback systems, which the archive's replace.
    {
        getUserContentFolder (dcSpace).deleteRecursively();
        const auto folder = writeInstalledRoom ("42_Name", 42, 5);
        // Both extra playback-system files are removed: one at the top level, and one in a
        // sub-folder whose name ends in lower-case "speakers.json". Old playback systems are
        // therefore found in sub-folders too, whatever the letter case.
        writeText (folder.getChildFile ("Old_Speakers.json"), "{}");
        writeText (folder.getChildFile ("sub/Other_speakers.json"), "{}");

        const auto result = install (42, dcSpace, archive, roomRecord (42, "Name", 2));
        ASSERT_TRUE (result.installed) << result.message;
        // Because the installed version (5) is newer than the archive's (2), the folder is kept
        // and the files are copied over it, so "old.txt" survives beside "new.txt".
        EXPECT_TRUE (folder.getChildFile ("old.txt").existsAsFile());
        EXPECT_EQ (folder.getChildFile ("new.txt").loadFileAsString(), "new");
        EXPECT_TRUE (folder.getChildFile ("New_Speakers.json").existsAsFile());
        EXPECT_FALSE (folder.getChildFile ("Old_Speakers.json").exists());
        EXPECT_FALSE (folder.getChildFile ("sub/Other_speakers.json").exists());
    }

    // Version 2 over the same folder holding version 1: replaced whole.
    {
        getUserContentFolder (dcSpace).deleteRecursively();
        const auto folder = writeInstalledRoom ("42_Name", 42, 1);

        const auto result = install (42, dcSpace, archive, roomRecord (42, "Name", 2));
        ASSERT_TRUE (result.installed) << result.message;
        // Version 1 is older than the archive's 2, so the whole folder is replaced and "old.txt"
        // is gone.
        EXPECT_FALSE (folder.getChildFile ("old.txt").exists());
        EXPECT_TRUE (folder.getChildFile ("new.txt").existsAsFile());
    }
}

// Another instance or host may have installed the item meanwhile, and may be loading it: the
// same version installed in full is taken as it is, never replaced under it.
TEST_F (ArchiveInstallTest, TheVersionInstalledInFullIsTakenAsItIs)
{
    const auto archive = withRoomFiles ({ ZipArchiveWriter::file ("Room/Description.json", roomDescription (44, 2)) });
    const auto folder = getUserContentFolder (dcSpace).getChildFile ("44_Name");

    // Over the catalogue's preview of the version: installed.
    writeText (folder.getChildFile ("Description.json"), roomDescription (44, 2, ", \"DescriptionType\": 1"));
    auto result = install (44, dcSpace, archive, roomRecord (44, "Name", 2));
    ASSERT_TRUE (result.installed) << result.message;
    // Stereo.json is present only in the full archive, so its presence shows that the preview was
    // replaced.
    ASSERT_TRUE (folder.getChildFile ("Stereo.json").existsAsFile());

    // Installed in full at the version: the same folder, untouched.
    const auto installed = folder.getFileIdentifier();
    const auto before = snapshotOf (folder);
    result = install (44, dcSpace, archive, roomRecord (44, "Name", 2));
    EXPECT_TRUE (result.installed) << result.message;
    EXPECT_EQ (result.message, folder.getFullPathName());
    EXPECT_EQ (folder.getFileIdentifier(), installed);
    EXPECT_EQ (snapshotOf (folder), before);
    // Even when the installed item is kept, the downloaded archive's folder is still cleaned up.
    EXPECT_FALSE (OrbisonicDCParserDownloader::getItemDownloadFolder (44).exists());

    // Another version is installed as before.
    result = install (44, dcSpace, archive, roomRecord (44, "Name", 3));
    EXPECT_TRUE (result.installed) << result.message;
    EXPECT_NE (folder.getFileIdentifier(), installed);
}

// An item whose files were deleted or cut short since it was installed, downloaded again at the
// same version, is whole again, each file byte for byte as its archive has it.
TEST_F (ArchiveInstallTest, ADamagedItemDownloadedAgainAtItsVersionIsWholeAgain)
{
    using ContentTestSupport::toFile;
    using ContentTestSupport::toPath;
    const auto roomItem = hallRoomItem();
    const auto headphonesItem = closedHeadphonesItem();
    const auto profileItem = personalProfileItem();

    // deleted removes the file. truncated keeps its first half. emptied leaves zero bytes.
    // unreadable removes every permission. folderInPlace puts a folder holding a file where the
    // file was.
    enum class Damage { deleted, truncated, emptied, unreadable, folderInPlace };
    struct Case { const char* file; const SourceItem& item; Damage damage; };
    const Case table[] = {
        { "studio_44100.bin",     roomItem,       Damage::deleted },
        { "studio_48000.bin",     roomItem,       Damage::truncated },
        { "Studio_Speakers.json", roomItem,       Damage::emptied },
        { "PreviewImage@2x.jpg",  roomItem,       Damage::truncated },
        { "Description.json",     roomItem,       Damage::deleted },
        { "ENC_VST_44100.wav",    headphonesItem, Damage::deleted },
        { "ENC_VST_48000.wav",    headphonesItem, Damage::truncated },
        { "profile_44100.bin",    profileItem,    Damage::truncated },
        { "profile_48000.bin",    profileItem,    Damage::deleted },
        { "studio_44100.bin",     roomItem,       Damage::unreadable },
        { "Studio_Speakers.json", roomItem,       Damage::unreadable },
        { "ENC_VST_48000.wav",    headphonesItem, Damage::unreadable },
        { "profile_44100.bin",    profileItem,    Damage::unreadable },
        { "studio_48000.bin",     roomItem,       Damage::folderInPlace },
        { "TileImage.jpg",        roomItem,       Damage::folderInPlace },
        { "ENC_VST_44100.wav",    headphonesItem, Damage::folderInPlace },
        { "profile_48000.bin",    profileItem,    Damage::folderInPlace },
    };

    // Each case installs the item whole, damages one file, then installs the same archive again
    // over it.
    for (const auto& [name, item, damage] : table)
    {
        SCOPED_TRACE (name);
        const auto archive = zipFolder (item.source, "Item");

        auto result = install (item.id, item.kind, archive, item.record);
        ASSERT_TRUE (result.installed) << result.message;
        const juce::File folder (result.message);
        const auto whole = snapshotOf (folder);
        const auto file = folder.getChildFile (name);
        ASSERT_TRUE (file.existsAsFile());

        // The file's bytes as first installed, taken from the snapshot, which also serves to
        // rebuild the damaged file.
        const auto& bytes = whole.at (name);

        if (damage == Damage::deleted || damage == Damage::folderInPlace)
            ASSERT_TRUE (file.deleteFile());

        if (damage == Damage::folderInPlace)
            writeText (file.getChildFile ("inside.txt"), "in the way");
        else if (damage == Damage::unreadable)
            std::filesystem::permissions (toPath (file), std::filesystem::perms::none);
        else if (damage != Damage::deleted)
            ASSERT_TRUE (file.replaceWithData (bytes.data(), damage == Damage::truncated ? bytes.size() / 2 : 0));

        {
            // The unreadable case is first checked to really fail to open, so a run whose
            // permissions ignore the cleared mode bits cannot pass without testing anything.
            const FileModesEnforced modes;

            if (damage == Damage::unreadable)
                ASSERT_FALSE (juce::FileInputStream (file).openedOk());

            result = install (item.id, item.kind, archive, item.record);
        }

        EXPECT_TRUE (result.installed) << result.message;
        EXPECT_EQ (result.message, folder.getFullPathName());
        // Equal snapshots mean every file is back, byte for byte as installed, and nothing else is
        // left in the folder, such as the folder that stood in the file's place.
        EXPECT_EQ (snapshotOf (folder), whole);

        // The archive's own file, where the installation keeps it as it came.
        if (const auto source = item.source.getChildFile (name); source.existsAsFile() && ! juce::String (name).endsWith (".jpg")
                                                                  && juce::String (name) != "Description.json")
            EXPECT_TRUE (InstallFiles::haveSameContent (file, source));

        // The folder is removed so that the next case starts with a first installation again.
        InstallFiles::removeTree (folder);
    }
}

TEST_F (ArchiveInstallTest, EveryKindGetsItsFolderAndDescription)
{
    using ContentTestSupport::toFile;
    using ContentTestSupport::toPath;
    // Each call gives a fresh temporary folder, so the three kinds' source trees never overlap.
    const auto scratch = [] { return toPath (TestEnvironment::makeTemporaryFolder ("item")); };

    // Headphone emulation: like a room, without playback systems.
    {
        HeadphonesContentDescription record;
        record.ID = 8;
        record.Name = "Closed Back";
        record.Version = 2;
        record.Sort = 6;
        record.Category = 4;

        fixtures::ContentTreeWriter::Headphones layout;
        layout.id = 8;
        layout.folderName = "HP";
        const auto source = toFile (fixtures::ContentTreeWriter::writeHeadphones (scratch(), layout));
        const auto sourceDescription = source.getChildFile ("Description.json");
        // An "apiResponse" key is put into the source description to show that it is dropped for
        // headphone emulations too.
        ASSERT_TRUE (sourceDescription.replaceWithText (sourceDescription.loadFileAsString().replaceFirstOccurrenceOf ("{", "{ \"apiResponse\": 1,")));

        const auto result = install (8, dcHeadphones, zipFolder (source, "HP"), record);

        // The name is the identifier plus the record's name with underscores for spaces: "Closed
        // Back" becomes "8_Closed_Back".
        const auto folder = getUserContentFolder (dcHeadphones).getChildFile ("8_Closed_Back");
        ASSERT_TRUE (result.installed) << result.message;
        EXPECT_EQ (result.message, folder.getFullPathName());
        const auto description = readJson (folder.getChildFile ("Description.json"));
        auto keys = keysOf (description);
        auto sorted = keys;
        sorted.sort (false);
        EXPECT_EQ (keys, sorted);
        EXPECT_FALSE (keys.contains ("apiResponse"));
        EXPECT_EQ ((juce::int64) description["Sort"], 6);
        EXPECT_EQ ((int) description["Category"], 4);
        // Like the room's pictures, BigImage gets an @2x file and a plain-named copy.
        EXPECT_TRUE (folder.getChildFile ("BigImage@2x.jpg").existsAsFile());
        EXPECT_TRUE (folder.getChildFile ("BigImage.jpg").existsAsFile());
    }

    // Single compensation: folder of identifier, brand and name; description from the record.
    {
        HeadphoneCompensationDescription record;
        record.ID = 77;
        record.Version = 3;
        record.Name = "Pro 1";
        record.Brand = "AB";
        record.BinFileBaseName = "comp";
        record.zipFileLink = "http://127.0.0.1/x.zip";

        fixtures::ContentTreeWriter::Compensation layout;
        layout.id = 77;
        layout.binFileBaseName = "comp";
        layout.folderName = "Comp";
        const auto source = toFile (fixtures::ContentTreeWriter::writeCompensation (scratch(), layout));
        // The archive's own description is deliberately stale; the installed one must be rebuilt
        // from the record.
        ASSERT_TRUE (source.getChildFile ("Description.json").replaceWithText ("{ \"stale\": 1 }"));

        const auto result = install (77, dcHeadphoneCompensation, zipFolder (source, "Comp"), record);

        // The compensation's folder is named by identifier, brand and name: 77, "AB" and "Pro 1"
        // give "77_AB_Pro_1".
        const auto folder = getUserContentFolder (dcHeadphoneCompensation).getChildFile ("77_AB_Pro_1");
        ASSERT_TRUE (result.installed) << result.message;
        EXPECT_EQ (result.message, folder.getFullPathName());
        // The comparison is by JSON text, so the written description must equal the record's own
        // toVar() output exactly. With the next check, this means toVar() leaves the link out too.
        EXPECT_EQ (JsonText::toText (readJson (folder.getChildFile ("Description.json"))), JsonText::toText (record.toVar()));
        EXPECT_FALSE (keysOf (readJson (folder.getChildFile ("Description.json"))).contains ("zipFileLink"));
        EXPECT_TRUE (folder.getChildFile ("comp_44100.wav").existsAsFile());
    }

    // Binaural profile: its link is not kept.
    {
        BinauralProfileDescription record;
        record.ID = 5;
        record.Version = 1;
        record.Name = "Personal";
        record.BinFileBaseName = "profile";
        record.zipFileLink = "http://127.0.0.1/p.zip";

        fixtures::ContentTreeWriter::BinauralProfile layout;
        layout.id = 5;
        layout.binFileBaseName = "profile";
        layout.folderName = "P";
        const auto source = toFile (fixtures::ContentTreeWriter::writeBinauralProfile (scratch(), layout));

        const auto result = install (5, dcBinauralProfile, zipFolder (source, "P"), record);

        const auto folder = getUserContentFolder (dcBinauralProfile).getChildFile ("5_Personal");
        ASSERT_TRUE (result.installed) << result.message;
        const auto description = readJson (folder.getChildFile ("Description.json"));
        // toString() of a missing key is also "", so this passes whether the link is absent or
        // stored empty.
        EXPECT_EQ (description["zipFileLink"].toString(), "");
        EXPECT_EQ ((juce::int64) description["ID"], 5);
        EXPECT_EQ (description["Name"].toString(), "Personal");
    }
}

TEST_F (ArchiveInstallTest, ItemsThatWouldNotLoadAreRefusedWithTheirReasonAndTouchNothing)
{
    using ContentTestSupport::toFile;
    using ContentTestSupport::toPath;
    using Writer = fixtures::ContentTreeWriter;
    const auto scratch = [] { return toPath (TestEnvironment::makeTemporaryFolder ("item")); };

    HeadphonesContentDescription headphones;
    headphones.ID = 8;
    headphones.Name = "Closed";
    Writer::Headphones noResponses;
    noResponses.id = 8;
    noResponses.write48000 = false;
    Writer::Headphones noBigImage;
    noBigImage.id = 8;
    noBigImage.writeBigImage = false;

    HeadphoneCompensationDescription compensation;
    compensation.ID = 77;
    compensation.Name = "Pro";
    compensation.Brand = "AB";
    compensation.BinFileBaseName = "comp";
    Writer::Compensation noFilter;
    noFilter.binFileBaseName = "comp";
    noFilter.write44100 = false;

    BinauralProfileDescription profile;
    profile.ID = 5;
    profile.Name = "Personal";
    // The record names "other" as its base name, while the written data uses "profile", so the
    // installer looks for render data the archive does not hold.
    profile.BinFileBaseName = "other";
    Writer::BinauralProfile otherData;
    otherData.binFileBaseName = "profile";

    // Filters that no measured response can have, one value per kind.
    using Damaged = fixtures::ImpossibleFilters;
    // The impossible values are indexed per case below. The case names state what each one holds,
    // and the fixture writes that value into the item's data.
    const auto values = Damaged::impossibleValues();
    Writer::Compensation damagedCompensation = noFilter;
    damagedCompensation.write44100 = true;
    // This profile record does name the written data's base name, so only the impossible value can
    // make it refuse.
    auto damagedProfileRecord = profile;
    damagedProfileRecord.BinFileBaseName = otherData.binFileBaseName;

    fixtures::ContentTreeWriter::Room damagedRoom;
    damagedRoom.id = 43;
    damagedRoom.name = "Hall";
    damagedRoom.playbackSystems = { { "Studio_Speakers.json", 431, "Studio", "Studio.png", "studio" } };
    // The room's render data carries the same value as the profile case, so the room's own, more
    // detailed message can be checked.
    damagedRoom.renderData = Damaged::roomRenderData (values[2].sample);
    const auto damagedRoomFolder = toFile (Writer::writeRoom (scratch(), damagedRoom));
    for (const auto* image : { "TileImage.jpg", "PreviewImage.jpg" })
        ASSERT_TRUE (damagedRoomFolder.getChildFile (image).replaceWithData (jpegImage (8, 6).getData(), jpegImage (8, 6).getSize()));

    struct Case
    {
        const char* name;
        int kind;
        juce::File source;
        ContentDescriptionVariant record;
        const char* reason;
    };

    const Case cases[] {
        { "emulation whose response holds a NaN", dcHeadphones,
          toFile (Damaged::writeHeadphones (scratch(), Writer::Headphones(), values[0].sample)), headphones,
          "one of its filters holds a value that no measured response can have" },
        { "compensation whose filter holds an infinity", dcHeadphoneCompensation,
          toFile (Damaged::writeCompensation (scratch(), damagedCompensation, values[1].sample)), compensation,
          "one of its filters holds a value that no measured response can have" },
        { "profile whose render data hold 1e30", dcBinauralProfile,
          toFile (Damaged::writeBinauralProfile (scratch(), otherData, values[2].sample)), damagedProfileRecord,
          "one of its filters holds a value that no measured response can have" },
        { "room whose render data hold 1e30", dcSpace, damagedRoomFolder, roomRecord (43, "Hall", 1),
          "the render data file studio_44100.bin of the playback system \"Studio\" holds a value that no measured response can have" },
        { "emulation without a response", dcHeadphones, toFile (Writer::writeHeadphones (scratch(), noResponses)), headphones,
          "its impulse responses do not read" },
        { "emulation without its big image", dcHeadphones, toFile (Writer::writeHeadphones (scratch(), noBigImage)), headphones,
          "the picture \"BigImage.jpg\" that the description names is missing" },
        { "compensation without a filter", dcHeadphoneCompensation, toFile (Writer::writeCompensation (scratch(), noFilter)),
          compensation, "its filters do not read" },
        { "profile naming other data", dcBinauralProfile, toFile (Writer::writeBinauralProfile (scratch(), otherData)), profile,
          "its render data does not read" },
    };

    for (const auto& entry : cases)
    {
        SCOPED_TRACE (entry.name);
        // The kind is stored as an int in the case table, so it is cast back to the enum here to
        // find its folder.
        const auto kindFolder = getUserContentFolder ((eDCType) entry.kind);
        const auto before = snapshotOf (kindFolder);

        // Every case installs under identifier 9, and its download folder is checked afterwards.
        const auto result = install (9, entry.kind, zipFolder (entry.source, "Item"), entry.record);
        EXPECT_FALSE (result.installed);
        // Every refusal shares this prefix; the rest of the message is the reason the loader gave.
        EXPECT_EQ (result.message, "The downloaded item does not load: " + juce::String (entry.reason));
        EXPECT_EQ (snapshotOf (kindFolder), before);
        // The kind folder had no item folder before the install, and the failed installation must
        // not leave one, not even half-written.
        EXPECT_TRUE (kindFolder.findChildFiles (juce::File::findDirectories, false).isEmpty());
        EXPECT_FALSE (OrbisonicDCParserDownloader::getItemDownloadFolder (9).exists());
    }
}

TEST_F (ArchiveInstallTest, CompensationBundleFollowsItsVersionRules)
{
    const auto compensations = getUserContentFolder (dcHeadphoneCompensation);
    const auto bundleFile = compensations.getChildFile ("CompensationsBundle.json");
    const auto binFile = compensations.getChildFile ("compensations.bin");

    // The records differ only in version, so each case below tests the version rule alone.
    const auto bundle = [] (juce::int64 version)
    {
        HeadphoneCompensationBundleDescription record;
        record.ID = 1;
        record.Version = version;
        record.Name = "Compensations";
        record.zipFileLink = "http://127.0.0.1/bundle.zip";
        return record;
    };

    // One filter file and one list; the list's keys are lower-case ("brand", "name"), which the
    // written bundle file stores under other keys.
    const std::vector<Entry> archive {
        ZipArchiveWriter::file ("Bundle/compensations.bin", "new filters"),
        ZipArchiveWriter::file ("Bundle/compensations.json",
                                "[ { \"id\": 3, \"version\": 1, \"name\": \"Pro 3\", \"brand\": \"CD\", \"binFileBaseName\": \"c3\" } ]"),
    };

    // Nothing installed yet: installed.
    {
        const auto result = install (1, dcHeadphoneCompensationBundle, archive, bundle (4));
        ASSERT_TRUE (result.installed) << result.message;
        // A bundle install reports versionUpdated when it writes files, unlike the room installs
        // above.
        EXPECT_TRUE (result.versionUpdated);
        EXPECT_EQ (result.message, compensations.getFullPathName());
        EXPECT_EQ (binFile.loadFileAsString(), "new filters");

        const auto written = readJson (bundleFile);
        EXPECT_EQ ((juce::int64) written["Version"], 4);
        // toString() of a missing key is also "", so the link is either left out or stored empty.
        EXPECT_EQ (written["zipFileLink"].toString(), "");
        ASSERT_EQ (written["compensations"].size(), 1);
        // The archive's "brand": "CD" is written under "Brand" in the bundle file's
        // "compensations" list.
        EXPECT_EQ (written["compensations"][0]["Brand"].toString(), "CD");
    }

    // The same version again, its files whole: nothing is written.
    {
        // A single compensation's folder, which a reinstall at the same version must keep and a
        // newer bundle must remove.
        writeText (compensations.getChildFile ("9_AB_Single/Description.json"), "{}");
        const auto before = snapshotOf (compensations);

        const auto result = install (1, dcHeadphoneCompensationBundle, archive, bundle (4));
        EXPECT_TRUE (result.installed) << result.message;
        EXPECT_FALSE (result.versionUpdated);
        // When nothing is written the message is empty rather than the folder's path, and
        // versionUpdated stays false.
        EXPECT_EQ (result.message, "");
        EXPECT_EQ (snapshotOf (compensations), before);
    }

    // The same version again, its files changed since: each is the archive's again, to be read
    // again, and the single compensations stay.
    {
        binFile.replaceWithText ("installed filters");
        // Both installed files are changed, so the reinstall must restore each from the archive,
        // bringing "Pro 3" back.
        writeText (bundleFile, bundleFile.loadFileAsString().replace ("Pro 3", "Pro 8"));

        const auto result = install (1, dcHeadphoneCompensationBundle, archive, bundle (4));
        EXPECT_TRUE (result.installed) << result.message;
        EXPECT_TRUE (result.versionUpdated);
        EXPECT_EQ (result.message, compensations.getFullPathName());
        EXPECT_EQ (binFile.loadFileAsString(), "new filters");
        EXPECT_EQ (readJson (bundleFile)["compensations"][0]["Name"].toString(), "Pro 3");
        EXPECT_TRUE (compensations.getChildFile ("9_AB_Single/Description.json").existsAsFile());
    }

    // A newer bundle without its filter file: nothing changes, not even the version.
    {
        const auto before = snapshotOf (compensations);
        const auto result = install (1, dcHeadphoneCompensationBundle,
                                     { ZipArchiveWriter::file ("Bundle/compensations.json", "[]") }, bundle (5));
        EXPECT_FALSE (result.installed);
        EXPECT_FALSE (result.versionUpdated);
        EXPECT_EQ (snapshotOf (compensations), before);
    }

    // A newer bundle with a filter that no measured response can have: refused with its reason,
    // and nothing changes.
    {
        const auto before = snapshotOf (compensations);
        auto damaged = ZipArchiveWriter::file ("Bundle/compensations.bin", "");
        // The damaged filter file is built for compensation 3, matching the list entry that
        // archive[1] brings with it.
        damaged.data = fixtures::ImpossibleFilters::compensationsBin ({ 3 }, 3, fixtures::ImpossibleFilters::impossibleValues()[0].sample);

        const auto result = install (1, dcHeadphoneCompensationBundle, { damaged, archive[1] }, bundle (5));
        EXPECT_FALSE (result.installed);
        EXPECT_FALSE (result.versionUpdated);
        // The message names the compensation by its id and its name from the list.
        EXPECT_EQ (result.message, "The downloaded item does not load: the filter of compensation 3 (Pro 3) holds a value "
                                   "that no measured response can have");
        EXPECT_EQ (snapshotOf (compensations), before);
    }

    // A newer bundle: the files are replaced and the single compensations go.
    {
        const auto result = install (1, dcHeadphoneCompensationBundle, archive, bundle (5));
        ASSERT_TRUE (result.installed) << result.message;
        EXPECT_TRUE (result.versionUpdated);
        EXPECT_EQ (result.message, compensations.getFullPathName());
        EXPECT_EQ (binFile.loadFileAsString(), "new filters");
        EXPECT_EQ ((juce::int64) readJson (bundleFile)["Version"], 5);
        // No folders remain in the compensations folder, so "9_AB_Single" was removed along with
        // any other single compensation.
        EXPECT_TRUE (compensations.findChildFiles (juce::File::findDirectories, false).isEmpty());
    }
}

// A new bundle whose description cannot be put in place (a folder lies there) leaves no filter
// file behind: the next start would list nothing from a filter file without its description.
TEST_F (ArchiveInstallTest, ANewBundleThatCannotBePlacedWholeLeavesNeitherFile)
{
    const auto compensations = getUserContentFolder (dcHeadphoneCompensation);
    const auto bundleFile = compensations.getChildFile ("CompensationsBundle.json");
    // Writing a file inside a path named "CompensationsBundle.json" makes that path a folder, so
    // the bundle file cannot be written there.
    writeText (bundleFile.getChildFile ("mine.txt"), "in the way");
    const auto before = snapshotOf (compensations);

    HeadphoneCompensationBundleDescription record;
    record.ID = 1;
    record.Version = 4;
    record.Name = "Compensations";

    const auto result = install (1, dcHeadphoneCompensationBundle,
                                 { ZipArchiveWriter::file ("Bundle/compensations.bin", "new filters"),
                                   ZipArchiveWriter::file ("Bundle/compensations.json", "[]") }, record);

    EXPECT_FALSE (result.installed);
    EXPECT_FALSE (result.versionUpdated);
    EXPECT_EQ (result.message, "Could not write " + bundleFile.getFullPathName() + ": a folder lies in its place");
    // An unchanged snapshot shows that no "compensations.bin" was left behind by the failed
    // placement.
    EXPECT_EQ (snapshotOf (compensations), before);
}

TEST_F (ArchiveInstallTest, FailedCopyKeepsTheInstalledItemAndNamesTheFile)
{
    // The installed folder holds a file of its own that cannot be read, so it cannot be kept.
    const auto folder = writeInstalledRoom ("42_Name", 42, 5);
    // The file sits in a sub-folder of the installed item, so copying over the folder has to carry
    // it.
    const auto unreadable = folder.getChildFile ("notes/mine.txt");
    writeText (unreadable, "kept");
    std::filesystem::permissions (ContentTestSupport::toPath (unreadable), std::filesystem::perms::none);
    // The empty File as the exception leaves nothing out: every file in the rooms folder is
    // compared.
    const auto before = sizesBelow (getUserContentFolder (dcSpace), {});

    DownloadResult result;
    {
        const FileModesEnforced modes;
        ASSERT_FALSE (juce::FileInputStream (unreadable).openedOk());

        // The archive's version 5 equals the installed one, but the installed folder lacks the
        // room's files, so the installer copies into it rather than keeping it as it is.
        result = install (42, dcSpace, withRoomFiles ({ ZipArchiveWriter::file ("Room/Description.json", roomDescription (42, 5)) }),
                          roomRecord (42, "Name", 5));
    }

    EXPECT_FALSE (result.installed);
    // The message names the target folder, the file that failed and the system's text for a
    // permission error.
    EXPECT_EQ (result.message, "Could not copy the item into " + folder.getFullPathName() + ": "
                                   + unreadable.getFullPathName() + " could not be copied: " + juce::String (std::strerror (EACCES)));
    EXPECT_EQ (sizesBelow (getUserContentFolder (dcSpace), {}), before);
    // The installed description still reads version 5, so the folder that failed to copy over is
    // the old one, untouched.
    EXPECT_EQ (readJson (folder.getChildFile ("Description.json"))["Version"], juce::var (5));
}

TEST_F (ArchiveInstallTest, LeftoversStayWhileAnInstallationElsewhereHoldsTheKindFolder)
{
    const auto spaces = getUserContentFolder (dcSpace);
    // A hidden staging folder and a hidden ".new" file: the kinds of leftovers removeLeftovers
    // looks for.
    writeText (spaces.getChildFile (".staging-5_Hall/Description.json"), "{}");
    writeText (spaces.getChildFile (".Notes.txt.new"), "a copy being made");

    {
        // Holding a lock on the kind folder plays the part of an installation running elsewhere;
        // while it is held, both leftovers must stay.
        const SharedFileLock installing (spaces);
        ASSERT_TRUE (installing.isLocked());
        InstallFiles::removeLeftovers (spaces);
        EXPECT_TRUE (spaces.getChildFile (".staging-5_Hall/Description.json").existsAsFile());
        EXPECT_TRUE (spaces.getChildFile (".Notes.txt.new").existsAsFile());
    }

    // Once the lock is released, the same call removes both.
    InstallFiles::removeLeftovers (spaces);
    EXPECT_FALSE (spaces.getChildFile (".staging-5_Hall").exists());
    EXPECT_FALSE (spaces.getChildFile (".Notes.txt.new").exists());
}

TEST_F (ArchiveInstallTest, HostileArchivesInstallNothingAndTouchNothingOutside)
{
    const auto scratch = TestEnvironment::getScratchFolder();
    // The downloads folder is left out of the comparison because each install writes its download
    // there.
    const auto downloads = PlatformFolders::getDownloadsFolder();
    const auto description = ZipArchiveWriter::file ("Room/Description.json", roomDescription (60, 1));

    // declaredSize makes the entry's header claim a size that differs from the bytes it really
    // holds.
    const auto withDeclared = [] (Entry entry, uint32_t size) { entry.declaredSize = size; return entry; };
    const auto deflated = [] (Entry entry, uint32_t declared)
    {
        entry.deflate = true;
        entry.declaredSize = declared;
        return entry;
    };

    std::vector<Entry> tooMany { description };
    // 4100 empty entries plus the description, to reach the limit on the number of entries.
    for (int i = 0; i < 4100; ++i)
        tooMany.push_back (ZipArchiveWriter::file ("Room/f" + std::to_string (i), ""));

    std::vector<Entry> tooLargeTogether { description };
    for (int i = 0; i < 4; ++i)
        tooLargeTogether.push_back (withDeclared (ZipArchiveWriter::file ("Room/part" + std::to_string (i), "x"), 900u * 1024 * 1024));

    struct Case
    {
        const char* name;
        juce::MemoryBlock archive;
        const char* reason;
    };

    // Apart from the last three cases, each archive pairs the valid description with one bad
    // entry, so the refusal comes from that entry alone. Each reason is a fragment that the
    // message must contain.
    const Case cases[] {
        { "dot-dot", toBlock (ZipArchiveWriter::write ({ description, ZipArchiveWriter::file ("Room/../../evil.txt", "x") })), "leads out" },
        { "dot-dot with backslashes", toBlock (ZipArchiveWriter::write ({ description, ZipArchiveWriter::file ("Room\\..\\..\\evil.txt", "x") })), "leads out" },
        { "absolute path", toBlock (ZipArchiveWriter::write ({ description, ZipArchiveWriter::file (scratch.getChildFile ("evil.txt").getFullPathName().toStdString(), "x") })), "absolute" },
        { "drive path", toBlock (ZipArchiveWriter::write ({ description, ZipArchiveWriter::file ("C:/evil.txt", "x") })), "absolute" },
        { "symbolic link", toBlock (ZipArchiveWriter::write ({ description, ZipArchiveWriter::link ("Room/link", scratch.getFullPathName().toStdString()) })), "is a link or a special file" },
        { "entry larger than it declares", toBlock (ZipArchiveWriter::write ({ description, withDeclared (ZipArchiveWriter::file ("Room/evil.txt", std::string (100000, 'a')), 10) })), "more bytes" },
        { "compressed bomb", toBlock (ZipArchiveWriter::write ({ description, deflated (ZipArchiveWriter::file ("Room/evil.txt", std::string (20 * 1024 * 1024, '\0')), 100) })), "more bytes" },
        { "entry shorter than it declares", toBlock (ZipArchiveWriter::write ({ description, withDeclared (ZipArchiveWriter::file ("Room/evil.txt", "short"), 1000) })), "fewer bytes" },
        { "entry declared huge", toBlock (ZipArchiveWriter::write ({ description, withDeclared (ZipArchiveWriter::file ("Room/evil.txt", "x"), 0xffffffffu) })), "larger than the limit" },
        { "entries declared huge together", toBlock (ZipArchiveWriter::write (tooLargeTogether)), "larger than the limit" },
        { "too many entries", toBlock (ZipArchiveWriter::write (tooMany)), "entries, more than the limit" },
        { "two top-level folders", toBlock (ZipArchiveWriter::write ({ description, ZipArchiveWriter::file ("Other/evil.txt", "x") })), "more than one top-level folder" },
        { "no top-level folder", toBlock (ZipArchiveWriter::write ({ ZipArchiveWriter::file ("Description.json", roomDescription (60, 1)) })), "no item folder" },
        { "empty archive", toBlock (ZipArchiveWriter::write ({})), "not a ZIP archive" },
        { "not an archive", juce::MemoryBlock ("this is not a zip file", 22), "not a ZIP archive" },

        // Names whose bytes are not UTF-8: cut sequences at the end of a part or of the name
        // made the text code read past the name, an overlong "/" could hide a separator.
        { "name with a cut sequence before a separator", toBlock (ZipArchiveWriter::write ({ description, ZipArchiveWriter::file ("Room/\xF0\xBF/x", "x") })), "is not valid UTF-8" },
        { "name ending in a cut sequence", toBlock (ZipArchiveWriter::write ({ description, ZipArchiveWriter::file ("Room/x\xF0\xBF", "x") })), "is not valid UTF-8" },
        { "folder name ending in a cut sequence", toBlock (ZipArchiveWriter::write ({ ZipArchiveWriter::folder ("Room\xE2\x82"), description })), "is not valid UTF-8" },
        { "name with a lone lead byte", toBlock (ZipArchiveWriter::write ({ description, ZipArchiveWriter::file ("Room/\xFF" "evil.txt", "x") })), "is not valid UTF-8" },
        { "name with a stray continuation byte", toBlock (ZipArchiveWriter::write ({ description, ZipArchiveWriter::file ("Room/\x80" "evil.txt", "x") })), "is not valid UTF-8" },
        { "name with an overlong separator", toBlock (ZipArchiveWriter::write ({ description, ZipArchiveWriter::file ("Room/..\xC0\xAF..\xC0\xAF" "evil.txt", "x") })), "is not valid UTF-8" },
        { "name with a surrogate", toBlock (ZipArchiveWriter::write ({ description, ZipArchiveWriter::file ("Room/\xED\xA0\x80" "evil.txt", "x") })), "is not valid UTF-8" },
        { "name above U+10FFFF", toBlock (ZipArchiveWriter::write ({ description, ZipArchiveWriter::file ("Room/\xF4\x90\x80\x80" "evil.txt", "x") })), "is not valid UTF-8" },
    };

    // An installed copy of the item, which no refused archive may touch, and the rooms folder's
    // lock file, which the first installation makes and every later one keeps.
    writeInstalledRoom ("60_Room", 60, 0);
    // Taking the lock once here makes the rooms folder's lock file exist before the first
    // snapshot, so its creation does not count as a change in any case.
    ASSERT_TRUE (SharedFileLock (getUserContentFolder (dcSpace), 0).isLocked());

    for (const auto& entry : cases)
    {
        SCOPED_TRACE (entry.name);
        // Snapshot of the whole scratch folder except downloads, so the check covers anything
        // written outside the item's download folder.
        const auto before = sizesBelow (scratch, downloads);

        const auto result = install (60, dcSpace, entry.archive, roomRecord (60, "Room", 1));
        EXPECT_FALSE (result.installed);
        EXPECT_TRUE (result.message.contains (entry.reason)) << result.message;
        EXPECT_EQ (sizesBelow (scratch, downloads), before);

        // Whatever was unpacked stays inside the item's own download folder.
        for (const auto& found : scratch.findChildFiles (juce::File::findFiles, true, "evil.txt", juce::File::FollowSymlinks::no))
            EXPECT_TRUE (found.isAChildOf (OrbisonicDCParserDownloader::getItemDownloadFolder (60))) << found.getFullPathName();
    }
}

TEST_F (ArchiveInstallTest, BombsDeepNestingAndFullDisksAreRefusedAndLeaveNothingInTheCache)
{
    const auto description = ZipArchiveWriter::file ("Room/Description.json", roomDescription (62, 1));
    // Deflated runs of zeros compress to a small fraction of their size, which is what lets the
    // bomb's total dwarf the archive.
    const auto zeros = [] (const std::string& name, size_t size)
    {
        auto entry = ZipArchiveWriter::file (name, std::string (size, '\0'));
        entry.deflate = true;
        return entry;
    };

    // nested(3) gives "a/a/a/": depth folders, each followed by a separator.
    const auto nested = [] (int depth)
    {
        std::string path;
        for (int i = 0; i < depth; ++i)
            path += "a/";
        return path;
    };

    // Small caps stand in for the real ones, which only gigabytes would reach.
    const auto limitsWith = [] (auto change)
    {
        ArchiveUnpacker::Limits limits;
        change (limits);
        return limits;
    };

    struct Case
    {
        const char* name;
        ArchiveUnpacker::Limits limits;
        std::vector<Entry> entries;
        const char* reason;
    };

    // The bomb holds three 4 MiB (4 194 304 bytes) zero entries under a 1 MiB expansion allowance.
    // The total case holds three 900-byte files, 2700 bytes against a 2000-byte cap. The disk case
    // asks for 2^60 bytes of free space.
    const Case cases[] {
        // Each entry within the per-entry cap, together a thousand times the archive.
        { "bomb of zeros", limitsWith ([] (auto& l) { l.expansionAllowance = 1024 * 1024; }),
          { description, zeros ("Room/a.bin", 4u << 20), zeros ("Room/b.bin", 4u << 20), zeros ("Room/c.bin", 4u << 20) },
          "times the archive's size" },
        { "total beyond the cap", limitsWith ([] (auto& l) { l.maximumTotalSize = 2000; }),
          { description, ZipArchiveWriter::file ("Room/a.txt", std::string (900, 'a')), ZipArchiveWriter::file ("Room/b.txt", std::string (900, 'b')),
            ZipArchiveWriter::file ("Room/c.txt", std::string (900, 'c')) },
          "larger than the limit" },
        { "disk that would fill", limitsWith ([] (auto& l) { l.minimumFreeSpace = juce::int64 (1) << 60; }),
          { description }, "Not enough free disk space" },
        // An 8 KB archive of 2 000 nested folders: refused before any folder is made.
        { "2000 nested folders", ArchiveUnpacker::Limits(),
          { description, ZipArchiveWriter::file ("Room/" + nested (2000) + "x", "deep") },
          "lies deeper than 32 folders" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Limits are set for each case and reset to defaults once the loop is done.
        manager->setArchiveLimits (c.limits);

        const auto result = install (62, dcSpace, c.entries, roomRecord (62, "Room", 1));
        EXPECT_FALSE (result.installed);
        EXPECT_TRUE (result.message.contains (c.reason)) << result.message;

        // Neither the refused archive nor anything unpacked from it stays in the cache.
        EXPECT_FALSE (OrbisonicDCParserDownloader::getItemDownloadFolder (62).exists());
        // The item's folder must not exist, so nothing was moved into place before the refusal.
        EXPECT_FALSE (getUserContentFolder (dcSpace).getChildFile ("62_Room").exists());
    }

    // Nesting up to the cap installs.
    manager->setArchiveLimits ({});
    // 31 nested folders below "Room" stay within the limit that the 2000-folder case exceeds, so
    // this archive installs.
    const auto result = install (62, dcSpace, withRoomFiles ({ description, ZipArchiveWriter::file ("Room/" + nested (31) + "note.txt", "deep") }),
                                 roomRecord (62, "Room", 1));
    EXPECT_TRUE (result.installed) << result.message;
    // The result message is the installed folder's path, so the nested path appended to it finds
    // the file.
    EXPECT_TRUE (juce::File (result.message + "/" + juce::String (nested (31)) + "note.txt").existsAsFile());
}

TEST_F (ArchiveInstallTest, ResourceForkFolderIsSkippedAndOddNamesStayInside)
{
    // "__MACOSX" is a second top-level folder, yet it does not trigger the refusal for more than
    // one top-level folder; it is skipped instead.
    const auto result = install (61, dcSpace, withRoomFiles ({
        ZipArchiveWriter::file ("__MACOSX/Room/._Description.json", "junk"),
        ZipArchiveWriter::file ("Room/Description.json", roomDescription (61, 1)),
        ZipArchiveWriter::file ("Room/~/note.txt", "inside"),
        ZipArchiveWriter::file ("Room/Z\xC3\xBCrich \xE2\x99\xAA \xF0\x9F\x8E\xA7.txt", "utf-8"),
    }), roomRecord (61, "Room", 1));

    const auto folder = getUserContentFolder (dcSpace).getChildFile ("61_Room");
    ASSERT_TRUE (result.installed) << result.message;
    // The path is built by string concatenation, so the literal folder named "~" is looked up as
    // it stands.
    EXPECT_EQ (juce::File (folder.getFullPathName() + "/~/note.txt").loadFileAsString(), "inside");
    EXPECT_EQ (folder.getChildFile (juce::String::fromUTF8 ("Z\xC3\xBCrich \xE2\x99\xAA \xF0\x9F\x8E\xA7.txt")).loadFileAsString(), "utf-8");
    EXPECT_FALSE (getUserContentFolder (dcSpace).getChildFile ("__MACOSX").exists());
    EXPECT_FALSE (folder.getChildFile ("__MACOSX").exists());
}

TEST_F (ArchiveInstallTest, DescriptionOfAnotherKindIsAFailedInstallation)
{
    const std::vector<Entry> archive { ZipArchiveWriter::file ("Room/Description.json", roomDescription (62, 1)) };

    // The room archive is installed as a headphone emulation, as news, as no kind and as an
    // unknown kind 99; each must fail with the same message.
    for (const int kind : { (int) dcHeadphones, (int) dcNews, (int) dcNone, 99 })
    {
        SCOPED_TRACE (kind);
        const auto result = install (62, kind, archive, roomRecord (62, "Room", 1));
        EXPECT_FALSE (result.installed);
        EXPECT_EQ (result.message, "The item's description does not match its content kind");
    }

    // Neither the rooms folder nor the headphones folder gains anything from the failed attempts.
    EXPECT_TRUE (getUserContentFolder (dcSpace).findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
    EXPECT_TRUE (getUserContentFolder (dcHeadphones).findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty());
}

//==================================================================================================
TEST_F (ArchiveInstallTest, DescriptionFileKeepsItsKeysSortedWithTheCatalogueOrder)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("description");
    const auto file = folder.getChildFile ("Description.json");
    const auto room = roomRecord (1, "R", 1);

    // A file that does not exist yet gets only the keys the record supplies for a room, Category
    // and Sort.
    ItemInstaller::writeDescriptionFile (file, room);
    EXPECT_EQ (keysOf (readJson (file)), juce::StringArray ("Category", "Sort"));

    // The existing keys are kept and sorted, "apiResponse" is dropped, and Sort 1 is overwritten
    // with the record's 4.
    file.replaceWithText ("{ \"zeta\": 1, \"Sort\": 1, \"apiResponse\": {}, \"Alpha\": \"a\", \"beta\": [1] }");
    ItemInstaller::writeDescriptionFile (file, room);
    const auto rewritten = readJson (file);
    // The order is by byte value, so upper-case "Alpha", "Category" and "Sort" come before
    // lower-case "beta" and "zeta".
    EXPECT_EQ (keysOf (rewritten), juce::StringArray ("Alpha", "Category", "Sort", "beta", "zeta"));
    EXPECT_EQ ((juce::int64) rewritten["Sort"], 4);

    // A file whose content is not a JSON object is replaced as if it were new: only the record's
    // keys remain.
    file.replaceWithText ("[ 1, 2 ]");
    ItemInstaller::writeDescriptionFile (file, room);
    EXPECT_EQ (keysOf (readJson (file)), juce::StringArray ("Category", "Sort"));

    // Another kind only loses "apiResponse".
    file.replaceWithText ("{ \"b\": 1, \"apiResponse\": 2, \"a\": 3 }");
    // A description of another kind takes no values from its record here: it only loses
    // "apiResponse", and its keys come out sorted.
    ItemInstaller::writeDescriptionFile (file, BinauralProfileDescription());
    EXPECT_EQ (keysOf (readJson (file)), juce::StringArray ("a", "b"));
}

TEST_F (ArchiveInstallTest, LeadingNumbersAndOutdatedFolders)
{
    // The number is read after leading spaces, with an optional sign, up to the first non-digit. A
    // name that starts with anything else, such as "_1", reads as 0.
    const std::pair<const char*, juce::int64> numbers[] {
        { "42_Name", 42 }, { "420_X", 420 }, { "-3_Neg", -3 }, { "+7", 7 }, { "  12abc", 12 }, { "Name", 0 }, { "", 0 }, { "_1", 0 },
    };

    for (const auto& [name, expected] : numbers)
        EXPECT_EQ (ItemInstaller::leadingNumber (name), expected) << name;

    const auto kindFolder = getUserContentFolder (dcSpace);
    writeInstalledRoom ("42_A", 42, 3);
    writeInstalledRoom ("42_B", 42, 1);

    // Only folders of identifier 42 below the given version go, and the result tells whether any
    // went. At version 1 neither 42_B (version 1) nor 42_A (version 3) is older, so the result is
    // false. At version 2, 42_B goes.
    EXPECT_FALSE (ItemInstaller::removeOutdatedItemFolders (kindFolder, dcSpace, 42, 1));
    EXPECT_TRUE (ItemInstaller::removeOutdatedItemFolders (kindFolder, dcSpace, 42, 2));
    EXPECT_TRUE (kindFolder.getChildFile ("42_A").isDirectory());
    EXPECT_FALSE (kindFolder.getChildFile ("42_B").exists());

    // A kind without versions reads as -1: every folder of the identifier is outdated.
    EXPECT_TRUE (ItemInstaller::removeOutdatedItemFolders (kindFolder, dcNews, 42, 0));
    EXPECT_FALSE (kindFolder.getChildFile ("42_A").exists());
}

TEST (ArchiveUnpacker, EntryNamesThatCouldLeaveTheFolderAreRefused)
{
    // Accepted: relative names, backslashes as separators, a trailing separator marking a folder,
    // and a part named "~". Refused: empty names, absolute, share or drive paths (even "c:x"), "."
    // or ".." parts, an empty part as in "//", and control characters.
    const std::pair<const char*, bool> names[] {
        { "Room/Description.json", true }, { "Room/", true }, { "Room\\sub\\file", true }, { "Room/~/x", true },
        { "", false }, { "/etc/passwd", false }, { "\\server\\share", false }, { "C:/x", false }, { "c:x", false },
        { "Room/../x", false }, { "..", false }, { "Room/./x", false }, { "Room//x", false }, { "Room/a\nb", false },
    };

    for (const auto& [name, allowed] : names)
    {
        juce::StringArray parts;
        bool isFolder = false;
        EXPECT_EQ (ArchiveUnpacker::splitEntryName (name, parts, isFolder).wasOk(), allowed) << name;
    }

    juce::StringArray parts;
    bool isFolder = false;

    // A name longer than any path (the format allows 65 535 bytes) is refused before it is split.
    EXPECT_TRUE (ArchiveUnpacker::splitEntryName ("Room/" + juce::String::repeatedString ("a/", 2045) + "x", parts, isFolder).wasOk());
    EXPECT_FALSE (ArchiveUnpacker::splitEntryName ("Room/" + juce::String::repeatedString ("a/", 30000) + "x", parts, isFolder).wasOk());

    // A name may mix separators. The trailing "/" sets isFolder, and the parts come out without
    // any empty last part.
    ASSERT_TRUE (ArchiveUnpacker::splitEntryName ("Room\\sub/", parts, isFolder).wasOk());
    EXPECT_EQ (parts, juce::StringArray ("Room", "sub"));
    EXPECT_TRUE (isFolder);
}
