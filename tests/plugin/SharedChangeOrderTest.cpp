// GoogleTest comes first: the REST library defines a macro "U" that breaks its templates.
#include <gtest/gtest.h>

#include "content/ContentFolders.h"
#include "content/FavouritesStore.h"
#include "core/ChangeStampFile.h"
#include "core/ChangeStampText.h"
#include "core/JsonFiles.h"
#include "plugin/PersistanceSettingsHandler.h"
#include "support/FileSizeLimit.h"
#include "support/IsolatedInstall.h"
#include "support/OtherProcessLock.h"
#include "support/RecordingLogger.h"
#include "support/TestEnvironment.h"

#include <array>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// Of two changes of one setting or favourite, made in two instances or two processes of one user,
// the one made later stands, whichever of them is written first.

namespace
{
    constexpr const char* stepsFolderVariable = "VS_CHANGE_ORDER_CHILD_FOLDER";
    constexpr juce::int64 favourite = 30, unrelatedFavourite = 31, valueFavourite = 40;

    /** One instance's hold on a shared file: the settings, or the favourite rooms (which start
        with favourite 30). The earlier change sets the compensation to 1 (adds favourite 30) and
        changes something of its own besides (tooltips off, favourite 31); the later one sets the
        compensation to 2 (removes favourite 30). */
    class Side
    {
    public:
        explicit Side (bool favouritesFile)
        {
            if (favouritesFile)
                favourites = std::make_unique<FavouritesStore>();
            else
                settings = std::make_unique<PersistanceSettingsHandler>();
        }

        void change (bool later)
        {
            if (settings != nullptr)
            {
                settings->setUserHeadphoneCompensation (later ? 2 : 1);
                if (! later)
                    settings->setTooltipsEnabled (false);
                return;
            }

            favourites->set (dcSpace, favourite, ! later, "Thirty");
            if (! later)
                favourites->set (dcSpace, unrelatedFavourite, true, "Thirty-one");
        }

        /** 1 or 2 for the earlier or the later change, as this instance holds it after reading the
            file again. */
        int read()
        {
            if (settings != nullptr)
            {
                settings->load();
                return (int) settings->getUserHeadphoneCompensation();
            }

            return favourites->load (dcSpace).count (favourite) != 0 ? 1 : 2;
        }

        /** The same, by a reader of its own. */
        static int readFile (bool favouritesFile)
        {
            return Side (favouritesFile).read();
        }

        /** Sets the value that the writers of the tests below change: the settings' binaural
            profile to `value`, or favourite 40 on for an odd value and off for an even one. */
        void setValue (int value)
        {
            if (settings != nullptr)
                settings->setUserBinauralProfile (value);
            else
                favourites->set (dcSpace, valueFavourite, value % 2 != 0, "Forty");
        }

        /** That value as this instance holds it after reading the file again: the profile, or 1
            or 0 for favourite 40 on or off (what setValue makes of a value: see valueOf). */
        int getValue()
        {
            if (settings != nullptr)
            {
                settings->load();
                return (int) settings->getUserBinauralProfile();
            }

            return favourites->load (dcSpace).count (valueFavourite) != 0 ? 1 : 0;
        }

        /** What getValue() gives after setValue (value). */
        static int valueOf (bool favouritesFile, int value)  { return favouritesFile ? value % 2 : value; }

        /** The key of that value in the record of changes, and the text it records for it. */
        static std::string valueKey (bool favouritesFile)   { return favouritesFile ? std::to_string (valueFavourite) : "user_binaural_profile"; }
        static ChangeStampFile::Value valueText (bool favouritesFile, int value)
        {
            if (! favouritesFile)
                return std::to_string (value);

            return value % 2 != 0 ? ChangeStampFile::Value ("Forty") : std::nullopt;
        }

        /** Another value: tooltips on or off, or favourite 31 on or off. */
        void setOther (bool on)
        {
            if (settings != nullptr)
                settings->setTooltipsEnabled (on);
            else
                favourites->set (dcSpace, unrelatedFavourite, on, "Thirty-one");
        }

        static bool otherInFile (bool favouritesFile)
        {
            if (favouritesFile)
                return FavouritesStore().load (dcSpace).count (unrelatedFavourite) != 0;

            PersistanceSettingsHandler reader;
            reader.load();
            return reader.getTooltipsEnabled();
        }

