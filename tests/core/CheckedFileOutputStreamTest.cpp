#include "core/CheckedFileOutputStream.h"

#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace
{
    juce::String systemText (int error)
    {
        return juce::String::fromUTF8 (std::strerror (error));
    }
}

// A disk that takes 8 KB of a 40 KB write: the framework's own file stream answers such a write
// with success; this one reports it, with the file and the system's reason, and writes nothing
// more.
TEST (CheckedFileOutputStream, AWriteTheDiskTakesOnlyInPartIsAFailureNamingTheFileAndTheReason)
{
    const auto file = TestEnvironment::makeTemporaryFolder ("checked").getChildFile ("item-46.zip");
    const std::vector<char> bytes (40 * 1024, 'x');

    bool written = true, writtenAfter = true;
    juce::Result closed = juce::Result::ok();
    int errorNumber = 0;

    {
        CheckedFileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());

        // Nothing else of this test writes while the limit holds (it is the whole process's).
        {
            const FileSizeLimit diskFull (8 * 1024);
            written = out.write (bytes.data(), bytes.size());
            writtenAfter = out.write ("y", 1);
            closed = out.close();
        }

        errorNumber = out.getErrorNumber();
        EXPECT_EQ (out.getSystemError(), systemText (errorNumber));
    }

    EXPECT_FALSE (written);
    EXPECT_FALSE (writtenAfter);
    EXPECT_EQ (errorNumber, EFBIG);
    EXPECT_EQ (closed.getErrorMessage(), "Could not write the file " + file.getFullPathName() + ": " + systemText (EFBIG));

    // What the disk took is left for the caller to remove.
    EXPECT_EQ (file.getSize(), 8 * 1024);
}

TEST (CheckedFileOutputStream, WritesInPiecesGiveTheWholeFileInPlaceOfAnOldOne)
{
    const auto file = TestEnvironment::makeTemporaryFolder ("checked").getChildFile ("entry.bin");
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old", 100000)));

    juce::MemoryBlock expected;

    {
        CheckedFileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());

        for (int piece = 0; piece < 20; ++piece)
        {
            const std::vector<char> bytes ((size_t) (1000 + piece * 7919), (char) piece);
            ASSERT_TRUE (out.write (bytes.data(), bytes.size()));
            expected.append (bytes.data(), bytes.size());
        }

        EXPECT_EQ (out.getPosition(), (juce::int64) expected.getSize());
        EXPECT_TRUE (out.close().wasOk());
        EXPECT_TRUE (out.close().wasOk());
        EXPECT_FALSE (out.write ("late", 4));
    }

    juce::MemoryBlock read;
    ASSERT_TRUE (file.loadFileAsData (read));
    EXPECT_EQ (read, expected);

    // A new file gets the mode asked for.
    const auto fresh = file.getSiblingFile ("fresh.bin");
    CheckedFileOutputStream out (fresh, 0600);
    ASSERT_TRUE (out.close().wasOk());

    struct stat info {};
    ASSERT_EQ (::stat (fresh.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST (CheckedFileOutputStream, AFileThatCannotBeMadeNamesItselfAndTheReason)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("checked");

    struct Case { const char* name; juce::File file; int error; };
    const Case cases[] {
        { "missing folder", folder.getChildFile ("missing/entry.bin"), ENOENT },
        { "folder in the file's place", folder, EISDIR },
    };

    for (const auto& [name, file, error] : cases)
    {
        SCOPED_TRACE (name);
        CheckedFileOutputStream out (file);

        EXPECT_FALSE (out.openedOk());
        EXPECT_FALSE (out.write ("x", 1));
        EXPECT_EQ (out.close().getErrorMessage(), "Could not create the file " + file.getFullPathName() + ": " + systemText (error));
    }
}
