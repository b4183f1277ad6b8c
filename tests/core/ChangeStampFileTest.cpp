#include "core/ChangeStampFile.h"
#include "core/JsonText.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingLogger.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    constexpr juce::int64 fileWrittenAtMs = 1700000000000;              // the user file's time of change
    constexpr juce::int64 fileWrittenAt = fileWrittenAtMs * 1000;       // the same in microseconds, as times are here

    /** A user file with a record of three changes beside it: "a" set to "x" at 100, "b" set to "y"
        at 200, "gone" removed at 300. */
    juce::File makeRecordedFile()
    {
        const auto file = TestEnvironment::makeTemporaryFolder().getChildFile ("Values.json");
        EXPECT_TRUE (file.replaceWithText ("{}"));

        ChangeStampFile record (file);
        record.note ("a", 100, std::string ("x"));
        record.note ("b", 200, std::string ("y"));
        record.note ("gone", 300, std::nullopt);
        EXPECT_TRUE (record.write().wasWritten());

        EXPECT_TRUE (file.setLastModificationTime (juce::Time (fileWrittenAtMs)));
        return file;
    }
}

TEST (ChangeStampFile, EachValueTakesTheRecordsTimeWhereItVouchesForItElseTheFilesTime)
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
          fileWrittenAt, 200, 300, fileWrittenAt },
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

    // Without the user file, a value other than the record's was changed at no known time.
    {
        const auto missing = file.getSiblingFile ("Missing.json");
        ASSERT_TRUE (ChangeStampFile::getFileFor (file).copyFileTo (ChangeStampFile::getFileFor (missing)));
        ChangeStampFile record (missing);
        record.read ({ { "a", "x" }, { "b", "z" } });
        EXPECT_EQ (record.changedAt ("a"), 100);
        EXPECT_EQ (record.changedAt ("b"), 0);
    }

    // A record that is unreadable, emptied, lost, or not a file vouches for nothing: every value
    // the file holds counts as changed when it was written.
    const auto recordFile = ChangeStampFile::getFileFor (file);

    for (const auto* what : { "unreadable", "empty", "missing", "a device" })
    {
        SCOPED_TRACE (what);
        recordFile.deleteFile();

        if (juce::String (what) == "unreadable")
            ASSERT_TRUE (recordFile.replaceWithText ("{ \"a\": "));
        else if (juce::String (what) == "empty")
            ASSERT_TRUE (recordFile.create().wasOk());
        else if (juce::String (what) == "a device")
            ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (recordFile, true));

        ChangeStampFile record (file);
        record.read ({ { "a", "x" } });
        EXPECT_EQ (record.changedAt ("a"), fileWrittenAt);
        EXPECT_EQ (record.changedAt ("gone"), 0);
    }
}

TEST (ChangeStampFile, AKeptChangeStandsGivesWayOrIsFollowedAsTheRecordOrTheBaseSays)
{
    using Kept = ChangeStampFile::KeptChange;
    const auto file = makeRecordedFile();

    struct Case
    {
        const char* what;
        ChangeStampFile::Values current;
        std::string key;
        juce::int64 madeAt;
        ChangeStampFile::Value value, base;
        Kept expected;
    };

    const ChangeStampFile::Value none;
    const Case cases[] {
        { "vouched, the record's change earlier", { { "a", "x" } }, "a", 150, std::string ("q"), std::string ("x"), Kept::stands },
        { "vouched, the record's change the same", { { "a", "x" } }, "a", 100, std::string ("x"), std::string ("w"), Kept::stands },
        { "vouched, a later change to another value", { { "a", "x" } }, "a", 50, std::string ("q"), std::string ("w"), Kept::gaveWay },
        { "vouched, a later change to the same value", { { "a", "x" } }, "a", 50, std::string ("x"), std::string ("w"), Kept::followed },
        { "vouched, a later removal", { { "a", "x" } }, "gone", 250, std::string ("back"), none, Kept::gaveWay },
        { "vouched, a later removal, removed here too", { { "a", "x" } }, "gone", 250, none, std::string ("g"), Kept::followed },
        // Changed by a program that keeps no record: its change is later when it changed the base.
        { "not vouched, the file still holds the base", { { "a", "w" } }, "a", 50, std::string ("q"), std::string ("w"), Kept::stands },
        { "not vouched, the base changed", { { "a", "w" } }, "a", fileWrittenAt + 10, std::string ("q"), std::string ("x"), Kept::gaveWay },
        { "not vouched, changed to this change's value", { { "a", "w" } }, "a", 50, std::string ("w"), std::string ("x"), Kept::followed },
        { "named nowhere, added here", { { "a", "x" } }, "new", 50, std::string ("n"), none, Kept::stands },
        { "named nowhere, removed meanwhile", { { "a", "x" } }, "new", 50, std::string ("n"), std::string ("n"), Kept::gaveWay },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ChangeStampFile record (file);
        record.read (c.current);
        EXPECT_EQ (record.judge (c.key, c.madeAt, c.value, c.base), c.expected);
    }
}

