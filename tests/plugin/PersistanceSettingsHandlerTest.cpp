/*
 * Tests PersistanceSettingsHandler, which holds eight user settings in memory and mirrors them to
 * a JSON file guarded by a lock that other processes share. Each test makes handlers on a file in
 * a temporary folder and changes values through setters, which write the file themselves. It then
 * reads the file directly or through a second handler's load. Later tests hold the lock from
 * outside with OtherProcessLock, or put a file or folder where the settings belong. They poll with
 * OtherProcessLock::eventually for changes that a background writer lands later. The last pair
 * runs this program again as a child process, so that two processes compete to claim the
 * onboarding.
 */
#include "core/JsonFiles.h"
#include "plugin/PersistanceSettingsHandler.h"
#include "platform/PlatformFolders.h"
#include "support/OtherProcessLock.h"
#include "support/RecordingLogger.h"
#include "support/TestEnvironment.h"
#include "core/TestPropertyNames.h"
#include "tools/fixtures/HostileTexts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <thread>
#include <unistd.h>

namespace
{
    // Sorted alphabetically, the order propertyNames must report for a written file; a save that
    // leaves in any foreign key, or drops one, fails the comparison.
    const juce::StringArray keysInFileOrder { "new_update_link", "new_update_skip_this_version", "new_update_version",
                                              "onboard_shown", "send_usage_data", "tooltips_enabled",
                                              "user_binaural_profile", "user_headphone_compensation" };

    // EXPECT_TRUE only records a failure, so a file that does not parse lets the test go on with
    // an empty var instead of stopping it.
    juce::var readFile (const juce::File& file)
    {
        juce::var value;
        EXPECT_TRUE (loadJSONFile (file, value).wasOk());
        return value;
    }

    // Builds the same Settings/Settings.json layout that getDefaultFile uses, so saving has to
    // create the Settings folder just as it would in the product folder.
    juce::File settingsFileIn (const juce::File& folder)
    {
        return folder.getChildFile ("Settings").getChildFile ("Settings.json");
    }

    /** A handler whose values all differ from the defaults, saved to its file. */
    void changeEverything (PersistanceSettingsHandler& settings)
    {
        // Every value set here differs from what hasDefaults accepts, so a load that falls back to
        // defaults can be told apart from one that keeps these values.
        settings.setTooltipsEnabled (false);
        settings.setOnboardShown();
        settings.setNewUpdateInfo ("2.0.0", "https://example.invalid/2");
        // Set after setNewUpdateInfo on purpose: an offered version newer than the stored one
        // clears the skip flag, so the reverse order would end with the flag false.
        settings.setSkipThisVersion (true);
        settings.setUserHeadphoneCompensation (11);
        settings.setUserBinauralProfile (22);
        settings.setSendUsageData (false);
    }

    // True only when every field holds its default: tooltips and usage data on, onboarding not
    // shown, empty update texts, no skip, and zero for both profile numbers.
    bool hasDefaults (const PersistanceSettingsHandler::Values& v)
    {
        return v.tooltips_enabled && ! v.onboard_shown && v.new_update_version.isEmpty() && v.new_update_link.isEmpty()
            && ! v.new_update_skip_this_version && v.user_headphone_compensation == 0 && v.user_binaural_profile == 0
            && v.send_usage_data;
    }
}

TEST (PersistanceSettingsHandler, DefaultFileLiesInTheProductDocumentsFolder)
{
    // Compares paths only; nothing is created on disk.
    EXPECT_EQ (PersistanceSettingsHandler::getDefaultFile(),
               PlatformFolders::getProductDocumentsFolder().getChildFile ("Settings").getChildFile ("Settings.json"));
}

TEST (PersistanceSettingsHandler, FirstSaveWritesTheEightDefaultsInKeyOrder)
{
    const auto file = settingsFileIn (TestEnvironment::makeTemporaryFolder());
    PersistanceSettingsHandler settings (file);
    // The file does not exist yet, so load leaves every value at its default.
    settings.load();
    EXPECT_TRUE (hasDefaults (settings.getValues()));

    ASSERT_TRUE (settings.save().wasOk());

    const auto written = readFile (file);
    EXPECT_EQ (propertyNames (written), keysInFileOrder);
    // Checks the JSON type as well as the value: an empty link must be written as an empty string,
    // not left out or written as null.
    EXPECT_TRUE (written["new_update_link"].isString());
    EXPECT_EQ (written["new_update_link"].toString(), juce::String());
    EXPECT_TRUE (written["new_update_skip_this_version"].isBool());
    EXPECT_FALSE ((bool) written["new_update_skip_this_version"]);
    EXPECT_EQ (written["new_update_version"].toString(), juce::String());
    EXPECT_FALSE ((bool) written["onboard_shown"]);
    EXPECT_TRUE ((bool) written["send_usage_data"]);
    EXPECT_TRUE ((bool) written["tooltips_enabled"]);
    // A parsed integer may come back as int or int64 depending on its size, so either is accepted;
    // a value written as a double fails this check.
    EXPECT_TRUE (written["user_binaural_profile"].isInt() || written["user_binaural_profile"].isInt64());
    EXPECT_EQ ((juce::int64) written["user_binaural_profile"], 0);
    EXPECT_EQ ((juce::int64) written["user_headphone_compensation"], 0);
}

