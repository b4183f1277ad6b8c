#include "ContentTestSupport.h"

#include "content/CompensationsBinFile.h"
#include "content/ContentFolders.h"
#include "tools/fixtures/CompensationsBinWriter.h"
#include "tools/fixtures/ContentTreeWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <unistd.h>

using fixtures::ContentTreeWriter;
using ContentTestSupport::ScopedContentRoots;
using ContentTestSupport::toPath;
using Access = OrbisonicDCLoaderTestAccess;

namespace
{
    constexpr int generousWaitMs = 30000;   // only a limit against hanging, never a measure

    std::vector<juce::int64> compensationIds (const OrbisonicDCLoader& library)
    {
        std::vector<juce::int64> ids;
        const auto snapshot = library.getCompensations();
        for (const auto& entry : *snapshot)
            ids.push_back (entry.first);
        return ids;
    }

    /** Counts the calls of one reload's callback and lets the test wait for the first. */
    struct Callback
    {
        std::function<void (bool)> make()
        {
            return [this] (bool result)
            {
                results += result ? 1 : 100;
                ++calls;
                called.signal();
            };
        }

        std::atomic<int> calls { 0 }, results { 0 };
        juce::WaitableEvent called { true };
    };

    /** Holds every reader of the bundle whose binary file is this file at the start of its read,
        until the test lets it go. */
    class BlockingFile
    {
    public:
        explicit BlockingFile (const juce::File& file)
        {
            // The reader holds the events too: it may still be leaving its wait when this object
            // has gone.
            setCompensationsBinReadHook ([file, events = events] (const juce::File& binFile)
            {
                if (binFile != file)
                    return;

                events->arrived.signal();
                events->released.wait (generousWaitMs);
            });
        }

        ~BlockingFile()
        {
            release();
            setCompensationsBinReadHook ({});
        }

        /** Waits until a reader has reached the file; false when none comes. */
        bool waitForReader()   { return events->arrived.wait (generousWaitMs); }

        void release()         { events->released.signal(); }

    private:
        struct Events
        {
            juce::WaitableEvent arrived, released { true };
        };

        const std::shared_ptr<Events> events = std::make_shared<Events>();
    };

    /** A factory root whose compensations folder holds a bundle; the user folder holds another. */
    class CompensationRoots
    {
    public:
        CompensationRoots (std::vector<int64_t> factoryIds, std::vector<int64_t> userIds)
        {
            if (! factoryIds.empty())
                ContentTreeWriter::writeCompensationsFolder (toPath (factoryFolder()), factoryIds);
            if (! userIds.empty())
                ContentTreeWriter::writeCompensationsFolder (toPath (userFolder()), userIds);
        }

        juce::File factoryFolder() const   { return getFactoryContentFolder (dcHeadphoneCompensation); }
        juce::File userFolder() const      { return getUserContentFolder (dcHeadphoneCompensation); }

    private:
        const juce::File factoryRoot { TestEnvironment::makeTemporaryFolder ("factory") };
        const ScopedContentRoots roots { factoryRoot };
    };
}

