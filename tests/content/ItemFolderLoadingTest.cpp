/*
 * Tests OrbisonicDCLoader as it reads item folders from disk: a full loadAll over factory and user
 * folders, broken items skipped with a message, tidying of installations cut short, single-folder
 * loads and reloads, the compensations bundle, image registration and the news item. The helpers
 * in the anonymous namespace build item layouts and write them with ContentTreeWriter, returning
 * the item folder so a test can break or change its files afterwards. Each test opens a
 * ScopedContentRoots for its own length, and tests that check messages first clear
 * ContentLoadMessages, whose contents otherwise carry over from earlier calls. Results are
 * compared through the loader's identifier-keyed snapshots and the exact message text.
 */
#include "ContentTestSupport.h"

#include "content/ContentFolders.h"
#include "core/ContentLoadMessages.h"
#include "support/FolderEntries.h"
#include "support/RecordingLinkLauncher.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "core/ImageFileRegistry.h"
#include "ui/toolkit/MRImagesContainer.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using fixtures::ContentTreeWriter;
using ContentTestSupport::ScopedContentRoots;
using ContentTestSupport::toFile;
using ContentTestSupport::toPath;
using Access = OrbisonicDCLoaderTestAccess;

namespace
{
    // Builds a room with one playback system whose identifier is id * 10 (room 5 gets system 50),
    // so rooms with different identifiers never share a system identifier; sort defaults to 0.
    ContentTreeWriter::Room roomLayout (int64_t id, const std::string& name, int64_t sort = 0)
    {
        ContentTreeWriter::Room room;
        room.id = id;
        room.name = name;
        room.sort = sort;
        room.playbackSystems = { { "Stereo.json", id * 10, "Stereo", "Stereo.png", "stereo" } };
        return room;
    }

    // Sets only the identifier and name; every other field keeps ContentTreeWriter's defaults,
    // which the tests below switch off one at a time (writeImages, write48000, write44100,
    // writeBigImage).
    ContentTreeWriter::Headphones headphonesLayout (int64_t id, const std::string& name)
    {
        ContentTreeWriter::Headphones headphones;
        headphones.id = id;
        headphones.name = name;
        return headphones;
    }

    // isDefault marks the profile as a default candidate; when several are marked, the loader
    // keeps the last one it reads.
    ContentTreeWriter::BinauralProfile profileLayout (int64_t id, const std::string& name, bool isDefault)
    {
        ContentTreeWriter::BinauralProfile profile;
        profile.id = id;
        profile.name = name;
        profile.isDefaultProfile = isDefault;
        return profile;
    }

    // One overload per layout type, so callers pick the writer by the layout they pass; each
    // converts between juce::File and the writer's path type and returns the item folder that was
    // written.
    juce::File write (const juce::File& kindFolder, const ContentTreeWriter::Room& room)              { return toFile (ContentTreeWriter::writeRoom (toPath (kindFolder), room)); }
    juce::File write (const juce::File& kindFolder, const ContentTreeWriter::Headphones& item)        { return toFile (ContentTreeWriter::writeHeadphones (toPath (kindFolder), item)); }
    juce::File write (const juce::File& kindFolder, const ContentTreeWriter::BinauralProfile& item)   { return toFile (ContentTreeWriter::writeBinauralProfile (toPath (kindFolder), item)); }
    juce::File write (const juce::File& kindFolder, const ContentTreeWriter::Compensation& item)      { return toFile (ContentTreeWriter::writeCompensation (toPath (kindFolder), item)); }

    // Collects the keys of a snapshot in the container's own iteration order; the expected vectors
    // in the tests are written in ascending identifier order.
    template <typename Snapshot>
    std::vector<juce::int64> idsOf (const Snapshot& snapshot)
    {
        std::vector<juce::int64> ids;
        for (const auto& entry : *snapshot)
            ids.push_back (entry.first);
        return ids;
    }

    // Messages about a description that does not parse or validate end with this path; messages
    // about a missing description end with the folder path instead.
    juce::String descriptionOf (const juce::File& folder)   { return folder.getChildFile ("Description.json").getFullPathName(); }
}

//==================================================================================================
TEST (ContentLibraryLoadAll, WithoutFactoryFolderAndEmptyUserFoldersNothingLoads)
{
    // No factory root is given, so only the empty user folders are read; loadAll must still mark
    // the library loaded and report nothing.
    const ScopedContentRoots roots;
    // Messages persist between calls, so leftovers from an earlier test would otherwise make
    // getAll non-empty.
    ContentLoadMessages::clear();
    OrbisonicDCLoader library (nullptr);

    library.loadAll();

    EXPECT_TRUE (Access::isLoaded (library));
    EXPECT_TRUE (library.getSpaces()->empty() && library.getHeadphones()->empty());
    EXPECT_TRUE (library.getCompensations()->empty() && library.getBinauralProfiles()->empty());
    EXPECT_EQ (library.findDefaultSpace(), nullptr);
    EXPECT_EQ (Access::getDefaultBinauralProfile (library), nullptr);
    EXPECT_TRUE (ContentLoadMessages::getAll().isEmpty());
}

