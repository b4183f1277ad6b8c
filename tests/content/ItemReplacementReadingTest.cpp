#include "ContentTestSupport.h"

#include "content/ContentFolders.h"
#include "content/InstallFiles.h"
#include "platform/SharedFileLock.h"
#include "support/TestEnvironment.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/RenderDataGenerator.h"
#include "tools/fixtures/RenderDataWriter.h"

#include <gtest/gtest.h>

#include <iostream>

using ContentTestSupport::ScopedContentRoots;
using ContentTestSupport::toFile;
using ContentTestSupport::toPath;

namespace
{
    /** Names the control folder of the process that replaces the room. */
    constexpr const char* replacerVariable = "VS_TEST_ROOM_REPLACER";

    constexpr juce::int64 hallId = 11, hallSystemId = 111;

    /** The room that is replaced over and over: one playback system with its render data. */
    fixtures::ContentTreeWriter::Room hallRoom()
    {
        fixtures::ContentTreeWriter::Room room;
        room.id = hallId;
        room.name = "Hall";
        room.playbackSystems = { { "Stereo_Speakers.json", hallSystemId, "Stereo", "Stereo.png", "stereo" } };
        room.renderData = fixtures::RenderDataWriter::writeRoom (
            fixtures::RenderDataGenerator::makeRoom (4, 2, 1, fixtures::RenderDataGenerator::Shape::delta));
        return room;
    }

    /** The replacement as an installation makes it where the file system cannot swap two folders
        (or an earlier installer): the new copy built aside, the old folder parked, the new one
        renamed into its place, the parked one removed. */
    bool replaceByTwoRenames (const juce::File& prepared, const juce::File& kindFolder, const juce::String& name)
    {
        const auto target = kindFolder.getChildFile (name);
        const auto staging = kindFolder.getChildFile (InstallFiles::stagingName (name));
        const auto parked = kindFolder.getChildFile (InstallFiles::replacedName (name));

        return prepared.copyDirectoryTo (staging) && InstallFiles::rename (target, parked)
            && InstallFiles::rename (staging, target) && InstallFiles::removeTree (parked);
    }

    /** The replacements of the reading test: 400, or VS_TEST_REPLACEMENTS (for measuring). */
    int replacementRounds()
    {
        return juce::jmax (2, juce::SystemStats::getEnvironmentVariable ("VS_TEST_REPLACEMENTS", "400").getIntValue());
    }
}

// The other host of the test below, a process of its own: replaces the room folder named in its
// control folder as often as told, under the kind folder's installation lock, every other time
// in one swap (as the installer does) and else by two renames, and writes how often it did.
// Skipped unless that test started this program.
TEST (ItemReplacementPeer, DISABLED_ReplacesTheRoomAgainAndAgain)
{
    const char* control = std::getenv (replacerVariable);

    if (control == nullptr)
        GTEST_SKIP() << "run by AFreshLibraryLoadsTheRoomWhileAnotherProcessReplacesItOverAndOver";

    const juce::File folder (juce::String::fromUTF8 (control));
    const auto target = juce::File (folder.getChildFile ("target").loadFileAsString());
    const auto rounds = folder.getChildFile ("rounds").loadFileAsString().getIntValue();
    const auto prepared = toFile (fixtures::ContentTreeWriter::writeRoom (toPath (TestEnvironment::makeTemporaryFolder ("new")), hallRoom()));
    const auto kindFolder = target.getParentDirectory();
    ASSERT_TRUE (folder.getChildFile ("ready").create().wasOk());

    int replaced = 0;

    for (; replaced < rounds; ++replaced)
    {
        const SharedFileLock installation (kindFolder);
        ASSERT_TRUE (installation.isLocked());
        ASSERT_TRUE (replaced % 2 == 0 ? InstallFiles::placeFolder (prepared, kindFolder, target.getFileName(), false)
                                       : replaceByTwoRenames (prepared, kindFolder, target.getFileName()));
    }

    ASSERT_TRUE (folder.getChildFile ("done").replaceWithText (juce::String (replaced)));
}

