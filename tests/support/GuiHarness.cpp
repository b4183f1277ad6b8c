/*
 * Drives interface components in tests on the message thread. pumpUntil runs the framework's
 * dispatcher one message at a time until a condition holds or a deadline passes, and pumpMessages
 * and click build on it. snapshot renders a component, writes it as a PNG named after the running
 * test, state and scale, and returns the image. The mouse helpers build synthetic events from the
 * main mouse source and call the component's handlers directly, not through the desktop's event
 * routing.
 */
#include "support/GuiHarness.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

void GuiHarness::pumpMessages (int milliseconds)
{
    // A condition that never holds makes this run until the deadline.
    pumpUntil ([] { return false; }, milliseconds);
}

bool GuiHarness::pumpUntil (const std::function<bool()>& condition, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (! condition())
    {
        // At the deadline the condition is evaluated again rather than returning false, so one
        // that came true meanwhile still counts.
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return condition();

        // With nothing waiting the dispatcher returns false at once, and the 1 ms sleep keeps the
        // loop from spinning while timers come due.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

juce::File GuiHarness::snapshotFile (const juce::String& state, float scale)
{
    juce::String name ("snapshot");
    // Outside a running test there is no test info, and the name stays "snapshot".
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        name = juce::String (info->test_suite_name()) + "." + info->name();
    if (state.isNotEmpty())
        name << "-" << state;

    // A '/' in a suite or test name would otherwise point into a subfolder.
    name = juce::File::createLegalFileName (name.replaceCharacter ('/', '_'));
    return TestEnvironment::getScratchFolder().getChildFile ("snapshots")
               .getChildFile (name + "@" + juce::String (scale, 0) + "x.png");
}

juce::Image GuiHarness::snapshot (juce::Component& component, float scale, const juce::String& state)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);

    const auto file = snapshotFile (state, scale);
    file.getParentDirectory().createDirectory();
    // FileOutputStream writes after any existing content, so an older snapshot is deleted first to
    // keep its bytes out of the new file.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    // A failed write is reported with the path, but the image is still returned for pixel checks.
    EXPECT_TRUE (stream.openedOk() && png.writeImageToStream (image, stream)) << file.getFullPathName();
    return image;
}

void GuiHarness::click (juce::Button& button)
{
    bool clicked = false;
    const auto previous = button.onClick;
    // The wrapper records when the posted click actually runs and still calls the original
    // handler, which is put back afterwards.
    button.onClick = [&clicked, previous] { clicked = true; if (previous) previous(); };
    button.triggerClick();
    // triggerClick only posts the click, so it happens once the queue is pumped; the wait is
    // bounded at 5 s.
    EXPECT_TRUE (pumpUntil ([&clicked] { return clicked; }, 5000)) << "the click was never delivered";
    button.onClick = previous;
}

juce::MouseEvent GuiHarness::mouseEvent (juce::Component& component, juce::Point<float> position,
                                         bool buttonDown, juce::Point<float> downPosition, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now,
                             downPosition, now, 1, dragged);
}

void GuiHarness::mouseMove (juce::Component& component, juce::Point<float> position)
{
    component.mouseMove (mouseEvent (component, position, false, position));
}

void GuiHarness::mouseDown (juce::Component& component, juce::Point<float> position)
{
    component.mouseDown (mouseEvent (component, position, true, position));
}

void GuiHarness::mouseDrag (juce::Component& component, juce::Point<float> from, juce::Point<float> to)
{
    // The down position is the drag's start, so the component can measure the distance dragged
    // from it.
    component.mouseDrag (mouseEvent (component, to, true, from, true));
}

void GuiHarness::mouseUp (juce::Component& component, juce::Point<float> from, juce::Point<float> to)
{
    // The button is already up in the event of a release, as the framework sends it.
    component.mouseUp (mouseEvent (component, to, false, from, from != to));
}

void GuiHarness::mouseWheel (juce::Component& component, juce::Point<float> position, float deltaY, bool smooth)
{
    juce::MouseWheelDetails wheel;
    wheel.deltaX = 0.0f;
    wheel.deltaY = deltaY;
    wheel.isReversed = false;
    wheel.isSmooth = smooth;
    wheel.isInertial = false;
    component.mouseWheelMove (mouseEvent (component, position, false, position), wheel);
}
