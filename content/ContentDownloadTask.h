#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

/** One download of a URL into a file over juce::WebInputStream, connected on a worker thread of
    its own: no redirects, https only (http for loopback), connect time-out, stall abort, size cap
    and cancellation. A download that does not complete leaves no file at the target. Destroying
    the task cancels it and waits for its thread. */
class ContentDownloadTask
{
public:
    // The listener hears the progress and, unless the task was cancelled, exactly one
    // completion, both on the worker thread.
    /** Hears a task's reports on its worker thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** After every chunk written: the bytes so far and the announced length (-1 when the
            server announces none). */
        virtual void progress (ContentDownloadTask* task, juce::int64 downloadedBytes, juce::int64 totalBytes) = 0;

        /** Once, at the end of a download that was not cancelled; success means status 200 and
            the whole body in the file. */
        virtual void finished (ContentDownloadTask* task, bool success) = 0;
    };

    /** How a download ended. */
    enum class Outcome
    {
        running,
        completed,      ///< status 200, the whole body written
        httpError,      ///< an answer with another status; nothing written
        refused,        ///< the URL is not allowed (scheme, host policy)
        connectFailed,  ///< no answer: the connection failed or was closed
        stalled,        ///< no data within the time-out
        incomplete,     ///< the connection ended before the announced length
        tooLarge,       ///< the body is larger than the size cap
        writeFailed,    ///< the target file could not be written
        cancelled
    };

    /** Limits of one download. */
    struct Options
    {
        /** Time-out for connecting and for any stretch without data. */
        std::chrono::milliseconds timeout { std::chrono::seconds (30) };

        /** Largest body accepted. */
        juce::int64 maximumBytes = juce::int64 (2) * 1024 * 1024 * 1024;
    };

    /** The status a stalled download reports in place of an HTTP status. */
    static constexpr int stalledStatusCode = 408;

    //==============================================================================================
    /** Starts downloading at once (the listener may be null). False from `wasStarted` when no
        thread could be started. */
    ContentDownloadTask (const juce::URL& url, const juce::File& target, Listener* listener, const Options& options);

    /** Cancels and waits for the worker thread. */
    ~ContentDownloadTask();

    bool wasStarted() const noexcept                { return worker.joinable(); }

    /** Stops the download as soon as possible; no completion is reported after a cancel that
        came before the completion began. Any thread may call it; it does not wait. */
    void cancel();

    /** Cancels and waits until the worker thread has ended (at once when called on that thread,
        which cannot wait for itself). */
    void cancelAndWait();

    //==============================================================================================
    bool isFinished() const noexcept                { return outcome.load() != Outcome::running; }
    bool isCancelled() const noexcept               { return cancelRequested.load(); }
    Outcome getOutcome() const noexcept             { return outcome.load(); }

    /** The HTTP status of the answer (0 before an answer or without one); a stalled download
        reports stalledStatusCode. Valid once finished. */
    int getStatusCode() const noexcept              { return statusCode.load(); }

    /** Why a download failed, in words; empty for a completed one. Valid once finished. */
    juce::String getErrorText() const;

    juce::File getTargetFile() const                { return target; }

    /** True when called on the task's worker thread. */
    bool isWorkerThread() const;

private:
    //==============================================================================================
    void run();
    Outcome download (juce::String& errorText);
    void finish (Outcome result, const juce::String& errorText);
    void watch();
    void noteActivity();

    const juce::URL url;
    const juce::File target;
    Listener* const listener;
    const Options options;

    std::atomic<bool> cancelRequested { false };
    std::atomic<bool> stallDetected { false };
    std::atomic<Outcome> outcome { Outcome::running };
    std::atomic<int> statusCode { 0 };
    std::atomic<juce::int64> lastActivityMs { 0 };
    juce::String errorText;                 // written by the worker before outcome is set

    // The stream while it is open, so that cancel can break a blocking read; under streamLock.
    std::mutex streamLock;
    juce::WebInputStream* stream = nullptr;

    // The watchdog sleeps on this until the worker ends; under watchLock.
    std::mutex watchLock;
    std::condition_variable watchWake;
    bool workerDone = false;

    std::thread worker;
    std::thread watchdog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentDownloadTask)
};
