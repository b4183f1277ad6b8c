#pragma once

#include "services/EventThread.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class OVAPIWrapper;

/** Sends the plug-in's usage events without making anyone wait for the network: every event runs
    on an EventThread of its own, and a 1000 ms timer releases the finished ones. Sends an event
    only when the user allows it: as the consent check answers, or without one as setEnabled last
    said (nothing before the user's usage-data setting has been applied).
*/
class EventTracker : public juce::Timer,
                     public EventThread::Listener
{
public:
    explicit EventTracker (std::shared_ptr<OVAPIWrapper> facade);

    /** Gives the events still under way the facade's closing grace to end, then cancels their
        requests and waits for them. */
    ~EventTracker() override;

    void setEnabled (bool shouldSend)               { enabled = shouldSend; }
    bool isEnabled() const                          { return enabled.load(); }

    /** Asked before every event, on the thread that posts it, in place of the enabled flag: the
        user's choice may have been changed meanwhile by another instance or host. An empty check
        leaves the decision to the flag. Replacing the check waits for a running one to end. */
    using ConsentCheck = std::function<bool()>;
    void setConsentCheck (ConsentCheck check);
    void setUserId (int newUserId)                  { userId = newUserId; }
    int getUserId() const                           { return userId.load(); }

    //==============================================================================
    // Each returns at once; nothing is queued, retried or reported.
    void trackLogIn();
    void trackLogOut();
    void trackSelectContent (ContentDescriptionVariant content);
    /** Whole seconds, the fraction dropped; a duration that is not finite counts as 0. */
    void trackSessionLength (const double& runLengthSeconds, const double& bypassedSeconds);

    //==============================================================================
    /** Releases the finished event threads. */
    void timerCallback() override;
    void eventThreadFinished (juce::String name) override;

    /** Waits until the events under way have ended or the deadline has passed, then cancels the
        requests of those still running and waits for them to end. Events posted afterwards are
        sent as usual. */
    void finishRunningEvents (std::chrono::steady_clock::time_point deadline);

    /** The event threads held: running, or finished and not yet released. */
    int getNumEventThreads() const;

    /** A duration in whole seconds as an event carries it. */
    static int toWholeSeconds (double seconds) noexcept;

private:
    void post (int kind, int firstDuration = 0, int secondDuration = 0, ContentDescriptionVariant content = {});
    /** The consent check's answer, or the enabled flag without one. */
    bool maySend() const;
    /** The current time as an event key, with a suffix when another event holds that key. */
    juce::String makeUniqueKeyLocked() const;
    /** Moves the finished threads out of the map into `released`. */
    void removeFinishedThreadsLocked (std::vector<std::shared_ptr<EventThread>>& released);
    /** finishRunningEvents for the given threads; called outside the lock, which they take to report. */
    void finishThreads (const std::vector<std::shared_ptr<EventThread>>& running, std::chrono::steady_clock::time_point deadline);

    const std::shared_ptr<OVAPIWrapper> facade;
    std::atomic<int> userId { 0 };
    mutable std::mutex lock;
    std::atomic<bool> enabled { false };
    mutable std::mutex consentLock;
    ConsentCheck consentCheck;                                      // guarded by consentLock
    std::map<juce::String, std::shared_ptr<EventThread>> threads;   // guarded by lock
    std::vector<juce::String> finishedNames;                        // guarded by lock

    JUCE_DECLARE_NON_COPYABLE (EventTracker)
};
