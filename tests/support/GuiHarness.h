#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace juce
{
    /** The framework's own Linux dispatcher: runs one message (timers included) of the message
        queue; with true it returns false at once when none is waiting. Declared here because the
        framework is built without modal loops, so MessageManager::runDispatchLoopUntil is absent. */
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

/** What the interface tests drive components with, on the message thread and without a display:
    message pumping bounded in time, clicks and mouse events from the main mouse source, and
    snapshots saved as PNG files to look at and returned for pixel checks. */
class GuiHarness
{
public:
    /** Runs the message queue (posted messages and timers) for about that many milliseconds. */
    static void pumpMessages (int milliseconds);

    /** Runs the message queue until the condition holds or the time is up; the condition's value. */
    static bool pumpUntil (const std::function<bool()>& condition, int milliseconds);

    /** The component rendered at the scale (1.0 or 2.0), saved as
        "<scratch>/snapshots/<suite>.<test>-<state>@<scale>x.png" and returned. */
    static juce::Image snapshot (juce::Component& component, float scale, const juce::String& state = {});

    /** The PNG file the snapshot of that state and scale of the running test is saved to. */
    static juce::File snapshotFile (const juce::String& state, float scale);

    //==============================================================================================
    /** Clicks a button as the framework does on a click (triggerClick) and runs the posted click. */
    static void click (juce::Button& button);

    /** A left-button event at the position (component-relative) from the main mouse source. */
    static juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                        bool buttonDown, juce::Point<float> downPosition, bool dragged = false);

    static void mouseMove (juce::Component& component, juce::Point<float> position);
    static void mouseDown (juce::Component& component, juce::Point<float> position);
    static void mouseDrag (juce::Component& component, juce::Point<float> from, juce::Point<float> to);
    static void mouseUp (juce::Component& component, juce::Point<float> from, juce::Point<float> to);
    /** A vertical wheel move over the component: a notch of a stepped wheel, or a smooth one. */
    static void mouseWheel (juce::Component& component, juce::Point<float> position, float deltaY, bool smooth = false);

private:
    GuiHarness() = delete;
};
