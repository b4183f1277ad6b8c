/*
 * Exercises the content library's lookups, its default-room choice, its copy-on-change updates,
 * its pruning and deletion on disk, its behaviour under concurrent threads, and the shared
 * content-load message list. Most tests put items straight into the library with the Access store
 * calls rather than by scanning folders, so each case controls exactly what the maps hold. The
 * helpers below either write real item folders (so pruning and deletion have something on disk to
 * remove) or build bare descriptions. Tests that touch content folders keep a ScopedContentRoots
 * alive for as long as they use those folders.
 */
#include "ContentTestSupport.h"

#include "content/ContentFolders.h"
#include "content/SpaceDescriptionFiles.h"
#include "core/ContentLoadMessages.h"
#include "core/ImageFileRegistry.h"
#include "tools/fixtures/ContentTreeWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using fixtures::ContentTreeWriter;
using ContentTestSupport::ScopedContentRoots;
using ContentTestSupport::makeRoom;
using ContentTestSupport::toFile;
using ContentTestSupport::toPath;
using Access = OrbisonicDCLoaderTestAccess;

namespace
{
    /** Writes a valid room folder into the kind folder, reads and validates it as the room-folder
        loader does, and stores it in the library. */
    juce::File installRoom (OrbisonicDCLoader& library, const juce::File& kindFolder, juce::int64 id,
                            juce::int64 sort = 0, int descriptionType = 0)
    {
        // Each room gets one playback system whose ID is the room ID times ten. Room 42 therefore
        // has system 420, and the render data in SetUp is keyed to systems 10, 20 and 30.
        ContentTreeWriter::Room layout;
        layout.id = id;
        layout.name = "Room " + std::to_string (id);
        layout.sort = sort;
        layout.descriptionType = descriptionType;
        layout.playbackSystems = { { "Stereo.json", id * 10, "Stereo", "Stereo.png", "stereo" } };
        const auto folder = toFile (ContentTreeWriter::writeRoom (toPath (kindFolder), layout));

        // The description is read back and validated from the written file, so fields such as
        // TileImage come from the reader. It then reaches the library only through storeSpace, not
        // through a folder scan.
        SpaceContentDescription room;
        EXPECT_EQ (readSpaceDescriptionFile (folder.getChildFile ("Description.json"), room), 0);
        EXPECT_TRUE (validateSpaceDescription (room));
        Access::storeSpace (library, room);
        return folder;
    }

    /** An item folder with one visible file, for the kinds whose readers come elsewhere. */
    juce::File makeItemFolder (const juce::File& kindFolder, const juce::String& name)
    {
        // An empty Description.json is enough here: the pruning tests only ask whether this folder
        // still exists.
        const auto folder = kindFolder.getChildFile (name);
        EXPECT_TRUE (folder.getChildFile ("Description.json").create().wasOk());
        return folder;
    }

    // The folder path is recorded so that pruning can find the item's folder on disk.
    LoadedHeadphones makeHeadphones (juce::int64 id, const juce::File& folder = {})
    {
        LoadedHeadphones item;
        item.description.ID = id;
        item.description.Name = "Headphones " + juce::String (id);
        item.description.folderPath = folder.getFullPathName();
        return item;
    }

    LoadedHeadphoneCompensation makeCompensation (juce::int64 id)
    {
        LoadedHeadphoneCompensation item;
        item.description.ID = id;
        return item;
    }

    // The isDefault flag marks the profile that removeBinauralProfilesNotIn keeps even when its ID
    // is not listed.
    LoadedBinauralProfile makeProfile (juce::int64 id, bool isDefault, const juce::File& folder = {})
    {
        LoadedBinauralProfile item;
        item.description.ID = id;
        item.description.isDefaultProfile = isDefault;
        item.description.folderPath = folder.getFullPathName();
        return item;
    }

