// Downloads and installations into a disk that fills meanwhile (past the free-space check: another
// program fills it while the download runs; the reserve kept free is 0 here). The disk is made
// full with a file-size limit, which holds for every write of the process: the rows differ by
// which write crosses it, the archive's in the download cache or that of an entry the
// installation unpacks.

#include "DownloadTestSupport.h"

#include "content/InstallFiles.h"
#include "content/ItemInstaller.h"
#include "support/FileSizeLimit.h"
#include "support/OtherProcessLock.h"
#include "support/SmallFileSystem.h"
#include "tools/fixtures/CompensationsBinWriter.h"
#include "tools/fixtures/ScopedEnvironment.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace DownloadTestSupport;
using ContentTestSupport::toPath;
using Writer = fixtures::ContentTreeWriter;

namespace
{
    /** A text file of a megabyte that an archive carries in a few kilobytes. */
    constexpr const char* notesName = "Notes.txt";
    constexpr juce::int64 notesSize = 1024 * 1024;

    /** The limit that the notes cross and nothing else of an item's download does. */
    constexpr juce::int64 entryLimit = notesSize / 2;

    juce::String systemText (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
    }

    /** What the download cache holds besides its lock files, by name. */
    juce::StringArray cacheEntries()
    {
        juce::StringArray names;

        for (const auto& [path, bytes] : contentOf (PlatformFolders::getDownloadsFolder()))
            names.add (path);

        return names;
    }

    /** One downloadable item: its archive, with the notes in its folder, and its record. */
    struct Item
    {
        const char* name = "";
        juce::int64 id = 0;
        eDCType kind = dcNone;
        juce::MemoryBlock archive;
        ContentDescriptionVariant record;
    };

    void addNotes (const juce::File& itemFolder)
    {
        const juce::String line ("Notes on this item, which the archive keeps compressed.\n");
        const auto notes = juce::String::repeatedString (line, (int) (notesSize / line.length()) + 1).substring (0, (int) notesSize);
        ASSERT_TRUE (itemFolder.getChildFile (notesName).replaceWithText (notes, false, false, nullptr));
    }

    /** The item with the notes in its folder, as an archive. */
    Item withNotes (const char* name, const SourceItem& item)
    {
        addNotes (item.source);
        return { name, item.id, item.kind, zipFolder (item.source, "Item"), item.record };
    }

    Item bundleItem()
    {
        const auto source = TestEnvironment::makeTemporaryFolder ("item");
        fixtures::CompensationsBinWriter::writeFile (toPath (source.getChildFile ("compensations.bin")),
                                                     fixtures::CompensationsBinWriter::makeFile ({ 3 }));
        Writer::writeCompensationList (toPath (source.getChildFile ("compensations.json")),
                                       { { 3, 1, "Pro 3", "CD", "c3" } });
        addNotes (source);

        HeadphoneCompensationBundleDescription record;
        record.ID = 1;
        record.Version = 4;
        record.Name = "Compensations";
        return { "compensation bundle", 1, dcHeadphoneCompensationBundle, zipFolder (source, "Item"), record };
    }

    class FullDiskDownloadTest : public DownloadFixture
    {
    protected:
        void SetUp() override
        {
            DownloadFixture::SetUp();

            ArchiveUnpacker::Limits limits;
            limits.minimumFreeSpace = 0;
            manager->setArchiveLimits (limits);
        }

        /** Downloads the item as the processor asks for it, and collects its result. */
        DownloadResult download (const Item& item, const juce::URL& url)
        {
            juce::StringArray errors;
            EXPECT_EQ (manager->startDownload (item.id, item.kind, url, errors, item.record), 0) << errors.joinIntoString ("; ");

            const auto result = waitForResult (item.id);
            collect (item.id);
            return result;
        }
    };
}

