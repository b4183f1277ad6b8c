/*
 * Tests the JSON file helpers: loading and saving plain and encrypted files, converting between
 * maps and objects, JsonText's check before parsing, and BoundedFileReader's capped reads. Every
 * test works in a fresh temporary folder. Each checks both the returned juce::Result and what is
 * left on disk or in the output var, which must keep its old value whenever the call fails. The
 * writing tests cover file modes, a write cut short by FileSizeLimit, chains of symbolic links and
 * paths that end at no regular file. The reading tests cover special files, size caps and texts
 * refused before juce::JSON sees them.
 */
#include "core/BoundedFileReader.h"
#include "core/JsonFiles.h"
#include "core/JsonText.h"
#include "core/XmlText.h"
#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"
#include "core/TestPropertyNames.h"
#include "tools/fixtures/HostileTexts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Properties are set in list order, and the order-keeping test depends on that order.
    juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        for (const auto& [name, value] : properties)
            object->setProperty (name, value);
        // release hands the object to the var, which holds it by reference count from then on.
        return juce::var (object.release());
    }

    mode_t permissionsOf (const juce::File& file)
    {
        struct stat info {};
        ::stat (file.getFullPathName().toRawUTF8(), &info);
        // The 07777 mask keeps the permission bits, setuid, setgid and sticky, and drops the
        // file-type bits; a failed stat leaves info zeroed, so the result is 0.
        return info.st_mode & 07777;
    }

    /** Names of the files in a folder, hidden ones included. */
    juce::StringArray filesIn (const juce::File& folder)
    {
        juce::StringArray names;
        // Only direct children are listed; the false argument turns off the recursive search.
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (entry.getFileName());
        // Sorting makes the comparisons with fixed lists independent of directory order.
        names.sort (false);
        return names;
    }
}

//==============================================================================
TEST (JsonFiles, SavedObjectLoadsBackWithItsPropertyOrder)
{
    const auto file = TestEnvironment::makeTemporaryFolder().getChildFile ("order.json");
    // The names are out of alphabetical order, so a writer that sorted them would fail the order
    // check.
    const auto value = makeObject ({ { "zeta", 1 }, { "alpha", "text" }, { "mid", juce::var (juce::Array<juce::var> { 1.5, true }) } });

    ASSERT_TRUE (saveJSONFile (file, value).wasOk());

    juce::var loaded;
    ASSERT_TRUE (loadJSONFile (file, loaded).wasOk());
    EXPECT_EQ (propertyNames (loaded), juce::StringArray ({ "zeta", "alpha", "mid" }));
    EXPECT_EQ (JsonText::toText (loaded, true), JsonText::toText (value, true));
    EXPECT_TRUE (file.loadFileAsString().containsChar ('\n')) << "plain files use the multi-line form";
}

TEST (JsonFiles, LoadReportsEachFailureAndKeepsTheResultUntouched)
{
    const auto folder = TestEnvironment::makeTemporaryFolder();
    const auto write = [&folder] (const char* name, const juce::String& text)
    {
        auto file = folder.getChildFile (name);
        file.replaceWithText (text);
        return file;
    };

    juce::String deep;
    // One hundred nested arrays, a depth the loader must refuse.
    for (int i = 0; i < 100; ++i) deep << "[";
    for (int i = 0; i < 100; ++i) deep << "]";

    struct Case { const char* what; juce::File file; const char* expectedError; };
    const Case cases[] {
        { "empty path", juce::File(), "File not found" },
        { "missing file", folder.getChildFile ("missing.json"), "File not found" },
        { "a folder", folder, "File not found" },
        { "a bare number", write ("number.json", "42"), nullptr },
        { "broken text", write ("broken.json", "{ \"a\": "), nullptr },
        { "nested too deeply", write ("deep.json", deep), nullptr },
    };

    for (const auto& c : cases)
    {
        juce::var result ("untouched");
        const auto outcome = loadJSONFile (c.file, result);

        EXPECT_TRUE (outcome.failed()) << c.what;
        // A null expected error means any message but "File not found", which separates text that
        // was read and refused from files that were never read.
        if (c.expectedError != nullptr)
            EXPECT_EQ (outcome.getErrorMessage(), juce::String (c.expectedError)) << c.what;
        else
            EXPECT_NE (outcome.getErrorMessage(), juce::String ("File not found")) << c.what;
        EXPECT_EQ (result.toString(), juce::String ("untouched")) << c.what;
    }
}