TEST (ContentLibraryLoadAll, ReadsFactoryThenUserFoldersSoTheUserCopyWins)
{
    const auto factoryRoot = TestEnvironment::makeTemporaryFolder ("factory");
    // With a factory root, the factory kind folders are read first and user folders after them, so
    // a user item of the same identifier replaces the factory one.
    const ScopedContentRoots roots (factoryRoot);
    ContentLoadMessages::clear();

    const auto factory = [] (eDCType kind) { return getFactoryContentFolder (kind); };
    const auto user = [] (eDCType kind) { return getUserContentFolder (kind); };

    // Room 1 exists in both places and room 2 only in the factory; the result is rooms {1, 2},
    // with room 1 taken from the user folder.
    write (factory (dcSpace), roomLayout (1, "Factory Hall", 1));
    write (factory (dcSpace), roomLayout (2, "Factory Only", 1));
    const auto userHall = write (user (dcSpace), roomLayout (1, "User Hall", 1));

    write (factory (dcHeadphones), headphonesLayout (20, "Factory Phones"));
    write (factory (dcHeadphones), headphonesLayout (21, "Factory Only"));
    write (user (dcHeadphones), headphonesLayout (20, "User Phones"));

    // Three default profiles: the last loaded in folder order (factory, then user folders by
    // name, whatever their identifiers) wins.
    auto laterByName = profileLayout (12, "Later Default", true);
    // A_Default is read before B_Default, so profile 12 in B_Default is the last default read and
    // wins, even though 13 is the higher identifier and factory profile 10 is also marked default.
    laterByName.folderName = "B_Default";
    auto earlierByName = profileLayout (13, "Earlier Default", true);
    earlierByName.folderName = "A_Default";
    write (factory (dcBinauralProfile), profileLayout (10, "Factory Default", true));
    write (factory (dcBinauralProfile), profileLayout (11, "Plain", false));
    write (user (dcBinauralProfile), laterByName);
    write (user (dcBinauralProfile), earlierByName);

    // The user bundle {32} replaces the factory bundle {30, 31} whole, so the result is {32}, not
    // a merge of all three.
    ContentTreeWriter::writeCompensationsFolder (toPath (factory (dcHeadphoneCompensation)), { 30, 31 });
    ContentTreeWriter::writeCompensationsFolder (toPath (user (dcHeadphoneCompensation)), { 32 });

    // A favourite from an earlier session is marked on the loaded room.
    getFavouritesFile (dcSpace).create();
    // Favourites stored in this file are applied to loaded rooms by identifier; only room 2 is
    // listed here.
    getFavouritesFile (dcSpace).replaceWithText ("<Favourites><fav0 ID=\"2\" Name=\"Factory Only\"/></Favourites>");

    OrbisonicDCLoader library (nullptr);
    library.loadAll();

    EXPECT_EQ (idsOf (library.getSpaces()), (std::vector<juce::int64> { 1, 2 }));
    EXPECT_EQ (library.findSpace (1)->Name, juce::String ("User Hall"));
    EXPECT_EQ (library.findSpace (1)->folderPath, userHall.getFullPathName());
    EXPECT_FALSE (library.findSpace (1)->isFavourite);
    EXPECT_TRUE (library.findSpace (2)->isFavourite);
    // Items read by loadAll are never marked new; only the single-folder loads below set isNew,
    // through their flag.
    EXPECT_FALSE (library.findSpace (2)->isNew);
    EXPECT_EQ (library.findDefaultSpace()->ID, 1);

    EXPECT_EQ (idsOf (library.getHeadphones()), (std::vector<juce::int64> { 20, 21 }));
    const auto phones = library.findHeadphones (20);
    EXPECT_EQ (phones->description.Name, juce::String ("User Phones"));
    ASSERT_NE (phones->impulseResponse44100, nullptr);
    ASSERT_NE (phones->impulseResponse48000, nullptr);
    EXPECT_EQ (phones->impulseResponse48000->getNumSamples(), 279);

    EXPECT_EQ (idsOf (library.getBinauralProfiles()), (std::vector<juce::int64> { 10, 11, 12, 13 }));
    const auto defaultProfile = Access::getDefaultBinauralProfile (library);
    ASSERT_NE (defaultProfile, nullptr);
    EXPECT_EQ (defaultProfile->description.ID, 12);
    // The default profile's 48 kHz data matches that of the stored profile 12, so the default is
    // that same record rather than another load.
    EXPECT_EQ (defaultProfile->data48000, library.findBinauralProfile (12)->data48000);

    // The user folder's complete bundle replaces the factory bundle as a whole.
    EXPECT_EQ (idsOf (library.getCompensations()), (std::vector<juce::int64> { 32 }));

    // The joined messages are streamed only to show what went wrong when the expectation fails.
    EXPECT_TRUE (ContentLoadMessages::getAll().isEmpty()) << ContentLoadMessages::getAll().joinIntoString ("\n");

    // Only the first call loads.
    write (user (dcSpace), roomLayout (3, "Later"));
    // A second loadAll does nothing, so room 3, written after the first call, is never picked up.
    library.loadAll();
    EXPECT_EQ (library.findSpace (3), nullptr);
}