TEST (PersistanceSettingsHandler, EverySetterSavesAndAnotherHandlerReadsItBack)
{
    const auto file = settingsFileIn (TestEnvironment::makeTemporaryFolder());
    PersistanceSettingsHandler settings (file);
    changeEverything (settings);
    // If this value passed through a double it would read back as a neighbouring integer, and the
    // equality check on the other handler would fail.
    settings.setUserBinauralProfile (9007199254740993);   // beyond a double's exact integers

    // No save() is called: the other handler sees only what the setters wrote.
    PersistanceSettingsHandler other (file);
    other.load();
    const auto v = other.getValues();
    EXPECT_FALSE (v.tooltips_enabled);
    EXPECT_TRUE (v.onboard_shown);
    EXPECT_EQ (v.new_update_version, juce::String ("2.0.0"));
    EXPECT_EQ (v.new_update_link, juce::String ("https://example.invalid/2"));
    EXPECT_TRUE (v.new_update_skip_this_version);
    EXPECT_EQ (v.user_headphone_compensation, 11);
    EXPECT_EQ (v.user_binaural_profile, 9007199254740993);
    EXPECT_FALSE (v.send_usage_data);
    EXPECT_EQ (propertyNames (readFile (file)), keysInFileOrder) << "two writes in a row leave one object";
}

TEST (PersistanceSettingsHandler, LoadCases)
{
    const auto folder = TestEnvironment::makeTemporaryFolder();

    // A file that cannot be parsed keeps the in-memory values, while a readable file without the
    // keys resets them; each case says which of the two outcomes it expects.
    struct Case
    {
        const char* what;
        bool fileExists;
        juce::String fileText;
        bool valuesKept;             // the earlier values stay
        bool allDefaults;            // every key takes its default
    };

    // One hundred nested arrays; the case expects this to count as unreadable, so loading must
    // refuse nesting this deep.
    const auto deep = juce::String::repeatedString ("[", 100) + juce::String::repeatedString ("]", 100);

    // The first seven cases keep the earlier values. The last three reset every key to its
    // default, because a readable file that lacks a key gives that key's default.
    const Case cases[] {
        { "missing file", false, {}, true, false },
        { "invalid JSON", true, "{ \"send_usage_data\": fal", true, false },
        { "nested too deeply", true, deep, true, false },
        { "nesting bomb behind a single quote", true, juce::String (fixtures::HostileTexts::jsonSingleQuotedBomb()), true, false },
        { "bracket count below zero", true, juce::String (fixtures::HostileTexts::jsonUnderflowBomb()), true, false },
        { "integer beyond 64 bits", true, R"({ "user_binaural_profile": 123456789012345678901 })", true, false },
        { "exponent beyond an int", true, R"({ "user_binaural_profile": 1e4008547758 })", true, false },
        { "array root", true, "[ true, false ]", false, true },
        { "empty file", true, "", false, true },
        { "empty object", true, "{}", false, true },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own file, named after its description; for example "missing file"
        // becomes missing_file.json.
        const auto file = folder.getChildFile (juce::String (c.what).replaceCharacter (' ', '_') + ".json");
        PersistanceSettingsHandler settings (file);
        // The setters have already written this file, so the missing-file case has to delete it
        // afterwards.
        changeEverything (settings);

        if (! c.fileExists)
            file.deleteFile();
        else
            file.replaceWithText (c.fileText);

        settings.load();
        const auto v = settings.getValues();

        // Three of the changed values stand for all of them; each differs from its default.
        if (c.valuesKept)
        {
            EXPECT_FALSE (v.tooltips_enabled) << c.what;
            EXPECT_EQ (v.user_binaural_profile, 22) << c.what;
            EXPECT_FALSE (v.send_usage_data) << c.what;
        }

        if (c.allDefaults)
            EXPECT_TRUE (hasDefaults (v)) << c.what;
    }
}

