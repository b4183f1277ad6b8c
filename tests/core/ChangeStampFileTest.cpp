#include "core/ChangeStampFile.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    constexpr juce::int64 fileWrittenAt = 1700000000000;    // the user file's time of change

    /** A user file with a record of three changes beside it: "a" set to "x" at 100, "b" set to "y"
        at 200, "gone" removed at 300. */
    juce::File makeRecordedFile()
    {
        const auto file = TestEnvironment::makeTemporaryFolder().getChildFile ("Values.json");
        EXPECT_TRUE (file.replaceWithText ("{}"));

        ChangeStampFile record (file);
        record.note ("a", 100, juce::String ("x"));
        record.note ("b", 200, juce::String ("y"));
        record.note ("gone", 300, std::nullopt);
        EXPECT_EQ (record.write(), juce::String());

        EXPECT_TRUE (file.setLastModificationTime (juce::Time (fileWrittenAt)));
        return file;
    }
}

TEST (ChangeStampFile, EachValueTakesTheRecordsTimeOrTheFilesWhenAnotherProgramChangedIt)
{
    struct Case
    {
        const char* what;
        ChangeStampFile::Values current;
        juce::int64 a, b, gone, other;
    };

    const Case cases[] {
        { "as recorded", { { "a", "x" }, { "b", "y" } }, 100, 200, 300, 0 },
        { "b changed and gone added without a record", { { "a", "x" }, { "b", "z" }, { "gone", "back" } },
          100, fileWrittenAt, fileWrittenAt, 0 },
        { "a removed without a record, and a value the record never named", { { "b", "y" }, { "other", "o" } },
          fileWrittenAt, 200, 300, 0 },
    };

    const auto file = makeRecordedFile();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ChangeStampFile record (file);
        record.read (c.current);
        EXPECT_EQ (record.changedAt ("a"), c.a);
        EXPECT_EQ (record.changedAt ("b"), c.b);
        EXPECT_EQ (record.changedAt ("gone"), c.gone);
        EXPECT_EQ (record.changedAt ("other"), c.other);
    }

    // Without the user file, a value other than the record's was changed at no known time; with
    // an unreadable record, every value.
    {
        const auto missing = file.getSiblingFile ("Missing.json");
        ASSERT_TRUE (ChangeStampFile::getFileFor (file).copyFileTo (ChangeStampFile::getFileFor (missing)));
        ChangeStampFile record (missing);
        record.read ({ { "a", "x" }, { "b", "z" } });
        EXPECT_EQ (record.changedAt ("a"), 100);
        EXPECT_EQ (record.changedAt ("b"), 0);
    }

    ASSERT_TRUE (ChangeStampFile::getFileFor (file).replaceWithText ("{ \"a\": "));
    ChangeStampFile record (file);
    record.read ({ { "a", "x" } });
    EXPECT_EQ (record.changedAt ("a"), 0);
}

TEST (ChangeStampFile, KeepsTheLatestRemovalsAndStampsAChangeAfterOneSeenAheadOfTheClock)
{
    const auto file = makeRecordedFile();

    {
        ChangeStampFile record (file);
        record.read ({ { "a", "x" }, { "b", "y" } });

        for (juce::int64 key = 1; key <= ChangeStampFile::maximumRemovedKeys + 100; ++key)
            record.note ("removed-" + juce::String (key), 1000 + key, std::nullopt);

        ASSERT_EQ (record.write(), juce::String());
    }

    ChangeStampFile record (file);
    record.read ({ { "a", "x" }, { "b", "y" } });
    EXPECT_EQ (record.changedAt ("a"), 100) << "values that are there stay";
    EXPECT_EQ (record.changedAt ("b"), 200);
    EXPECT_EQ (record.changedAt ("gone"), 0) << "among the oldest removals";
    EXPECT_EQ (record.changedAt ("removed-100"), 0);
    EXPECT_EQ (record.changedAt ("removed-101"), 1101);
    EXPECT_EQ (record.getKeys().size(), 2 + ChangeStampFile::maximumRemovedKeys);

    // A change follows the one seen, and the one made before it here, whatever the clock says.
    const auto now = juce::Time::currentTimeMillis();
    const auto first = ChangeStampFile::stampAfter (file, 0);
    EXPECT_GE (first, now);
    EXPECT_GT (ChangeStampFile::stampAfter (file, 0), first);
    EXPECT_EQ (ChangeStampFile::stampAfter (file, now + 3600 * 1000), now + 3600 * 1000 + 1);
    EXPECT_EQ (ChangeStampFile::stampAfter (file, 0), now + 3600 * 1000 + 2);
}