//==================================================================================================
TEST (CompensationsLoadThread, ReloadReadsTheBundlesAgainAndCallsBackAfterTheSwap)
{
    struct Case
    {
        std::vector<int64_t> factory, user;
        std::vector<juce::int64> expected;
    };

    const Case cases[] {
        { {}, { 5, 6 }, { 5, 6 } },
        { { 1, 2 }, {}, { 1, 2 } },
        { { 1, 2 }, { 7 }, { 7 } },
        { {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        const CompensationRoots roots (c.factory, c.user);

        // An item folder with hidden entries only goes; one with a visible file stays.
        const auto hiddenOnly = roots.userFolder().getChildFile ("8_Hidden");
        const auto visible = roots.userFolder().getChildFile ("9_Visible");
        ASSERT_TRUE (hiddenOnly.getChildFile (".partial").create().wasOk());
        ASSERT_TRUE (visible.getChildFile ("Description.json").create().wasOk());

        OrbisonicDCLoader library (nullptr);
        LoadedHeadphoneCompensation earlier;
        earlier.description.ID = 99;
        Access::storeCompensation (library, earlier);

        Callback callback;
        std::vector<juce::int64> seenInCallback;
        library.reloadCompensationsAsync ([&] (bool result)
        {
            seenInCallback = compensationIds (library);
            callback.make() (result);
        });

        ASSERT_TRUE (callback.called.wait (generousWaitMs));
        EXPECT_EQ (seenInCallback, c.expected);
        EXPECT_EQ (compensationIds (library), c.expected);
        EXPECT_EQ (callback.results.load(), 1);   // called once, with true
        EXPECT_FALSE (hiddenOnly.exists());
        EXPECT_TRUE (visible.isDirectory());

        if (! c.expected.empty())
        {
            const auto compensation = library.findCompensation (c.expected.front());
            ASSERT_NE (compensation, nullptr);
            EXPECT_EQ (compensation->filter44100->getNumSamples(), 64);
            EXPECT_EQ (compensation->filter48000->getNumSamples(), 70);
        }
    }
}

TEST (CompensationsLoadThread, ASecondReloadWhileTheFirstRunsCallsOnlyTheSecondBack)
{
    const CompensationRoots roots ({ 1 }, { 2, 3 });
    const auto factoryBin = roots.factoryFolder().getChildFile ("compensations.bin");
    const auto completeBin = roots.factoryFolder().getChildFile ("complete.bin");
    ASSERT_TRUE (factoryBin.copyFileTo (completeBin));

    auto library = std::make_unique<OrbisonicDCLoader> (nullptr);
    Callback first, second;

    {
        BlockingFile blocking (factoryBin);
        library->reloadCompensationsAsync (first.make());
        ASSERT_TRUE (blocking.waitForReader());   // the first run is now inside the factory bundle

        library->reloadCompensationsAsync (second.make());

        // The next read of the factory bundle finds a whole file again.
        ASSERT_TRUE (completeBin.moveFileTo (factoryBin));
    }

    ASSERT_TRUE (second.called.wait (generousWaitMs));
    EXPECT_EQ (compensationIds (*library), (std::vector<juce::int64> { 2, 3 }));

    // Once the library (and with it the thread) is gone, the first callback has still not been called.
    library.reset();
    EXPECT_EQ (first.calls.load(), 0);
    EXPECT_EQ (second.calls.load(), 1);
}

TEST (CompensationsLoadThread, DestroyingTheLibraryDuringAReloadWaitsForItAndKillsNothing)
{
    const CompensationRoots roots ({ 1 }, { 2 });
    auto library = std::make_unique<OrbisonicDCLoader> (nullptr);
    Callback callback;

    BlockingFile blocking (roots.factoryFolder().getChildFile ("compensations.bin"));
    library->reloadCompensationsAsync (callback.make());
    ASSERT_TRUE (blocking.waitForReader());

    std::atomic<bool> destroyed { false };
    std::thread destroyer ([&] { library.reset(); destroyed = true; });

    // Longer than any grace period after which a thread would be ended by force: the library is
    // still waiting for the read to come back.
    juce::Thread::sleep (500);
    EXPECT_FALSE (destroyed.load());

    blocking.release();
    destroyer.join();

    EXPECT_TRUE (destroyed.load());
    EXPECT_EQ (callback.calls.load(), 0);   // the run saw the exit request and ended quietly
}

TEST (CompensationsLoadThread, LookupsDuringReloadsAlwaysFindTheWholeBundle)
{
    std::vector<int64_t> bundle;
    for (int64_t id = 1; id <= 24; ++id)
        bundle.push_back (id);

    const CompensationRoots roots ({ 100 }, bundle);
    const auto userSpaces = getUserContentFolder (dcSpace);

    ContentTreeWriter::Room room;
    room.id = 50;
    const auto roomFolder = ContentTestSupport::toFile (ContentTreeWriter::writeRoom (toPath (userSpaces), room));

    OrbisonicDCLoader library (nullptr);
    library.loadAll();
    ASSERT_EQ (compensationIds (library).size(), bundle.size());

    std::atomic<bool> stop { false };
    std::atomic<int> missing { 0 };

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
    {
        readers.emplace_back ([&]
        {
            while (! stop.load())
            {
                for (const auto id : bundle)
                    if (library.findCompensation (id) == nullptr || library.getContentType (id) != dcHeadphoneCompensation)
                        ++missing;

                if (library.getCompensations()->size() != bundle.size())
                    ++missing;

                (void) library.findSpace (50);
                (void) library.isSpaceFavourite (50);
            }
        });
    }

    std::thread folders ([&]
    {
        for (int round = 0; round < 40; ++round)
        {
            library.reloadSpaceFolder (roomFolder, round % 2 == 0);
            library.setSpaceFavourite (50, round % 3 == 0);
            library.loadNewsFolder();
        }
    });

    Callback last;
    for (int round = 0; round < 40; ++round)
        library.reloadCompensationsAsync ([] (bool) {});
    library.reloadCompensationsAsync (last.make());

    ASSERT_TRUE (last.called.wait (generousWaitMs));
    folders.join();
    stop = true;
    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ (missing.load(), 0);
    EXPECT_EQ (last.calls.load(), 1);
    EXPECT_EQ (compensationIds (library).size(), bundle.size());
}
