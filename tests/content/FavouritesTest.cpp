/*
 * Checks how OrbisonicDCLoader keeps favourites in one XML file per content kind: the exact bytes
 * it writes, what it accepts or rejects when reading, and how several libraries, threads or a lock
 * held by another process end up sharing one file. Each test gets fresh content folders from
 * ScopedContentRoots and puts rooms into the library through the test access class. It then
 * changes favourites and compares the file's bytes with the layout fileWith builds, often reading
 * them back through a second loader. The cases with other processes or threads poll through
 * OtherProcessLock::eventually, because those writes can land after the call that caused them has
 * returned.
 */
#include "ContentTestSupport.h"

#include "content/ContentFolders.h"
#include "support/OtherProcessLock.h"
#include "support/RecordingLogger.h"
#include "tools/fixtures/HostileTexts.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using ContentTestSupport::ScopedContentRoots;
using ContentTestSupport::makeRoom;
using Access = OrbisonicDCLoaderTestAccess;

namespace
{
    // The favourites file as the framework's XML writer lays it out: declaration, a blank line,
    // CR LF line ends, children indented by two spaces.
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

    // Builds the expected file text. For { "<a/>" } it gives the header, "<Favourites>\r\n", "
    // <a/>\r\n" and "</Favourites>\r\n". An empty list gives the self-closing "<Favourites/>"
    // root, which is what a file with no favourites holds.
    std::string fileWith (const std::vector<std::string>& children)
    {
        if (children.empty())
            return header + "<Favourites/>\r\n";

        std::string text = header + "<Favourites>\r\n";
        for (const auto& child : children)
            text += "  " + child + "\r\n";
        return text + "</Favourites>\r\n";
    }

    // A missing or empty file gives an empty string, so a comparison with an expected text fails
    // rather than throws.
    std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block.isEmpty() ? std::string() : std::string ((const char*) block.getData(), block.getSize());
    }

    // makeRoom's own name shows up as "Room N" in the expected files, so this override is used
    // wherever a test needs a name of its own.
    SpaceContentDescription namedRoom (juce::int64 id, const juce::String& name)
    {
        auto room = makeRoom (id);
        room.Name = name;
        return room;
    }
}