    // These are two zero-filled blocks of 16 and 8 bytes; their contents never matter, because the
    // tests only check whether render data is present.
    LoadedDataPair makeRenderData()
    {
        return { std::make_shared<const juce::MemoryBlock> (16, true), std::make_shared<const juce::MemoryBlock> (8, true) };
    }

    // The IDs come back in the snapshot's iteration order, and the expected vectors list them in
    // ascending order.
    std::vector<juce::int64> idsInSnapshot (const auto& snapshot)
    {
        std::vector<juce::int64> ids;
        for (const auto& entry : *snapshot)
            ids.push_back (entry.first);
        return ids;
    }
}

//==================================================================================================
TEST (ContentLibraryLookups, FindItemsReadFromTheirDescriptionsAndNothingElse)
{
    const ScopedContentRoots roots;
    OrbisonicDCLoader library (nullptr);

    // A new library answers every lookup with null or empty, yet still provides an image registry,
    // which has no images.
    EXPECT_EQ (library.findSpace (1), nullptr);
    EXPECT_EQ (library.findDefaultSpace(), nullptr);
    EXPECT_TRUE (library.getSpaces()->empty() && library.getHeadphones()->empty());
    EXPECT_TRUE (library.getCompensations()->empty() && library.getBinauralProfiles()->empty() && library.getNews().empty());
    ASSERT_NE (library.getImageRegistry(), nullptr);
    EXPECT_EQ (library.getImageRegistry()->getNumImages(), 0);

    const auto folder = installRoom (library, getUserContentFolder (dcSpace), 42);

    const auto room = library.findSpace (42);
    ASSERT_NE (room, nullptr);
    EXPECT_EQ (room->Name, juce::String ("Room 42"));
    EXPECT_EQ (room->folderPath, folder.getFullPathName());
    ASSERT_EQ (room->playbackSystems.size(), 1u);
    // The playback systems are keyed from 1, so the single system sits under key 1.
    EXPECT_EQ (room->playbackSystems.at (1).ID, 420);
    // The tile image name is built from the folder name followed by "_TileImage_jpg".
    EXPECT_EQ (room->TileImage, folder.getFileName() + "_TileImage_jpg");
    EXPECT_EQ (library.findSpace (43), nullptr);
    EXPECT_EQ (library.findHeadphones (42), nullptr);

    // A later store of the identifier replaces the earlier item.
    auto renamed = *room;
    // This copy is stored under the same ID. findSpace then returns the new item while the pointer
    // held earlier keeps the old name, and the map still holds one room.
    renamed.Name = "Renamed";
    Access::storeSpace (library, renamed);
    EXPECT_EQ (library.findSpace (42)->Name, juce::String ("Renamed"));
    EXPECT_EQ (room->Name, juce::String ("Room 42"));
    EXPECT_EQ (library.getSpaces()->size(), 1u);
}

TEST (ContentLibraryLookups, ContentTypePrefersRoomsThenHeadphonesThenCompensations)
{
    OrbisonicDCLoader library (nullptr);

    // IDs 2 and 3 each appear in two maps. The expected results show that rooms take precedence
    // over headphones and headphones over compensations. Profile 5 gives dcNone just as the
    // unknown ID 6 does.
    Access::storeSpace (library, makeRoom (1));
    Access::storeSpace (library, makeRoom (2));
    Access::storeHeadphones (library, makeHeadphones (2));
    Access::storeHeadphones (library, makeHeadphones (3));
    Access::storeCompensation (library, makeCompensation (3));
    Access::storeCompensation (library, makeCompensation (4));
    Access::storeBinauralProfile (library, makeProfile (5, false));

    struct Case { juce::int64 id; int expected; };
    const Case cases[] {
        { 1, dcSpace }, { 2, dcSpace }, { 3, dcHeadphones }, { 4, dcHeadphoneCompensation }, { 5, dcNone }, { 6, dcNone },
    };

    for (const auto& c : cases)
        EXPECT_EQ (library.getContentType (c.id), c.expected) << c.id;

    EXPECT_EQ (library.findCompensation (4)->description.ID, 4);
    EXPECT_EQ (library.findBinauralProfile (5)->description.ID, 5);
    EXPECT_EQ (library.findBinauralProfile (4), nullptr);
}

