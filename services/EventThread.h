#pragma once

#include "core/ContentDescriptionVariant.h"

#include <juce_core/juce_core.h>

#include <memory>

class OVAPIWrapper;

/** One usage event on a thread of its own: makes the event's one blocking request through the
    service facade, then tells its listener that it has finished. Its name is the event key.
*/
class EventThread : public juce::Thread
{
public:
    /** The kinds of event; no other value is posted. */
    enum Kind { logIn = 0, logOut = 1, selectContent = 4, sessionLength = 6 };

    /** Told by every event thread at the end of its run. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** Called on the event thread with the finished thread's name. */
        virtual void eventThreadFinished (juce::String name) = 0;
    };

    EventThread (const juce::String& eventKey, std::shared_ptr<OVAPIWrapper> facade, Listener* listener,
                 int kind, int userId, int firstDuration = 0, int secondDuration = 0,
                 ContentDescriptionVariant content = {});

    /** Waits for a running request before anything the thread uses goes. */
    ~EventThread() override;

    void run() override;

private:
    const std::shared_ptr<OVAPIWrapper> facade;
    const int kind, userId, firstDuration, secondDuration;
    const ContentDescriptionVariant content;
    Listener* const listener;

    JUCE_DECLARE_NON_COPYABLE (EventThread)
};
