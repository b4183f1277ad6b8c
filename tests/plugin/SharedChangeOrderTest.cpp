// GoogleTest comes first: the REST library defines a macro "U" that breaks its templates.
#include <gtest/gtest.h>

#include "content/ContentFolders.h"
#include "content/FavouritesStore.h"
#include "core/ChangeStampFile.h"
#include "core/JsonFiles.h"
#include "plugin/PersistanceSettingsHandler.h"
#include "support/FileSizeLimit.h"
#include "support/IsolatedInstall.h"
#include "support/OtherProcessLock.h"
#include "support/RecordingLogger.h"
#include "support/TestEnvironment.h"

#include <cstdlib>
#include <memory>
#include <optional>

// Of two changes of one setting or favourite, made in two instances or two processes of one user,
// the one made later stands, whichever of them is written first.

namespace
{
    constexpr const char* stepsFolderVariable = "VS_CHANGE_ORDER_CHILD_FOLDER";
    constexpr juce::int64 favourite = 30, unrelatedFavourite = 31;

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

            // The earlier change, tried again with room on the disk, gives way.
            juce::Thread::sleep (3 * (int) BackgroundFileWriter::retryWaitMs);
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
    // record beside it. A value it wrote after a change kept here stands; the kept change of
    // another value lands.
    Side::start (false);
    const auto file = Side::fileOf (false);
    PersistanceSettingsHandler here;
    here.save();

    {
        const OtherProcessLock held (file);
        ASSERT_TRUE (held.isHeld());
        here.setUserHeadphoneCompensation (1);
        here.setTooltipsEnabled (false);
        juce::Thread::sleep (20);

        // What the other process writes meanwhile, as that version does.
        juce::var settings;
        ASSERT_TRUE (loadJSONFile (file, settings).wasOk());
        settings.getDynamicObject()->setProperty ("user_headphone_compensation", 7);
        ASSERT_TRUE (saveJSONFile (file, settings).wasOk());
    }

    EXPECT_TRUE (OtherProcessLock::eventually ([&]
    {
        PersistanceSettingsHandler reader;
        reader.load();
        return ! reader.getTooltipsEnabled();
    }));

    juce::Thread::sleep (3 * (int) BackgroundFileWriter::retryWaitMs);
    juce::var settings;
    ASSERT_TRUE (loadJSONFile (file, settings).wasOk());
    EXPECT_EQ ((int) settings["user_headphone_compensation"], 7);
    EXPECT_FALSE ((bool) settings["tooltips_enabled"]);
    EXPECT_EQ (settings.getDynamicObject()->getProperties().size(), 8) << "the file's eight keys, and nothing else";
}

// The other process of the full-disk test above; skipped unless that test started this program.
TEST (SharedChangeOrderChild, DISABLED_RunsTheParentsSteps)
{
    const char* folderPath = std::getenv (stepsFolderVariable);
    if (folderPath == nullptr)
        GTEST_SKIP() << "run by TheLaterChangeStandsWhicheverIsWrittenFirstWithTwoProcessesOnAFullDisk";

    const juce::File folder (juce::String::fromUTF8 (folderPath));
    std::unique_ptr<Side> side;
    std::optional<FileSizeLimit> diskFull;

    for (int number = 1;; ++number)
    {
        const auto stepFile = folder.getChildFile ("step-" + juce::String (number));
        ASSERT_TRUE (OtherProcessLock::eventually ([&] { return stepFile.existsAsFile(); }));
        const auto step = stepFile.loadFileAsString();
        juce::String answer = "ok";

        if (step == "settings" || step == "favourites")
            side = std::make_unique<Side> (step == "favourites");
        else if (step == "limit")
            diskFull.emplace (16);
        else if (step == "free")
            diskFull.reset();
        else if (step == "earlier" || step == "later")
            side->change (step == "later");
        else if (step == "read")
            answer = juce::String (side->read());

        // The answer is shorter than the limit on the size of a file.
        ASSERT_TRUE (folder.getChildFile ("done-" + juce::String (number)).replaceWithText (answer));

        if (step == "quit")
            break;
    }
}