//==================================================================================================
TEST (ContentLibraryLoadAll, BrokenItemFoldersAreSkippedWithTheirMessageAndTheRestLoads)
{
    struct Case
    {
        const char* what;
        eDCType kind;
        // Gets the kind folder and writes item 2 there in some broken form, returning that item's
        // folder so the expected message can name it.
        std::function<juce::File (const juce::File& kindFolder)> writeBroken;   // item 2; returns its folder
        juce::String message;                                                   // followed by a path
        // Chooses which path the message ends with: descriptionOf (broken) when true, the bare
        // folder path when false.
        bool pathIsDescriptionFile;
    };

    // Writes a whole item and then deletes its Description.json, which leads to the "Can not find"
    // message with the folder's path.
    const auto withoutDescription = [] (auto layout)
    {
        return [layout] (const juce::File& kindFolder)
        {
            const auto folder = write (kindFolder, layout);
            folder.getChildFile ("Description.json").deleteFile();
            return folder;
        };
    };

    // Leaves the description cut off mid-object, so it exists but fails to parse.
    const auto notJson = [] (auto layout)
    {
        return [layout] (const juce::File& kindFolder)
        {
            const auto folder = write (kindFolder, layout);
            folder.getChildFile ("Description.json").replaceWithText ("{ \"ID\": 2, ");
            return folder;
        };
    };

    // Writes the layout unchanged, for layouts that already have one of their files switched off.
    const auto written = [] (auto layout) { return [layout] (const juce::File& kindFolder) { return write (kindFolder, layout); }; };

    // A FIFO would block the loader for ever, a link to /dev/zero grow its memory without end.
    const auto special = [] (auto layout, const char* fileName, bool fifo)
    {
        // EXPECT rather than ASSERT is used inside this lambda, because gtest's ASSERT macros
        // return void and cannot be used in a function that returns juce::File.
        return [layout, fileName, fifo] (const juce::File& kindFolder)
        {
            const auto folder = write (kindFolder, layout);
            const auto file = folder.getChildFile (fileName);
            file.deleteFile();

            // A FIFO with no writer is what would make a plain read block; the case passes only if
            // the loader skips the item instead of waiting on it.
            if (fifo)
                EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);
            else
                EXPECT_TRUE (juce::File ("/dev/zero").createSymbolicLink (file, true));

            return folder;
        };
    };

    auto roomWithoutImages = roomLayout (2, "Broken");
    roomWithoutImages.writeImages = false;
    auto phonesWithoutImages = headphonesLayout (2, "Broken");
    phonesWithoutImages.writeImages = false;
    auto phonesWithout48000 = headphonesLayout (2, "Broken");
    phonesWithout48000.write48000 = false;
    auto profileWithout48000 = profileLayout (2, "Broken", false);
    profileWithout48000.write48000 = false;

    // Changes the last byte of the 44.1 kHz data (an XOR with a non-zero constant always changes
    // the byte), so the file stays the right size but its checksum no longer matches.
    const auto profileWithBadChecksum = [] (const juce::File& kindFolder)
    {
        const auto folder = write (kindFolder, profileLayout (2, "Broken", false));
        const auto file = folder.getChildFile ("profile_44100.bin");
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        bytes[bytes.getSize() - 1] = (char) (bytes[bytes.getSize() - 1] ^ 0x5a);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return folder;
    };

    // Headphones without 48 kHz data are dropped with no message at all, so that case has an empty
    // message. Profiles say "Can not parse file" where rooms and headphones say "Could not parse".
    const Case cases[] {
        { "room without description",      dcSpace,           withoutDescription (roomLayout (2, "Broken")),   "Can not find Description.json file in ", false },
        { "room description not JSON",     dcSpace,           notJson (roomLayout (2, "Broken")),              "Could not parse ",                       true },
        { "room without its images",       dcSpace,           written (roomWithoutImages),                     "Validation failed for ",                 true },
        { "headphones without description", dcHeadphones,     withoutDescription (headphonesLayout (2, "Broken")), "Can not find Description.json file in ", false },
        { "headphones not JSON",           dcHeadphones,      notJson (headphonesLayout (2, "Broken")),        "Could not parse ",                       true },
        { "headphones without images",     dcHeadphones,      written (phonesWithoutImages),                   "Validation failed for ",                 true },
        { "headphones without 48 kHz",     dcHeadphones,      written (phonesWithout48000),                    {},                                       false },
        { "profile without description",   dcBinauralProfile, withoutDescription (profileLayout (2, "Broken", false)), "Can not find Description.json file in ", false },
        { "profile not JSON",              dcBinauralProfile, notJson (profileLayout (2, "Broken", false)),    "Can not parse file ",                    true },
        { "profile without 48 kHz data",   dcBinauralProfile, written (profileWithout48000),                   "Validation failed for ",                 true },
        { "profile with a bad checksum",   dcBinauralProfile, profileWithBadChecksum,                          "Validation failed for ",                 true },
        { "room description a FIFO",       dcSpace,           special (roomLayout (2, "Broken"), "Description.json", true),  "Could not parse ", true },
        { "headphones description to /dev/zero", dcHeadphones, special (headphonesLayout (2, "Broken"), "Description.json", false), "Could not parse ", true },
        { "profile description a FIFO",    dcBinauralProfile, special (profileLayout (2, "Broken", false), "Description.json", true), "Can not parse file ", true },
        { "profile render data a FIFO",    dcBinauralProfile, special (profileLayout (2, "Broken", false), "profile_44100.bin", true), "Validation failed for ", true },
        { "profile render data to /dev/zero", dcBinauralProfile, special (profileLayout (2, "Broken", false), "profile_48000.bin", false), "Validation failed for ", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Fresh roots for each case, so broken folders from earlier cases are never read again.
        const ScopedContentRoots roots;
        ContentLoadMessages::clear();

        const auto kindFolder = getUserContentFolder (c.kind);
        // Writes a valid item of the case's kind; the table only uses rooms, headphones and
        // profiles, so the last branch covers profiles.
        const auto writeGood = [&] (int64_t id, const std::string& name)
        {
            if (c.kind == dcSpace)           write (kindFolder, roomLayout (id, name));
            else if (c.kind == dcHeadphones) write (kindFolder, headphonesLayout (id, name));
            else                             write (kindFolder, profileLayout (id, name, false));
        };

        // The broken item 2 sits between 1 and 3, so the result {1, 3} shows that loading goes on
        // past a failure, not just that it stops before one.
        writeGood (1, "First");
        const auto broken = c.writeBroken (kindFolder);
        writeGood (3, "Third");

        OrbisonicDCLoader library (nullptr);
        library.loadAll();

        const auto ids = c.kind == dcSpace ? idsOf (library.getSpaces())
                       : c.kind == dcHeadphones ? idsOf (library.getHeadphones())
                                                : idsOf (library.getBinauralProfiles());
        EXPECT_EQ (ids, (std::vector<juce::int64> { 1, 3 }));

        juce::StringArray expected;
        // An empty message in the table means exactly no message is expected, not that any message
        // is accepted.
        if (c.message.isNotEmpty())
            expected.add (c.message + (c.pathIsDescriptionFile ? descriptionOf (broken) : broken.getFullPathName()));

        EXPECT_EQ (ContentLoadMessages::getAll(), expected);
    }
}