        /** The earlier change's other change is in the file. */
        static bool unrelatedLanded (bool favouritesFile)
        {
            if (favouritesFile)
                return FavouritesStore().load (dcSpace).count (unrelatedFavourite) != 0;

            PersistanceSettingsHandler reader;
            reader.load();
            return ! reader.getTooltipsEnabled();
        }

        static juce::File fileOf (bool favouritesFile)
        {
            return favouritesFile ? getFavouritesFile (dcSpace) : PersistanceSettingsHandler::getDefaultFile();
        }

        /** A fresh folder for the file, holding favourite 30 in the favourites' case. */
        static void start (bool favouritesFile)
        {
            ASSERT_TRUE (fileOf (favouritesFile).getParentDirectory().deleteRecursively());

            if (favouritesFile)
                FavouritesStore().set (dcSpace, favourite, true, "Thirty");
        }

    private:
        std::unique_ptr<PersistanceSettingsHandler> settings;
        std::unique_ptr<FavouritesStore> favourites;
    };

    /** This test program again, as another process of the user: it runs the steps that the parent
        writes into a folder ("step-<n>"), one after the other, and answers each ("done-<n>"). */
    class OtherProcess
    {
    public:
        explicit OtherProcess (bool favouritesFile)
            : folder (TestEnvironment::makeTemporaryFolder ("other-process"))
        {
            started = TestEnvironment::startChildTest (child, "SharedChangeOrderChild.DISABLED_RunsTheParentsSteps",
                                                       stepsFolderVariable, folder)
                   && send (favouritesFile ? "favourites" : "settings") == "ok";
        }

        ~OtherProcess()
        {
            if (started)
                send ("quit");
            child.waitForProcessToFinish (60000);
        }

        bool isRunning() const noexcept { return started; }

        /** Runs one step there ("limit" the disk, "earlier" or "later" change, "free" the disk,
            "read"), and returns its answer; empty when it did not answer. */
        juce::String send (const juce::String& step)
        {
            const auto number = juce::String (++steps);
            const auto done = folder.getChildFile ("done-" + number);

            if (! folder.getChildFile ("step-" + number).replaceWithText (step))
                return {};

            if (! OtherProcessLock::eventually ([&] { return done.existsAsFile() || ! child.isRunning(); }))
                return {};

            return done.loadFileAsString();
        }

        /** Waits until it has ended (by itself); false when it has not within the usual limit. */
        bool waitUntilEnded()
        {
            return OtherProcessLock::eventually ([&] { return ! child.isRunning(); });
        }

        /** Its output once it has ended: the test's verdict. */
        juce::String finish()
        {
            send ("quit");
            started = false;
            child.waitForProcessToFinish (60000);
            return child.readAllProcessOutput();
        }

    private:
        const juce::File folder;
        juce::ChildProcess child;
        int steps = 0;
        bool started = false;
    };

    class SharedChangeOrderTest : public ::testing::Test
    {
    protected:
        IsolatedInstall install;
    };

    enum class Order
    {
        keptThenMadeOnceFree,   ///< the earlier kept; the later made once the obstacle is gone
        bothKeptAFirst,         ///< both kept, the first instance's change the earlier
        bothKeptBFirst          ///< both kept, the second instance's change the earlier
    };

    const char* describe (Order order)
    {
        switch (order)
        {
            case Order::keptThenMadeOnceFree: return "A's change kept, then B's made once the obstacle is gone";
            case Order::bothKeptAFirst:       return "both kept, A's first";
            case Order::bothKeptBFirst:       return "both kept, B's first";
        }
        return "";
    }

    constexpr Order orders[] { Order::keptThenMadeOnceFree, Order::bothKeptAFirst, Order::bothKeptBFirst };

    /** The record's entry for the value that the writers change. */
    std::optional<ChangeStampText::Entry> recordedValue (bool favouritesFile)
    {
        juce::MemoryBlock bytes;

        if (! ChangeStampFile::getFileFor (Side::fileOf (favouritesFile)).loadFileAsData (bytes))
            return std::nullopt;

        const auto entries = ChangeStampText::parse (bytes.getData(), bytes.getSize());

        const auto* found = entries.has_value() ? ChangeStampText::find (*entries, Side::valueKey (favouritesFile)) : nullptr;
        return found != nullptr ? std::optional<ChangeStampText::Entry> (found->second) : std::nullopt;
    }

