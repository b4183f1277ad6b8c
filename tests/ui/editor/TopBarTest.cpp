/*
 * Checks the top bar: where each child sits and which tooltip it has, the bypass switch tied to
 * the "PluginState" parameter, the tags the other buttons report to a listener, and the start-up
 * spinner's drawing and timer. The fixture builds the bar last from the image container, the
 * parameter host's state, its identifier list and a recording listener, so all of these exist
 * before the bar and outlive it. The spinner is checked through its static paintFrame, which draws
 * single frames into small images, and through its frame counter while the message loop runs.
 */
#include "support/GuiHarness.h"
#include "support/RecordingControlsListener.h"
#include "support/ViewParameters.h"
#include "ui/editor/TopBarComponent.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Action = OVControlsListener::ControlAction;

    // Gtest builds a fresh fixture for each test, so every test starts with a new bar, new
    // parameters and an empty listener.
    struct TopBarTest : ::testing::Test
    {
        SharedOrbisonicLookAndFeel lookAndFeel;
        ViewParameters parameters;
        std::unique_ptr<MRImagesContainer> images = ViewParameters::images (
            { "ORBISONIC_ONOFF", "ORBISONIC_feedback", "ORBSIONIC_settings", "ORBSIONIC_synchronize", "noInternet" },
            { "Logo_white_svg", "ORBISONIC_svg" });
        RecordingControlsListener listener;
        TopBarComponent bar { *images, parameters.publicHost.state, parameters.publicIds, &listener };
    };

    /** The spinner's frame at that counter, drawn into a 24 x 24 image. */
    juce::Image spinnerFrame (int frame)
    {
        // The image starts cleared, so any black pixel read later was painted by paintFrame
        // itself.
        juce::Image image (juce::Image::ARGB, 24, 24, true);
        juce::Graphics g (image);
        // paintFrame is static, so a frame can be drawn for any counter value without a component
        // or timer.
        TopBarComponent::StartUpSpinner::paintFrame (g, 24, 24, frame);
        return image;
    }

    /** The pixel on the spinner's circle (radius 8 around the centre) at that angle. */
    juce::Colour onCircle (const juce::Image& image, double angle)
    {
        // Angle 0 points straight down from the centre (12, 12), and growing angles turn towards
        // the right: angle 0 lands on (12, 20), and 1.57 lands on (19, 12) because 8 sin 1.57 is
        // just under 8 and floor cuts it to 7.
        return image.getPixelAt ((int) std::floor (12.0 + 8.0 * std::sin (angle)), (int) std::floor (12.0 + 8.0 * std::cos (angle)));
    }

    bool isAccent (juce::Colour colour)
    {
        // Accepts the accent green 0xff96be0d seen below (red 0x96, green 0xbe, blue 0x0d) and
        // rejects black.
        return colour.getGreen() > 0x80 && colour.getRed() > 0x40 && colour.getBlue() < 0x40;
    }
}

