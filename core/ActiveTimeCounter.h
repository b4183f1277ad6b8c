#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Counts the length of a plug-in session and the time spent in the "active" state (bypassed)
    while it runs, on a millisecond clock that tests may replace. Not locked: the owner calls it
    from the threads that prepare the processor and change its parameters, never at once. */
class ActiveTimeCounter
{
public:
    /** The clock: milliseconds on any fixed origin. */
    using Clock = std::function<juce::int64()>;

    /** Starts the session at the clock's present time; not running, not active. Without a clock
        the system's millisecond counter is used. */
    explicit ActiveTimeCounter (Clock clockToUse = {});

    /** Starts counting unless already running: the session begins now, and active time now
        when active. */
    void start();

    /** Records the active flag; while running, also ends or begins an active stretch. */
    void setActive (bool shouldBeActive);

    /** Stops counting: the session length becomes final, an open active stretch is added. */
    void stop();

    /** The session length in seconds up to now (and remembered). */
    double getElapsedSeconds();

    /** The active time in seconds of the stretches that have ended. */
    double getActiveSeconds() const noexcept   { return activeSeconds; }

    bool isRunning() const noexcept            { return running; }
    bool isActive() const noexcept             { return active; }

private:
    juce::int64 now() const;

    Clock clock;
    bool active = false, running = false;
    juce::int64 startMs = 0, activeStartMs = 0;
    double elapsedSeconds = 0.0, activeSeconds = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActiveTimeCounter)
};
