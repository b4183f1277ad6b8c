#include "platform/BackgroundFileWriter.h"
#include "platform/SharedFileLock.h"
#include "support/OtherProcessLock.h"
#include "support/RecordingLogger.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    using Outcome = BackgroundFileWriter::Outcome;

    Outcome outcomeOf (bool written)    { return written ? Outcome::written : Outcome::notWritten; }

    bool waitFor (const std::function<bool()>& condition)
    {
        for (int waited = 0; waited < 30000 && ! condition(); waited += 5)
            juce::Thread::sleep (5);
        return condition();
    }
}

TEST (BackgroundFileWriterTest, TriesAgainUntilATrySucceedsAndLogsTheEpisodeOnce)
{
    const RecordingLogger log;
    std::atomic<int> tries { 0 };
    BackgroundFileWriter writer ("The test file", [&tries] (double timeoutMs, const std::function<bool()>& shouldStop)
    {
        EXPECT_EQ (timeoutMs, BackgroundFileWriter::retryWaitMs);
        EXPECT_TRUE (shouldStop != nullptr && ! shouldStop());
        return outcomeOf (++tries >= 3);
    });

    EXPECT_FALSE (writer.isWaiting());
    writer.handOver();
    writer.handOver();
    EXPECT_TRUE (waitFor ([&] { return ! writer.isWaiting(); }));
    EXPECT_GE (tries.load(), 3);
    EXPECT_EQ (log.getLines ("The test file could not be locked").size(), 1);
    EXPECT_EQ (log.getLines ("The test file is written").size(), 1);

    // Nothing waits at close: no try is made there.
    const auto triesBefore = tries.load();
    EXPECT_TRUE (writer.close());
    EXPECT_EQ (tries.load(), triesBefore);
}

TEST (BackgroundFileWriterTest, CloseEndsATryUnderWayThenTriesOnceMoreWithoutWaiting)
{
    std::atomic<bool> inTry { false };
    std::atomic<double> closingTimeout { -1.0 };
    BackgroundFileWriter writer ("The test file", [&] (double timeoutMs, const std::function<bool()>& shouldStop)
    {
        if (shouldStop == nullptr)
        {
            closingTimeout = timeoutMs;
            return Outcome::notWritten;
        }

        // A lock that never comes free: only the stop ends this try.
        inTry = true;
        while (! shouldStop())
            juce::Thread::sleep (1);
        return Outcome::notWritten;
    });

    writer.handOver();
    ASSERT_TRUE (waitFor ([&] { return inTry.load(); }));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (writer.close()) << "the change is still unwritten";
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    EXPECT_EQ (closingTimeout.load(), 0.0) << "the episode's short try was made when it began";

    // Closed: a change handed over starts nothing, and a second close tries nothing.
    writer.handOver();
    closingTimeout = -1.0;
    EXPECT_TRUE (writer.close());
    EXPECT_EQ (closingTimeout.load(), -1.0);
}

TEST (BackgroundFileWriterTest, AnOwnerThatLogsTheLockItselfHearsNothingLoggedHereAndSetsItsClosingTry)
{
    const RecordingLogger log;
    std::atomic<int> tries { 0 };
    std::atomic<double> closingTimeout { 0.0 };
    BackgroundFileWriter writer ({}, [&] (double timeoutMs, const std::function<bool()>& shouldStop)
    {
        if (shouldStop == nullptr)
        {
            closingTimeout = timeoutMs;
            return Outcome::written;
        }

        ++tries;
        return Outcome::notWritten;
    });

    writer.handOver();
    ASSERT_TRUE (waitFor ([&] { return tries.load() > 0; }));
    EXPECT_TRUE (writer.close (true, 30.0)) << "the closing try wrote the change";
    EXPECT_EQ (closingTimeout.load(), 30.0);
    EXPECT_FALSE (writer.isWaiting());
    EXPECT_TRUE (log.getLines().isEmpty()) << log.getLines().joinIntoString ("\n");
}