TEST (PersistanceSettingsHandler, AFileThatCannotBeReadAsSettingsIsKeptOnceBeforeItIsReplaced)
{
    // kept says whether the unreadable copy must exist afterwards; linkRead is the link that load
    // must yield, empty unless given.
    struct Case { const char* what; std::string bytes; bool kept; const char* linkRead = ""; };

    // A link holding bytes that are not UTF-8 (a cut sequence, a stray continuation byte, an
    // encoded surrogate); and the same text well-formed, with and without a byte-order mark.
    const auto withLink = [] (const std::string& prefix, const std::string& link)
    {
        // Builds an object with tooltips_enabled false and the given raw bytes as the link, after
        // an optional prefix such as a byte-order mark.
        return prefix + R"({"tooltips_enabled": false, "new_update_link": ")" + link + "\"}";
    };
    const std::string notUtf8 ("\xc3\x28\xa0\xa1\x20\xed\xa0\x80"), utf8 ("Zo\xc3\xab \xe2\x9c\x93");

    // An object of another program counts as unreadable and is kept, while an empty object is not.
    // An array root is also kept here, even though loading it resets the values to defaults.
    const Case cases[] {
        { "invalid JSON", "{ \"send_usage_data\": fal", true },
        { "nested too deeply", std::string (100, '[') + std::string (100, ']'), true },
        { "array root", "[ true, false ]", true },
        { "another program's object", R"({ "editor.fontSize": 14, "theme": "dark" })", true },
        { "a text that is not UTF-8", withLink ("", notUtf8), true },
        { "only an encoded surrogate", withLink ("", "\xed\xa0\x80"), true },
        { "a zero byte", withLink ("", std::string ("a\0b", 3)), true },
        { "UTF-16 with its byte-order mark", std::string ("\xff\xfe{\0}\0", 6), true },
        { "settings with one key", R"({ "send_usage_data": false })", false },
        { "UTF-8 text", withLink ("", utf8), false, "Zo\xc3\xab \xe2\x9c\x93" },
        { "UTF-8 text after its byte-order mark", withLink ("\xef\xbb\xbf", utf8), false, "Zo\xc3\xab \xe2\x9c\x93" },
        { "empty object", "{}", false },
        { "empty file", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = settingsFileIn (TestEnvironment::makeTemporaryFolder());
        const auto copy = file.getSiblingFile ("Settings.unreadable.json");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // Written as raw bytes rather than text, so zero bytes and byte-order marks reach the file
        // unchanged.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

        // Declared before the handler, so it is destroyed after it and records everything the
        // handler logs.
        RecordingLogger log;
        PersistanceSettingsHandler settings (file);
        settings.load();
        // Bytes that are not UTF-8 must give an empty link, not one read in another encoding.
        EXPECT_EQ (settings.getNewUpdateLink(), juce::String::fromUTF8 (c.linkRead)) << "never read in another encoding";
        // Saving twice shows the copy is made only once: the second save finds the file already
        // rewritten as settings and keeps nothing more.
        ASSERT_TRUE (settings.save().wasOk());
        ASSERT_TRUE (settings.save().wasOk());

        EXPECT_EQ (copy.existsAsFile(), c.kept);
        // With ignoreHiddenFiles the count is the settings file alone, or 2 when the unreadable
        // copy sits beside it.
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"),
                   c.kept ? 2 : 1) << "the shared lock's hidden companion aside";
        // Exactly one log line names the copy's path when it is kept, and none otherwise.
        EXPECT_EQ (log.getLines (copy.getFullPathName()).size(), c.kept ? 1 : 0) << log.getLines().joinIntoString ("\n");

        if (c.kept)
        {
            juce::MemoryBlock kept;
            ASSERT_TRUE (copy.loadFileAsData (kept));
            EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), c.bytes) << "kept byte for byte";
        }

        // Whatever the file held before, it ends up holding the eight keys.
        EXPECT_EQ (propertyNames (readFile (file)), keysInFileOrder);
    }
}

TEST (PersistanceSettingsHandler, AnUnreadableFileWhoseBytesCannotBeKeptIsNeverReplaced)
{
    // A sparse file far beyond what is read or kept costs no disk.
    const auto file = settingsFileIn (TestEnvironment::makeTemporaryFolder());
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.create().wasOk());
    // Extends the empty file to 1 << 36 = 68,719,476,736 bytes (64 GiB) without writing data;
    // truncate comes from unistd.h and is POSIX only.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) 1 << 36), 0);

    PersistanceSettingsHandler settings (file);
    settings.load();
    // This change cannot be written over the oversized file, so it stays pending in memory.
    settings.setTooltipsEnabled (false);

    EXPECT_TRUE (settings.save().failed());
    EXPECT_EQ (file.getSize(), (juce::int64) 1 << 36) << "the file is left as it is";
    EXPECT_FALSE (file.getSiblingFile ("Settings.unreadable.json").exists());
    EXPECT_FALSE (settings.getTooltipsEnabled()) << "the values stay in memory";

    // Once the file is gone, the kept change lands without another save (the file's writer tries
    // it again), and saving works again (once that thread has let the lock go).
    ASSERT_TRUE (file.deleteFile());
    // The reader is created after the file is gone, and it polls because a writer thread, not this
    // thread, retries the pending change.
    PersistanceSettingsHandler reader (file);
    EXPECT_TRUE (OtherProcessLock::eventually ([&] { reader.load(); return ! reader.getTooltipsEnabled(); }));
    EXPECT_TRUE (OtherProcessLock::eventually ([&] { return settings.save().wasOk(); }));
}