//==================================================================================================
TEST_F (FullDiskDownloadTest, ADiskThatFillsDuringADownloadIsNamedWithTheFileAndLeavesEverythingAsItWas)
{
    const auto documents = PlatformFolders::getProductDocumentsFolder();
    const Item items[] { withNotes ("room", hallRoomItem()), withNotes ("headphone emulation", closedHeadphonesItem()),
                         withNotes ("binaural profile", personalProfileItem()), bundleItem() };
    const auto& outcome = *::testing::UnitTest::GetInstance()->current_test_info()->result();
    int rowsPassed = 0;

    for (const auto& item : items)
    {
        ASSERT_LT ((juce::int64) item.archive.getSize(), entryLimit) << item.name;
        const auto url = serve ("item-" + juce::String (item.id) + ".zip", item.archive);
        const auto downloadFolder = OrbisonicDCParserDownloader::getItemDownloadFolder (item.id);

        for (const bool repair : { false, true })
        {
            for (const bool archiveTooLarge : { false, true })
            {
                SCOPED_TRACE (juce::String (item.name) + (repair ? ", repair at the installed version" : ", new")
                              + (archiveTooLarge ? ", the cache full" : ", the documents full"));
                const auto failuresBefore = outcome.total_part_count();

                documents.deleteRecursively();

                if (repair)
                    ASSERT_TRUE (download (item, url).installed);

                const auto before = contentOf (documents);
                const auto cacheBefore = cacheEntries();

                // The archive cannot be stored whole, or the notes cannot be unpacked whole.
                DownloadResult result;
                {
                    const FileSizeLimit diskFull (archiveTooLarge ? (rlim_t) item.archive.getSize() / 2 : (rlim_t) entryLimit);
                    result = download (item, url);
                }

                const auto file = archiveTooLarge ? downloadFolder.getChildFile ("item-" + juce::String (item.id) + ".zip")
                                                  : downloadFolder.getChildFile (juce::String (ItemInstaller::unpackFolderName) + "/Item/" + notesName);
                EXPECT_FALSE (result.installed);
                EXPECT_FALSE (result.versionUpdated);
                EXPECT_EQ (result.message, "Could not write the file " + file.getFullPathName() + ": " + systemText (EFBIG));

                // Everything installed byte for byte as before, nothing installed in part, nothing
                // hidden left in the kind folders, and nothing left in the cache.
                EXPECT_EQ (contentOf (documents), before);
                EXPECT_EQ (cacheEntries(), cacheBefore);

                // With room again, a second try installs the item (or, for a repair, finds it whole).
                const auto again = download (item, url);
                EXPECT_TRUE (again.installed) << again.message;

                if (repair)
                    EXPECT_EQ (contentOf (documents), before);
                else if (item.kind == dcHeadphoneCompensationBundle)
                    EXPECT_TRUE (again.versionUpdated);
                else
                    EXPECT_TRUE (juce::File (again.message).getChildFile (notesName).getSize() == notesSize) << again.message;

                EXPECT_EQ (cacheEntries(), cacheBefore);

                rowsPassed += outcome.total_part_count() == failuresBefore ? 1 : 0;
            }
        }
    }

    std::printf ("full disk rows passed: %d of 16\n", rowsPassed);
}

// Download folders that earlier runs left in the cache (a crash, a closed host) go at the next
// start, except those a download, preview or news item of another instance or host holds, and
// what is no download folder.
TEST_F (FullDiskDownloadTest, TheStartUpTidyingRemovesDownloadFoldersLeftBeforeButNoneInUse)
{
    const auto cache = PlatformFolders::getDownloadsFolder();
    const auto leave = [&cache] (const juce::String& name)
    {
        const auto file = cache.getChildFile (name + "/unzip/Item/Notes.txt");
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (file.replaceWithText ("left"));
    };

    const juce::StringArray abandoned { "46", "46-2", "47-16", "-5" };
    const juce::StringArray notDownloadFolders { "0046", "46-1", "46-17", "+46", "notes" };

    for (const auto& name : abandoned)
        leave (name);

    for (const auto& name : notDownloadFolders)
        leave (name);

    // Held right now by another host's download, and by one of this process.
    leave ("48");
    const OtherProcessLock otherHost (cache.getChildFile ("48"));
    ASSERT_TRUE (otherHost.isHeld());
    juce::File held;
    const auto ours = ItemInstaller::holdDownloadFolder (49, held);
    ASSERT_NE (ours, nullptr);
    leave (held.getFileName());

    ItemInstaller::removeAbandonedDownloadFolders();

    for (const auto& name : abandoned)
        EXPECT_FALSE (cache.getChildFile (name).exists()) << name;

    for (const auto& name : notDownloadFolders)
        EXPECT_TRUE (cache.getChildFile (name + "/unzip/Item/Notes.txt").existsAsFile()) << name;

    EXPECT_TRUE (cache.getChildFile ("48/unzip/Item/Notes.txt").existsAsFile());
    EXPECT_TRUE (held.getChildFile ("unzip/Item/Notes.txt").existsAsFile());

    for (const auto& name : notDownloadFolders)
        InstallFiles::removeTree (cache.getChildFile (name));

    InstallFiles::removeTree (cache.getChildFile ("48"));
    InstallFiles::removeTree (held);
}