// Another host repairs or updates the room again and again while this one starts instances:
// each reads the library afresh and loads the room's render data.
TEST (ContentLibraryDuringReplacement, AFreshLibraryLoadsTheRoomWhileAnotherProcessReplacesItOverAndOver)
{
    const ScopedContentRoots roots;
    const auto target = toFile (fixtures::ContentTreeWriter::writeRoom (toPath (getUserContentFolder (dcSpace)), hallRoom()));
    const auto control = TestEnvironment::makeTemporaryFolder ("replacer");
    const auto rounds = replacementRounds();
    ASSERT_TRUE (control.getChildFile ("target").replaceWithText (target.getFullPathName()));
    ASSERT_TRUE (control.getChildFile ("rounds").replaceWithText (juce::String (rounds)));

    juce::ChildProcess replacer;
    ASSERT_TRUE (TestEnvironment::startChildTest (replacer, "ItemReplacementPeer.DISABLED_ReplacesTheRoomAgainAndAgain",
                                                  replacerVariable, control));

    for (int waited = 0; waited < 60000 && ! control.getChildFile ("ready").exists() && replacer.isRunning(); waited += 5)
        juce::Thread::sleep (5);

    int loads = 0, notListed = 0, hiddenListed = 0, dataUnread = 0, loadedLater = 0, readLater = 0;
    juce::StringArray hiddenFolders;

    while (! control.getChildFile ("done").exists() && replacer.isRunning())
    {
        OrbisonicDCLoader library (nullptr);
        library.loadAll();
        ++loads;

        // A folder parked aside for longer than the library waits (the other process held up
        // between its two renames, as on a loaded machine) is loaded by the instance's start-up
        // routine once the installation has ended, as here.
        if (library.findSpace (hallId) == nullptr && library.loadItemsBeingReplaced (60000, [] { return false; }))
            ++loadedLater;

        const auto room = library.findSpace (hallId);

        if (room == nullptr)
        {
            ++notListed;
        }
        else if (const auto folderName = juce::File (room->folderPath).getFileName(); folderName.startsWith ("."))
        {
            ++hiddenListed;
            hiddenFolders.addIfNotAlreadyThere (folderName);
        }
        else if (! library.loadRoomRenderData (hallId, hallSystemId))
        {
            // Likewise for its render data: a room whose load failed loads again when it is chosen
            // again, here once the installation has ended.
            if (const SharedFileLock installation (target.getParentDirectory(), 60000);
                installation.isLocked() && library.loadRoomRenderData (hallId, hallSystemId))
                ++readLater;
            else
                ++dataUnread;
        }
    }

    const auto output = replacer.readAllProcessOutput();
    EXPECT_TRUE (replacer.waitForProcessToFinish (60000));
    EXPECT_EQ (replacer.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;

    const auto replacements = control.getChildFile ("done").loadFileAsString().getIntValue();
    std::cout << "fresh library loads: " << loads << " during " << replacements << " replacements; not listed: " << notListed
              << ", listed from a hidden folder: " << hiddenListed << ", render data unread: " << dataUnread
              << ", listed once the installation ended: " << loadedLater << ", render data read once it ended: " << readLater << std::endl;

    EXPECT_EQ (replacements, rounds);
    EXPECT_GT (loads, 0);
    EXPECT_EQ (notListed, 0);
    EXPECT_EQ (hiddenListed, 0) << hiddenFolders.joinIntoString (", ");
    EXPECT_EQ (dataUnread, 0);
    EXPECT_TRUE (target.isDirectory());
}

// An update under a new name installs the room's new folder and removes the old one while an
// instance holds the room as it was read.
TEST (ContentLibraryDuringReplacement, ARoomWhoseFolderAnUpdateRenamedLoadsItsRenderDataFromTheNewFolder)
{
    const ScopedContentRoots roots;
    const auto spaces = getUserContentFolder (dcSpace);
    const auto old = toFile (fixtures::ContentTreeWriter::writeRoom (toPath (spaces), hallRoom()));

    OrbisonicDCLoader library (nullptr);
    library.loadAll();
    ASSERT_NE (library.findSpace (hallId), nullptr);

    auto renamed = hallRoom();
    renamed.name = "Great Hall";
    const auto updated = toFile (fixtures::ContentTreeWriter::writeRoom (toPath (spaces), renamed));
    ASSERT_NE (updated, old);
    ASSERT_TRUE (InstallFiles::removeTree (old));

    EXPECT_TRUE (library.loadRoomRenderData (hallId, hallSystemId));
    EXPECT_EQ (library.findSpace (hallId)->folderPath, updated.getFullPathName());
    EXPECT_EQ (library.findSpace (hallId)->Name, juce::String ("Great Hall"));
}