    /** The file's identity (node and time of change, to the nanosecond): a write replaces it. */
    juce::String identityOf (const juce::File& file)
    {
        struct stat node {};
        if (::stat (file.getFullPathName().toRawUTF8(), &node) != 0)
            return {};
        return juce::String ((juce::int64) node.st_ino) + ":" + juce::String ((juce::int64) node.st_mtim.tv_sec) + "."
             + juce::String ((juce::int64) node.st_mtim.tv_nsec);
    }

    /** How many episodes of kept changes this process's writers have ended: each ends with a line
        that says the file is written, or needs no write. */
    int episodesEnded (const RecordingLogger& log)
    {
        return log.getLines (" is written: ").size() + log.getLines (" needs no write: ").size();
    }

    /** Waits three of the writers' retry periods: long enough for any kept change to be tried again. */
    void waitSomeRetries()
    {
        juce::Thread::sleep (3 * (int) BackgroundFileWriter::retryWaitMs);
    }
}

//==============================================================================
TEST_F (SharedChangeOrderTest, TheLaterChangeStandsWhicheverIsWrittenFirstWithTwoInstancesOfOneProcess)
{
    // The lock held by another process (a host in the middle of a save), or a folder in the file's
    // place: both instances' changes are kept, and written by their writers once it is gone, in
    // whichever order they come.
    for (const bool favouritesFile : { false, true })
    {
        for (const bool folderInPlace : { false, true })
        {
            for (const auto order : orders)
            {
                SCOPED_TRACE (juce::String (favouritesFile ? "favourites, " : "settings, ")
                              + (folderInPlace ? "a folder in the file's place, " : "the lock held, ") + describe (order));
                Side::start (favouritesFile);
                const auto file = Side::fileOf (favouritesFile);
                const RecordingLogger log;

                Side a (favouritesFile), b (favouritesFile);
                auto& earlier = order == Order::bothKeptBFirst ? b : a;
                auto& later = order == Order::bothKeptBFirst ? a : b;

                std::optional<OtherProcessLock> held;

                if (folderInPlace)
                    ASSERT_TRUE (file.deleteFile() && file.createDirectory().wasOk());
                else
                    ASSERT_TRUE (held.emplace (file).isHeld());

                const auto clear = [&]
                {
                    held.reset();
                    if (folderInPlace)
                        ASSERT_TRUE (file.deleteRecursively());
                };

                earlier.change (false);

                if (order == Order::keptThenMadeOnceFree)
                {
                    clear();
                    later.change (true);
                }
                else
                {
                    later.change (true);
                    clear();
                }

                EXPECT_TRUE (OtherProcessLock::eventually ([&]
                {
                    return Side::readFile (favouritesFile) == 2 && a.read() == 2 && b.read() == 2;
                })) << log.getLines().joinIntoString ("\n");

                // And stays so: no kept change comes after it.
                juce::Thread::sleep (3 * (int) BackgroundFileWriter::retryWaitMs);
                EXPECT_EQ (Side::readFile (favouritesFile), 2);
                EXPECT_TRUE (Side::unrelatedLanded (favouritesFile)) << "a change of another value lands";
            }
        }
    }
}