// The compensation bundle's two files go into place together: a disk that takes the filter file
// but not the description leaves neither new file, whether a bundle was installed (it stays as it
// was, byte for byte) or none was (none is).
TEST_F (FullDiskDownloadTest, FilesPutInPlaceTogetherAreAllOrNoneOnAFullDisk)
{
    const auto downloaded = TestEnvironment::makeTemporaryFolder ("bundle");
    const auto binary = downloaded.getChildFile ("compensations.bin");
    const auto description = downloaded.getChildFile ("CompensationsBundle.json");
    ASSERT_TRUE (binary.replaceWithText (juce::String::repeatedString ("f", 4 * 1024)));
    ASSERT_TRUE (description.replaceWithText (juce::String::repeatedString ("d", 64 * 1024)));

    for (const bool installed : { false, true })
    {
        SCOPED_TRACE (installed ? "a bundle installed" : "none installed");
        const auto folder = TestEnvironment::makeTemporaryFolder ("Compensations");
        const auto binaryTarget = folder.getChildFile (binary.getFileName());
        const auto descriptionTarget = folder.getChildFile (description.getFileName());

        if (installed)
        {
            ASSERT_TRUE (binaryTarget.replaceWithText ("old filters"));
            ASSERT_TRUE (descriptionTarget.replaceWithText ("{ \"Version\": 3 }"));
        }

        const auto before = snapshotOf (folder);
        const std::vector<std::pair<juce::File, juce::File>> files { { binary, binaryTarget }, { description, descriptionTarget } };
        InstallFiles::CopyFailure failure;
        bool placed = true;

        {
            const FileSizeLimit diskFull (8 * 1024);
            placed = InstallFiles::replaceFilesWithCopies (files, &failure);
        }

        EXPECT_FALSE (placed);
        EXPECT_EQ (failure.file, descriptionTarget);
        EXPECT_EQ (failure.reason, systemText (EFBIG));
        EXPECT_EQ (snapshotOf (folder), before);

        // With room again both are placed.
        ASSERT_TRUE (InstallFiles::replaceFilesWithCopies (files, &failure)) << failure.reason;
        EXPECT_TRUE (InstallFiles::haveSameContent (binary, binaryTarget));
        EXPECT_TRUE (InstallFiles::haveSameContent (description, descriptionTarget));
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 2);
    }
}

// The same downloads of new items with the documents and the download cache on small file systems
// of their own, as a user may have them, each filled to a page of room in turn (after the
// free-space checks, as by another program): the item is then copied into the documents (another
// file system), and the bundle's filter file fits where its description does not. Runs where the
// test may mount a file system.
TEST_F (FullDiskDownloadTest, NewItemsOnSmallFileSystemsFilledToTheBrimAreNamedAndLeaveNothing)
{
    const auto root = TestEnvironment::makeTemporaryFolder ("small");
    SmallFileSystem documentsDisk (root.getChildFile ("documents"), 16 * 1024), cacheDisk (root.getChildFile ("cache"), 16 * 1024);

    if (! documentsDisk.isMounted() || ! cacheDisk.isMounted())
        GTEST_SKIP() << "no file system can be mounted here: " << std::strerror (errno);

    const ScopedEnvironment documentsFolder ("VS_DOCUMENTS_DIR", root.getChildFile ("documents").getFullPathName().toRawUTF8());
    const ScopedEnvironment cacheFolder ("VS_CACHE_DIR", root.getChildFile ("cache").getFullPathName().toRawUTF8());
    runBounded ("replacing the download manager", [this] { manager.reset(); });
    manager = makeManager();

    // The free-space checks pass, as they would before another program filled the disk.
    ArchiveUnpacker::Limits limits;
    limits.minimumFreeSpace = std::numeric_limits<juce::int64>::min() / 2;
    manager->setArchiveLimits (limits);

    const auto documents = PlatformFolders::getProductDocumentsFolder();
    const Item items[] { withNotes ("room", hallRoomItem()), withNotes ("headphone emulation", closedHeadphonesItem()),
                         withNotes ("binaural profile", personalProfileItem()), bundleItem() };
    const auto noSpace = ": " + systemText (ENOSPC);

    for (const auto& item : items)
    {
        const auto url = serve ("item-" + juce::String (item.id) + ".zip", item.archive);

        for (auto* full : { &documentsDisk, &cacheDisk })
        {
            SCOPED_TRACE (juce::String (item.name) + (full == &documentsDisk ? ", the documents full" : ", the cache full"));

            for (const auto& kind : { dcSpace, dcHeadphones, dcHeadphoneCompensation, dcBinauralProfile })
                if (InstallFiles::removeTree (getUserContentFolder (kind)))
                    getUserContentFolder (kind);

            const auto before = contentOf (documents);
            const auto cacheBefore = cacheEntries();
            ASSERT_TRUE (full->fill (4096));

            const auto result = download (item, url);
            full->fill (-1);

            const auto folder = full == &documentsDisk ? documents : OrbisonicDCParserDownloader::getItemDownloadFolder (item.id);
            EXPECT_FALSE (result.installed);
            EXPECT_TRUE (result.message.contains (folder.getFullPathName() + "/")) << result.message;
            EXPECT_TRUE (result.message.endsWith (noSpace)) << result.message;
            EXPECT_EQ (contentOf (documents), before);
            EXPECT_EQ (cacheEntries(), cacheBefore);

            const auto again = download (item, url);
            EXPECT_TRUE (again.installed) << again.message;
            EXPECT_EQ (cacheEntries(), cacheBefore);
        }
    }

    // The manager over these folders goes before they do.
    runBounded ("destroying the download manager", [this] { manager.reset(); });
}