TEST (PersistanceSettingsHandler, PartialFileGivesDefaultsForTheMissingKeys)
{
    const auto file = settingsFileIn (TestEnvironment::makeTemporaryFolder());
    PersistanceSettingsHandler settings (file);
    changeEverything (settings);

    // The string "17" must be read as the number 17 and the number 0 as false; all other keys are
    // absent and must fall back to their defaults, although memory holds changed values.
    file.replaceWithText (R"({ "send_usage_data": false, "user_headphone_compensation": "17", "tooltips_enabled": 0 })");
    settings.load();

    // A default-constructed Values carries the defaults that the absent keys must take.
    auto expected = PersistanceSettingsHandler::Values();
    expected.send_usage_data = false;
    expected.user_headphone_compensation = 17;
    expected.tooltips_enabled = false;

    const auto v = settings.getValues();
    EXPECT_EQ (v.send_usage_data, expected.send_usage_data);
    EXPECT_EQ (v.user_headphone_compensation, expected.user_headphone_compensation);
    EXPECT_EQ (v.tooltips_enabled, expected.tooltips_enabled);
    EXPECT_FALSE (v.onboard_shown) << "a missing key resets its value to the default";
    EXPECT_EQ (v.user_binaural_profile, 0);
    EXPECT_TRUE (v.new_update_version.isEmpty());

    // Saving rewrites the partial file with all eight keys in the expected order.
    settings.save();
    EXPECT_EQ (propertyNames (readFile (file)), keysInFileOrder);
}

TEST (PersistanceSettingsHandler, ValuesOfTheWrongKindAreConvertedWithoutUndefinedResults)
{
    const auto file = settingsFileIn (TestEnvironment::makeTemporaryFolder());
    PersistanceSettingsHandler settings (file);
    changeEverything (settings);

    // 1e300 is above the int64 range and -1e400 is beyond even a double's, so they must clamp to
    // int64 max and min. Objects and arrays give empty texts; an empty object and null give false,
    // and a non-empty string gives true.
    file.replaceWithText (R"({ "user_binaural_profile": 1e300, "user_headphone_compensation": -1e400,
                               "new_update_version": { "a": 1 }, "new_update_link": [ "x" ],
                               "tooltips_enabled": { }, "send_usage_data": null, "onboard_shown": "yes" })");
    settings.load();

    const auto v = settings.getValues();
    EXPECT_EQ (v.user_binaural_profile, std::numeric_limits<juce::int64>::max());
    EXPECT_EQ (v.user_headphone_compensation, std::numeric_limits<juce::int64>::min());
    EXPECT_EQ (v.new_update_version, juce::String()) << "an object is no text";
    EXPECT_EQ (v.new_update_link, juce::String());
    EXPECT_FALSE (v.tooltips_enabled);
    EXPECT_FALSE (v.send_usage_data);
    EXPECT_TRUE (v.onboard_shown);

    settings.save();
    // The save must write the converted values rather than text made from the objects read.
    EXPECT_FALSE (file.loadFileAsString().contains ("0x")) << "no memory address reaches the file";
}

TEST (PersistanceSettingsHandler, NewerUpdateClearsSkipThisVersion)
{
    // stored is the version set before the skip flag; offered is the version set after it;
    // skipAfter is whether the flag survives.
    struct Case { const char* stored; const char* offered; bool skipAfter; };
    const Case cases[] {
        { "1.1.0", "1.2.0", false },
        { "1.1.0", "1.1.0", true },
        { "1.1.0", "1.0.9", true },
        { "1.1.0", "1.1.0.1", false },
        { "", "0.0.1", false },
        { "", "0.0.0", true },
        { "", "not a version", true },
        { "1.1.0", "", true },
    };

    const auto folder = TestEnvironment::makeTemporaryFolder();
    int index = 0;

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile ("settings" + juce::String (index++) + ".json");
        PersistanceSettingsHandler settings (file);
        // An empty stored case leaves the version at its default, empty.
        if (juce::String (c.stored).isNotEmpty())
            settings.setNewUpdateInfo (c.stored, "old link");
        settings.setSkipThisVersion (true);

        settings.setNewUpdateInfo (c.offered, "new link");

        EXPECT_EQ (settings.getSkipThisVersion(), c.skipAfter) << c.stored << " -> " << c.offered;
        EXPECT_EQ (settings.getNewUpdateVersion(), juce::String (c.offered));
        EXPECT_EQ (settings.getNewUpdateLink(), juce::String ("new link"));

        // No save() is called: setNewUpdateInfo has already written the new version and flag.
        const auto written = readFile (file);
        EXPECT_EQ (written["new_update_version"].toString(), juce::String (c.offered));
        EXPECT_EQ ((bool) written["new_update_skip_this_version"], c.skipAfter);
    }
}