TEST (ContentLibraryLookups, DefaultSpaceIsTheFirstInstalledRoomSortedFirst)
{
    // The cases establish three rules. A room with sort 0 or with description type 1 never becomes
    // the default. A lower sort wins, so room 2 with sort 2 loses. Among equal sorts the lower ID
    // wins: 7 beats 9 even though 9 was stored first.
    struct Room { juce::int64 id; juce::int64 sort; int type; };
    struct Case { std::vector<Room> rooms; juce::int64 expected; };
    const Case cases[] {
        { {}, 0 },
        { { { 9, 1, 0 }, { 4, 1, 1 }, { 7, 1, 0 }, { 2, 2, 0 } }, 7 },
        { { { 3, 1, 1 }, { 5, 0, 0 } }, 0 },
        { { { 12, 1, 0 } }, 12 },
    };

    for (const auto& c : cases)
    {
        OrbisonicDCLoader library (nullptr);
        for (const auto& r : c.rooms)
            Access::storeSpace (library, makeRoom (r.id, r.sort, r.type));

        const auto found = library.findDefaultSpace();
        // When there is no default, the result is compared as ID 0.
        EXPECT_EQ (found != nullptr ? found->ID : 0, c.expected);
    }
}

TEST (ContentLibraryLookups, ChangesGoThroughTheLibraryAndLeaveHeldItemsAlone)
{
    OrbisonicDCLoader library (nullptr);
    Access::storeSpace (library, makeRoom (1));
    Access::storeHeadphones (library, makeHeadphones (2));

    // Both the item and the whole snapshot are taken before the updates, to show afterwards that
    // updates replace items instead of editing them in place.
    const auto before = library.findSpace (1);
    const auto snapshot = library.getSpaces();

    EXPECT_TRUE (library.updateSpace (1, [] (SpaceContentDescription& room) { room.isNew = true; room.selectedPlaybackSystem = 9; }));
    EXPECT_TRUE (library.updateHeadphones (2, [] (HeadphonesContentDescription& item) { item.isFavourite = true; }));
    // An unknown ID, or an ID that belongs to another kind (1 is a room, not headphones), returns
    // false without ever calling the callback.
    EXPECT_FALSE (library.updateSpace (3, [] (SpaceContentDescription&) { FAIL(); }));
    EXPECT_FALSE (library.updateHeadphones (1, [] (HeadphonesContentDescription&) { FAIL(); }));

    EXPECT_TRUE (library.findSpace (1)->isNew);
    EXPECT_EQ (library.findSpace (1)->selectedPlaybackSystem, 9);
    EXPECT_TRUE (library.findHeadphones (2)->description.isFavourite);
    EXPECT_FALSE (before->isNew);
    EXPECT_FALSE (snapshot->at (1)->isNew);
}

