/*
 * Downloads a URL into a file on a worker thread, while a second watchdog thread cancels the
 * stream when no progress has been noted for too long. The constructor starts the worker, which
 * runs download() and then finish(). download() registers its stream under streamLock, so that
 * cancel() from any thread, or the watchdog, can break a blocking connect or read. finish()
 * publishes the error text and the outcome, sets workerDone to release the watchdog, and reports
 * to the listener unless the task was cancelled. lastActivityMs is shared: it is set at
 * construction, after the answer and after each written chunk, and the watchdog reads it.
 */
#include "content/ContentDownloadTask.h"

#include "core/CheckedFileOutputStream.h"
#include "platform/ServiceUrlRule.h"

namespace
{
    // The steady clock cannot jump with wall-clock changes, which would fake a stall or hide one.
    juce::int64 nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
    }

    constexpr int chunkSize = 64 * 1024;
}

//==================================================================================================
ContentDownloadTask::ContentDownloadTask (const juce::URL& urlToUse, const juce::File& targetToUse,
                                          Listener* listenerToUse, const Options& optionsToUse)
    : url (urlToUse), target (targetToUse), listener (listenerToUse), options (optionsToUse)
{
    // Set before either thread starts; otherwise the watchdog would measure from the clock's epoch
    // and could cancel at once.
    lastActivityMs = nowMs();

    try
    {
        worker = std::thread ([this] { run(); });
    }
    catch (const std::system_error&)
    {
        // With no worker, a cancelled outcome makes isFinished true and wasStarted false, and no
        // listener call is made. The return also skips the watchdog, which would wait forever for
        // a workerDone that nothing sets.
        outcome = Outcome::cancelled;
        return;
    }

    try
    {
        watchdog = std::thread ([this] { watch(); });
    }
    catch (const std::system_error&)
    {
        // Without the watchdog the connection's own time-outs still end a stalled download.
    }
}

ContentDownloadTask::~ContentDownloadTask()
{
    // Cancelling first breaks a blocking read, so the join below need not wait out the
    // connection's time-out.
    cancel();

    if (worker.joinable())
    {
        // Joining its own thread would throw std::system_error. Setting workerDone again lets the
        // watchdog join below return.
        if (isWorkerThread())
        {
            // Only the worker's own completion report could get here; it touches nothing of the
            // task after the report returns, so the thread is left to end by itself.
            {
                const std::lock_guard<std::mutex> lock (watchLock);
                workerDone = true;
            }
            watchWake.notify_all();
            worker.detach();
        }
        else
        {
            worker.join();
        }
    }

    if (watchdog.joinable())
        watchdog.join();
}

void ContentDownloadTask::cancel()
{
    // The flag is set before taking the lock, so download() either sees it under the same lock and
    // never registers a stream, or has registered one that is cancelled here.
    cancelRequested = true;

    const std::lock_guard<std::mutex> lock (streamLock);

    if (stream != nullptr)
        stream->cancel();
}

void ContentDownloadTask::cancelAndWait()
{
    cancel();

    // On the worker thread neither join happens: the worker cannot join itself, and the watchdog
    // ends only after workerDone, which this thread may not have set yet.
    if (worker.joinable() && ! isWorkerThread())
        worker.join();

    if (watchdog.joinable() && ! isWorkerThread())
        watchdog.join();
}

bool ContentDownloadTask::isWorkerThread() const
{
    // Without a started worker, worker.get_id() is the default id, which matches no running
    // thread, so this is false.
    return std::this_thread::get_id() == worker.get_id();
}

juce::String ContentDownloadTask::getErrorText() const
{
    // errorText is a plain String; it is read only after outcome shows it was written, because
    // finish() stores the outcome after the text.
    return isFinished() ? errorText : juce::String();
}

//==================================================================================================
void ContentDownloadTask::run()
{
    juce::String text;
    const auto result = download (text);

    // Whatever a failed or refused download wrote (up to the size cap) goes at once.
    if (result != Outcome::completed)
        target.deleteFile();

    // Nothing of the task may be touched after finish() returns (see the destructor).
    finish (result, text);
}

void ContentDownloadTask::finish (Outcome result, const juce::String& text)
{
    errorText = text;
    outcome = result;

    {
        const std::lock_guard<std::mutex> lock (watchLock);
        workerDone = true;
    }
    watchWake.notify_all();

    // A cancel that arrives after this check still gets the report.
    if (result != Outcome::cancelled && ! cancelRequested && listener != nullptr)
        listener->finished (this, result == Outcome::completed);
}

void ContentDownloadTask::noteActivity()
{
    lastActivityMs = nowMs();
}

void ContentDownloadTask::watch()
{
    // A last guard behind the connection's own time-outs: a download that has shown no progress
    // for twice the time-out is cancelled as stalled.
    const auto limit = 2 * (juce::int64) options.timeout.count() + 2000;
    // With the default 30 s time-out the limit is 2 * 30000 + 2000 = 62000 ms without activity.
    std::unique_lock<std::mutex> lock (watchLock);

    while (! workerDone)
    {
        // Wakes every 200 ms, or at once when finish() notifies.
        watchWake.wait_for (lock, std::chrono::milliseconds (200));

        if (workerDone || nowMs() - lastActivityMs.load() <= limit)
            continue;

        // Set before cancelling, so that download() reports the failing read as stalled rather
        // than incomplete.
        stallDetected = true;
        // watchLock is released while cancelling, so finish() can set workerDone without waiting
        // behind streamLock. If activity is still missing, the next pass cancels again.
        lock.unlock();

        {
            const std::lock_guard<std::mutex> streamGuard (streamLock);

            if (stream != nullptr)
                stream->cancel();
        }

        lock.lock();
    }
}