TEST (ContentLibraryLoadAll, InstallationsCutShortAreTidiedBeforeTheUserFoldersAreRead)
{
    const auto factoryRoot = TestEnvironment::makeTemporaryFolder ("factory");
    const ScopedContentRoots roots (factoryRoot);
    // The user room folder gets most of the leftovers; the other kind folders get one each further
    // down.
    const auto spaces = getUserContentFolder (dcSpace);

    // Cut while copying: the staged copy goes, the installed room stays.
    write (spaces, roomLayout (5, "Hall"));
    // A staged copy of 5_Hall beside the installed 5_Hall is removed, and the installed room loads
    // as "Hall".
    auto staged = roomLayout (5, "Staged");
    staged.folderName = ".staging-5_Hall";
    write (spaces, staged);

    // Cut between the two renames: the parked old room is the only copy and comes back.
    auto parked = roomLayout (6, "Old");
    // A parked .replaced-6_Old with no 6_Old beside it is the only copy, so it is renamed back to
    // 6_Old and loads from there.
    parked.folderName = ".replaced-6_Old";
    write (spaces, parked);

    // Cut while the parked copy was being removed: it goes.
    write (spaces, roomLayout (7, "New"));
    // A parked .replaced-7_New beside an installed 7_New is removed, so room 7 loads as "New", not
    // "Stale".
    auto stale = roomLayout (7, "Stale");
    stale.folderName = ".replaced-7_New";
    write (spaces, stale);

    // A copy left by a replacement of files cut short before its record was written goes.
    ASSERT_TRUE (spaces.getChildFile (".Notes.txt.new").replaceWithText ("a copy being made"));

    // Links, other hidden folders and the factory folder are never touched.
    const auto outside = TestEnvironment::makeTemporaryFolder ("outside");
    ASSERT_TRUE (outside.getChildFile ("keep.txt").replaceWithText ("keep"));
    // A link carrying the staging name is kept, and so is a link named like a file's leftover; the
    // target keep.txt is checked afterwards to be unchanged.
    ASSERT_TRUE (outside.createSymbolicLink (spaces.getChildFile (".staging-8_Link"), true));
    ASSERT_TRUE (outside.getChildFile ("keep.txt").createSymbolicLink (spaces.getChildFile (".Link.txt.old"), true));
    // A hidden folder that matches no placing pattern is left alone.
    ASSERT_TRUE (spaces.getChildFile (".other/readme.txt").create().wasOk());
    // A staging folder in the factory folder stays, because only user folders are tidied.
    auto factoryStaged = roomLayout (9, "Factory");
    factoryStaged.folderName = ".staging-9_Factory";
    write (getFactoryContentFolder (dcSpace), factoryStaged);

    // Every user kind folder is tidied.
    auto phones = headphonesLayout (3, "Phones");
    // Each user kind folder is tidied, not just rooms: this staged headphones folder must be gone
    // afterwards.
    phones.folderName = ".staging-3_Phones";
    write (getUserContentFolder (dcHeadphones), phones);
    // With 4_P present, the parked .replaced-4_P is removed, leaving only 4_P.
    ASSERT_TRUE (getUserContentFolder (dcBinauralProfile).getChildFile (".replaced-4_P/x").create().wasOk());
    ASSERT_TRUE (getUserContentFolder (dcBinauralProfile).getChildFile ("4_P/x").create().wasOk());
    // A staging folder in the compensations folder is removed too, leaving that folder empty.
    ASSERT_TRUE (getUserContentFolder (dcHeadphoneCompensation).getChildFile (".staging-2_C/x").create().wasOk());

    OrbisonicDCLoader library (nullptr);
    library.loadAll();

    // The expected names are the sorted listing: the tidied hidden names are gone, 6_Old is
    // restored, and the links and .other remain.
    EXPECT_EQ (FolderEntries::namesIn (spaces),
               juce::StringArray ({ ".Link.txt.old", ".other", ".staging-8_Link", "5_Hall", "6_Old", "7_New" }));
    EXPECT_EQ (library.findSpace (5)->Name, juce::String ("Hall"));
    EXPECT_EQ (library.findSpace (6)->Name, juce::String ("Old"));
    EXPECT_EQ (library.findSpace (6)->folderPath, spaces.getChildFile ("6_Old").getFullPathName());
    EXPECT_EQ (library.findSpace (7)->Name, juce::String ("New"));
    EXPECT_EQ (outside.getChildFile ("keep.txt").loadFileAsString(), "keep");
    EXPECT_TRUE (getFactoryContentFolder (dcSpace).getChildFile (".staging-9_Factory").isDirectory());
    EXPECT_TRUE (FolderEntries::namesIn (getUserContentFolder (dcHeadphones)).isEmpty());
    EXPECT_EQ (FolderEntries::namesIn (getUserContentFolder (dcBinauralProfile)), juce::StringArray ({ "4_P" }));
    EXPECT_TRUE (FolderEntries::namesIn (getUserContentFolder (dcHeadphoneCompensation)).isEmpty());
}

