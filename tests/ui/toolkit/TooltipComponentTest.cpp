#include "support/GuiHarness.h"
#include "ui/toolkit/OVTooltipComponent.h"

#include <gtest/gtest.h>

namespace
{
    /** An editor-like parent with two tipped children, one without a tip, and the strip. */
    struct TooltipFixture : ::testing::Test
    {
        TooltipFixture()
        {
            editor.setSize (400, 100);
            buttonA.setTooltip ("tip A");
            labelB.setTooltip ("tip B");
            for (auto* child : std::initializer_list<juce::Component*> { &buttonA, &labelB, &bare, &strip })
                editor.addAndMakeVisible (child);
            strip.setBounds (0, 80, 400, 20);
            strip.componentUnderMouse = [this] { return underMouse; };
        }

        /** Points at the component and runs one timer step. */
        void hover (juce::Component* component)
        {
            underMouse = component;
            strip.timerCallback();
        }

        juce::Component editor;
        juce::TextButton buttonA { "A" };
        juce::Label labelB;
        juce::Component bare;
        /** Reaches the accessibility handler, which the framework hands out only for a window. */
        struct Strip : OVTooltipComponent
        {
            using OVTooltipComponent::createAccessibilityHandler;
        };

        Strip strip;
        juce::Component* underMouse = nullptr;
    };
}

TEST_F (TooltipFixture, FollowsTheMouseWithinOneTickAndKeepsTheTipOverAnotherWindow)
{
    hover (&buttonA);
    EXPECT_EQ (strip.getShownTip(), "tip A");
    hover (&labelB);
    EXPECT_EQ (strip.getShownTip(), "tip B");
    GuiHarness::snapshot (strip, 1.0f, "tipB");
    GuiHarness::snapshot (strip, 2.0f, "tipB");

    hover (&bare);
    EXPECT_EQ (strip.getShownTip(), "");
    hover (&buttonA);
    hover (nullptr);
    EXPECT_EQ (strip.getShownTip(), "");

    // A pop-up menu is a window of its own: the last tip stays while the mouse is over it.
    juce::Label popUp;
    popUp.setTooltip ("pop-up tip");
    hover (&labelB);
    hover (&popUp);
    EXPECT_EQ (strip.getShownTip(), "tip B");

    // A held mouse button does not hide tips.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    hover (&buttonA);
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ (strip.getShownTip(), "tip A");
}

TEST_F (TooltipFixture, DisablingEmptiesAtOnceAndStaysEmptyUntilReEnabled)
{
    hover (&buttonA);
    strip.setTooltipsDisabled (true);
    EXPECT_EQ (strip.getShownTip(), "");
    hover (&labelB);
    hover (&buttonA);
    EXPECT_EQ (strip.getShownTip(), "");

    strip.setTooltipsDisabled (false);
    EXPECT_EQ (strip.getShownTip(), "");
    hover (&labelB);
    EXPECT_EQ (strip.getShownTip(), "tip B");
}

TEST_F (TooltipFixture, TheStripStaysVisibleAndAccessibleWhenTheMouseEntersIt)
{
    hover (&buttonA);
    juce::Component& asComponent = strip;
    asComponent.mouseEnter (GuiHarness::mouseEvent (strip, { 5.0f, 5.0f }, false, { 5.0f, 5.0f }));
    GuiHarness::mouseWheel (strip, { 5.0f, 5.0f }, 1.0f);
    hover (&strip);
    hover (&labelB);

    EXPECT_TRUE (strip.isVisible());
    EXPECT_EQ (strip.getParentComponent(), &editor);
    EXPECT_EQ (strip.getBounds(), juce::Rectangle<int> (0, 80, 400, 20));
    EXPECT_EQ (strip.getShownTip(), "tip B");
    EXPECT_TRUE (strip.isAccessible());
    const auto handler = strip.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::tooltip);
    EXPECT_FALSE (handler->isIgnored());

    // Black strip, label text in light grey.
    const auto image = GuiHarness::snapshot (strip, 1.0f);
    EXPECT_EQ (image.getPixelAt (399, 0).getARGB(), 0xff000000u);
}