TEST_F (TopBarTest, ChildrenSitWhereTheirImagesPutThemWithTheirTooltips)
{
    struct Expected { juce::Component* child; juce::Rectangle<int> bounds; juce::String tooltip; };
    // Each row pairs a child with its expected bounds and tooltip; the spinner's row has none.
    const Expected table[] = {
        { bar.onOffButton.get(),     { 1055, 7, 34, 18 }, "Bypass" },
        { bar.syncButton.get(),      { 958, 2, 28, 28 },  "Sync with myORVANE" },
        { bar.feedbackButton.get(),  { 990, 2, 28, 28 },  "Got feedback? Click to let us know." },
        { bar.settingsButton.get(),  { 1022, 2, 28, 28 }, "Settings" },
        { &bar.startUpSpinner,       { 930, 4, 24, 24 },  {} },
        { &bar.noInternetBadge,      { 926, 5, 24, 24 },  "Could not establish internet connection." },
    };

    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 1096, 32));

    for (const auto& row : table)
    {
        EXPECT_EQ (row.child->getBounds(), row.bounds) << row.tooltip;
        // Only children that are tooltip clients have their tooltip compared, so the spinner's
        // empty entry is checked only if it is one.
        if (auto* client = dynamic_cast<juce::TooltipClient*> (row.child))
            EXPECT_EQ (client->getTooltip(), row.tooltip);
        // Every listed child hangs directly on the bar.
        EXPECT_EQ (row.child->getParentComponent(), &bar);
    }

    EXPECT_EQ (bar.logoButton->getPosition(), juce::Point<int> (12, 6));
    EXPECT_EQ (bar.logoButton->getName(), "logoButton");
    // The product logo is centred horizontally on the 1096-wide bar, since 548 is half of that
    // width.
    EXPECT_EQ (bar.productLogo.getBounds().getCentre(), juce::Point<int> (548, 18));
    EXPECT_GT (bar.productLogo.getWidth(), 0);

    // Everything shows but the badge; the editor corrects the spinner at once.
    for (auto* child : bar.getChildren())
        EXPECT_EQ (child->isVisible(), child != &bar.noInternetBadge);

    // The two setters flip the default visibility just checked: the badge comes up and the spinner
    // goes away.
    bar.setNoInternetVisible (true);
    bar.setStartUpSpinnerVisible (false);
    EXPECT_TRUE (bar.noInternetBadge.isVisible());
    EXPECT_FALSE (bar.startUpSpinner.isVisible());
}

TEST_F (TopBarTest, TheSwitchTogglesOnlyThePluginStateAndTheOtherButtonsReportTheirTags)
{
    // The switch's component ID is the parameter it is bound to; the unbound case below leaves it
    // empty.
    EXPECT_EQ (bar.onOffButton->getComponentID(), "PluginState");
    EXPECT_EQ (parameters.publicHost.getValue ("PluginState"), 1.0f);
    EXPECT_TRUE (bar.onOffButton->getToggleState());
    // Other parameter values are noted first so the test can show that the clicks change only
    // PluginState.
    const auto volume = parameters.publicHost.getValue ("Volume");
    const auto internal = parameters.publicHost.getValue ("InternalState");

    // Each click flips the parameter: first from 1 to 0, then back to 1.
    GuiHarness::click (*bar.onOffButton);
    EXPECT_EQ (parameters.publicHost.getValue ("PluginState"), 0.0f);
    GuiHarness::click (*bar.onOffButton);
    EXPECT_EQ (parameters.publicHost.getValue ("PluginState"), 1.0f);

    EXPECT_EQ (parameters.publicHost.getValue ("Volume"), volume);
    EXPECT_EQ (parameters.publicHost.getValue ("InternalState"), internal);
    // Toggling the switch reports nothing to the controls listener.
    EXPECT_TRUE (listener.reports.empty());

    // The host switches the plug-in off: the switch follows.
    parameters.publicHost.setValue ("PluginState", 0.0f);
    // A change made on the host side reaches the switch later, so the message loop runs until the
    // toggle clears or the 5000 limit passes.
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return ! bar.onOffButton->getToggleState(); }, 5000));

    for (auto* button : { bar.logoButton.get(), bar.syncButton.get(), bar.feedbackButton.get(), bar.settingsButton.get() })
        GuiHarness::click (*button);
    // The listener records buttonClicked tags in click order: logo 4, sync 14, feedback 11,
    // settings 10.
    EXPECT_EQ (listener.tagsOf (Action::buttonClicked), (std::vector<int> { 4, 14, 11, 10 }));
}