//==================================================================================================
ContentDownloadTask::Outcome ContentDownloadTask::download (juce::String& text)
{
    const auto timeoutMs = (juce::int64) options.timeout.count();
    const auto stalledText = [&] { return "The download stalled: no data arrived for "
                                          + juce::String ((double) timeoutMs / 1000.0, 1) + " seconds"; };

    // The URL is checked before any connection is made.
    if (const auto check = ServiceUrlRule::checkUrl (url.toString (true)); check.failed())
    {
        text = check.getErrorMessage();
        return Outcome::refused;
    }

    juce::WebInputStream webStream (url, false);
    // With no redirects followed, a 3xx answer ends as httpError at the status check below.
    webStream.withNumRedirectsToFollow (0).withConnectionTimeout ((int) timeoutMs);

    {
        const std::lock_guard<std::mutex> lock (streamLock);

        if (cancelRequested)
            return Outcome::cancelled;

        stream = &webStream;
    }

    // The stream is unregistered before it goes, so that cancel never reaches a dead stream.
    struct Unregister
    {
        ContentDownloadTask& task;
        // Declared after webStream, so it runs on every return below before webStream is
        // destroyed.
        ~Unregister()
        {
            const std::lock_guard<std::mutex> lock (task.streamLock);
            task.stream = nullptr;
        }
    } unregister { *this };

    auto readStarted = nowMs();
    const auto connected = webStream.connect (nullptr);

    if (cancelRequested)
        return Outcome::cancelled;

    // An unconnected stream counts as status 0, so both failures share the branch below.
    const auto status = connected ? webStream.getStatusCode() : 0;

    if (! connected || status <= 0)
    {
        // A failure that took at least 90% of the time-out counts as a stall: with 30000 ms,
        // anything from 27000 ms on.
        if (stallDetected || nowMs() - readStarted >= timeoutMs * 9 / 10)
        {
            statusCode = stalledStatusCode;
            text = stalledText();
            return Outcome::stalled;
        }

        text = "The connection failed before the server answered";
        return Outcome::connectFailed;
    }

    statusCode = status;
    noteActivity();

    if (status != 200)
    {
        text = "The server answered with status " + juce::String (status);
        return Outcome::httpError;
    }

    // An unknown length is -1, which never exceeds the cap; the bytes counted during the read then
    // enforce it.
    const auto announced = webStream.getTotalLength();

    if (announced > options.maximumBytes)
    {
        text = "The download is larger than the limit of " + juce::String (options.maximumBytes) + " bytes";
        return Outcome::tooLarge;
    }

    target.deleteFile();
    CheckedFileOutputStream out (target);

    if (! out.openedOk())
    {
        text = out.getStatus().getErrorMessage();
        return Outcome::writeFailed;
    }

    juce::HeapBlock<char> buffer (chunkSize);
    juce::int64 total = 0;

    for (;;)
    {
        if (cancelRequested)
            return Outcome::cancelled;

        // Reset before each read, so the 90% test below measures only the last read.
        readStarted = nowMs();
        const auto count = webStream.read (buffer.get(), chunkSize);

        if (count > 0)
        {
            total += count;

            // Checked before writing, so the chunk that crosses the cap never reaches the file.
            if (total > options.maximumBytes)
            {
                text = "The download is larger than the limit of " + juce::String (options.maximumBytes) + " bytes";
                return Outcome::tooLarge;
            }

            if (! out.write (buffer.get(), (size_t) count))
            {
                text = out.getStatus().getErrorMessage();
                return Outcome::writeFailed;
            }

            noteActivity();

            if (listener != nullptr)
                listener->progress (this, total, announced);
        }

        // Only a short read leads to the checks for error and end; a full chunk loops straight on.
        if (count < chunkSize)
        {
            if (cancelRequested)
                return Outcome::cancelled;

            // A cancel from another thread closes the stream's connection under the stream
            // lock; the framework reads that connection unguarded when asked for its state.
            const auto streamFailed = [&]
            {
                const std::lock_guard<std::mutex> lock (streamLock);
                return webStream.isError();
            }();

            if (streamFailed || stallDetected)
            {
                if (stallDetected || nowMs() - readStarted >= timeoutMs * 9 / 10)
                {
                    statusCode = stalledStatusCode;
                    text = stalledText();
                    return Outcome::stalled;
                }

                text = "The download ended early after " + juce::String (total) + " bytes";
                return Outcome::incomplete;
            }

            const auto streamExhausted = [&]
            {
                const std::lock_guard<std::mutex> lock (streamLock);
                return webStream.isExhausted();
            }();

            // A short, non-empty read from a stream that is not exhausted reads again.
            if (count <= 0 || streamExhausted)
                break;
        }
    }

    // An announced length must match exactly; an unknown one (-1) accepts any total.
    if (announced >= 0 && total != announced)
    {
        text = "The download ended early after " + juce::String (total) + " of " + juce::String (announced) + " bytes";
        return Outcome::incomplete;
    }

    // Complete only once every byte is on the disk.
    if (const auto closed = out.close(); closed.failed())
    {
        text = closed.getErrorMessage();
        return Outcome::writeFailed;
    }

    return Outcome::completed;
}