TEST (ContentLibraryLoadAll, DescriptionFileNameMatchesWithoutRegardToCase)
{
    const ScopedContentRoots roots;
    ContentLoadMessages::clear();

    const auto folder = write (getUserContentFolder (dcSpace), roomLayout (4, "Upper"));
    // Only the description's case changes, so a load with no message shows that the name is
    // matched without regard to case.
    ASSERT_TRUE (folder.getChildFile ("Description.json").moveFileTo (folder.getChildFile ("DESCRIPTION.JSON")));

    OrbisonicDCLoader library (nullptr);
    library.loadAll();

    EXPECT_NE (library.findSpace (4), nullptr);
    EXPECT_TRUE (ContentLoadMessages::getAll().isEmpty());
}

//==================================================================================================
TEST (ContentLibraryItemFolders, SingleItemLoadsReplaceTheStoredItemOnlyWhenTheySucceed)
{
    const ScopedContentRoots roots;
    ContentLoadMessages::clear();
    OrbisonicDCLoader library (nullptr);

    const auto roomFolder = write (getUserContentFolder (dcSpace), roomLayout (5, "Hall"));
    // The second argument sets isNew on the stored record; loading the same folder again with
    // false clears it and replaces the record, still leaving one room.
    EXPECT_TRUE (library.loadSpaceFolder (roomFolder, true));
    EXPECT_TRUE (library.findSpace (5)->isNew);
    EXPECT_TRUE (library.loadSpaceFolder (roomFolder, false));
    EXPECT_EQ (library.getSpaces()->size(), 1u);
    EXPECT_FALSE (library.findSpace (5)->isNew);

    // A favourite stays marked when its folder is loaded again.
    library.setSpaceFavourite (5, true);
    // A reload keeps the favourite mark set above, so the mark survives the record being replaced.
    EXPECT_TRUE (library.loadSpaceFolder (roomFolder, true));
    EXPECT_TRUE (library.findSpace (5)->isFavourite);

    // A folder that no longer reads leaves the stored room as it was.
    roomFolder.getChildFile ("Description.json").replaceWithText ("not JSON");
    // A failed load returns false and leaves the stored record untouched, including the isNew set
    // by the previous load; it also adds the first of the three messages checked at the end.
    EXPECT_FALSE (library.loadSpaceFolder (roomFolder, false));
    EXPECT_EQ (library.findSpace (5)->Name, juce::String ("Hall"));
    EXPECT_TRUE (library.findSpace (5)->isNew);

    // A preview needs no impulse responses; an installed emulation without them is dropped
    // without a message, and a stored one of its identifier stays.
    auto preview = headphonesLayout (6, "Preview");
    // Marks the layout as a preview, which loads with no big image and no impulse responses and
    // leaves both responses null.
    preview.descriptionType = 1;
    preview.writeBigImage = false;
    preview.write44100 = preview.write48000 = false;
    EXPECT_TRUE (library.loadHeadphonesFolder (write (getUserContentFolder (dcHeadphones), preview), false));
    EXPECT_EQ (library.findHeadphones (6)->impulseResponse44100, nullptr);
    EXPECT_EQ (library.findHeadphones (6)->impulseResponse48000, nullptr);

    auto installed = headphonesLayout (6, "Installed");
    installed.write48000 = false;
    installed.folderName = "6_Installed";
    // The same identifier as an installed item without 48 kHz data fails with no message, and the
    // stored preview stays.
    EXPECT_FALSE (library.loadHeadphonesFolder (write (getUserContentFolder (dcHeadphones), installed), false));
    EXPECT_EQ (library.findHeadphones (6)->description.Name, juce::String ("Preview"));

    // Single compensations: both filters are needed.
    ContentTreeWriter::Compensation compensation;
    compensation.id = 7;
    EXPECT_TRUE (library.loadCompensationFolder (write (getUserContentFolder (dcHeadphoneCompensation), compensation)));
    // Compensation 7 has both filters and loads; 8 lacks the 44.1 kHz filter and 9 has a
    // description that does not parse, so only 7 is stored.
    EXPECT_EQ (library.findCompensation (7)->filter48000->getNumSamples(), 139);

    compensation.id = 8;
    compensation.write44100 = false;
    const auto withoutFilter = write (getUserContentFolder (dcHeadphoneCompensation), compensation);
    // A missing filter is reported as a validation failure of the description, not as a missing
    // file.
    EXPECT_FALSE (library.loadCompensationFolder (withoutFilter));

    compensation.id = 9;
    compensation.write44100 = true;
    const auto notJson = write (getUserContentFolder (dcHeadphoneCompensation), compensation);
    notJson.getChildFile ("Description.json").replaceWithText ("[");
    EXPECT_FALSE (library.loadCompensationFolder (notJson));

    EXPECT_EQ (idsOf (library.getCompensations()), (std::vector<juce::int64> { 7 }));
    // The messages come in the order of the failed loads: the room, then compensation 8, then
    // compensation 9.
    EXPECT_EQ (ContentLoadMessages::getAll(), (juce::StringArray { "Could not parse " + descriptionOf (roomFolder),
                                                                   "Validation failed for " + descriptionOf (withoutFilter),
                                                                   "Could not parse " + descriptionOf (notJson) }));
}