TEST (JsonFiles, EmptyOrBlankFileLoadsAsVoid)
{
    const auto folder = TestEnvironment::makeTemporaryFolder();

    // Empty and blank texts load successfully as void, unlike the bare number above, which fails.
    for (const auto* text : { "", "  \n\t " })
    {
        const auto file = folder.getChildFile ("blank.json");
        file.replaceWithText (text);

        juce::var result ("untouched");
        EXPECT_TRUE (loadJSONFile (file, result).wasOk());
        EXPECT_TRUE (result.isVoid());
    }
}

TEST (JsonFiles, SaveFailsWhenTheFileCannotBeOpened)
{
    const auto folder = TestEnvironment::makeTemporaryFolder();
    const auto inMissingFolder = folder.getChildFile ("absent").getChildFile ("file.json");

    const auto outcome = saveJSONFile (inMissingFolder, makeObject ({ { "a", 1 } }));
    EXPECT_TRUE (outcome.failed());
    // The missing parent folder must not be created by the failed save.
    EXPECT_FALSE (inMissingFolder.getParentDirectory().exists());

    EXPECT_TRUE (saveJSONFile (folder, makeObject ({ { "a", 1 } })).failed()) << "a folder is not a file";
    EXPECT_TRUE (saveJSONFile (juce::File(), juce::var (1)).failed());
}

TEST (JsonFiles, ShorterValueReplacesTheWholeOldText)
{
    const auto file = TestEnvironment::makeTemporaryFolder().getChildFile ("short.json");
    // A 500-character value first, so a save that did not truncate the file would leave x's
    // behind.
    ASSERT_TRUE (saveJSONFile (file, makeObject ({ { "long", juce::String::repeatedString ("x", 500) } })).wasOk());
    ASSERT_TRUE (saveJSONFile (file, makeObject ({ { "s", 1 } })).wasOk());

    EXPECT_FALSE (file.loadFileAsString().contains ("x"));
    juce::var loaded;
    ASSERT_TRUE (loadJSONFile (file, loaded).wasOk());
    EXPECT_EQ (propertyNames (loaded), juce::StringArray ({ "s" }));
}

//==============================================================================
TEST (JsonFiles, WriteGivesTheRequestedModeAndKeepsTheModeOfAReplacedFile)
{
    const auto folder = TestEnvironment::makeTemporaryFolder();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);

    const auto secret = folder.getChildFile ("secret.json");
    // The last argument is the permission mode given to the newly written file.
    ASSERT_TRUE (writeEncryptedJSONFile (secret, makeObject ({ { "a", 1 } }), "key", 0600).wasOk());
    EXPECT_EQ (permissionsOf (secret), (mode_t) 0600);

    const auto plain = folder.getChildFile ("plain.json");
    ASSERT_TRUE (saveJSONFile (plain, juce::var (juce::Array<juce::var>())).wasOk());
    ::chmod (plain.getFullPathName().toRawUTF8(), 0640);
    // The file already exists with mode 0640, so the save must keep that mode instead of applying
    // a default.
    ASSERT_TRUE (saveJSONFile (plain, makeObject ({ { "b", 2 } })).wasOk());
    EXPECT_EQ (permissionsOf (plain), (mode_t) 0640);

    // filesIn also lists hidden files, so a leftover temporary file would show up here.
    EXPECT_EQ (filesIn (folder), juce::StringArray ({ "plain.json", "secret.json" })) << "no temporary file is left";
}

