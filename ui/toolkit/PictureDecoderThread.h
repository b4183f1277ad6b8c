#pragma once

#include <juce_graphics/juce_graphics.h>

#include <deque>
#include <mutex>
#include <thread>

/** Decodes pictures (LazyImagePixels) on a thread of its own ahead of their first drawing, so that
    a window's first frame finds them decoded or waits only for the one under way. The thread ends
    when none is left; stop, or the end of this object, drops the rest and waits for it. */
class PictureDecoderThread
{
public:
    PictureDecoderThread() = default;
    ~PictureDecoderThread();

    /** Queues the image, starting the thread if it is not running. An image that is no picture
        decoded when first drawn, or one decoded already by then, costs the thread nothing.
        Ignored after stop. */
    void decodeAhead (const juce::Image& image);

    /** Drops the images not started, waits for the one under way and ends the thread. */
    void stop();

private:
    void run();

    std::mutex lock;
    std::deque<juce::Image> waiting;    // guarded by lock
    bool running = false;               // guarded by lock
    bool stopping = false;              // guarded by lock
    std::thread thread;                 // started and joined on the owner's thread

    JUCE_DECLARE_NON_COPYABLE (PictureDecoderThread)
};