TEST (ContentLibraryItemFolders, CraftedImpulseResponseHeadersDropTheFolderAndKeepTheStoredItem)
{
    const ScopedContentRoots roots;
    OrbisonicDCLoader library (nullptr);

    // 36 bytes: a WAV header declaring 0xC77A channels and no "data" chunk.
    const uint8_t crafted[] = { 'R', 'I', 'F', 'F', 0x1c, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 0x10, 0, 0, 0,
                                0x01, 0x00, 0x7a, 0xc7, 0x44, 0xac, 0, 0, 0x88, 0x58, 0x01, 0x00, 0x02, 0x00, 0x10, 0x00 };

    // A good item of each identifier is stored first, so the test can show that a failed load of
    // the crafted folder leaves it in place.
    ASSERT_TRUE (library.loadHeadphonesFolder (write (getUserContentFolder (dcHeadphones), headphonesLayout (6, "Good")), false));
    ContentTreeWriter::Compensation compensation;
    compensation.id = 7;
    ASSERT_TRUE (library.loadCompensationFolder (write (getUserContentFolder (dcHeadphoneCompensation), compensation)));

    auto headphones = headphonesLayout (6, "Crafted");
    const auto headphonesFolder = write (getUserContentFolder (dcHeadphones), headphones);
    // Only the 48 kHz response is replaced by the crafted header; the load must fail, and the
    // stored "Good" record keeps its own response.
    ASSERT_TRUE (headphonesFolder.getChildFile ("ENC_VST_48000.wav").replaceWithData (crafted, sizeof (crafted)));
    EXPECT_FALSE (library.loadHeadphonesFolder (headphonesFolder, false));
    EXPECT_EQ (library.findHeadphones (6)->description.Name, juce::String ("Good"));
    EXPECT_EQ (library.findHeadphones (6)->impulseResponse48000->getNumSamples(), 279);

    compensation.name = "Crafted";
    const auto compensationFolder = write (getUserContentFolder (dcHeadphoneCompensation), compensation);
    // The crafted header goes in place of the compensation's 44.1 kHz filter; the load fails and
    // compensation 7 keeps the name the writer gave it by default.
    ASSERT_TRUE (compensationFolder.getChildFile ("compensation_44100.wav").replaceWithData (crafted, sizeof (crafted)));
    EXPECT_FALSE (library.loadCompensationFolder (compensationFolder));
    EXPECT_EQ (library.findCompensation (7)->description.Name, juce::String ("Pro 1"));
}

