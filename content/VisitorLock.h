#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** Counts the download reports running inside the download manager, so that its destructor can
    wait for them, and shuts out new ones once it is going. Shared with the downloaders, so the
    count outlives the manager while a downloader still holds it. */
class VisitorLock
{
public:
    /** Enters unless the manager is closing; a true result must be paired with leave(). */
    bool enter() noexcept
    {
        ++active;

        if (closing.load())
        {
            --active;
            return false;
        }

        return true;
    }

    void leave() noexcept                   { --active; }

    /** From now on enter() refuses; those already inside stay until they leave. */
    void close() noexcept                   { closing = true; }

    bool isClosing() const noexcept         { return closing.load(); }
    int getActive() const noexcept          { return active.load(); }

    /** Sleeps in 20 ms steps until nobody is inside. */
    void waitUntilIdle() const
    {
        while (active.load() > 0)
            juce::Thread::sleep (20);
    }

    /** Enters for the scope when the door is open. */
    class Visit
    {
    public:
        explicit Visit (VisitorLock* lockToUse) : lock (lockToUse != nullptr && lockToUse->enter() ? lockToUse : nullptr) {}
        ~Visit()                            { if (lock != nullptr) lock->leave(); }
        bool entered() const noexcept       { return lock != nullptr; }

    private:
        VisitorLock* const lock;
        JUCE_DECLARE_NON_COPYABLE (Visit)
    };

    // Both sides write one flag and then read the other (sequentially consistent), so either a
    // report sees `closing` or the destructor sees it in `active`.
    std::atomic<int> active { 0 };
    std::atomic<bool> closing { false };
};