TEST (PersistanceSettingsHandler, UnwritableFileKeepsTheValuesInMemory)
{
    const auto folder = TestEnvironment::makeTemporaryFolder();
    const auto blocker = folder.getChildFile ("Settings");
    // A plain file named Settings stops the Settings folder from being created, so every write
    // fails.
    blocker.replaceWithText ("a file where the folder should be");

    PersistanceSettingsHandler settings (settingsFileIn (folder));
    settings.setUserHeadphoneCompensation (5);
    // The value is kept in memory although the setter's write failed.
    EXPECT_EQ (settings.getUserHeadphoneCompensation(), 5);
    EXPECT_TRUE (settings.save().failed());
}

TEST (PersistanceSettingsHandler, ConcurrentChangesEndWithTheLatestValuesOnDisk)
{
    const auto file = settingsFileIn (TestEnvironment::makeTemporaryFolder());
    PersistanceSettingsHandler settings (file);

    // Two threads share one handler: one offers updates while this thread changes the profile and
    // reads the version, so the handler must accept setters and getters from different threads at
    // once.
    std::thread updateThread ([&settings]
    {
        for (int i = 1; i <= 40; ++i)
            settings.setNewUpdateInfo ("1." + juce::String (i) + ".0", "link " + juce::String (i));
    });

    for (int i = 1; i <= 40; ++i)
    {
        settings.setUserBinauralProfile (i);
        (void) settings.getNewUpdateVersion();
    }

    updateThread.join();

    // A change that found the lock taken by the other thread for long is written a moment later.
    PersistanceSettingsHandler reread (file);
    // Polls until both threads' last values are on disk, then checks them once more with readable
    // failure messages.
    EXPECT_TRUE (OtherProcessLock::eventually ([&] { reread.load(); return reread.getUserBinauralProfile() == 40
                                                                           && reread.getNewUpdateLink() == "link 40"; }));
    EXPECT_EQ (reread.getUserBinauralProfile(), 40);
    EXPECT_EQ (reread.getNewUpdateVersion(), juce::String ("1.40.0"));
    EXPECT_EQ (reread.getNewUpdateLink(), juce::String ("link 40"));
}

TEST (PersistanceSettingsHandler, HandlersOnOneFileKeepEachOthersChangesAndTheLaterChangeOfASettingWins)
{
    const auto file = settingsFileIn (TestEnvironment::makeTemporaryFolder());
    PersistanceSettingsHandler first (file), second (file);
    first.load();
    second.load();

    first.setTooltipsEnabled (false);
    second.setSendUsageData (false);
    first.setUserBinauralProfile (7);
    second.setUserBinauralProfile (8);
    second.setNewUpdateInfo ("1.2.0", "link 2");
    second.setSkipThisVersion (true);
    // The update version offered is the same 1.2.0 that second stored.
    first.setNewUpdateInfo ("1.2.0", "link 1");     // the same version offered again keeps the skip

    // first changed only its tooltip setting, yet now sees second's usage value: a setter reads
    // the file before it writes its own key.
    EXPECT_FALSE (first.getSendUsageData()) << "a change reads what the other handler wrote";
    second.load();
    EXPECT_FALSE (second.getTooltipsEnabled()) << "loading takes up what the other handler wrote";

    PersistanceSettingsHandler later (file);
    later.load();
    const auto v = later.getValues();
    EXPECT_FALSE (v.tooltips_enabled);
    EXPECT_FALSE (v.send_usage_data);
    // Both handlers set the profile; second's 8 came later and wins over first's 7.
    EXPECT_EQ (v.user_binaural_profile, 8);
    EXPECT_EQ (v.new_update_link, juce::String ("link 1"));
    EXPECT_TRUE (v.new_update_skip_this_version);
    EXPECT_FALSE (v.onboard_shown);

    // The onboarding is shown by the first instance that asks, only.
    EXPECT_TRUE (first.setOnboardShown());
    EXPECT_FALSE (second.setOnboardShown());
    EXPECT_FALSE (first.setOnboardShown());
}

