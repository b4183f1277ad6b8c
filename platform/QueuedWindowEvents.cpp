#include "platform/QueuedWindowEvents.h"

// This source alone is compiled with the framework's window-system declarations (see CMakeLists.txt).
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

bool QueuedWindowEvents::dispatch()
{
    JUCE_ASSERT_MESSAGE_THREAD

   #if (JUCE_LINUX || JUCE_BSD) && JUCE_GUI_BASICS_INCLUDE_XHEADERS
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* x11 = juce::X11Symbols::getInstance();
        if (x11->xEventsQueued (display, QueuedAlready) <= 0)
            return false;
        connection = x11->xConnectionNumber (display);
    }

    // The framework's own handler for the connection: it handles every event already queued.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
   #else
    return false;
   #endif
}