TEST (ChangeStampFile, KeepsTheLatestRemovalsAndStampsEachValueAfterItsOwnChangesOnly)
{
    const auto file = makeRecordedFile();

    {
        ChangeStampFile record (file);
        record.read ({ { "a", "x" }, { "b", "y" } });

        for (juce::int64 key = 1; key <= ChangeStampFile::maximumRemovedKeys + 100; ++key)
            record.note ("removed-" + std::to_string (key), 1000 + key, std::nullopt);

        ASSERT_TRUE (record.write().wasWritten());
    }

    ChangeStampFile record (file);
    record.read ({ { "a", "x" }, { "b", "y" } });
    EXPECT_EQ (record.changedAt ("a"), 100) << "values that are there stay";
    EXPECT_EQ (record.changedAt ("b"), 200);
    EXPECT_EQ (record.changedAt ("gone"), 0) << "among the oldest removals";
    EXPECT_EQ (record.changedAt ("removed-100"), 0);
    EXPECT_EQ (record.changedAt ("removed-101"), 1101);
    EXPECT_EQ (record.getKeys().size(), 2 + ChangeStampFile::maximumRemovedKeys);

    // A change follows the one seen, and the one made before it here, whatever the clock says,
    // to the microsecond; a time far ahead on one value moves no other.
    const auto now = juce::Time::currentTimeMillis() * 1000;
    const auto first = ChangeStampFile::stampAfter (file, "a", 0);
    EXPECT_GE (first, now);
    EXPECT_LT (first, now + 3600 * 1000000LL);
    EXPECT_GT (ChangeStampFile::stampAfter (file, "a", 0), first);

    const juce::int64 yearThreeThousand = 32503680000000LL * 1000;
    EXPECT_EQ (ChangeStampFile::stampAfter (file, "b", yearThreeThousand), yearThreeThousand + 1);
    EXPECT_EQ (ChangeStampFile::stampAfter (file, "b", 0), yearThreeThousand + 2);
    EXPECT_LT (ChangeStampFile::stampAfter (file, "a", 0), now + 3600 * 1000000LL);
    EXPECT_LT (ChangeStampFile::stampAfter (file.getSiblingFile ("Other.json"), "b", 0), now + 3600 * 1000000LL);
}