//==================================================================================================
class ContentLibraryDeletion : public ::testing::Test
{
protected:
    /** A factory tree beside the user tree, with a room, a headphone emulation and a profile in
        each; the library holds them all, with render data for every room. */
    void SetUp() override
    {
        // The user folders of every kind are created up front, including news and compensations,
        // so the deletion test can check that each of them is removed.
        for (const auto kind : { dcSpace, dcHeadphones, dcHeadphoneCompensation, dcBinauralProfile, dcNews })
            getUserContentFolder (kind).createDirectory();

        // Room 1 sits in the factory tree, and rooms 2 and 3 sit in the user tree. Render data is
        // keyed by room ID and by system ID (room ID times ten), matching installRoom.
        factoryRoom = installRoom (library, getFactoryContentFolder (dcSpace), 1);
        userRooms[0] = installRoom (library, getUserContentFolder (dcSpace), 2);
        userRooms[1] = installRoom (library, getUserContentFolder (dcSpace), 3);

        for (const juce::int64 id : { 1, 2, 3 })
            Access::storeRenderData (library, id, id * 10, makeRenderData());

        factoryHeadphones = makeItemFolder (getFactoryContentFolder (dcHeadphones), "11_Factory");
        userHeadphones = makeItemFolder (getUserContentFolder (dcHeadphones), "12_User");
        Access::storeHeadphones (library, makeHeadphones (11, factoryHeadphones));
        Access::storeHeadphones (library, makeHeadphones (12, userHeadphones));

        // The default profile lives in the user tree, which shows that pruning spares it because
        // it is the default and not because of where it lives.
        defaultProfile = makeItemFolder (getUserContentFolder (dcBinauralProfile), "21_Default");
        userProfile = makeItemFolder (getUserContentFolder (dcBinauralProfile), "22_User");
        factoryProfile = makeItemFolder (getFactoryContentFolder (dcBinauralProfile), "23_Factory");
        Access::storeBinauralProfile (library, makeProfile (21, true, defaultProfile));
        Access::storeBinauralProfile (library, makeProfile (22, false, userProfile));
        Access::storeBinauralProfile (library, makeProfile (23, false, factoryProfile));

        // The compensation has no folder, and the news list holds one empty item.
        Access::storeCompensation (library, makeCompensation (31));
        Access::storeNews (library, { NewsDescription() });
    }

    // The declaration order sets the order of construction: factoryRoot must exist before roots
    // takes it, and both must exist before the library.
    const juce::File factoryRoot { TestEnvironment::makeTemporaryFolder ("factory") };
    const ScopedContentRoots roots { factoryRoot };
    OrbisonicDCLoader library { nullptr };

    juce::File factoryRoom, userRooms[2], factoryHeadphones, userHeadphones, defaultProfile, userProfile, factoryProfile;
};

TEST_F (ContentLibraryDeletion, DeleteUserContentRemovesTheUserFoldersAndEmptiesTheMaps)
{
    // This writes a file into the news folder so that the deletion has to remove a folder that is
    // not empty.
    ASSERT_TRUE (getUserContentFolder (dcNews).getChildFile ("News.json").replaceWithText ("{}"));

    library.deleteUserContent();

    for (const auto kind : { dcSpace, dcHeadphones, dcHeadphoneCompensation, dcBinauralProfile, dcNews })
        EXPECT_FALSE (PlatformFolders::getProductDocumentsFolder().getChildFile (getUserKindFolderName (kind)).exists()) << (int) kind;

    EXPECT_TRUE (library.getSpaces()->empty());
    EXPECT_TRUE (library.getHeadphones()->empty());
    EXPECT_TRUE (library.getCompensations()->empty());
    EXPECT_TRUE (library.getBinauralProfiles()->empty());
    EXPECT_TRUE (library.getNews().empty());
    EXPECT_FALSE (Access::hasRenderData (library, 1));

    // Factory items are left on disk by the deletion.
    EXPECT_TRUE (factoryRoom.getChildFile ("Description.json").existsAsFile());
    EXPECT_TRUE (factoryHeadphones.isDirectory());
    EXPECT_TRUE (factoryProfile.isDirectory());
}