TEST (JsonFiles, FailedWriteLeavesTheOldFileIntactAndReportsIt)
{
    const auto folder = TestEnvironment::makeTemporaryFolder();
    const auto file = folder.getChildFile ("Settings.json");
    const auto encrypted = folder.getChildFile ("Tokens.json");

    ASSERT_TRUE (saveJSONFile (file, makeObject ({ { "kept", true } })).wasOk());
    ASSERT_TRUE (writeEncryptedJSONFile (encrypted, makeObject ({ { "kept", true } }), "key").wasOk());
    const auto oldText = file.loadFileAsString();
    juce::MemoryBlock oldCipher;
    encrypted.loadFileAsData (oldCipher);

    const auto big = makeObject ({ { "big", juce::String::repeatedString ("y", 64 * 1024) } });
    juce::Result plainOutcome = juce::Result::ok(), encryptedOutcome = juce::Result::ok();
    {
        // The 4096-byte limit holds only inside these braces, so the 64 KiB value cannot be
        // written while it lasts.
        const FileSizeLimit diskFull (4096);
        plainOutcome = saveJSONFile (file, big);
        encryptedOutcome = writeEncryptedJSONFile (encrypted, big, "key");
    }

    EXPECT_TRUE (plainOutcome.failed());
    EXPECT_TRUE (plainOutcome.getErrorMessage().startsWith ("Could not write the file")) << plainOutcome.getErrorMessage();
    EXPECT_TRUE (encryptedOutcome.failed());
    EXPECT_EQ (file.loadFileAsString(), oldText);

    juce::MemoryBlock cipherAfter;
    encrypted.loadFileAsData (cipherAfter);
    // The encrypted file is compared byte for byte, since its old content cannot be compared as
    // text.
    EXPECT_TRUE (cipherAfter == oldCipher);
    EXPECT_EQ (filesIn (folder), juce::StringArray ({ "Settings.json", "Tokens.json" })) << "the temporary files are removed";
}