TEST_F (SharedChangeOrderTest, TheLaterChangeStandsWhicheverIsWrittenFirstWithTwoProcessesOnAFullDisk)
{
    // Each process finds the disk full (a limit of its own on the size of the files it writes),
    // and the limit is lifted in one process at a time: the later change is written first where
    // that is the test (its process freed first), and the earlier change's write, which comes
    // after it, gives way.
    for (const bool favouritesFile : { false, true })
    {
        for (const auto order : orders)
        {
            SCOPED_TRACE (juce::String (favouritesFile ? "favourites, " : "settings, ") + describe (order));
            Side::start (favouritesFile);
            RecordingLogger log;

            OtherProcess other (favouritesFile);
            ASSERT_TRUE (other.isRunning());
            Side here (favouritesFile);
            std::optional<FileSizeLimit> diskFull;
            diskFull.emplace (16);

            if (order == Order::keptThenMadeOnceFree)
            {
                here.change (false);
                ASSERT_EQ (other.send ("later"), "ok");
                ASSERT_TRUE (OtherProcessLock::eventually ([&] { return Side::readFile (favouritesFile) == 2; }));
                diskFull.reset();
            }
            else
            {
                ASSERT_EQ (other.send ("limit"), "ok");
                const bool hereFirst = order == Order::bothKeptAFirst;

                if (hereFirst)
                    here.change (false);

                ASSERT_EQ (other.send (hereFirst ? "later" : "earlier"), "ok");

                if (! hereFirst)
                    here.change (true);

                // The later change's process is freed first, and its change written.
                if (hereFirst)
                    ASSERT_EQ (other.send ("free"), "ok");
                else
                    diskFull.reset();

                ASSERT_TRUE (OtherProcessLock::eventually ([&] { return Side::readFile (favouritesFile) == 2; }));

                if (hereFirst)
                    diskFull.reset();
                else
                    ASSERT_EQ (other.send ("free"), "ok");
            }

            // The earlier change, tried again with room on the disk, gives way: its process's
            // writer ends the episode (however long a busy machine keeps it waiting).
            if (order == Order::bothKeptBFirst)
                ASSERT_EQ (other.send ("settled"), "ok");
            else
                ASSERT_TRUE (OtherProcessLock::eventually ([&] { return episodesEnded (log) > 0; }));

            EXPECT_EQ (Side::readFile (favouritesFile), 2) << log.getLines().joinIntoString ("\n");
            EXPECT_EQ (here.read(), 2);
            EXPECT_EQ (other.send ("read"), "2");

            EXPECT_TRUE (Side::unrelatedLanded (favouritesFile)) << "a change of another value lands";

            // Here, the earlier change's process: its log says what gave way.
            if (order != Order::bothKeptBFirst)
            {
                EXPECT_EQ (log.getLines ("gave way to later changes made in another instance or host").size(), 1)
                    << log.getLines().joinIntoString ("\n");
                EXPECT_EQ (log.getLines ("needs no write: the changes kept while it could not be written gave way").size(), 0)
                    << "the other change of the episode was written";
            }

            const auto output = other.finish();
            EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
            EXPECT_TRUE (log.getLines ("not saved").isEmpty()) << log.getLines().joinIntoString ("\n");
        }
    }
}

TEST_F (SharedChangeOrderTest, AChangeMadeAfterSeeingOneStampedAheadOfTheClockStands)
{
    // Another host whose clock runs an hour ahead changed the value; this instance read the file
    // after that, and then changed it while another process held the lock. Its change is the later
    // one, whatever the clocks say.
    for (const bool favouritesFile : { false, true })
    {
        SCOPED_TRACE (favouritesFile ? "favourites" : "settings");
        Side::start (favouritesFile);
        const auto file = Side::fileOf (favouritesFile);

        Side (favouritesFile).change (false);

        const auto record = ChangeStampFile::getFileFor (file);
        juce::var changes;
        ASSERT_TRUE (loadJSONFile (record, changes).wasOk());

        for (const auto& entry : changes.getDynamicObject()->getProperties())
            entry.value.getDynamicObject()->setProperty ("changed", (juce::int64) entry.value["changed"] + 3600 * 1000);

        ASSERT_TRUE (saveJSONFile (record, changes).wasOk());

        Side here (favouritesFile);
        ASSERT_EQ (here.read(), 1);

        {
            const OtherProcessLock held (file);
            ASSERT_TRUE (held.isHeld());
            here.change (true);
        }

        EXPECT_TRUE (OtherProcessLock::eventually ([&] { return Side::readFile (favouritesFile) == 2; }));
    }
}