TEST_F (ContentLibraryDeletion, RoomPruningDeletesOnlyUserItemFolders)
{
    // The caller holds room 2 and a separate render data pair that replaces room 2's render data
    // in the library.
    const auto held = library.findSpace (2);
    LoadedDataPair heldData;
    heldData.data48000 = std::make_shared<const juce::MemoryBlock> (4, true);
    Access::storeRenderData (library, 2, 20, heldData);

    // When every stored ID is listed, nothing is removed.
    library.removeRoomsNotIn ({ 1, 2, 3 });
    EXPECT_EQ (idsInSnapshot (library.getSpaces()), (std::vector<juce::int64> { 1, 2, 3 }));

    // Keeping only room 3 has different effects: factory room 1 leaves the map while its folder
    // stays, user room 2's folder is deleted, and the render data of rooms 1 and 2 is dropped.
    library.removeRoomsNotIn ({ 3 });

    EXPECT_EQ (idsInSnapshot (library.getSpaces()), (std::vector<juce::int64> { 3 }));
    EXPECT_TRUE (factoryRoom.isDirectory());     // a factory room only leaves the map
    EXPECT_FALSE (userRooms[0].exists());
    EXPECT_TRUE (userRooms[1].isDirectory());
    EXPECT_FALSE (Access::hasRenderData (library, 1));
    EXPECT_FALSE (Access::hasRenderData (library, 2));
    EXPECT_TRUE (Access::hasRenderData (library, 3));

    // What a caller still holds outlives the pruning.
    EXPECT_EQ (held->ID, 2);
    EXPECT_EQ (heldData.data48000->getSize(), 4u);

    // An empty list removes every room and deletes the remaining user folder, but the kind folder
    // itself remains.
    library.removeRoomsNotIn ({});
    EXPECT_TRUE (library.getSpaces()->empty());
    EXPECT_FALSE (userRooms[1].exists());
    EXPECT_TRUE (getUserContentFolder (dcSpace).isDirectory());
}

TEST_F (ContentLibraryDeletion, PruningNeverDeletesOutsideTheUserKindFolder)
{
    // These rooms point to folders that are not direct item folders in the user Spaces folder: the
    // kind folder itself, a nested folder, the documents folder, another kind's folder and a
    // relative path. Pruning drops all of them from the map and deletes none of them.
    const auto userSpaces = getUserContentFolder (dcSpace);
    const auto nested = userSpaces.getChildFile ("5_Outer/6_Inner");
    ASSERT_TRUE (nested.getChildFile ("Description.json").create().wasOk());
    const auto documents = PlatformFolders::getDocumentsFolder();
    const auto otherKind = makeItemFolder (getUserContentFolder (dcHeadphones), "7_Elsewhere");

    Access::storeSpace (library, makeRoom (4, 0, 0, userSpaces));
    Access::storeSpace (library, makeRoom (6, 0, 0, nested));
    Access::storeSpace (library, makeRoom (8, 0, 0, documents));
    Access::storeSpace (library, makeRoom (9, 0, 0, otherKind));
    auto relative = makeRoom (10);
    relative.folderPath = "Spaces/10_Relative";
    Access::storeSpace (library, relative);

    library.removeRoomsNotIn ({});

    EXPECT_TRUE (library.getSpaces()->empty());
    EXPECT_TRUE (userSpaces.isDirectory());
    EXPECT_TRUE (nested.getChildFile ("Description.json").existsAsFile());
    EXPECT_TRUE (documents.isDirectory());
    EXPECT_TRUE (otherKind.isDirectory());
    EXPECT_TRUE (factoryRoom.isDirectory());
}

TEST_F (ContentLibraryDeletion, HeadphoneAndProfilePruningKeepListedAndDefaultItems)
{
    // Headphones 11 leave the map, but because they are factory items their folder stays.
    library.removeHeadphonesNotIn ({ 12 });
    EXPECT_EQ (idsInSnapshot (library.getHeadphones()), (std::vector<juce::int64> { 12 }));
    EXPECT_TRUE (factoryHeadphones.isDirectory());

    // Headphones 12 are user content, so dropping them deletes their folder as well.
    library.removeHeadphonesNotIn ({});
    EXPECT_TRUE (library.getHeadphones()->empty());
    EXPECT_FALSE (userHeadphones.exists());

    // An empty list still keeps default profile 21. User profile 22 is deleted, and factory
    // profile 23 leaves the map while its folder stays.
    library.removeBinauralProfilesNotIn ({});
    EXPECT_EQ (idsInSnapshot (library.getBinauralProfiles()), (std::vector<juce::int64> { 21 }));
    EXPECT_TRUE (defaultProfile.isDirectory());
    EXPECT_FALSE (userProfile.exists());
    EXPECT_TRUE (factoryProfile.isDirectory());

    // Pruning one kind leaves the maps of the other kinds unchanged.
    EXPECT_EQ (idsInSnapshot (library.getSpaces()), (std::vector<juce::int64> { 1, 2, 3 }));
    EXPECT_EQ (library.getCompensations()->size(), 1u);
}