TEST (ContentLibraryItemFolders, BundleFolderReplacesAllCompensationsOnlyWhenBothFilesAreThere)
{
    const ScopedContentRoots roots;
    OrbisonicDCLoader library (nullptr);

    ContentTreeWriter::Compensation single;
    single.id = 40;
    // A single compensation is stored first, so the test can show whether a bundle load keeps or
    // replaces it.
    ASSERT_TRUE (library.loadCompensationFolder (write (getUserContentFolder (dcHeadphoneCompensation), single)));

    const auto bundleFolder = TestEnvironment::makeTemporaryFolder ("bundle");
    ContentTreeWriter::writeCompensationsFolder (toPath (bundleFolder), { 41, 42 });
    // The binary file is renamed to other case, so the bundle's file names must be matched without
    // regard to case.
    bundleFolder.getChildFile ("compensations.bin").moveFileTo (bundleFolder.getChildFile ("Compensations.BIN"));

    const auto lacksBinary = TestEnvironment::makeTemporaryFolder ("bundle");
    ContentTreeWriter::writeCompensationsFolder (toPath (lacksBinary), { 43 });
    lacksBinary.getChildFile ("compensations.bin").deleteFile();

    // A bundle folder missing its binary and a folder that does not exist both leave the stored
    // compensations as they were, {40}.
    library.loadCompensationsBundleFolder (lacksBinary);
    library.loadCompensationsBundleFolder (bundleFolder.getChildFile ("missing"));
    EXPECT_EQ (idsOf (library.getCompensations()), (std::vector<juce::int64> { 40 }));

    // A complete bundle replaces every stored compensation, including the single one: the result
    // is {41, 42}, not {40, 41, 42}.
    library.loadCompensationsBundleFolder (bundleFolder);
    EXPECT_EQ (idsOf (library.getCompensations()), (std::vector<juce::int64> { 41, 42 }));
}

TEST (ContentLibraryItemFolders, ImagesAreRegisteredAfterLoadAllAndWithEachReload)
{
    const ScopedContentRoots roots;
    OrbisonicDCLoader library (nullptr);
    const auto registry = library.getImageRegistry();
    MRImagesContainer images { juce::StringArray() };     // the interface's decoding of the registered files

    // Folder names with "." and " ": the registry's names and the records' names replace both.
    auto hall = roomLayout (1, "Hall");
    // Dots and spaces in the folder name become underscores in registry names, so "1 Hall.v2"
    // gives "1_Hall_v2_TileImage_jpg".
    hall.folderName = "1 Hall.v2";
    hall.playbackSystems = { { "Sub set.b/Stereo.json", 10, "Stereo", "Stereo image.png", "stereo" } };
    const auto room = write (getUserContentFolder (dcSpace), hall);
    // The playback system's picture is written by hand into the subfolder its description names,
    // as "Sub set.b/Stereo image.png".
    ContentTreeWriter::writeBytes (toPath (room.getChildFile ("Sub set.b/Stereo image.png")), ContentTreeWriter::tinyPng());
    auto phonesLayout = headphonesLayout (2, "Phones");
    phonesLayout.folderName = "2 Phones.v 3";
    const auto phones = write (getUserContentFolder (dcHeadphones), phonesLayout);

    // Before loadAll there are no records, so registering does nothing and the registered flag
    // stays false.
    library.registerItemImages();
    EXPECT_FALSE (Access::areImagesRegistered (library));
    EXPECT_EQ (registry->getNumImages(), 0);

    library.loadAll();
    library.registerItemImages();
    EXPECT_TRUE (Access::areImagesRegistered (library));

    const auto roomRecord = library.findSpace (1);
    const auto phonesRecord = library.findHeadphones (2);
    ASSERT_EQ (roomRecord->playbackSystems.size(), 1u);
    for (const auto& name : { roomRecord->TileImage, roomRecord->PreviewDialogImage, roomRecord->playbackSystems.at (1).ImageName,
                              phonesRecord->description.TileImage, phonesRecord->description.PreviewDialogImage,
                              phonesRecord->description.BigImage })
        EXPECT_NE (images.getImage (*registry, name), nullptr) << name;

    EXPECT_EQ (roomRecord->TileImage, "1_Hall_v2_TileImage_jpg");
    EXPECT_EQ (roomRecord->playbackSystems.at (1).ImageName, "1_Hall_v2_Sub_set_b_Stereo_image_png");
    EXPECT_EQ (phonesRecord->description.BigImage, "2_Phones_v_3_BigImage_jpg");
    // Six images: the room's tile, preview and playback-system picture, plus the headphones' tile,
    // preview and big image.
    EXPECT_EQ (registry->getNumImages(), 6);

    // An item installed later brings its images with its reload; a failed reload brings none.
    auto later = roomLayout (3, "Later");
    // The tile's registry name comes from the folder name and the file name, giving
    // "<folder>_Tile_png".
    later.tileImage = "Tile.png";
    const auto laterFolder = write (getUserContentFolder (dcSpace), later);
    EXPECT_TRUE (library.reloadSpaceFolder (laterFolder, true));
    EXPECT_TRUE (library.findSpace (3)->isNew);
    EXPECT_NE (images.getImage (*registry, laterFolder.getFileName() + "_Tile_png"), nullptr);

    auto broken = headphonesLayout (4, "Broken");
    broken.writeImages = false;
    broken.writeBigImage = true;
    // A failed reload registers none of its images, even though this layout still writes a big
    // image.
    EXPECT_FALSE (library.reloadHeadphonesFolder (write (getUserContentFolder (dcHeadphones), broken), false));
    EXPECT_TRUE (library.reloadHeadphonesFolder (phones, false));
    // 6 + 3 = 9: reloading the already registered phones adds no new entries, and the failed
    // headphones added none.
    EXPECT_EQ (registry->getNumImages(), 9);       // the later room's tile, preview and playback-system picture
}