TEST_F (SharedChangeOrderTest, AFileWrittenByAVersionThatKeepsNoRecordCountsAsChangedWhenItWasWritten)
{
    // The file keeps its format: an earlier version reads and writes it as before, without the
    // record beside it, which may also be lost or emptied. A value that version wrote after a
    // change kept here stands; the kept changes of the values it left as they were land.
    for (const bool favouritesFile : { false, true })
    {
        for (const juce::String record : { "kept", "deleted", "emptied" })
        {
            SCOPED_TRACE (juce::String (favouritesFile ? "favourites, " : "settings, ") + "the record " + record);
            Side::start (favouritesFile);
            const auto file = Side::fileOf (favouritesFile);
            const auto recordFile = ChangeStampFile::getFileFor (file);
            const RecordingLogger log;

            PersistanceSettingsHandler settings;
            FavouritesStore favourites;

            if (! favouritesFile)
                settings.save();

            if (record == "deleted")
                ASSERT_TRUE (recordFile.deleteFile());
            else if (record == "emptied")
                ASSERT_TRUE (recordFile.replaceWithText ({}));

            {
                const OtherProcessLock held (file);
                ASSERT_TRUE (held.isHeld());

                // Kept here: the compensation 1 and tooltips off; favourite 30 removed, 31 added.
                if (favouritesFile)
                {
                    favourites.set (dcSpace, favourite, false, {});
                    favourites.set (dcSpace, unrelatedFavourite, true, "Thirty-one");
                }
                else
                {
                    settings.setUserHeadphoneCompensation (1);
                    settings.setTooltipsEnabled (false);
                }

                juce::Thread::sleep (20);

                // What the other process writes meanwhile, as that version does: the compensation
                // 7; favourite 32 added.
                if (favouritesFile)
                {
                    auto held30 = FavouritesStore::fromXml (juce::parseXML (file).get());
                    held30[32] = "Thirty-two";
                    ASSERT_TRUE (file.replaceWithText (FavouritesStore::toXml (held30)));
                }
                else
                {
                    juce::var values;
                    ASSERT_TRUE (loadJSONFile (file, values).wasOk());
                    values.getDynamicObject()->setProperty ("user_headphone_compensation", 7);
                    ASSERT_TRUE (saveJSONFile (file, values).wasOk());
                }
            }

            EXPECT_TRUE (OtherProcessLock::eventually ([&] { return Side::otherInFile (favouritesFile) == favouritesFile; }));
            waitSomeRetries();

            if (favouritesFile)
            {
                const auto held = FavouritesStore().load (dcSpace);
                EXPECT_EQ (held.count (favourite), 0u) << log.getLines().joinIntoString ("\n");
                EXPECT_EQ (held.count (unrelatedFavourite), 1u);
                EXPECT_EQ (held.count (32), 1u) << "the other version's change stays";
            }
            else
            {
                juce::var values;
                ASSERT_TRUE (loadJSONFile (file, values).wasOk());
                EXPECT_EQ ((int) values["user_headphone_compensation"], 7) << log.getLines().joinIntoString ("\n");
                EXPECT_FALSE ((bool) values["tooltips_enabled"]);
                EXPECT_EQ (values.getDynamicObject()->getProperties().size(), 8) << "the file's eight keys, and nothing else";
            }
        }
    }
}