TEST (PersistanceSettingsHandler, HandlersChangingSettingsOnTwoThreadsLoseNoChange)
{
    const auto file = settingsFileIn (TestEnvironment::makeTemporaryFolder());
    constexpr int rounds = 60;
    PersistanceSettingsHandler first (file), second (file);

    std::thread other ([&second]
    {
        for (int i = 1; i <= rounds; ++i)
        {
            second.setUserHeadphoneCompensation (i);
            // Odd rounds turn the flag on and even rounds turn it off; with rounds = 60 the last
            // call passes 60 % 2 != 0, which is false.
            second.setTooltipsEnabled (i % 2 != 0);
        }
    });

    for (int i = 1; i <= rounds; ++i)
    {
        first.setUserBinauralProfile (i);
        first.setSkipThisVersion (i % 2 != 0);
    }

    other.join();

    PersistanceSettingsHandler reread (file);
    // A last change that found the other thread holding the lock lands a moment later, through
    // the file's writer thread: every setting's last value is waited for.
    EXPECT_TRUE (OtherProcessLock::eventually ([&]
    {
        reread.load();
        return reread.getUserHeadphoneCompensation() == rounds && reread.getUserBinauralProfile() == rounds
            && reread.getTooltipsEnabled() == (rounds % 2 != 0) && reread.getSkipThisVersion() == (rounds % 2 != 0);
    }));
    EXPECT_EQ (reread.getUserHeadphoneCompensation(), rounds);
    EXPECT_EQ (reread.getUserBinauralProfile(), rounds);
    EXPECT_EQ (reread.getTooltipsEnabled(), rounds % 2 != 0);
    EXPECT_EQ (reread.getSkipThisVersion(), rounds % 2 != 0);
}

TEST (PersistanceSettingsHandler, AChangeThatCouldNotBeWrittenStaysAndGoesWithTheNextSave)
{
    const auto folder = TestEnvironment::makeTemporaryFolder();
    const auto file = settingsFileIn (folder);
    PersistanceSettingsHandler first (file), second (file);

    // A file where the folder should be: neither lock nor file can be made.
    const auto blocker = folder.getChildFile ("Settings");
    // With the folder blocked, neither the lock nor the file can be made, so first's next change
    // stays pending.
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    first.setTooltipsEnabled (false);
    ASSERT_TRUE (blocker.deleteFile());

    // second writes the file after the blocker is gone, without first's pending tooltip change.
    second.setSendUsageData (false);
    // load keeps the pending tooltip value false instead of the file's true, yet takes up second's
    // usage value.
    first.load();
    EXPECT_FALSE (first.getTooltipsEnabled()) << "the unwritten change is not replaced by the file's value";
    EXPECT_FALSE (first.getSendUsageData());

    first.setUserHeadphoneCompensation (4);

    // The kept change may be on its way through the file's writer thread, which the next change
    // then joins instead of waiting for the lock: both land.
    PersistanceSettingsHandler reread (file);
    EXPECT_TRUE (OtherProcessLock::eventually ([&]
    {
        reread.load();
        return ! reread.getTooltipsEnabled() && reread.getUserHeadphoneCompensation() == 4;
    }));
    EXPECT_FALSE (reread.getSendUsageData());

    // Once written, the file's value is taken again.
    second.setTooltipsEnabled (true);
    first.load();
    EXPECT_TRUE (first.getTooltipsEnabled());
}

//==============================================================================
// Another process holding the file's lock (a host stopped in the middle of a save) costs a
// change no wait: the change is kept and written as soon as the lock is free.
namespace
{
    // Uses the high-resolution millisecond counter, so the difference is in milliseconds.
    double millisecondsSince (double start)     { return juce::Time::getMillisecondCounterHiRes() - start; }
}

TEST (PersistanceSettingsHandler, ChangesMadeWhileAnotherProcessHoldsTheLockWaitForNothingAndLandOnceItIsFree)
{
    const auto file = settingsFileIn (TestEnvironment::makeTemporaryFolder());
    const RecordingLogger log;      // outlives the handlers, whose writer logs the episode's end
    PersistanceSettingsHandler settings (file), reader (file);
    // Writes a file of defaults first, so the reader can tell written changes from defaults.
    ASSERT_TRUE (settings.save().wasOk());

    OtherProcessLock held (file);
    ASSERT_TRUE (held.isHeld());

    // Generous bound: a change used to wait 10 s for the lock.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    settings.setTooltipsEnabled (false);
    settings.setSendUsageData (false);
    settings.setUserBinauralProfile (9);
    // Three changes while the lock is held must all return within 5000 ms.
    EXPECT_LT (millisecondsSince (start), 5000.0);
    EXPECT_FALSE (settings.getTooltipsEnabled());

    reader.load();
    EXPECT_TRUE (reader.getTooltipsEnabled()) << "nothing is written without the lock";
    // Three blocked changes give one log line, not three.
    EXPECT_EQ (log.getLines ("could not be locked").size(), 1) << "once for the episode";

    // The holder changes a setting of its own before it lets go: it is kept.
    auto holders = readFile (file);
    holders.getDynamicObject()->setProperty ("user_headphone_compensation", 5);
    ASSERT_TRUE (file.replaceWithText (juce::JSON::toString (holders)));
    held.releaseLock();

    // No further change is needed to carry them.
    EXPECT_TRUE (OtherProcessLock::eventually ([&] { reader.load(); return ! reader.getTooltipsEnabled() && ! reader.getSendUsageData()
                                                          && reader.getUserBinauralProfile() == 9; }));
    // The holder's 5 survives, so the delayed write merges with the file as it finds it rather
    // than overwriting it.
    EXPECT_EQ (reader.getUserHeadphoneCompensation(), 5);
    EXPECT_EQ (log.getLines ("could not be locked").size(), 1);
}

