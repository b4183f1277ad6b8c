/*
 * Runs one usage event on its own thread. The constructor keeps the event's kind, user id,
 * durations and content. `run` makes that kind's single blocking request through the shared
 * facade, then gives the listener the thread's name, which is its event key.
 */
#include "services/EventThread.h"

#include "services/OVAPIWrapper.h"

EventThread::EventThread (const juce::String& eventKey, std::shared_ptr<OVAPIWrapper> facadeToUse, Listener* listenerToTell,
                          int eventKind, int user, int first, int second, ContentDescriptionVariant item)
    : juce::Thread (eventKey),
      facade (std::move (facadeToUse)),
      kind (eventKind), userId (user), firstDuration (first), secondDuration (second),
      content (std::move (item)),
      listener (listenerToTell)
{
}

EventThread::~EventThread()
{
    // The request is bounded by the client's time-out; the thread is never killed.
    waitForThreadToExit (-1);
}

void EventThread::run()
{
    switch (kind)
    {
        case logIn:         facade->sendLogInTrackEventSync (userId); break;
        case logOut:        facade->sendLogOutTrackEventSync (userId); break;
        case selectContent: facade->sendSelectContentTrackEventSync (content, userId); break;
        case sessionLength: facade->sendSessionLegnthEventSync (userId, firstDuration, secondDuration); break;
        default:            break;
    }

    // Reported only after the request has returned, so a listener that releases threads by name
    // never drops one mid-request. A kind the switch does not know sends nothing but still
    // reports.
    if (listener != nullptr)
        listener->eventThreadFinished (getThreadName());
}