TEST_F (SharedChangeOrderTest, TheLastChangeMadeStandsInEveryOrderOfWritesOfThreeProcesses)
{
    // Three processes change one value in turn (7, 8, then 7 again; favourite 40 added, removed,
    // added), each change kept: while another process holds the lock, or on a full disk. Their
    // writes then land in each of the six orders, one process freed at a time: the last change
    // made stands in the file, in the record and in every process once it reads again. (A kept
    // change equal to what the file holds never writes its own, older, time over a later one.)
    std::array<std::unique_ptr<OtherProcess>, 3> writers;

    for (auto& writer : writers)
    {
        writer = std::make_unique<OtherProcess> (false);
        ASSERT_TRUE (writer->isRunning());
        ASSERT_EQ (writer->send ("drop"), "ok");
    }

    constexpr int made[] { 7, 8, 7 };

    for (const bool favouritesFile : { false, true })
    {
        for (const bool lockHeld : { true, false })
        {
            std::array<int, 3> order { 0, 1, 2 };

            do
            {
                SCOPED_TRACE (juce::String (favouritesFile ? "favourites, " : "settings, ")
                              + (lockHeld ? "the lock held, " : "a full disk, ") + "written in the order "
                              + juce::String::charToString ((juce::juce_wchar) ('A' + order[0]))
                              + juce::String::charToString ((juce::juce_wchar) ('A' + order[1]))
                              + juce::String::charToString ((juce::juce_wchar) ('A' + order[2])));
                Side::start (favouritesFile);
                const auto file = Side::fileOf (favouritesFile);

                for (auto& writer : writers)
                    ASSERT_EQ (writer->send (favouritesFile ? "favourites" : "settings"), "ok");

                std::optional<OtherProcessLock> held;

                if (lockHeld)
                    ASSERT_TRUE (held.emplace (file).isHeld());
                else
                    for (auto& writer : writers)
                        ASSERT_EQ (writer->send ("limit"), "ok");

                juce::int64 lastMadeFrom = 0;

                for (size_t writer = 0; writer < writers.size(); ++writer)
                {
                    lastMadeFrom = juce::Time::currentTimeMillis() * 1000;
                    ASSERT_EQ (writers[writer]->send ("set " + juce::String (made[writer])), "ok");
                }

                if (lockHeld)
                {
                    // Kept for want of the lock; the writes are then held back by a full disk, so
                    // that they land in the order of the row.
                    for (auto& writer : writers)
                        ASSERT_EQ (writer->send ("limit"), "ok");

                    held.reset();
                }

                for (const auto writer : order)
                {
                    ASSERT_EQ (writers[(size_t) writer]->send ("free"), "ok");
                    ASSERT_EQ (writers[(size_t) writer]->send ("settled"), "ok");
                }

                const auto last = Side::valueOf (favouritesFile, made[2]);
                EXPECT_EQ (Side (favouritesFile).getValue(), last);

                const auto recorded = recordedValue (favouritesFile);
                ASSERT_TRUE (recorded.has_value());
                EXPECT_EQ (recorded->value, Side::valueText (favouritesFile, made[2]));
                EXPECT_GE (recorded->when, lastMadeFrom) << "the last change's time";

                for (size_t writer = 0; writer < writers.size(); ++writer)
                {
                    EXPECT_EQ (writers[writer]->send ("get"), juce::String (last)) << "writer " << writer;
                    ASSERT_EQ (writers[writer]->send ("drop"), "ok");
                }
            }
            while (std::next_permutation (order.begin(), order.end()));
        }
    }

    for (auto& writer : writers)
    {
        const auto output = writer->finish();
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    }
}

TEST_F (SharedChangeOrderTest, AChangeToTheValueTheFileHoldsAlreadyIsALaterChangeAllTheSame)
{
    // B read the file before A's change; the disk fills; A changes the value again, and B, later,
    // changes it to what the file still holds (B's page still showed the value before A's). B's
    // change is the later one, whichever process is freed first.
    for (const bool favouritesFile : { false, true })
    {
        for (const bool aFreedFirst : { true, false })
        {
            SCOPED_TRACE (juce::String (favouritesFile ? "favourites, " : "settings, ") + (aFreedFirst ? "A" : "B") + " freed first");
            Side::start (favouritesFile);
            OtherProcess a (favouritesFile), b (favouritesFile);
            ASSERT_TRUE (a.isRunning() && b.isRunning());

            ASSERT_EQ (b.send ("get"), "0");
            ASSERT_EQ (a.send ("set 7"), "ok");
            ASSERT_EQ (Side (favouritesFile).getValue(), Side::valueOf (favouritesFile, 7));

            ASSERT_EQ (a.send ("limit"), "ok");
            ASSERT_EQ (b.send ("limit"), "ok");
            ASSERT_EQ (a.send ("set 8"), "ok");
            const auto bMadeFrom = juce::Time::currentTimeMillis() * 1000;
            ASSERT_EQ (b.send ("set 7"), "ok");

            auto& first = aFreedFirst ? a : b;
            auto& second = aFreedFirst ? b : a;

            for (auto* freed : { &first, &second })
            {
                ASSERT_EQ (freed->send ("free"), "ok");
                ASSERT_EQ (freed->send ("settled"), "ok");
            }

            const auto expected = juce::String (Side::valueOf (favouritesFile, 7));
            EXPECT_EQ (juce::String (Side (favouritesFile).getValue()), expected) << a.send ("log") << "\n" << b.send ("log");
            EXPECT_EQ (a.send ("get"), expected);
            EXPECT_EQ (b.send ("get"), expected);

            const auto recorded = recordedValue (favouritesFile);
            ASSERT_TRUE (recorded.has_value());
            EXPECT_GE (recorded->when, bMadeFrom) << "B's change is in the record";
        }
    }
}

