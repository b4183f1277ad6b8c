/*
 * Measures session length and active stretches from differences of clock readings, converting
 * milliseconds to seconds with a factor of 0.001.
 */
#include "core/ActiveTimeCounter.h"

ActiveTimeCounter::ActiveTimeCounter (Clock clockToUse)
    : clock (std::move (clockToUse))
{
    if (! clock)
        clock = [] { return juce::Time::currentTimeMillis(); };

    startMs = now();
}

juce::int64 ActiveTimeCounter::now() const
{
    return clock();
}

void ActiveTimeCounter::start()
{
    if (running)
        return;

    startMs = now();

    if (active)
        activeStartMs = now();

    running = true;
}

void ActiveTimeCounter::setActive (bool shouldBeActive)
{
    if (running && shouldBeActive != active)
    {
        if (active)
            activeSeconds += (double) (now() - activeStartMs) * 0.001;
        else
            activeStartMs = now();
    }

    active = shouldBeActive;
}

void ActiveTimeCounter::stop()
{
    const auto wasRunning = running;
    running = false;
    elapsedSeconds = (double) (now() - startMs) * 0.001;

    // The stretch is added only if the counter was running, so a second stop() does not count it
    // twice. For example, start at 1000, setActive(true) at 3000 and stop at 7000 give 6.0 elapsed
    // and 4.0 active seconds.
    if (wasRunning && active)
        activeSeconds += (double) (now() - activeStartMs) * 0.001;
}

double ActiveTimeCounter::getElapsedSeconds()
{
    elapsedSeconds = (double) (now() - startMs) * 0.001;
    return elapsedSeconds;
}