TEST (ChangeStampFile, ARecordThatCanNeverBeWrittenIsSaidOnceAndAFullDiskIsNot)
{
    const auto file = TestEnvironment::makeTemporaryFolder().getChildFile ("Values.json");
    const auto recordFile = ChangeStampFile::getFileFor (file);

    struct Case
    {
        const char* what;
        std::function<bool()> make;
        const char* reason;
    };

    const Case cases[] {
        { "a folder", [&] { return recordFile.createDirectory().wasOk(); }, "it is a folder" },
        { "a link to a device", [&] { return juce::File ("/dev/null").createSymbolicLink (recordFile, true); }, "it is a character device" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (recordFile.deleteRecursively());
        ASSERT_TRUE (c.make());

        const RecordingLogger log;

        for (int attempt = 0; attempt < 3; ++attempt)
        {
            ChangeStampFile record (file);
            record.read ({});
            record.note ("a", 100, std::string ("x"));
            const auto written = record.write();
            EXPECT_FALSE (written.wasWritten());
            EXPECT_TRUE (written.neverWritable);
            EXPECT_EQ (written.reason, c.reason);
        }

        EXPECT_EQ (log.getLines ("cannot be written (" + juce::String (c.reason) + ")").size(), 1) << log.getLines().joinIntoString ("\n");

        // Once it can be written again, a later case of it is said again.
        ASSERT_TRUE (recordFile.deleteRecursively());
        ChangeStampFile record (file);
        EXPECT_TRUE (record.write().wasWritten());
    }

    // A full disk may have room at the next try: a failure like any other, which the owner tells.
    const RecordingLogger log;
    ChangeStampFile record (file);
    record.note ("a", 100, std::string ("x"));
    const FileSizeLimit diskFull (8);
    const auto written = record.write();
    EXPECT_FALSE (written.wasWritten());
    EXPECT_FALSE (written.neverWritable);
    EXPECT_EQ (written.reason, "File too large");
    EXPECT_TRUE (log.getLines().isEmpty());
}

TEST (ChangeStampText, WritesAndReadsAnyTextAndReadsTheFrameworksJsonOfTheSameRecord)
{
    ChangeStampText::Entries entries {
        { "plain", { 1734567890123, std::string ("Studio A") } },
        { "quote \" and \\ back", { -5, std::string ("tab\there\nline\x01") } },
        { "R\xc3\xa4ume \xf0\x9f\x8e\xa7", { 7, std::string ("\xe2\x82\xac \xf0\x9f\x8e\xb5") } },
        { "removed", { 9, std::nullopt } },
    };
    ChangeStampText::sortByKey (entries);

    const auto text = ChangeStampText::write (entries);
    EXPECT_EQ (ChangeStampText::parse (text.data(), text.size()), entries);

    // What the framework's JSON writer gives (the records of the version before, in milliseconds),
    // with its \u escapes of every character beyond ASCII and its "\a".
    entries.emplace_back ("bell", ChangeStampText::Entry { 11, std::string ("\a") });
    ChangeStampText::sortByKey (entries);
    auto* root = new juce::DynamicObject();
    const juce::var value (root);

    for (auto& [key, entry] : entries)
    {
        auto* item = new juce::DynamicObject();
        item->setProperty ("changed", entry.when);
        item->setProperty ("value", entry.value.has_value() ? juce::var (juce::String::fromUTF8 (entry.value->data(), (int) entry.value->size())) : juce::var());
        root->setProperty (juce::String::fromUTF8 (key.data(), (int) key.size()), juce::var (item));
        entry.when *= 1000;
    }

    for (const bool oneLine : { false, true })
    {
        const auto frameworks = JsonText::toText (value, oneLine).toStdString();
        EXPECT_EQ (ChangeStampText::parse (frameworks.data(), frameworks.size()), entries) << frameworks;
    }

    // The microseconds refine the milliseconds they stand beside, and only those: a time changed
    // by a version that knows only the milliseconds (or by hand) is taken as it is.
    const std::string refined = R"({"a": {"changed": 5, "changedMicroseconds": 5123, "value": "x"},)"
                                R"( "b": {"changed": 6, "changedMicroseconds": 5123, "value": "y"}})";
    EXPECT_EQ (ChangeStampText::parse (refined.data(), refined.size()),
               (ChangeStampText::Entries { { "a", { 5123, std::string ("x") } }, { "b", { 6000, std::string ("y") } } }));

    EXPECT_EQ (ChangeStampText::parse ("{}", 2), ChangeStampText::Entries());
}

TEST (ChangeStampText, RefusesWhatIsNotARecord)
{
    for (const std::string text : { "", "[]", "{", "{\"a\": {\"changed\": 1}", "{\"a\": {\"changed\": 1}} x",
                                    "{\"a\": {\"changed\": 1, \"value\": [1]}}", "{\"a\": {\"changed\": \"1\"}}",
                                    "{\"a\": {\"changed\": 1, \"value\": \"\\u0000\"}}", "{\"a\": {\"changed\": 1, \"value\": \"\\ud800\"}}",
                                    "{\"a\": {\"changed\": -}}", "{\"a\": {\"changed\": 1, \"value\": \"\xff\"}}", "{'a': {}}",
                                    "{\"a\": {\"changed\": 1, \"value\": \"raw\ncontrol\"}}" })
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (ChangeStampText::parse (text.data(), text.size()).has_value());
    }

    // Members it does not know are passed over; an object without a time names nothing.
    const std::string extra = "{\"a\": {\"note\": true, \"changed\": 5, \"value\": null, \"n\": 1.5e3}, \"b\": {}, \"c\": 3}";
    EXPECT_EQ (ChangeStampText::parse (extra.data(), extra.size()), (ChangeStampText::Entries { { "a", { 5000, std::nullopt } } }));

    // Of a key named twice the last one counts, with a time or without; a time beyond the 64-bit
    // range saturates. A list given to be filled is replaced, and left empty by what is no record.
    const std::pair<std::string, ChangeStampText::Entries> twice[] = {
        { R"({"a": {"changed": 1, "value": "x"}, "a": {}})", {} },
        { R"({"a": {}, "a": {"changed": 2, "value": "y"}})", { { "a", { 2000, std::string ("y") } } } },
        { R"({"b": {"changed": 1, "value": null}, "c": {}, "a": {"changed": 2, "value": null}, "b": {"changed": 3, "value": "z"}})",
          { { "a", { 2000, std::nullopt } }, { "b", { 3000, std::string ("z") } } } },
        { R"({"a": {"changed": 99999999999999999999, "value": null}, "b": {"changed": -99999999999999999999, "value": null}})",
          { { "a", { std::numeric_limits<juce::int64>::max() / 1000 * 1000, std::nullopt } },
            { "b", { std::numeric_limits<juce::int64>::min() / 1000 * 1000, std::nullopt } } } },
    };

    ChangeStampText::Entries filled { { "old", { 1, std::nullopt } } };

    for (const auto& [text, expected] : twice)
    {
        EXPECT_TRUE (ChangeStampText::parse (text.data(), text.size(), filled)) << text;
        EXPECT_EQ (filled, expected) << text;
    }

    EXPECT_FALSE (ChangeStampText::parse ("{\"a\": 1", 7, filled));
    EXPECT_TRUE (filled.empty());
}

