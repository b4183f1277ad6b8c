/*
 * Checks SharedFileLock, which guards a file through a separate lock file from getLockFileFor and
 * never creates the guarded file itself. The lock is taken in the constructor, which accepts an
 * optional wait limit in milliseconds and an optional stop check, and it is released when the
 * object goes out of scope. isLocked says whether the lock was taken. getFailure gives a reason
 * only when the lock file could not be made. The lock excludes other locks in the same thread, in
 * other threads and in other processes.
 */
#include "platform/SharedFileLock.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST (SharedFileLockTest, TwoLocksOnOneFileExcludeEachOtherInOneProcess)
{
    // The folder "new" does not exist yet, but the lock is still taken and its lock file is made.
    const auto file = TestEnvironment::makeTemporaryFolder ("lock").getChildFile ("new/Settings.json");

    {
        SharedFileLock first (file);
        ASSERT_TRUE (first.isLocked());
        EXPECT_TRUE (SharedFileLock::getLockFileFor (file).existsAsFile());
        // A second lock on the same file gives up after 50 ms, while a lock on a sibling file is
        // taken at once with no wait.
        EXPECT_FALSE (SharedFileLock (file, 50).isLocked());
        EXPECT_TRUE (SharedFileLock (file.getSiblingFile ("Other.json"), 0).isLocked());
    }

    EXPECT_TRUE (SharedFileLock (file, 0).isLocked());
    EXPECT_FALSE (file.exists()) << "the guarded file is never touched";
}

TEST (SharedFileLockTest, ALockThatCannotBeMadeSaysWhyAndOneHeldElsewhereDoesNot)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("lock");
    const auto file = folder.getChildFile ("Settings.json");

    // Held by another lock: no failure of its own, only the wait's end.
    {
        const SharedFileLock held (file);
        ASSERT_TRUE (held.isLocked());
        const SharedFileLock waiting (file, 20);
        EXPECT_FALSE (waiting.isLocked());
        EXPECT_TRUE (waiting.getFailure().isEmpty()) << waiting.getFailure();
    }

    // A file where its folder should be: the system's reason, and which lock file.
    ASSERT_TRUE (folder.getChildFile ("Favourites").replaceWithText ("not a folder"));
    const auto inside = folder.getChildFile ("Favourites/Spaces.xml");
    // A regular file stands where the folder should be, so the lock file cannot be made. The
    // failure names that lock file and ends with one of two system messages.
    const SharedFileLock refused (inside, 1000);
    EXPECT_FALSE (refused.isLocked());
    EXPECT_TRUE (refused.getFailure().contains (SharedFileLock::getLockFileFor (inside).getFullPathName())) << refused.getFailure();
    EXPECT_TRUE (refused.getFailure().endsWith (": Not a directory") || refused.getFailure().endsWith (": File exists"))
        << refused.getFailure();
}

TEST (SharedFileLockTest, AStopEndsTheWaitBeforeItsTimeLimit)
{
    const auto file = TestEnvironment::makeTemporaryFolder ("lock").getChildFile ("Tokens.check");
    SharedFileLock held (file);
    ASSERT_TRUE (held.isLocked());

    // An hour's limit: only the stop can end this wait within the test's time.
    int asked = 0;
    // The limit is 3,600,000 ms. The wait ends on the stop check's first true answer, on its third
    // call, and asks no more after that.
    const SharedFileLock waiting (file, 60.0 * 60.0 * 1000.0, [&asked] { return ++asked >= 3; });

    EXPECT_FALSE (waiting.isLocked());
    EXPECT_EQ (asked, 3);
}

TEST (SharedFileLockTest, AnotherProcessIsExcludedWhileHeld)
{
    const auto file = TestEnvironment::makeTemporaryFolder ("lock").getChildFile ("Tokens.json");
    // -1 means flock could not start. Otherwise, with --nonblock, flock exits non-zero while the
    // lock file is held and zero once it is free.
    const auto runFlock = [&]
    {
        juce::ChildProcess child;
        if (! child.start (juce::StringArray { "flock", "--nonblock", SharedFileLock::getLockFileFor (file).getFullPathName(), "true" }))
            return -1;
        child.waitForProcessToFinish (10000);
        return (int) child.getExitCode();
    };

    {
        SharedFileLock lock (file);
        ASSERT_TRUE (lock.isLocked());
        EXPECT_NE (runFlock(), 0);
    }
    EXPECT_EQ (runFlock(), 0);
}

TEST (SharedFileLockTest, ReadChangeWriteUnderTheLockLosesNoChange)
{
    const auto file = TestEnvironment::makeTemporaryFolder ("lock").getChildFile ("Counter.txt");
    // Four threads each run 100 read-increment-write rounds, each round under a fresh lock. Any
    // unguarded overlap could lose an increment and leave fewer than 400.
    constexpr int threads = 4, rounds = 100;

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&]
        {
            for (int i = 0; i < rounds; ++i)
            {
                SharedFileLock lock (file);
                ASSERT_TRUE (lock.isLocked());
                const auto count = file.loadFileAsString().getIntValue();
                ASSERT_TRUE (file.replaceWithText (juce::String (count + 1)));
            }
        });

    for (auto& worker : workers)
        worker.join();

    EXPECT_EQ (file.loadFileAsString().getIntValue(), threads * rounds);
}

TEST (SharedFileLockTest, ALinkInPlaceOfTheLockFileIsNotFollowed)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("lock");
    const auto file = folder.getChildFile ("Spaces.xml");
    const auto target = folder.getChildFile ("elsewhere");
    // A symbolic link sits at the lock file's path and points to a file that does not exist. The
    // lock must refuse it and must not create the target through it.
    ASSERT_TRUE (target.createSymbolicLink (SharedFileLock::getLockFileFor (file), true));

    EXPECT_FALSE (SharedFileLock (file, 0).isLocked());
    EXPECT_FALSE (target.exists());
}
