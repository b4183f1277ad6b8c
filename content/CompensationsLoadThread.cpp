#include "content/CompensationsLoadThread.h"

OrbisonicDCLoader::CompensationsLoadThread::CompensationsLoadThread (OrbisonicDCLoader& libraryToUse)
    : juce::Thread ("OrbisonicDCLoader::CompensationsLoadThread"),
      library (&libraryToUse)
{
}

OrbisonicDCLoader::CompensationsLoadThread::~CompensationsLoadThread()
{
    stop();
}

void OrbisonicDCLoader::CompensationsLoadThread::requestReload (std::function<void (bool)> callback)
{
    {
        const std::lock_guard<std::mutex> lock (requestLock);

        if (closing)
            return;

        onFinished = std::move (callback);
        ++requested;

        // A running reload sees the new request at its next step and starts over with it.
        if (active)
            return;

        active = true;
    }

    const std::lock_guard<std::mutex> starting (startLock);

    {
        const std::lock_guard<std::mutex> lock (requestLock);
        if (closing)
        {
            active = false;
            return;
        }
    }

    // The previous run has given up its requests and is only returning: wait for it to be gone,
    // since a thread object that still runs cannot be started again.
    waitForThreadToExit (-1);

    if (! startThread (juce::Thread::Priority::high))
    {
        const std::lock_guard<std::mutex> lock (requestLock);
        active = false;   // the next request tries again
    }
}

void OrbisonicDCLoader::CompensationsLoadThread::stop()
{
    {
        const std::lock_guard<std::mutex> lock (requestLock);
        closing = true;
    }

    {
        // A start that is under way completes before the exit request, which it would clear.
        const std::lock_guard<std::mutex> starting (startLock);
    }

    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void OrbisonicDCLoader::CompensationsLoadThread::run()
{
    for (;;)
    {
        juce::uint64 generation = 0;
        std::function<void (bool)> callback;

        {
            const std::lock_guard<std::mutex> lock (requestLock);
            generation = requested;
            callback = onFinished;
        }

        bool finished = false;

        if (auto* owner = library.get())
            finished = owner->reloadCompensationBundles ([this, generation] { return shouldAbandon (generation); });

        if (threadShouldExit() || library.get() == nullptr)
            break;

        // The callback runs while this run still counts as active, so a request made from inside
        // it (or meanwhile) is picked up by the loop rather than starting the thread again.
        if (finished && callback != nullptr && isLatestRequest (generation))
            callback (true);

        const std::lock_guard<std::mutex> lock (requestLock);
        if (requested == generation || threadShouldExit())
        {
            active = false;
            return;
        }
    }

    const std::lock_guard<std::mutex> lock (requestLock);
    active = false;
}

bool OrbisonicDCLoader::CompensationsLoadThread::shouldAbandon (juce::uint64 generation) const
{
    return threadShouldExit() || library.get() == nullptr || ! isLatestRequest (generation);
}

bool OrbisonicDCLoader::CompensationsLoadThread::isLatestRequest (juce::uint64 generation) const
{
    const std::lock_guard<std::mutex> lock (requestLock);
    return requested == generation;
}