TEST_F (SharedChangeOrderTest, AValueStampedFarAheadMovesNoOtherValuesStamps)
{
    // A host whose clock once ran far ahead stamped one value in the year 3000; this process then
    // changes that value (its change follows the one seen), and later keeps a change of another
    // value on a full disk. Another process changes that other value after it: its change stands.
    constexpr juce::int64 yearThreeThousand = 32503680000000;

    for (const bool favouritesFile : { false, true })
    {
        SCOPED_TRACE (favouritesFile ? "favourites" : "settings");
        Side::start (favouritesFile);
        const auto file = Side::fileOf (favouritesFile);
        const RecordingLogger log;

        Side here (favouritesFile);
        here.setValue (1);

        const auto recordFile = ChangeStampFile::getFileFor (file);
        juce::var changes;
        ASSERT_TRUE (loadJSONFile (recordFile, changes).wasOk());
        changes[juce::Identifier (juce::String (Side::valueKey (favouritesFile)))].getDynamicObject()->setProperty ("changed", yearThreeThousand);
        ASSERT_TRUE (saveJSONFile (recordFile, changes).wasOk());

        here.setValue (2);
        EXPECT_GT (recordedValue (favouritesFile).value_or (ChangeStampText::Entry {}).when, yearThreeThousand * 1000);

        OtherProcess other (favouritesFile);
        ASSERT_TRUE (other.isRunning());

        // Kept here: tooltips off, or favourite 31 added. Then changed twice in the other
        // process, to this value and back.
        const bool kept = favouritesFile;

        {
            const FileSizeLimit diskFull (16);
            here.setOther (kept);
            juce::Thread::sleep (20);
            ASSERT_EQ (other.send (kept ? "other on" : "other off"), "ok");
            ASSERT_EQ (other.send (kept ? "other off" : "other on"), "ok");
        }

        ASSERT_TRUE (OtherProcessLock::eventually ([&] { return episodesEnded (log) > 0; }));
        EXPECT_EQ (Side::otherInFile (favouritesFile), ! kept) << log.getLines().joinIntoString ("\n");
        EXPECT_EQ (log.getLines ("kept here gave way to later changes").size(), 1) << log.getLines().joinIntoString ("\n");
    }
}

TEST_F (SharedChangeOrderTest, ARecordThatCanNeverBeWrittenIsSaidOnceAndNeitherBlocksNorFlipsTheFile)
{
    // A folder, or a link to a device, in the record's place: each change is written to the file
    // once, nothing is tried again, two instances' values do not take turns, and one line says why.
    for (const bool favouritesFile : { false, true })
    {
        for (const bool folder : { true, false })
        {
            SCOPED_TRACE (juce::String (favouritesFile ? "favourites, " : "settings, ") + (folder ? "a folder" : "a link to a device"));
            Side::start (favouritesFile);
            const auto file = Side::fileOf (favouritesFile);
            const auto recordFile = ChangeStampFile::getFileFor (file);
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (recordFile.deleteRecursively());
            ASSERT_TRUE (folder ? recordFile.createDirectory().wasOk() : juce::File ("/dev/null").createSymbolicLink (recordFile, true));

            std::optional<RecordingLogger> log;
            log.emplace();

            {
                Side a (favouritesFile), b (favouritesFile);

                for (int value = 1; value <= 4; ++value)
                {
                    (value % 2 != 0 ? a : b).setValue (value);
                    EXPECT_EQ (Side (favouritesFile).getValue(), Side::valueOf (favouritesFile, value)) << "written at once";
                }

                const auto written = identityOf (file);
                waitSomeRetries();
                EXPECT_EQ (identityOf (file), written) << "not written again";
                EXPECT_EQ (a.getValue(), Side::valueOf (favouritesFile, 4));
                EXPECT_EQ (b.getValue(), Side::valueOf (favouritesFile, 4));
            }

            const auto lines = log->getLines (recordFile.getFullPathName());
            ASSERT_EQ (lines.size(), 1) << log->getLines().joinIntoString ("\n");
            EXPECT_TRUE (lines[0].contains (folder ? "(it is a folder)" : "(it is a character device)")) << lines[0];
            EXPECT_TRUE (log->getLines ("not saved").isEmpty()) << log->getLines().joinIntoString ("\n");
            EXPECT_TRUE (log->getLines ("could not be").isEmpty()) << log->getLines().joinIntoString ("\n");
            ASSERT_TRUE (recordFile.deleteRecursively());
        }
    }
}