TEST (ChangeStampFile, AWriteThatFailsLeavesTheRecordAsItWasAndALinkStaysALink)
{
    // The old record goes only once the new one is whole beside it.
    const auto file = makeRecordedFile();
    const auto recordFile = ChangeStampFile::getFileFor (file);
    const auto before = recordFile.loadFileAsString();

    {
        ChangeStampFile record (file);
        record.read ({ { "a", "x" }, { "b", "y" } });
        record.note ("a", 500, std::string ("z"));
        const FileSizeLimit diskFull (16);
        EXPECT_FALSE (record.write().wasWritten());
    }

    EXPECT_EQ (recordFile.loadFileAsString(), before);

    // Kept elsewhere behind a link: written through it, the link left a link.
    const auto elsewhere = TestEnvironment::makeTemporaryFolder().getChildFile ("kept.changes");
    ASSERT_TRUE (recordFile.moveFileTo (elsewhere));
    ASSERT_TRUE (elsewhere.createSymbolicLink (recordFile, true));

    ChangeStampFile record (file);
    record.read ({ { "a", "x" }, { "b", "y" } });
    record.note ("a", 500, std::string ("z"));
    ASSERT_TRUE (record.write().wasWritten());
    EXPECT_TRUE (recordFile.isSymbolicLink());

    ChangeStampFile again (file);
    again.read ({ { "a", "z" }, { "b", "y" } });
    EXPECT_EQ (again.changedAt ("a"), 500);
    EXPECT_EQ (again.changedAt ("b"), 200);
}
