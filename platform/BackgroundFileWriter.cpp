#include "platform/BackgroundFileWriter.h"

#include "platform/SharedFileLock.h"

#include <chrono>
#include <utility>

BackgroundFileWriter::BackgroundFileWriter (juce::String whatFile, Attempt attemptToMake)
    : what (std::move (whatFile)), attempt (std::move (attemptToMake))
{
}

BackgroundFileWriter::~BackgroundFileWriter()
{
    close();
}

bool BackgroundFileWriter::isWaiting() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return waiting;
}

double BackgroundFileWriter::getOwnerTryMs() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return waiting || ownerMissedLock ? 0.0 : shortTryMs;
}

std::unique_ptr<SharedFileLock> BackgroundFileWriter::lockForOwner (const juce::File& guardedFile)
{
    auto held = std::make_unique<SharedFileLock> (guardedFile, getOwnerTryMs());
    const std::lock_guard<std::mutex> guard (lock);
    ownerMissedLock = ! held->isLocked();
    return held;
}

void BackgroundFileWriter::handOver (Outcome ownersTry)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (closed)
        return;

    // Once an episode: the changes that follow say nothing more. A write that failed was logged
    // by the owner, with its reason.
    if (! std::exchange (waiting, true))
    {
        episodeLocked = ownersTry != Outcome::writeFailed;
        episodeWriteFailed = episodeWrote = episodeGaveWay = false;

        // Only another process's lock is logged here: a lock that cannot be made at all (a
        // read-only file system) is a failed write, which the owner logs with its reason.
        if (episodeLocked && what.isNotEmpty())
            juce::Logger::writeToLog (what + " could not be locked: another process holds it. The changes made "
                                      "meanwhile are kept and written once it is free.");
    }

    noteTryLocked (ownersTry);
    requested = true;

    if (! thread.joinable())
        thread = std::thread ([this] { run(); });

    wake.notify_one();
}

void BackgroundFileWriter::run()
{
    juce::Thread::setCurrentThreadName ("Shared file writer");
    const std::function<bool()> shouldStop = [this] { return stopping.load(); };

    std::unique_lock<std::mutex> guard (lock);

    while (! stopping)
    {
        if (! requested)
        {
            wake.wait (guard);
            continue;
        }

        requested = false;
        guard.unlock();
        const auto began = juce::Time::getMillisecondCounterHiRes();
        const auto outcome = attempt (retryWaitMs, shouldStop);
        const bool done = outcome == Outcome::written || outcome == Outcome::gaveWay;
        guard.lock();
        noteTryLocked (outcome);

        if (done)
        {
            ownerMissedLock = false;

            // A change handed over during the try is written by the next one.
            if (! requested)
                endEpisodeLocked();

            continue;
        }

        // A try that failed at once (a lock file that cannot be opened, a write that failed)
        // waits out the rest of its time before the next; one that waited for the lock, or that a
        // new change follows, goes on at once.
        if (! std::exchange (requested, true))
        {
            const auto pauseMs = retryWaitMs - (juce::Time::getMillisecondCounterHiRes() - began);

            if (pauseMs > 0.0)
                wake.wait_for (guard, std::chrono::duration<double, std::milli> (pauseMs), [this] { return stopping.load(); });
        }
    }
}

bool BackgroundFileWriter::close (bool tryOnceMore, double tryMs)
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (closed)
            return true;

        closed = true;
        stopping = true;
    }

    wake.notify_all();

    if (thread.joinable())
        thread.join();

    if (! isWaiting())
        return true;

    if (! tryOnceMore)
        return false;

    const auto outcome = attempt (tryMs, {});
    const std::lock_guard<std::mutex> guard (lock);
    noteTryLocked (outcome);

    if (outcome != Outcome::written && outcome != Outcome::gaveWay)
        return false;

    endEpisodeLocked();
    return true;
}

bool BackgroundFileWriter::lastTryFailedToWrite() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return lastWriteFailed;
}

void BackgroundFileWriter::noteWriteFailure (const juce::String& reason)
{
    const std::lock_guard<std::mutex> guard (lock);
    lastWriteFailure = reason;
}

juce::String BackgroundFileWriter::getLastWriteFailure() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return lastWriteFailure;
}

void BackgroundFileWriter::noteGaveWay()
{
    const std::lock_guard<std::mutex> guard (lock);
    episodeGaveWay = true;
}

void BackgroundFileWriter::noteTryLocked (Outcome outcome)
{
    lastWriteFailed = outcome == Outcome::writeFailed;
    episodeWriteFailed = episodeWriteFailed || lastWriteFailed;
    episodeWrote = episodeWrote || outcome == Outcome::written;
    episodeGaveWay = episodeGaveWay || outcome == Outcome::gaveWay;
}

void BackgroundFileWriter::endEpisodeLocked()
{
    if (! std::exchange (waiting, false) || what.isEmpty())
        return;

    const juce::String kept = episodeLocked ? (episodeWriteFailed ? "was locked or could not be written" : "was locked")
                                            : "could not be written";

    // Of two changes of one value, the later stands: a change kept here that another instance or
    // host followed with its own was not written, and the line does not say it was.
    if (! episodeWrote && episodeGaveWay)
        juce::Logger::writeToLog (what + " needs no write: the changes kept while it " + kept
                                  + " gave way to later changes made elsewhere.");
    else
        juce::Logger::writeToLog (what + " is written: the changes kept while it " + kept + " are in it"
                                  + (episodeGaveWay ? ", but for those that gave way to later changes made elsewhere." : "."));
}