//==================================================================================================
TEST (ContentLibraryNews, TheFirstJsonFileOfTheNewsFolderIsTheNewsItem)
{
    const ScopedContentRoots roots;
    OrbisonicDCLoader library (nullptr);
    // The news folder lives under the product's documents folder; loading from it creates the
    // folder when it is missing, as the check below shows.
    const auto newsFolder = PlatformFolders::getProductDocumentsFolder().getChildFile ("News");

    library.loadNewsFolder();
    EXPECT_TRUE (library.getNews().empty());
    EXPECT_TRUE (newsFolder.isDirectory());

    ContentTreeWriter::News first;
    first.id = 1;
    first.fileName = "A.json";
    ContentTreeWriter::News second;
    second.id = 2;
    second.fileName = "B.json";
    second.imgName = "Other.jpg";
    ContentTreeWriter::writeNews (toPath (newsFolder), second);
    // B.json is written first but A.json is still the news item, so "first" follows the file name,
    // not the order the files were written.
    ContentTreeWriter::writeNews (toPath (newsFolder), first);

    library.loadNewsFolder();
    const auto news = library.getNews();
    ASSERT_EQ (news.size(), 1u);
    EXPECT_EQ (news[0].ID, 1);
    // The image name carries the "News" folder prefix; the test then checks that the registry can
    // decode an image under that name.
    EXPECT_EQ (news[0].ImgName, juce::String ("News_NewsImage_jpg"));
    EXPECT_FALSE (news[0].WasRead);
    MRImagesContainer images { juce::StringArray() };
    EXPECT_NE (images.getImage (*library.getImageRegistry(), "News_NewsImage_jpg"), nullptr);

    // A news file that does not read leaves no news.
    newsFolder.getChildFile ("A.json").replaceWithText ("{ \"ID\": ");
    // A first file that does not parse leaves no news; the loader does not fall back to B.json.
    library.loadNewsFolder();
    EXPECT_TRUE (library.getNews().empty());

    // The pattern matches without regard to case.
    newsFolder.getChildFile ("A.json").deleteFile();
    // With only "B.JSON" left, the news is item 2, so the file pattern matches without regard to
    // case.
    newsFolder.getChildFile ("B.json").moveFileTo (newsFolder.getChildFile ("B.JSON"));
    library.loadNewsFolder();
    ASSERT_EQ (library.getNews().size(), 1u);
    EXPECT_EQ (library.getNews()[0].ID, 2);
}

TEST (ContentLibraryNews, NewsLinkOpensThroughTheLauncherOnlyForWebLinks)
{
    const ScopedContentRoots roots;
    // Records each link handed to the launcher, so the test can check which links were opened
    // without opening anything.
    const RecordingLinkLauncher launcher;
    OrbisonicDCLoader library (nullptr);
    const auto newsFolder = getUserContentFolder (dcNews);

    // Without news, opening the link does nothing and records no line.
    library.openNewsLink();   // no news: nothing opens

    // Shell syntax in the link stays text: the link is one argument, never a command line.
    const std::string links[] { "file:///etc/passwd", "javascript:alert(1)", "https://127.0.0.1/news?a=1&b=$(id);c=`id`" };

    // Each pass writes a news item with one link and loads it, so each openNewsLink call sees only
    // that pass's link.
    for (const auto& link : links)
    {
        ContentTreeWriter::News news;
        news.link = link;
        ContentTreeWriter::writeNews (toPath (newsFolder), news);
        library.loadNewsFolder();
        library.openNewsLink();
    }

    // Only the https link is recorded, with its shell characters unchanged; the file: and
    // javascript: links are never handed to the launcher.
    EXPECT_EQ (launcher.waitForLines (1), juce::StringArray { "https://127.0.0.1/news?a=1&b=$(id);c=`id`" });
}
