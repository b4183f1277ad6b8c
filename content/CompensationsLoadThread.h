#pragma once

#include "content/OrbisonicDCLoader.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

/** The content library's worker that reads the compensation bundles again after a new bundle was
    installed, so that the caller does not wait for the files. A new request while a reload runs
    makes the running one give up at its next step and start over with the new callback; the
    thread is only ever asked to stop, never ended by force. */
class OrbisonicDCLoader::CompensationsLoadThread : public juce::Thread
{
public:
    /** A thread for the library, not started. It holds the library by weak reference only. */
    explicit CompensationsLoadThread (OrbisonicDCLoader& library);

    /** Stops and waits, as stop() does. */
    ~CompensationsLoadThread() override;

    /** Asks for a reload that calls onFinished when it is done, replacing the callback of a
        request that has not called back yet. Starts the thread when it is not running; never
        waits for a running reload. Does nothing once stop() was called. */
    void requestReload (std::function<void (bool)> onFinished);

    /** Refuses further requests, asks a running reload to end at its next step and waits for it
        without a time limit. */
    void stop();

    void run() override;

private:
    //==============================================================================================
    /** True when the run should give up: the thread is asked to exit, the library is gone, or a
        newer request than the given one has come. */
    bool shouldAbandon (juce::uint64 generation) const;

    bool isLatestRequest (juce::uint64 generation) const;

    //==============================================================================================
    const juce::WeakReference<OrbisonicDCLoader> library;

    mutable std::mutex requestLock;
    std::function<void (bool)> onFinished;  // under requestLock: the latest request's callback
    juce::uint64 requested = 0;             // under requestLock: counts requests
    bool active = false;                    // under requestLock: a run is going on or starting
    bool closing = false;                   // under requestLock: stop() was called

    std::mutex startLock;                   // serialises starting the thread with stop()

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompensationsLoadThread)
};