//==================================================================================================
TEST (ContentLibraryFavourites, FilesHoldTheBytesTheFrameworksXmlWriterGives)
{
    // change is applied to a freshly filled library, and expected is the whole favourites file it
    // must leave behind.
    struct Case
    {
        const char* what;
        std::function<void (OrbisonicDCLoader&)> change;
        std::string expected;
    };

    // 2^53 is 9007199254740992, so this value has no exact double; writing it back digit for digit
    // shows identifiers stay 64-bit integers.
    const juce::int64 large = 9007199254740993;   // above 2^53: no trip through a double

    // The expected texts show the rules: entries sorted by identifier (-4 before the large one),
    // elements renumbered fav0, fav1 in that order, XML entities for &, quotes and angle brackets,
    // é as &#233;, and an empty Name for an item that is not installed.
    const Case cases[] {
        { "one room", [] (OrbisonicDCLoader& l) { l.setSpaceFavourite (12, true); },
          fileWith ({ "<fav0 ID=\"12\" Name=\"Hall\"/>" }) },
        { "in identifier order", [] (OrbisonicDCLoader& l) { l.setSpaceFavourite (7, true); l.setSpaceFavourite (3, true); },
          fileWith ({ "<fav0 ID=\"3\" Name=\"Room 3\"/>", "<fav1 ID=\"7\" Name=\"Seventh &amp; &quot;last&quot; &lt;room&gt; caf&#233;\"/>" }) },
        { "last one turned off", [] (OrbisonicDCLoader& l) { l.setSpaceFavourite (12, true); l.setSpaceFavourite (12, false); },
          fileWith ({}) },
        { "large identifiers", [large] (OrbisonicDCLoader& l) { l.setSpaceFavourite (large, true); l.setSpaceFavourite (-4, true); },
          fileWith ({ "<fav0 ID=\"-4\" Name=\"Room -4\"/>", "<fav1 ID=\"9007199254740993\" Name=\"Room 9007199254740993\"/>" }) },
        { "not installed", [] (OrbisonicDCLoader& l) { l.setSpaceFavourite (99, true); },
          fileWith ({ "<fav0 ID=\"99\" Name=\"\"/>" }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case needs its own folders, or the file written by the previous case would be read
        // into this one.
        const ScopedContentRoots roots;

        OrbisonicDCLoader library (nullptr);
        Access::storeSpace (library, namedRoom (12, "Hall"));
        Access::storeSpace (library, makeRoom (3));
        Access::storeSpace (library, namedRoom (7, juce::CharPointer_UTF8 ("Seventh & \"last\" <room> caf\xc3\xa9")));
        Access::storeSpace (library, makeRoom (-4));
        // All five rooms are stored before the change, so each name in the file comes from the
        // library's record of the item.
        Access::storeSpace (library, makeRoom (large));

        c.change (library);
        EXPECT_EQ (bytesOf (getFavouritesFile (dcSpace)), c.expected);
        // Only the file of the changed kind may come into being.
        EXPECT_FALSE (getFavouritesFile (dcHeadphones).exists());

        // What was written reads back as the same favourites, names included.
        OrbisonicDCLoader reader (nullptr);
        reader.loadFavourites (dcSpace);
        // Deleting the file first makes sure the bytes compared next come from the reader's memory
        // and not from the old file.
        getFavouritesFile (dcSpace).deleteFile();
        ASSERT_TRUE (reader.saveFavourites (dcSpace));
        EXPECT_EQ (bytesOf (getFavouritesFile (dcSpace)), c.expected);
    }
}

TEST (ContentLibraryFavourites, HeadphoneFavouritesHaveTheirOwnFileAndMarks)
{
    const ScopedContentRoots roots;
    OrbisonicDCLoader library (nullptr);

    LoadedHeadphones phones;
    phones.description.ID = 21;
    phones.description.Name = "Phones";
    Access::storeHeadphones (library, phones);
    Access::storeSpace (library, makeRoom (21));

    // Identifier 21 is both a room and a headphone emulation here, which shows the two kinds keep
    // separate marks.
    library.setHeadphonesFavourite (21, true);

    EXPECT_EQ (bytesOf (getFavouritesFile (dcHeadphones)), fileWith ({ "<fav0 ID=\"21\" Name=\"Phones\"/>" }));
    EXPECT_TRUE (library.isHeadphonesFavourite (21));
    EXPECT_FALSE (library.isSpaceFavourite (21));
    EXPECT_TRUE (library.findHeadphones (21)->description.isFavourite);
    EXPECT_FALSE (library.findSpace (21)->isFavourite);
    EXPECT_FALSE (getFavouritesFile (dcSpace).exists());

    library.setHeadphonesFavourite (21, false);
    EXPECT_FALSE (library.findHeadphones (21)->description.isFavourite);
    // Removing the last favourite rewrites the file with an empty root; it does not delete the
    // file.
    EXPECT_EQ (bytesOf (getFavouritesFile (dcHeadphones)), fileWith ({}));
}

TEST (ContentLibraryFavourites, ReadingKeepsTheFirstOfAnIdentifierAndMarksInstalledItems)
{
    struct Case
    {
        const char* what;
        std::string file;
        // Only these seven identifiers are checked, so any other identifier in a file is ignored
        // by the test.
        std::vector<juce::int64> favourites;   // of the identifiers 1 .. 5, -1 and 0
        std::string savedAgain;                // empty: nothing to compare
    };

    // A wrong root reads as no favourites, and a save then writes an empty file. A repeated
    // identifier keeps its first name. Elements of any name count: a missing ID becomes -1, the
    // text "abc" becomes 0 and a missing Name becomes empty. Deep nesting, bytes that are not
    // UTF-8, processing instructions and entity declarations make the whole file count as empty.
    const Case cases[] {
        { "other root", "<Favs><fav0 ID=\"1\" Name=\"A\"/></Favs>", {}, fileWith ({}) },
        { "not XML", "ID=1", {}, {} },
        { "duplicate identifier", "<Favourites><fav0 ID=\"5\" Name=\"First\"/><fav1 ID=\"5\" Name=\"Second\"/></Favourites>",
          { 5 }, fileWith ({ "<fav0 ID=\"5\" Name=\"First\"/>" }) },
        { "any element name, missing attributes", "<Favourites><x ID=\"2\"/><y Name=\"No id\"/><fav9 ID=\"abc\" Name=\"Text\"/></Favourites>",
          { -1, 0, 2 }, fileWith ({ "<fav0 ID=\"-1\" Name=\"No id\"/>", "<fav1 ID=\"0\" Name=\"Text\"/>", "<fav2 ID=\"2\" Name=\"\"/>" }) },
        { "byte-order mark", "\xef\xbb\xbf<Favourites><fav0 ID=\"1\" Name=\"A\"/></Favourites>", { 1 }, {} },
        { "100 000 nested elements",
          fixtures::HostileTexts::xmlNestingBomb ("<Favourites><fav0 ID=\"1\" Name=\"A\"/>", "</Favourites>"), {}, {} },
        { "not UTF-8", "<Favourites><fav0 ID=\"1\" Name=\"\xff\"/></Favourites>", {}, {} },
        { "processing instruction before text", "<Favourites><fav0 ID=\"1\" Name=\"A\"/><?" "?>T</Favourites>", {}, {} },
        { "document type with an entity", "<!DOCTYPE Favourites [<!ENTITY n \"A\">]><Favourites><fav0 ID=\"1\" Name=\"&n;\"/></Favourites>", {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ScopedContentRoots roots;

        const auto file = getFavouritesFile (dcSpace);
        ASSERT_TRUE (file.create().wasOk());
        ASSERT_TRUE (file.replaceWithData (c.file.data(), c.file.size()));

        OrbisonicDCLoader library (nullptr);
        // Only 1 to 3 are installed, so 4, 5, -1 and 0 test favourites that have no item behind
        // them.
        for (const juce::int64 id : { 1, 2, 3 })
            Access::storeSpace (library, makeRoom (id));

        library.loadFavourites (dcSpace);

        for (const juce::int64 id : { -1, 0, 1, 2, 3, 4, 5 })
        {
            const auto expected = std::find (c.favourites.begin(), c.favourites.end(), id) != c.favourites.end();
            EXPECT_EQ (library.isSpaceFavourite (id), expected) << id;

            // Installed rooms must carry the same mark on their record as the set answers.
            if (const auto room = library.findSpace (id))
                EXPECT_EQ (room->isFavourite, expected) << id;
        }

        // A broken file stays until the next save replaces it.
        EXPECT_EQ (bytesOf (file), c.file);

        if (! c.savedAgain.empty())
        {
            // The second save shows what the library made of the file: for the duplicate it is the
            // first name, and for the loose elements it is the defaults, sorted by identifier.
            ASSERT_TRUE (library.saveFavourites (dcSpace));
            EXPECT_EQ (bytesOf (file), c.savedAgain);
        }
    }
}

TEST (ContentLibraryFavourites, FortyThousandFavouritesReadAndSaveBackToTheSameBytes)
{
    const ScopedContentRoots roots;

    std::vector<std::string> children;
    // Identifiers run 1000 to 40999 in the same order as the element numbers, so a save must
    // rebuild exactly this text.
    for (int i = 0; i < 40000; ++i)
        children.push_back ("<fav" + std::to_string (i) + " ID=\"" + std::to_string (1000 + i) + "\" Name=\"Room " + std::to_string (i) + "\"/>");

    const auto text = fileWith (children);
    const auto file = getFavouritesFile (dcSpace);
    ASSERT_TRUE (file.create().wasOk());
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

    OrbisonicDCLoader library (nullptr);
    library.loadFavourites (dcSpace);
    EXPECT_TRUE (library.isSpaceFavourite (1000));
    EXPECT_TRUE (library.isSpaceFavourite (40999));

    file.deleteFile();
    ASSERT_TRUE (library.saveFavourites (dcSpace));
    EXPECT_EQ (bytesOf (file), text);
}

TEST (ContentLibraryFavourites, NamesAreKeptAndFavouritesOfMissingItemsStay)
{
    const ScopedContentRoots roots;
    OrbisonicDCLoader library (nullptr);
    Access::storeSpace (library, namedRoom (1, "Old name"));

    library.setSpaceFavourite (1, true);
    // Storing the room again under a new name and marking it again leaves the name recorded at the
    // first mark, as the expected file shows.
    Access::storeSpace (library, namedRoom (1, "New name"));
    library.setSpaceFavourite (1, true);
    library.setSpaceFavourite (8, true);      // not installed
    library.setSpaceFavourite (9, false);     // never a favourite

    EXPECT_EQ (bytesOf (getFavouritesFile (dcSpace)),
               fileWith ({ "<fav0 ID=\"1\" Name=\"Old name\"/>", "<fav1 ID=\"8\" Name=\"\"/>" }));
    EXPECT_TRUE (library.isSpaceFavourite (8));
    // The favourite is answered although there is no room to mark.
    EXPECT_EQ (library.findSpace (8), nullptr);

    // After the user content is deleted the favourites still answer.
    library.deleteUserContent();
    // Deleting user content leaves the favourites set as it was.
    EXPECT_TRUE (library.isSpaceFavourite (1));
}

TEST (ContentLibraryFavourites, AFileThatCannotBeWrittenLeavesTheFavouritesInMemoryUntilTheNextChange)
{
    const ScopedContentRoots roots;
    OrbisonicDCLoader library (nullptr), other (nullptr);
    Access::storeSpace (library, makeRoom (1));

    // A folder where the file should be: the write fails, nothing else does.
    const auto file = getFavouritesFile (dcSpace);
    // With a directory where the file should be, every save fails the same way, so the in-memory
    // state can be checked on its own.
    ASSERT_TRUE (file.createDirectory().wasOk());

    library.setSpaceFavourite (1, true);

    EXPECT_TRUE (library.isSpaceFavourite (1));
    EXPECT_TRUE (library.findSpace (1)->isFavourite);
    EXPECT_FALSE (library.saveFavourites (dcSpace));
    EXPECT_TRUE (file.isDirectory());

    // The change not written yet stays over what the file holds and goes with the next one.
    ASSERT_TRUE (file.deleteRecursively());
    // The other library writes 7 into the file that now exists, without knowing of 1.
    other.setSpaceFavourite (7, true);
    // Loading merges the file's 7 with the unsaved 1 instead of replacing the in-memory set.
    library.loadFavourites (dcSpace);
    EXPECT_TRUE (library.isSpaceFavourite (1));
    EXPECT_TRUE (library.isSpaceFavourite (7));
    library.setSpaceFavourite (8, true);

    // The kept change may be on its way through the file's writer thread, which the next change
    // then joins instead of waiting for the lock: both land.
    OrbisonicDCLoader reader (nullptr);
    EXPECT_TRUE (OtherProcessLock::eventually ([&] { reader.loadFavourites (dcSpace); return reader.isSpaceFavourite (8); }));
    for (const juce::int64 id : { 1, 7, 8 })
        EXPECT_TRUE (reader.isSpaceFavourite (id)) << id;
}

TEST (ContentLibraryFavourites, LibrariesSharingTheFilesEndWithEveryChangeOfBoth)
{
    const ScopedContentRoots roots;
    OrbisonicDCLoader first (nullptr), second (nullptr);

    // Both libraries read the (still missing) file before either one changes anything, so each
    // starts without knowing the other's favourites.
    for (auto* library : { &first, &second })
    {
        Access::storeSpace (*library, namedRoom (1, "One"));
        Access::storeSpace (*library, namedRoom (2, "Two"));
        library->loadFavourites (dcSpace);
    }

    first.setSpaceFavourite (1, true);
    second.setSpaceFavourite (2, true);
    // The second write merged the first library's 1 rather than overwriting it with its own set.
    EXPECT_EQ (bytesOf (getFavouritesFile (dcSpace)),
               fileWith ({ "<fav0 ID=\"1\" Name=\"One\"/>", "<fav1 ID=\"2\" Name=\"Two\"/>" }));
    EXPECT_TRUE (second.isSpaceFavourite (1));
    EXPECT_TRUE (second.findSpace (1)->isFavourite) << "the marks follow the file after a change";

    first.setSpaceFavourite (1, false);
    second.setSpaceFavourite (3, true);
    EXPECT_FALSE (second.isSpaceFavourite (1)) << "a removal by the other library does not come back";
    EXPECT_FALSE (second.findSpace (1)->isFavourite);

    // A library that only reads takes up the other's changes, marks removed ones included.
    first.loadFavourites (dcSpace);
    EXPECT_TRUE (first.isSpaceFavourite (3));
    EXPECT_TRUE (first.findSpace (2)->isFavourite);
    second.setSpaceFavourite (2, false);
    first.loadFavourites (dcSpace);
    EXPECT_FALSE (first.findSpace (2)->isFavourite);

    // Each kind keeps its own file.
    first.setHeadphonesFavourite (4, true);
    second.setHeadphonesFavourite (5, true);
    EXPECT_TRUE (first.isSpaceFavourite (3));
    EXPECT_FALSE (first.isSpaceFavourite (4));
    first.loadFavourites (dcHeadphones);
    EXPECT_TRUE (first.isHeadphonesFavourite (4));
    EXPECT_TRUE (first.isHeadphonesFavourite (5));
}

TEST (ContentLibraryFavourites, LibrariesChangingFavouritesOnTwoThreadsEndWithTheUnionOfTheirChanges)
{
    const ScopedContentRoots roots;
    // Every third identifier of each thread is removed again, so 10 of each 30 must end up absent.
    constexpr int count = 30;

    // Each adds its own identifiers and removes every third again.
    const auto change = [] (OrbisonicDCLoader& library, juce::int64 base)
    {
        for (juce::int64 i = 1; i <= count; ++i)
        {
            library.setSpaceFavourite (base + i, true);
            if (i % 3 == 0)
                library.setSpaceFavourite (base + i, false);
        }
    };

    OrbisonicDCLoader first (nullptr), second (nullptr);
    // The second library works on its own thread while the first runs here, so both compete for
    // the same file and lock.
    std::thread other ([&] { change (second, 1000); });
    change (first, 2000);
    other.join();

    // A change that found the lock taken by the other thread for long is written a moment later.
    OrbisonicDCLoader reader (nullptr);
    EXPECT_TRUE (OtherProcessLock::eventually ([&]
    {
        reader.loadFavourites (dcSpace);
        // Waits on the last identifier each thread adds and the last one it removes, as these are
        // the changes most likely to still be pending.
        return reader.isSpaceFavourite (1000 + count - 1) && reader.isSpaceFavourite (2000 + count - 1)
            && ! reader.isSpaceFavourite (1000 + count) && ! reader.isSpaceFavourite (2000 + count);
    }));

    for (const juce::int64 base : { 1000, 2000 })
        for (juce::int64 i = 1; i <= count; ++i)
            EXPECT_EQ (reader.isSpaceFavourite (base + i), i % 3 != 0) << base + i;
}

//==================================================================================================
TEST (ContentLibraryFavourites, AStarMarkedWhileAnotherProcessHoldsTheFileWaitsForNothingAndLandsOnceItIsFree)
{
    const ScopedContentRoots roots;
    const auto file = getFavouritesFile (dcSpace);
    const RecordingLogger log;
    OrbisonicDCLoader library (nullptr), reader (nullptr);
    Access::storeSpace (library, namedRoom (1, "One"));

    // Takes the favourites file's lock the way another process would, so the library must run into
    // it.
    auto held = std::make_unique<OtherProcessLock> (file);
    ASSERT_TRUE (held->isHeld());

    // Generous bound: a change used to wait 10 s for the lock.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    library.setSpaceFavourite (1, true);
    library.setSpaceFavourite (2, true);
    library.setSpaceFavourite (2, false);
    library.setSpaceFavourite (3, true);
    // The four changes have to return long before any wait for the lock would end.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    EXPECT_TRUE (library.findSpace (1)->isFavourite) << "marked at once";
    // Nothing is written while the lock is held, but the mark in memory is already there.
    EXPECT_FALSE (file.exists());
    // Four changes in the same locked period give one log line, not one each.
    EXPECT_EQ (log.getLines ("could not be locked").size(), 1) << "once for the episode";

    // The holder adds favourites of its own before it lets go, as a version that keeps no record
    // of changes does: they are kept, 2 too, since it was added there after it was removed here.
    ASSERT_TRUE (file.replaceWithText (FavouritesStore::toXml ({ { 2, "Two" }, { 4, "Four" } })));
    // Letting go of the lock lets the pending write go ahead and merge with what the holder wrote.
    held.reset();

    EXPECT_TRUE (OtherProcessLock::eventually ([&] { reader.loadFavourites (dcSpace); return reader.isSpaceFavourite (1); }));
    for (const juce::int64 id : { 1, 2, 3, 4 })
        EXPECT_TRUE (reader.isSpaceFavourite (id)) << id;

    // Locked out until the library closes: the log names the favourites not saved, less a removal
    // of one that the file does not hold.
    ASSERT_TRUE (getFavouritesFile (dcHeadphones).replaceWithText (FavouritesStore::toXml ({ { 8, "Eight" } })));
    // The headphone file holds 8 and is locked before the library that changes it is made.
    held = std::make_unique<OtherProcessLock> (getFavouritesFile (dcHeadphones));
    ASSERT_TRUE (held->isHeld());
    {
        // This library is destroyed while still locked out, so its pending changes can only be
        // reported in the log.
        OrbisonicDCLoader closing (nullptr);
        closing.setHeadphonesFavourite (7, true);
        closing.setHeadphonesFavourite (8, false);
        closing.setHeadphonesFavourite (9, false);
    }
    const auto lines = log.getLines ("not saved");
    ASSERT_EQ (lines.size(), 1) << log.getLines().joinIntoString ("\n");
    // 9 is left out of the line because the file never held it, so removing it changes nothing.
    EXPECT_TRUE (lines[0].endsWith ("these favourites were not saved: added 7; removed 8.")) << lines[0];
}