TEST (PersistanceSettingsHandler, AChangeLockedOutUntilCloseIsNamedInTheLogAndOneLetThroughAtCloseIsWritten)
{
    const auto file = settingsFileIn (TestEnvironment::makeTemporaryFolder());
    RecordingLogger log;
    OtherProcessLock held (file);
    ASSERT_TRUE (held.isHeld());

    auto start = juce::Time::getMillisecondCounterHiRes();
    {
        PersistanceSettingsHandler settings (file);
        settings.setSendUsageData (false);
        settings.setTooltipsEnabled (false);
    }
    EXPECT_LT (millisecondsSince (start), 5000.0);

    // A single "not saved" line must name every key changed in that handler and no other key.
    const auto lines = log.getLines ("not saved");
    ASSERT_EQ (lines.size(), 1) << log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (lines[0].contains ("send_usage_data") && lines[0].contains ("tooltips_enabled")) << lines[0];
    EXPECT_FALSE (lines[0].contains ("user_binaural_profile")) << lines[0];
    // Nothing could be written, so the file was never created.
    EXPECT_FALSE (file.exists());

    // The lock comes free right before the instance closes: the change is written as it closes.
    log.clear();
    {
        PersistanceSettingsHandler settings (file);
        settings.setUserBinauralProfile (3);
        // The lock comes free before the destructor runs, and the destructor then writes the
        // pending profile.
        held.releaseLock();
    }

    PersistanceSettingsHandler reader (file);
    reader.load();
    EXPECT_EQ (reader.getUserBinauralProfile(), 3);
    EXPECT_TRUE (log.getLines ("not saved").isEmpty());
}

//==============================================================================
// The onboarding is shown by one instance of the user only, whoever holds the settings' lock.
namespace
{
    // The parent stores the shared folder's path in this environment variable for the child test
    // to read.
    constexpr const char* onboardingChildVariable = "VS_ONBOARDING_CHILD_FOLDER";

    /** An instance as it starts (its save and its start-up change), then asking as the editor's
        timer does. */
    struct OnboardingInstance
    {
        // Loads, saves and makes a pending change of its own, so that its later claim travels with
        // that change.
        explicit OnboardingInstance (const juce::File& file) : settings (file)
        {
            settings.load();
            settings.save();
            settings.setUserBinauralProfile (5);
        }

        /** One tick of the editor's timer. */
        void ask()
        {
            // The getter is checked first, so a handler that already knows the flag is set makes
            // no further claim; shown counts only the calls that returned true.
            if (! settings.getOnboardShown() && settings.setOnboardShown())
                ++shown;
        }

        /** Asks until it knows that the onboarding was shown (here or elsewhere). */
        bool askUntilKnown()
        {
            // Stops once the flag reads true in memory, from this handler's own written claim or
            // from another handler's claim taken up from the file.
            return OtherProcessLock::eventually ([this] { ask(); return settings.getOnboardShown(); });
        }

        PersistanceSettingsHandler settings;
        int shown = 0;
    };
}

TEST (PersistanceSettingsHandler, TheOnboardingIsShownOnceByInstancesThatStartWhileAnotherProcessHoldsTheLock)
{
    for (const bool closeBeforeTheLockIsFree : { false, true })
    {
        SCOPED_TRACE (closeBeforeTheLockIsFree ? "both close before the lock is free" : "the lock comes free while both run");
        const auto file = settingsFileIn (TestEnvironment::makeTemporaryFolder());
        OtherProcessLock held (file);
        ASSERT_TRUE (held.isHeld());

        // Recorded inside the block, before both instances are destroyed.
        int shown = 0;
        {
            OnboardingInstance first (file), second (file);

            for (int tick = 0; tick < 3; ++tick)
            {
                first.ask();
                second.ask();
            }

            // While the lock is held no claim reaches the file, so no ask returns true.
            EXPECT_EQ (first.shown + second.shown, 0) << "no claim can be written while the lock is held";

            if (! closeBeforeTheLockIsFree)
            {
                held.releaseLock();
                EXPECT_TRUE (first.askUntilKnown());
                EXPECT_TRUE (second.askUntilKnown());
            }

            shown = first.shown + second.shown;
        }

        // A later instance, once the lock is free, shows it only when neither did.
        held.releaseLock();
        OnboardingInstance later (file);
        EXPECT_TRUE (later.askUntilKnown());
        // Across the two instances and the later one, the onboarding is shown exactly once.
        EXPECT_EQ (shown + later.shown, 1);
    }
}