//==================================================================================================
TEST (ContentLibraryThreads, LookupsStayConsistentWhileOtherThreadsChangeTheMaps)
{
    // Three readers run against one writer and one pruner. A reader counts an inconsistency
    // whenever an item's ID differs from the ID it was found under, or the default room's sort is
    // not 1. It also appends load messages so that the message list is exercised under contention.
    OrbisonicDCLoader library (nullptr);
    std::atomic<bool> stop { false };
    std::atomic<int> inconsistencies { 0 };

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
    {
        readers.emplace_back ([&]
        {
            while (! stop.load())
            {
                for (juce::int64 id = 1; id <= 20; ++id)
                {
                    if (const auto room = library.findSpace (id); room != nullptr && room->ID != id)
                        ++inconsistencies;

                    (void) library.getContentType (id);
                }

                if (const auto room = library.findDefaultSpace(); room != nullptr && room->Sort != 1)
                    ++inconsistencies;

                const auto headphones = library.getHeadphones();
                for (const auto& [id, item] : *headphones)
                    if (item->description.ID != id)
                        ++inconsistencies;

                (void) library.getNews();
                appendContentLoadMessage ("reader");
            }
        });
    }

    // In each of 200 rounds the writer stores rooms 1 to 20 with sort ID mod 3 and headphones 101
    // to 120, toggles isNew on each room, and then prunes back to rooms 1 to 3 with no headphones.
    std::thread writer ([&]
    {
        for (int round = 0; round < 200; ++round)
        {
            for (juce::int64 id = 1; id <= 20; ++id)
            {
                Access::storeSpace (library, makeRoom (id, id % 3));
                Access::storeHeadphones (library, makeHeadphones (id + 100));
                library.updateSpace (id, [] (SpaceContentDescription& room) { room.isNew = ! room.isNew; });
            }

            Access::storeNews (library, { NewsDescription() });
            library.removeRoomsNotIn ({ 1, 2, 3 });
            library.removeHeadphonesNotIn ({});
        }
    });

    // The pruner clears the profiles and adds one each round, making it the default on even
    // rounds, and it keeps replacing the render data of room 1, system 10.
    std::thread pruner ([&]
    {
        for (int round = 0; round < 200; ++round)
        {
            library.removeBinauralProfilesNotIn ({});
            Access::storeBinauralProfile (library, makeProfile (round, round % 2 == 0));
            Access::storeRenderData (library, 1, 10, makeRenderData());
        }
    });

    writer.join();
    pruner.join();
    // The readers are stopped only after both changing threads have finished, so they run for the
    // whole period of changes.
    stop = true;
    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ (inconsistencies.load(), 0);
    // The final round's pruning leaves exactly rooms 1 to 3.
    EXPECT_EQ (idsInSnapshot (library.getSpaces()), (std::vector<juce::int64> { 1, 2, 3 }));
    // The message list is shared across tests, so the readers' entries are cleared here.
    ContentLoadMessages::clear();
}

TEST (ContentLoadMessageList, CollectsTextsFromSeveralThreads)
{
    // The list is cleared first because earlier tests may have left messages in it.
    ContentLoadMessages::clear();

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([t]
        {
            for (int i = 0; i < 250; ++i)
                appendContentLoadMessage ("Could not parse " + juce::String (t) + "/" + juce::String (i));
        });

    for (auto& thread : threads)
        thread.join();

    const auto messages = ContentLoadMessages::getAll();
    EXPECT_EQ (messages.size(), 1000);
    // The last message of the last thread must be present.
    EXPECT_TRUE (messages.contains ("Could not parse 3/249"));

    ContentLoadMessages::clear();
    EXPECT_TRUE (ContentLoadMessages::getAll().isEmpty());
}
