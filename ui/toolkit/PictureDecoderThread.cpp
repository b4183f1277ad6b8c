/*
 * Keeps a queue of images under one mutex. decodeAhead appends and starts a worker if none is
 * running. The worker takes one image at a time under the lock, decodes it outside the lock, and
 * clears running under the lock before it returns.
 */
#include "ui/toolkit/PictureDecoderThread.h"

#include "ui/toolkit/LazyImagePixels.h"

PictureDecoderThread::~PictureDecoderThread()
{
    stop();
}

void PictureDecoderThread::decodeAhead (const juce::Image& image)
{
    const std::scoped_lock locked (lock);

    if (stopping)
        return;

    waiting.push_back (image);

    if (running)
        return;

    // A thread that ran out of work has returned or is about to: it needs the lock no more.
    if (thread.joinable())
        thread.join();

    // Set under the lock before the thread starts, so a later call only queues and starts no
    // second worker.
    running = true;
    thread = std::thread ([this] { run(); });
}

void PictureDecoderThread::stop()
{
    std::unique_lock locked (lock);
    stopping = true;
    waiting.clear();

    if (thread.joinable())
    {
        auto ending = std::move (thread);
        locked.unlock();
        ending.join();
    }
}

void PictureDecoderThread::run()
{
    juce::Thread::setCurrentThreadName ("Picture decoder");

    for (;;)
    {
        juce::Image next;

        {
            const std::scoped_lock locked (lock);

            if (stopping || waiting.empty())
            {
                running = false;
                return;
            }

            next = std::move (waiting.front());
            waiting.pop_front();
        }

        LazyImagePixels::decodeNow (next);
    }
}