TEST (PersistanceSettingsHandler, AClaimOfTheOnboardingWhoseWriteFailsIsShownOnlyOnceItIsWritten)
{
    for (const bool anotherClaimsFirst : { false, true })
    {
        SCOPED_TRACE (anotherClaimsFirst ? "another instance's claim reaches the file first" : "the place is freed");
        const auto file = settingsFileIn (TestEnvironment::makeTemporaryFolder());

        // A folder in the file's place: the lock is had, the write fails.
        ASSERT_TRUE (file.createDirectory().wasOk());
        OnboardingInstance instance (file);

        for (int tick = 0; tick < 3; ++tick)
            instance.ask();

        // A claim that has not reached the file leaves the flag false and shows nothing.
        EXPECT_EQ (instance.shown, 0) << "a claim not in the file shows nothing";
        EXPECT_FALSE (instance.settings.getOnboardShown());

        {
            // The place is freed; meanwhile, under the lock, another instance's claim may come first.
            const OtherProcessLock held (file);
            ASSERT_TRUE (held.isHeld());
            ASSERT_TRUE (file.deleteRecursively());

            if (anotherClaimsFirst)
                ASSERT_TRUE (file.replaceWithText (R"({ "onboard_shown": true })"));
        }

        // No further change is needed to write the claim (or to learn of the other one).
        EXPECT_TRUE (instance.askUntilKnown());

        for (int tick = 0; tick < 3; ++tick)
            instance.ask();

        // If another claim reached the file first, this instance learns of it from the file
        // instead of showing the onboarding.
        EXPECT_EQ (instance.shown, anotherClaimsFirst ? 0 : 1);
        EXPECT_TRUE ((bool) readFile (file)["onboard_shown"]);
        // The profile value 5 from the constructor lands with the claim.
        EXPECT_TRUE (OtherProcessLock::eventually ([&] { return (int) readFile (file)["user_binaural_profile"] == 5; }))
            << "the instance's other change lands too";
    }
}

TEST (PersistanceSettingsHandler, TheOnboardingIsShownOnceByTwoProcessesThatStartWhileAThirdHoldsTheLock)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("onboarding");
    const auto file = settingsFileIn (folder);
    OtherProcessLock held (file);
    ASSERT_TRUE (held.isHeld());

    juce::ChildProcess child;
    // Starts this program running only the disabled child test, with the folder passed through the
    // environment variable.
    ASSERT_TRUE (TestEnvironment::startChildTest (child, "PersistanceSettingsHandlerChild.DISABLED_AsksForTheOnboarding",
                                                  onboardingChildVariable, folder));

    OnboardingInstance instance (file);
    instance.ask();
    // Waits until the child has made its first ask, marked by the "asked" file, or until the child
    // has exited.
    ASSERT_TRUE (OtherProcessLock::eventually ([&] { return folder.getChildFile ("asked").exists() || ! child.isRunning(); }));
    instance.ask();

    held.releaseLock();
    EXPECT_TRUE (instance.askUntilKnown());

    // Waits up to 120000 ms, that is two minutes, for the child to finish.
    ASSERT_TRUE (child.waitForProcessToFinish (120000));
    const auto output = child.readAllProcessOutput();
    ASSERT_EQ (child.getExitCode(), 0u) << output;
    // A skipped child also exits with 0, so the output must report one passed test.
    ASSERT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    // The child wrote its own count to "shown"; together the two processes show the onboarding
    // once.
    EXPECT_EQ (instance.shown + folder.getChildFile ("shown").loadFileAsString().getIntValue(), 1);
}

// The other process of the test above; skipped unless that test started this program.
TEST (PersistanceSettingsHandlerChild, DISABLED_AsksForTheOnboarding)
{
    // Absent unless the parent test started this process.
    const char* folderPath = std::getenv (onboardingChildVariable);
    if (folderPath == nullptr)
        GTEST_SKIP() << "run by TheOnboardingIsShownOnceByTwoProcessesThatStartWhileAThirdHoldsTheLock";

    const juce::File folder (juce::String::fromUTF8 (folderPath));
    OnboardingInstance instance (settingsFileIn (folder));
    instance.ask();
    // Tells the parent that this process has made its first ask while the lock is still held.
    ASSERT_TRUE (folder.getChildFile ("asked").create().wasOk());
    EXPECT_TRUE (instance.askUntilKnown());
    // Reports this process's count to the parent through a file in the shared folder.
    ASSERT_TRUE (folder.getChildFile ("shown").replaceWithText (juce::String (instance.shown)));
}