TEST_F (SharedChangeOrderTest, AProcessEndedBetweenTheRecordAndTheFileMakesNoLaterChangeGiveWay)
{
    // X's change is kept while another process holds the lock; this process changes the value
    // after it, kept too, and its disk fills. X, let through, ends (a host crashing) between
    // writing the record and the file. This process's change, the later one, lands.
    for (const bool favouritesFile : { false, true })
    {
        SCOPED_TRACE (favouritesFile ? "favourites" : "settings");
        Side::start (favouritesFile);
        const auto file = Side::fileOf (favouritesFile);
        const RecordingLogger log;

        // The value 1 (favourite 40 on); X's change to 2 (40 off), then this process's to 3 (40 on).
        Side here (favouritesFile);
        here.setValue (1);

        OtherProcess x (favouritesFile);
        ASSERT_TRUE (x.isRunning());
        ASSERT_EQ (x.send ("die after the record"), "ok");

        {
            std::optional<OtherProcessLock> held;
            ASSERT_TRUE (held.emplace (file).isHeld());
            ASSERT_EQ (x.send ("set 2"), "ok");
            juce::Thread::sleep (20);
            here.setValue (3);

            const FileSizeLimit diskFull (16);
            held.reset();
            ASSERT_TRUE (x.waitUntilEnded());
        }

        const auto expected = Side::valueOf (favouritesFile, 3);
        EXPECT_TRUE (OtherProcessLock::eventually ([&] { return Side (favouritesFile).getValue() == expected; }));
        waitSomeRetries();
        EXPECT_EQ (Side (favouritesFile).getValue(), expected) << log.getLines().joinIntoString ("\n");
        EXPECT_EQ (recordedValue (favouritesFile).value_or (ChangeStampText::Entry {}).value, Side::valueText (favouritesFile, 3));
        EXPECT_TRUE (log.getLines ("gave way").isEmpty()) << log.getLines().joinIntoString ("\n");
    }
}

// The other process of the full-disk test above; skipped unless that test started this program.
TEST (SharedChangeOrderChild, DISABLED_RunsTheParentsSteps)
{
    const char* folderPath = std::getenv (stepsFolderVariable);
    if (folderPath == nullptr)
        GTEST_SKIP() << "run by TheLaterChangeStandsWhicheverIsWrittenFirstWithTwoProcessesOnAFullDisk";

    const juce::File folder (juce::String::fromUTF8 (folderPath));
    const RecordingLogger log;
    std::unique_ptr<Side> side;
    std::optional<FileSizeLimit> diskFull;
    int episodesSettled = 0;

    for (int number = 1;; ++number)
    {
        const auto stepFile = folder.getChildFile ("step-" + juce::String (number));
        ASSERT_TRUE (OtherProcessLock::eventually ([&] { return stepFile.existsAsFile(); }));
        const auto step = stepFile.loadFileAsString();
        const auto argument = step.fromFirstOccurrenceOf (" ", false, false);
        juce::String answer = "ok";

        if (step == "settings" || step == "favourites")
            side = std::make_unique<Side> (step == "favourites");
        else if (step == "drop")
            side.reset();
        else if (step == "limit")
            diskFull.emplace (16);
        else if (step == "free")
            diskFull.reset();
        else if (step == "earlier" || step == "later")
            side->change (step == "later");
        else if (step == "read")
            answer = juce::String (side->read());
        else if (step.startsWith ("set "))
            side->setValue (argument.getIntValue());
        else if (step == "get")
            answer = juce::String (side->getValue());
        else if (step.startsWith ("other "))
            side->setOther (argument == "on");
        else if (step == "settled")
        {
            answer = OtherProcessLock::eventually ([&] { return episodesEnded (log) > episodesSettled; }) ? "ok" : "not settled";
            episodesSettled = episodesEnded (log);
        }
        else if (step == "die after the record")
            ChangeStampFile::setWrittenHook ([] (const juce::File&) { ::kill (::getpid(), SIGKILL); });
        else if (step == "log")
            answer = log.getLines().joinIntoString ("\n");

        // The answer is shorter than the limit on the size of a file.
        ASSERT_TRUE (folder.getChildFile ("done-" + juce::String (number)).replaceWithText (answer));

        if (step == "quit")
            break;
    }
}
