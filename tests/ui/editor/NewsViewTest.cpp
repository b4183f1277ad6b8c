/*
 * Checks that the news view hands every mouse press, whatever its position or button, and every
 * button report to its link callback, and that nothing happens when no callback is set. A local
 * helper builds a mouse-down event and delivers it straight to the view. The second test also
 * checks the default texts and layout and that setContent fills all four texts.
 */
#include "support/GuiHarness.h"
#include "ui/editor/OVNewsView.h"

#include <gtest/gtest.h>

namespace
{
    /** A press with the button at the position, as the mouse gives it. */
    void press (juce::Component& component, juce::Point<float> position, juce::ModifierKeys::Flags button)
    {
        // The same time serves as event time and mouse-down time, and the click count is 1 with no
        // drag, so the event looks like one fresh press.
        const auto now = juce::Time::getCurrentTime();
        // Calling mouseDown directly sends the press to the view itself, even at its corners.
        component.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                               juce::ModifierKeys (button), juce::MouseInputSource::defaultPressure,
                                               juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                               juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                               &component, &component, now, position, now, 1, false));
    }
}

TEST (NewsViewTest, EveryPressAnywhereWithAnyButtonRunsTheLinkCallback)
{
    OVNewsView view;
    view.setSize (522, 160);
    int calls = 0;
    view.linkCallback = [&calls] { ++calls; };

    int expected = 0;
    // The points are the top-left pixel, the centre and the bottom-right pixel of the 522 by 160
    // view, so each of the nine position and button pairs must add exactly one call.
    for (const auto position : { juce::Point<float> (0.0f, 0.0f), juce::Point<float> (261.0f, 80.0f), juce::Point<float> (521.0f, 159.0f) })
        for (const auto button : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier,
                                   juce::ModifierKeys::middleButtonModifier })
        {
            press (view, position, button);
            EXPECT_EQ (calls, ++expected);
        }

    // The link button and any other button reporting to the view do the same.
    view.buttonClicked (&view.linkButton);
    juce::TextButton other;
    view.buttonClicked (&other);
    EXPECT_EQ (calls, expected + 2);

    // A real click through the harness adds exactly one more call, not two.
    GuiHarness::click (view.linkButton);
    EXPECT_EQ (calls, expected + 3);
}

TEST (NewsViewTest, WithoutACallbackPressesDoNothingAndOnlyThePictureIsShown)
{
    OVNewsView view;
    view.setSize (522, 160);
    press (view, { 10.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier);
    view.buttonClicked (&view.linkButton);

    // With no callback, the press and the report above do nothing, and no label or button has been
    // added as a child.
    EXPECT_EQ (view.getNumChildComponents(), 0);
    EXPECT_EQ (view.titleLabel.getText(), "Title");
    // The subtitle is laid out even though it is not a child.
    EXPECT_EQ (view.subtitleLabel.getBounds(), juce::Rectangle<int> (126, 2, 240, 20));
    EXPECT_FALSE (view.bodyText.isEnabled());

    view.setContent ("News", "Today", "Body", "Read more");
    EXPECT_EQ (view.titleLabel.getText(), "News");
    EXPECT_EQ (view.subtitleLabel.getText(), "Today");
    EXPECT_EQ (view.bodyText.getText(), "Body");
    EXPECT_EQ (view.linkButton.getButtonText(), "Read more");
}