TEST_F (TopBarTest, AnEmptyIdentifierListLeavesTheSwitchUnbound)
{
    // With an empty identifier list the switch gets no component ID and is bound to nothing, so a
    // click leaves PluginState at 1.
    TopBarComponent unbound (*images, parameters.publicHost.state, {}, &listener);
    EXPECT_EQ (unbound.onOffButton->getComponentID(), "");
    GuiHarness::click (*unbound.onOffButton);
    EXPECT_EQ (parameters.publicHost.getValue ("PluginState"), 1.0f);
}

TEST_F (TopBarTest, TheSpinnerDrawsATwentyPointArcThatTurnsWithTheFrameCounter)
{
    // Frames 0 and 30 are far enough apart that their arcs differ on most of the circle.
    const auto first = spinnerFrame (0);
    const auto later = spinnerFrame (30);

    // Frame 0 spans the angles 0 to 4.56 rad, frame 30 the angles 2.4 to 6.96 rad (up to 0.68 rad
    // past a full turn).
    struct Probe { double angle; bool onFrame0, onFrame30; };
    // Each probe names an angle on the radius-8 circle and whether each frame's arc covers it. By
    // the spans above, the arc turns 2.4 rad over 30 frames. Angle 0.3 lies on frame 30 only
    // through the part past a full turn (6.96 - 2π ≈ 0.68). Angles 1.2 and 2.0 lie before 2.4, and
    // angles 5.4 and 6.0 lie past 4.56.
    const Probe probes[] = {
        { 0.3, true, true },
        { 1.2, true, false },
        { 2.0, true, false },
        { 3.4, true, true },
        { 4.2, true, true },
        { 5.4, false, true },
        { 6.0, false, true },
    };

    for (const auto& probe : probes)
    {
        EXPECT_EQ (isAccent (onCircle (first, probe.angle)), probe.onFrame0) << probe.angle;
        EXPECT_EQ (isAccent (onCircle (later, probe.angle)), probe.onFrame30) << probe.angle;
    }

    // Black everywhere off the circle, the centre and the corners included; the stroke is 2 px.
    for (auto* image : { &first, &later })
    {
        // Four spots off the stroke: the centre, two corners and (12, 16), which is four pixels
        // below the centre and so inside the radius of 8.
        EXPECT_EQ (image->getPixelAt (12, 12), juce::Colour (0xff000000));
        EXPECT_EQ (image->getPixelAt (0, 0), juce::Colour (0xff000000));
        EXPECT_EQ (image->getPixelAt (23, 23), juce::Colour (0xff000000));
        EXPECT_EQ (image->getPixelAt (12, 16), juce::Colour (0xff000000));
    }

    // Where the arc runs straight down at the right, its 2 px stroke covers the pixel inside the
    // radius completely.
    EXPECT_EQ (first.getPixelAt (19, 12), juce::Colour (0xff96be0d));
    // The angle of (19, 12), about π/2, lies inside frame 0's span but before frame 30's start at
    // 2.4 rad, so only frame 0 paints it.
    EXPECT_EQ (later.getPixelAt (19, 12), juce::Colour (0xff000000));

    // No assertion here: these calls only paint the whole bar, spinner included, at both scales.
    GuiHarness::snapshot (bar, 1.0f, "bar");
    GuiHarness::snapshot (bar, 2.0f, "bar");
}

TEST_F (TopBarTest, TheSpinnerTurnsOnlyWhileItIsVisible)
{
    auto& spinner = bar.startUpSpinner;
    // The spinner's own timer advances the counter while the message loop runs; three steps show
    // that it is turning.
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return spinner.getFrameCounter() >= 3; }, 5000));

    bar.setStartUpSpinnerVisible (false);
    // Once hidden, the counter must stay where it stopped while further messages are pumped.
    const auto stopped = spinner.getFrameCounter();
    GuiHarness::pumpMessages (100);
    EXPECT_EQ (spinner.getFrameCounter(), stopped);

    bar.setStartUpSpinnerVisible (true);
    // Showing the spinner again must make the counter move on past the value where it stopped.
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return spinner.getFrameCounter() > stopped; }, 5000));
}
