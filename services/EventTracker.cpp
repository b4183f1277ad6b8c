#include "services/EventTracker.h"

#include "services/OVAPIWrapper.h"

#include <cmath>
#include <limits>

EventTracker::EventTracker (std::shared_ptr<OVAPIWrapper> facadeToUse)
    : facade (std::move (facadeToUse))
{
    startTimer (1000);
}

EventTracker::~EventTracker()
{
    stopTimer();

    std::map<juce::String, std::shared_ptr<EventThread>> running;

    {
        const std::lock_guard<std::mutex> guard (lock);
        running.swap (threads);
        finishedNames.clear();
    }

    std::vector<std::shared_ptr<EventThread>> threadsLeft;

    for (auto& [key, thread] : running)
        threadsLeft.push_back (thread);

    finishThreads (threadsLeft, std::chrono::steady_clock::now() + OVAPIWrapper::closingGrace);
}

void EventTracker::finishRunningEvents (std::chrono::steady_clock::time_point deadline)
{
    std::vector<std::shared_ptr<EventThread>> running;

    {
        const std::lock_guard<std::mutex> guard (lock);

        for (auto& [key, thread] : threads)
            running.push_back (thread);
    }

    finishThreads (running, deadline);
}

void EventTracker::finishThreads (const std::vector<std::shared_ptr<EventThread>>& running, std::chrono::steady_clock::time_point deadline)
{
    // Each thread makes one request; they all run at once, so they share the one deadline.
    bool allEnded = true;

    for (const auto& thread : running)
        allEnded = thread->waitForThreadToExit (OVAPIWrapper::millisecondsUntil (deadline)) && allEnded;

    if (allEnded)
        return;

    // A service that has not answered by now may never do so: the requests are ended, and the
    // threads end with them.
    facade->cancelUsageEvents();

    for (const auto& thread : running)
        thread->waitForThreadToExit (-1);
}

//==============================================================================
void EventTracker::trackLogIn()
{
    post (EventThread::logIn);
}

void EventTracker::trackLogOut()
{
    post (EventThread::logOut);
}

void EventTracker::trackSelectContent (ContentDescriptionVariant content)
{
    post (EventThread::selectContent, 0, 0, std::move (content));
}

void EventTracker::trackSessionLength (const double& runLengthSeconds, const double& bypassedSeconds)
{
    post (EventThread::sessionLength, toWholeSeconds (runLengthSeconds), toWholeSeconds (bypassedSeconds));
}

int EventTracker::toWholeSeconds (double seconds) noexcept
{
    if (! std::isfinite (seconds))
        return 0;

    // Beyond the int range the conversion would be undefined: such a value saturates.
    constexpr auto lowest = (double) std::numeric_limits<int>::min();
    constexpr auto highest = (double) std::numeric_limits<int>::max();
    return (int) std::trunc (juce::jlimit (lowest, highest, seconds));
}

void EventTracker::setConsentCheck (ConsentCheck check)
{
    const std::lock_guard<std::mutex> guard (consentLock);
    consentCheck = std::move (check);
}

bool EventTracker::maySend() const
{
    const std::lock_guard<std::mutex> guard (consentLock);
    return consentCheck ? consentCheck() : enabled.load();
}

void EventTracker::post (int kind, int firstDuration, int secondDuration, ContentDescriptionVariant content)
{
    if (! maySend())
        return;

    std::shared_ptr<EventThread> thread;
    juce::String key;

    {
        const std::lock_guard<std::mutex> guard (lock);
        key = makeUniqueKeyLocked();
        thread = std::make_shared<EventThread> (key, facade, this, kind, userId.load(),
                                                firstDuration, secondDuration, std::move (content));
        threads.emplace (key, thread);
    }

    if (! thread->startThread())
    {
        // Never ran, so it will never report finished: release it now.
        const std::lock_guard<std::mutex> guard (lock);
        threads.erase (key);
    }
}

juce::String EventTracker::makeUniqueKeyLocked() const
{
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch());
    const juce::String key (juce::int64 (now.count()));

    if (threads.find (key) == threads.end())
        return key;

    // Several events in one millisecond: each keeps its own thread.
    for (int suffix = 1;; ++suffix)
    {
        const auto candidate = key + "-" + juce::String (suffix);

        if (threads.find (candidate) == threads.end())
            return candidate;
    }
}

//==============================================================================
void EventTracker::eventThreadFinished (juce::String name)
{
    const std::lock_guard<std::mutex> guard (lock);
    finishedNames.push_back (std::move (name));
}

void EventTracker::timerCallback()
{
    std::vector<std::shared_ptr<EventThread>> released;

    {
        const std::lock_guard<std::mutex> guard (lock);
        removeFinishedThreadsLocked (released);
    }

    // A finished thread may still be between its report and its end; the last reference waits
    // for that here, outside the lock.
}

void EventTracker::removeFinishedThreadsLocked (std::vector<std::shared_ptr<EventThread>>& released)
{
    for (auto name = finishedNames.begin(); name != finishedNames.end();)
    {
        const auto entry = threads.find (*name);

        if (entry == threads.end())
        {
            ++name;     // not (yet) in the map: left for a later tick
            continue;
        }

        released.push_back (std::move (entry->second));
        threads.erase (entry);
        name = finishedNames.erase (name);
    }
}

int EventTracker::getNumEventThreads() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) threads.size();
}