TEST (BackgroundFileWriterTest, TheOwnersTriesWaitOnceUntilOneHasTheLockAgain)
{
    const auto file = TestEnvironment::makeTemporaryFolder().getChildFile ("shared.json");
    std::atomic<bool> written { false };
    BackgroundFileWriter writer ({}, [&] (double timeoutMs, const std::function<bool()>& shouldStop)
    {
        const SharedFileLock lock (file, timeoutMs, shouldStop);
        written = lock.isLocked();
        return outcomeOf (written.load());
    });

    auto held = std::make_unique<OtherProcessLock> (file);
    ASSERT_TRUE (held->isHeld());
    EXPECT_EQ (writer.getOwnerTryMs(), BackgroundFileWriter::shortTryMs);

    // A try that found the lock held, without a change to hand over (a save of what the file
    // holds already): the owner's next tries do not wait, changes handed over or not.
    EXPECT_FALSE (writer.lockForOwner (file)->isLocked());
    EXPECT_EQ (writer.getOwnerTryMs(), 0.0);
    EXPECT_FALSE (writer.lockForOwner (file)->isLocked());
    writer.handOver();
    EXPECT_EQ (writer.getOwnerTryMs(), 0.0);

    // The thread's try that has the lock ends that.
    held.reset();
    ASSERT_TRUE (waitFor ([&] { return ! writer.isWaiting(); }));
    EXPECT_TRUE (written.load());
    EXPECT_EQ (writer.getOwnerTryMs(), BackgroundFileWriter::shortTryMs);

    // And so does the owner's own.
    held = std::make_unique<OtherProcessLock> (file);
    ASSERT_TRUE (held->isHeld());
    EXPECT_FALSE (writer.lockForOwner (file)->isLocked());
    EXPECT_EQ (writer.getOwnerTryMs(), 0.0);
    held.reset();
    EXPECT_TRUE (writer.lockForOwner (file)->isLocked());
    EXPECT_EQ (writer.getOwnerTryMs(), BackgroundFileWriter::shortTryMs);
}

TEST (BackgroundFileWriterTest, TheEpisodesLinesNameWhatKeptTheChanges)
{
    struct Case
    {
        const char* what;
        Outcome ownersTry;          // why the owner handed the change over
        Outcome threadsTries;       // how the thread's tries end until the test lets one write
        bool lockLogged;            // the episode's first line is the lock's, logged here
        const char* written;        // the words of the line that ends it
    };

    // A write that failed is logged by the owner, with its reason.
    const Case cases[] {
        { "the lock held", Outcome::notWritten, Outcome::notWritten, true, "kept while it was locked are in it" },
        { "a write that failed", Outcome::writeFailed, Outcome::writeFailed, false, "kept while it could not be written are in it" },
        { "a write that failed, then the lock held", Outcome::writeFailed, Outcome::notWritten, false,
          "kept while it could not be written are in it" },
        { "the lock held, then a write that failed", Outcome::notWritten, Outcome::writeFailed, true,
          "kept while it was locked or could not be written are in it" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const RecordingLogger log;
        std::atomic<int> tries { 0 };
        std::atomic<bool> canWrite { false };
        BackgroundFileWriter writer ("The test file", [&] (double, const std::function<bool()>&)
        {
            ++tries;
            return canWrite ? Outcome::written : c.threadsTries;
        });

        // Once an episode, however many changes follow.
        writer.handOver (c.ownersTry);
        writer.handOver (c.ownersTry);
        ASSERT_TRUE (waitFor ([&] { return tries.load() >= 2; }));
        writer.handOver (c.ownersTry);
        canWrite = true;
        ASSERT_TRUE (waitFor ([&] { return ! writer.isWaiting(); }));

        const auto lines = log.getLines ("The test file");
        ASSERT_EQ (lines.size(), c.lockLogged ? 2 : 1) << lines.joinIntoString ("\n");
        EXPECT_EQ (log.getLines ("could not be locked").size(), c.lockLogged ? 1 : 0);
        EXPECT_TRUE (lines[lines.size() - 1].contains ("The test file is written: the changes " + juce::String (c.written)))
            << lines.joinIntoString ("\n");
        EXPECT_TRUE (writer.close());
    }
}