TEST (JsonFiles, WritesThroughAChainOfLinksToItsEndAndLeavesEveryLinkALink)
{
    // Settings kept in a dotfile folder: a relative link to a link to the real file.
    const auto root = TestEnvironment::makeTemporaryFolder();
    const auto real = root.getChildFile ("dotfiles/Settings.json");
    const auto firstLink = root.getChildFile ("links/first.json");
    // The chain runs product/Settings.json to links/first.json (absolute target) to
    // dotfiles/Settings.json (relative target).
    const auto file = root.getChildFile ("product/Settings.json");

    for (const auto& folder : { real, firstLink, file })
        ASSERT_TRUE (folder.getParentDirectory().createDirectory().wasOk());

    ASSERT_TRUE (saveJSONFile (real, makeObject ({ { "old", true } })).wasOk());
    ::chmod (real.getFullPathName().toRawUTF8(), 0640);
    // The relative target is resolved from the link's own folder, links, which leads to dotfiles.
    ASSERT_EQ (::symlink ("../dotfiles/Settings.json", firstLink.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (firstLink.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

    // The save goes through the outer link, so the new text must land in the real file at the end
    // of the chain.
    ASSERT_TRUE (saveJSONFile (file, makeObject ({ { "new", 1 } })).wasOk());

    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_TRUE (firstLink.isSymbolicLink());
    juce::var loaded;
    ASSERT_TRUE (loadJSONFile (real, loaded).wasOk());
    EXPECT_EQ (propertyNames (loaded), juce::StringArray ({ "new" }));
    EXPECT_EQ (permissionsOf (real), (mode_t) 0640);

    // Each folder holds exactly its one entry, the file or the link.
    for (const auto& folder : { "dotfiles", "links", "product" })
        EXPECT_EQ (filesIn (root.getChildFile (folder)).size(), 1) << folder << ": no temporary file is left";
}

TEST (JsonFiles, PathsThatEndAtNoFileAreRefusedAndLeftAsTheyAre)
{
    const auto root = TestEnvironment::makeTemporaryFolder();
    const auto loopA = root.getChildFile ("a.json");
    const auto loopB = root.getChildFile ("b.json");
    // a.json and b.json point at each other, so following them never reaches a file.
    ASSERT_EQ (::symlink ("b.json", loopA.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("a.json", loopB.getFullPathName().toRawUTF8()), 0);

    const auto toFolder = root.getChildFile ("folder.json");
    ASSERT_TRUE (root.getChildFile ("folder").createDirectory().wasOk());
    ASSERT_EQ (::symlink ("folder", toFolder.getFullPathName().toRawUTF8()), 0);

    const auto intoMissingFolder = root.getChildFile ("missing.json");
    ASSERT_EQ (::symlink ("absent/Settings.json", intoMissingFolder.getFullPathName().toRawUTF8()), 0);

    const auto fifo = root.getChildFile ("fifo.json");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case { const char* what; juce::File file; const char* error; };
    const Case cases[] {
        { "a loop of links", loopA, "Could not open the file for writing: Too many levels of symbolic links" },
        { "a link to a folder", toFolder, "Could not open the file for writing: Is a directory" },
        { "a link into a missing folder", intoMissingFolder, "Could not open the file for writing: No such file or directory" },
        { "a named pipe", fifo, "The file is not a regular file (a named pipe); it was left as it is." },
    };

    const auto before = filesIn (root);

    // Both writers are tried on every path; only the plain writer's message is compared exactly.
    for (const auto& c : cases)
    {
        EXPECT_EQ (saveJSONFile (c.file, makeObject ({ { "a", 1 } })).getErrorMessage(), juce::String (c.error)) << c.what;
        EXPECT_EQ (writeEncryptedJSONFile (c.file, makeObject ({ { "a", 1 } }), "key").failed(), true) << c.what;
    }

    // No entry is added or removed anywhere in the folder.
    EXPECT_EQ (filesIn (root), before);
    EXPECT_TRUE (loopA.isSymbolicLink() && toFolder.isSymbolicLink() && intoMissingFolder.isSymbolicLink());
    // The failed write through the dangling link must not create the missing folder.
    EXPECT_FALSE (root.getChildFile ("absent").exists());
}

//==============================================================================
TEST (JsonFiles, ObjectToMapSkipsVoidPropertiesAndKeepsExistingEntries)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("b", 2);
    object->setProperty ("gap", juce::var());
    object->setProperty ("a", "one");
    object->setProperty ("kept", "new");
    const juce::var value (object.release());

    std::map<juce::String, juce::var> map { { "kept", "old" } };
    // The result is false for an object; void properties are skipped, and keys already in the map
    // keep their values.
    EXPECT_FALSE (jsonObjectToMap (value, map));
    EXPECT_EQ (map.size(), 3u);
    EXPECT_EQ ((int) map["b"], 2);
    EXPECT_EQ (map["a"].toString(), juce::String ("one"));
    EXPECT_EQ (map["kept"].toString(), juce::String ("old"));
    EXPECT_EQ (map.count ("gap"), 0u);

    std::map<juce::String, juce::var> untouched { { "x", 1 } };
    // An array or a number returns true and leaves the map unchanged.
    EXPECT_TRUE (jsonObjectToMap (juce::var (juce::Array<juce::var> { 1, 2 }), untouched));
    EXPECT_TRUE (jsonObjectToMap (juce::var (5), untouched));
    EXPECT_EQ (untouched.size(), 1u);
}

TEST (JsonFiles, MapBecomesAnObjectInAscendingKeyOrder)
{
    const auto object = mapToJsonObject ({ { "b", 1 }, { "B", 2 }, { "a_b", 3 }, { "a", 4 } });
    // Keys come out in byte order: upper case before lower case, and "a" before "a_b" before "b".
    EXPECT_EQ (propertyNames (object), juce::StringArray ({ "B", "a", "a_b", "b" }));
}

//==============================================================================
TEST (JsonFiles, CraftedTextsAreRefusedBeforeTheParser)
{
    const auto folder = TestEnvironment::makeTemporaryFolder();

    struct Case { const char* what; std::string text; };
    // Each row must fail with a message starting "JSON text", which comes from the check before
    // parsing, and the result must stay untouched.
    const Case cases[] {
        { "nesting bomb behind a single-quoted double quote", fixtures::HostileTexts::jsonSingleQuotedBomb() },
        { "bracket count driven below zero", fixtures::HostileTexts::jsonUnderflowBomb() },
        { "integer beyond 64 bits", "[12345678901234567890]" },
        { "integer part beyond 64 bits before a fraction", "[99999999999999999999.5]" },
        { "exponent overflowing an int", "[1e4008547758]" },
        { "negative exponent overflowing an int", "{\"a\": -2.5E-99999999999}" },
        { "minus sign at the end", "[-" },
        { "minus sign and blanks at the end", "[- \n" },
        { "minus sign before a letter", "[-x]" },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("crafted.json");
        // replaceWithData writes the string's exact bytes, with no text conversion.
        ASSERT_TRUE (file.replaceWithData (c.text.data(), c.text.size())) << c.what;

        juce::var result ("untouched");
        const auto outcome = loadJSONFile (file, result);
        EXPECT_TRUE (outcome.failed()) << c.what;
        EXPECT_TRUE (outcome.getErrorMessage().startsWith ("JSON text")) << c.what << ": " << outcome.getErrorMessage();
        EXPECT_EQ (result.toString(), juce::String ("untouched")) << c.what;
    }
}

TEST (JsonFiles, GuardFollowsTheParsersGrammar)
{
    // Builds levels opening brackets followed by as many closing ones.
    const auto nested = [] (int levels)
    {
        return juce::String::repeatedString ("[", levels) + juce::String::repeatedString ("]", levels);
    };

    struct Case { const char* what; juce::String text; };
    // Every row must get the same error message and the same value from JsonText::parse as from
    // juce::JSON::parse. The check may therefore refuse nothing the parser accepts and must not
    // change the parser's errors.
    const Case cases[] {
        { "both quote kinds and escapes", R"({"a": 'it\'s [{', "b": "\"]}\\", "c": ['\u005b', "\/"], "d": '"'})" },
        { "numbers at their limits", "[9223372036854775807, -9223372036854775807, 1e308, 1E-999999, -  7, 0.5e+3, 00012]" },
        { "exponent letter without digits", "[1e]" },
        { "trailing commas", R"({"a": [1, 2,], "b": {},})" },
        { "text after the top-level value", "[1] [[[[[" },
        { "blank and empty texts", " \n\t" },
        { "deepest nesting accepted", nested (JsonText::defaultMaximumDepth) },
        { "syntax error: empty property name", R"({"": 1})" },
        { "syntax error: bare number", "42" },
        { "syntax error: broken object", "{ \"a\": " },
        { "syntax error: unicode escape", R"(["\u12g4"])" },
        { "syntax error: unquoted name", "{a: 1}" },
    };

    for (const auto& c : cases)
    {
        juce::var guarded, direct;
        const auto guardedOutcome = JsonText::parse (c.text, guarded);
        const auto directOutcome = juce::JSON::parse (c.text, direct);

        EXPECT_EQ (guardedOutcome.getErrorMessage(), directOutcome.getErrorMessage()) << c.what;
        EXPECT_EQ (JsonText::toText (guarded, true), JsonText::toText (direct, true)) << c.what;
    }

    // One level past defaultMaximumDepth is refused as tooDeep.
    EXPECT_EQ (JsonText::check (nested (JsonText::defaultMaximumDepth + 1)), JsonText::Verdict::tooDeep);
    // The arguments are the text, the size cap, the depth cap and the top-level rule; with
    // TopLevel::anyValue a bare string passes.
    EXPECT_EQ (JsonText::check ("\"text\"", JsonText::defaultMaximumSize, 4, JsonText::TopLevel::anyValue), JsonText::Verdict::ok);
    // The second argument is a size cap in bytes: "[1]" is 3 bytes, over a cap of 2.
    EXPECT_EQ (JsonText::check ("[1]", 2), JsonText::Verdict::tooLarge);
}

TEST (JsonFiles, SpecialFilesAreRefusedWithoutBlockingOrGrowing)
{
    // A FIFO would block the reader until a writer came; /dev/zero would never end. Each reader
    // of the user's files must refuse both at once, as it does a file beyond its cap.
    const auto folder = TestEnvironment::makeTemporaryFolder();
    const auto fifo = folder.getChildFile ("fifo.json");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zeroLink = folder.getChildFile ("zero.json");
    // The true argument lets createSymbolicLink replace an existing entry at that path.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zeroLink, true));
    const auto fifoLink = folder.getChildFile ("fifo-link.json");
    ASSERT_TRUE (fifo.createSymbolicLink (fifoLink, true));

    // A sparse file far beyond every cap costs no disk.
    const auto huge = folder.getChildFile ("huge.json");
    ASSERT_TRUE (huge.create().wasOk());
    // Truncating to 1 << 36 bytes gives a 64 GiB length with no data written.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) 1 << 36), 0);

    struct Case { const char* what; juce::File file; BoundedFileReader::Outcome outcome; const char* loadError; };
    const Case cases[] {
        { "a FIFO", fifo, BoundedFileReader::Outcome::notRegular, "The file is not a regular file." },
        { "a link to a FIFO", fifoLink, BoundedFileReader::Outcome::notRegular, "The file is not a regular file." },
        { "a link to /dev/zero", zeroLink, BoundedFileReader::Outcome::notRegular, "The file is not a regular file." },
        { "a file beyond the cap", huge, BoundedFileReader::Outcome::tooLarge, "The file is too large." },
        { "a folder", folder, BoundedFileReader::Outcome::notRegular, "File not found" },
        { "nothing", folder.getChildFile ("missing.json"), BoundedFileReader::Outcome::missing, "File not found" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The buffer starts non-empty, so every refusal must be seen to clear it.
        juce::MemoryBlock bytes ("old", 3);
        // The cap here is 1 << 20, one mebibyte.
        EXPECT_EQ (BoundedFileReader::read (c.file, bytes, 1 << 20), c.outcome);
        EXPECT_TRUE (bytes.isEmpty());

        juce::var value ("untouched");
        EXPECT_EQ (loadJSONFile (c.file, value).getErrorMessage(), juce::String (c.loadError));
        EXPECT_EQ (value.toString(), juce::String ("untouched"));

        // The encrypted reader must report the same message as loadJSONFile for each path.
        EXPECT_EQ (readEncryptedJSONFile (c.file, value, "key").getErrorMessage(), juce::String (c.loadError));
        EXPECT_EQ (XmlText::parseFile (c.file), nullptr);
    }

    // The cap holds for a regular file too, to the byte.
    const auto small = folder.getChildFile ("small.json");
    ASSERT_TRUE (small.replaceWithText ("[1, 2]"));
    juce::MemoryBlock bytes;
    // "[1, 2]" is 6 bytes: a cap of 5 refuses it, and a cap of 6 reads it whole.
    EXPECT_EQ (BoundedFileReader::read (small, bytes, 5), BoundedFileReader::Outcome::tooLarge);
    EXPECT_EQ (BoundedFileReader::read (small, bytes, 6), BoundedFileReader::Outcome::read);
    EXPECT_EQ (bytes.toString(), juce::String ("[1, 2]"));
}
