/*
 * Tests of the rotary knobs against a parameter host with one volume parameter from -24 to +24 dB.
 * OVKnob is checked for picking a film-strip frame from the parameter's normalised value.
 * OVVolumeKnob is checked for its whole-decibel text, its lenient parsing (also under a
 * decimal-comma locale), its two-way link to an editable value label, and the coloured gain arc it
 * draws over a one-frame face. Each test moves the parameter through the host and pumps the
 * message loop until the knob has caught up before checking, because the knob does not follow
 * within the same call.
 */
#include "support/GuiHarness.h"
#include "support/TestEnvironment.h"
#include "support/TestImages.h"
#include "tools/fixtures/ScopedEnvironment.h"
#include "tools/ui-support/ParameterHost.h"
#include "ui/toolkit/OVVolumeKnob.h"

#include <gtest/gtest.h>

#include <clocale>

namespace
{
    /** A host with the output volume: -24 ... +24 dB, skew 1. */
    struct VolumeHost
    {
        static juce::AudioProcessorValueTreeState::ParameterLayout layout()
        {
            juce::AudioProcessorValueTreeState::ParameterLayout parameters;
            parameters.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "Volume", 1 }, "Volume",
                                                                         juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f,
                                                                         juce::AudioParameterFloatAttributes().withLabel ("dB")));
            return parameters;
        }

        // Built from layout(), so every test starts with the parameter at its 0 dB default, which
        // is why the first label text is "0 dB".
        ParameterHost host { layout() };
    };

    /** A German numeric locale (decimal comma) for the scope, as a host may set it: the installed
        one, or one compiled into a scratch folder with localedef and found through LOCPATH. */
    class ScopedDecimalCommaLocale
    {
    public:
        // Tries the installed locale first. Only if setlocale refuses it does it compile one with
        // localedef into a temporary folder, point LOCPATH there and set the locale again. If
        // localedef cannot start or does not finish within 60 s, the locale stays unchanged and
        // applied() reports false.
        ScopedDecimalCommaLocale()
        {
            if (std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr)
                return;

            const auto folder = TestEnvironment::makeTemporaryFolder ("locales");
            juce::ChildProcess localedef;
            if (localedef.start (juce::StringArray { "localedef", "-i", "de_DE", "-f", "UTF-8",
                                                     folder.getChildFile ("de_DE.UTF-8").getFullPathName() })
                && localedef.waitForProcessToFinish (60000))
            {
                // LOCPATH has to be in place before the second setlocale call, because the C
                // library looks the compiled locale up there. The ScopedEnvironment restores the
                // variable when this object goes.
                path = std::make_unique<ScopedEnvironment> ("LOCPATH", folder.getFullPathName().toRawUTF8());
                std::setlocale (LC_NUMERIC, "de_DE.UTF-8");
            }
        }

        // Restores the saved locale name in the destructor body, before the members, and with them
        // LOCPATH, are destroyed.
        ~ScopedDecimalCommaLocale() { std::setlocale (LC_NUMERIC, previous.c_str()); }

        // Judges by the decimal point the C library now reports, so it is true whichever route
        // took effect and false when both failed.
        bool applied() const { return std::string (std::localeconv()->decimal_point) == ","; }

    private:
        // Initialised before the constructor body runs, so it holds the locale in force before any
        // change. It is copied into a string because the pointer setlocale returns can be
        // overwritten by later calls.
        const std::string previous { std::setlocale (LC_NUMERIC, nullptr) };
        std::unique_ptr<ScopedEnvironment> path;
    };

    // True as soon as any pixel's red channel exceeds 0x20. With a black face and a blue pointer,
    // red can only come from the light arc.
    bool hasRed (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getRed() > 0x20)
                    return true;
        return false;
    }
}

TEST (KnobsTest, FrameFollowsTheValueAcrossTheStrip)
{
    VolumeHost volume;
    OVKnob knob (volume.host.state, "Volume");
    EXPECT_EQ (knob.getTag(), 1);
    EXPECT_EQ (knob.getComponentID(), "Volume");
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

    // 64 frames 8 x 4, frame i coloured (i, 0, 0).
    TestImages::RasterEntry entry;
    // Each 8 x 4 frame is filled with a red value equal to its index, so the red read back from a
    // snapshot names the frame that was drawn.
    juce::Image strip (juce::Image::ARGB, 8, 4 * 64, true);
    for (int frame = 0; frame < 64; ++frame)
        strip.clear ({ 0, frame * 4, 8, 4 }, juce::Colour ((juce::uint8) frame, (juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 255));
    entry.images[1.0f] = strip;

    // No strip: nothing painted.
    knob.setSize (8, 4);
    // Before setKnobImage there is no strip, so nothing is painted and the pixel stays fully
    // transparent.
    EXPECT_EQ (GuiHarness::snapshot (knob, 1.0f, "no-strip").getPixelAt (2, 2).getAlpha(), 0);

    // The position passed with the strip places the knob: its bounds become (3, 5) with the 8 x 4
    // frame size.
    knob.setKnobImage ({ 3, 5 }, entry.handle(), 64);
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (3, 5, 8, 4));

    struct Case { float value; int frame; };
    // The expected frames fit the normalised value times 63, rounded down. For example, 0 dB gives
    // 0.5 x 63 = 31.5, so frame 31; -23 dB gives 1/48 x 63 = 1.3, so frame 1; 23.9 dB gives
    // 47.9/48 x 63 = 62.9, so frame 62.
    for (const auto c : { Case { -24.0f, 0 }, Case { 24.0f, 63 }, Case { 0.0f, 31 }, Case { -23.0f, 1 }, Case { 23.9f, 62 } })
    {
        volume.host.setValue ("Volume", c.value);
        // The knob follows the host asynchronously, so the loop waits for the value before reading
        // the frame.
        EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return std::abs (knob.getValue() - c.value) < 1.0e-4; }, 5000)) << c.value;
        EXPECT_EQ (knob.getFrameIndex(), c.frame) << c.value;
        EXPECT_EQ (GuiHarness::snapshot (knob, 1.0f, "frame").getPixelAt (2, 2).getRed(), c.frame) << c.value;
    }
}

TEST (KnobsTest, VolumeTextAndParsingTables)
{
    VolumeHost volume;
    OVVolumeKnob knob (volume.host.state, "Volume", "dB");
    volume.host.setValue ("Volume", 5.0f);
    // The result is ignored here; the ASSERT below stops the test if the value never arrived,
    // since every failed parse afterwards expects the current value 5.
    GuiHarness::pumpUntil ([&] { return knob.getValue() == 5.0; }, 5000);
    ASSERT_EQ (knob.getValue(), 5.0);

    struct Text { double value; const char* text; };
    // Formatting truncates toward zero to whole decibels and puts + before positive values: 3.7
    // gives +3, -12.4 gives -12, and both 0.9 and -0.9 give an unsigned 0 dB.
    for (const auto& c : { Text { 3.7, "+3 dB" }, Text { 0.9, "0 dB" }, Text { -0.9, "0 dB" }, Text { -12.4, "-12 dB" },
                           Text { 1.0, "+1 dB" }, Text { 24.0, "+24 dB" }, Text { -24.0, "-24 dB" } })
    {
        EXPECT_EQ (knob.formatValue (c.value), c.text) << c.value;
        EXPECT_EQ (knob.getTextFromValue (c.value), c.text) << c.value;   // the slider's conversion too
    }

    // Failures keep the current value (5).
    struct Parse { const char* text; double value; };
    // The cases accept letters and spaces around or inside a number and clamp into the range:
    // "d3B" reads 3, " 2 . 5 " reads 2.5, "-30 dB" reads -24 and "99" reads 24. No number, a
    // non-finite value or a double sign falls back to the current 5.
    const Parse parses[] = {
        { "6", 6.0 }, { "d3B", 3.0 }, { "-30 dB", -24.0 }, { "+6 dB", 6.0 }, { " 2 . 5 ", 2.5 }, { "99", 24.0 }, { "4abc", 4.0 },
        { "abc", 5.0 }, { "nan", 5.0 }, { "inf", 5.0 }, { "-inf", 5.0 }, { "1e999", 5.0 }, { "", 5.0 }, { "dB", 5.0 }, { "+-3", 5.0 },
    };
    for (const auto& c : parses)
        EXPECT_EQ (knob.getValueFromText (c.text), c.value) << "\"" << c.text << "\"";

    // A decimal comma locale leaves the point the decimal separator.
    const ScopedDecimalCommaLocale comma;
    // Skips rather than fails on machines where neither route produced a comma locale.
    if (! comma.applied())
        GTEST_SKIP() << "no German locale and none could be compiled on this machine";
    EXPECT_EQ (knob.getValueFromText ("3.5"), 3.5);
    // The comma is not taken as a decimal separator, so "3,5 dB" reads only the 3.
    EXPECT_EQ (knob.getValueFromText ("3,5 dB"), 3.0);
}

TEST (KnobsTest, TypingIntoTheValueLabelSetsTheParameter)
{
    VolumeHost volume;
    OVVolumeKnob knob (volume.host.state, "Volume", "dB");
    juce::Label label;
    // Editable on double-click only; assignValueLabel installs an edit handler for such a label,
    // unlike the display-only one at the end.
    label.setEditable (false, true);
    knob.assignValueLabel (&label);
    EXPECT_EQ (label.getText(), "0 dB");

    // The synchronous notification runs the label's change handler inside setText, so the knob
    // value and the reformatted text can be checked at once. The parameter itself is only seen
    // after pumping.
    label.setText ("6", juce::sendNotificationSync);
    EXPECT_EQ (knob.getValue(), 6.0);
    EXPECT_EQ (label.getText(), "+6 dB");
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return volume.host.getValue ("Volume") == 6.0f; }, 5000));

    // A text that is no number restores the label.
    label.setText ("loud", juce::sendNotificationSync);
    EXPECT_EQ (knob.getValue(), 6.0);
    EXPECT_EQ (label.getText(), "+6 dB");

    // The same value typed again still shows formatted.
    label.setText ("6.4", juce::sendNotificationSync);
    // "6.4" formats to the same "+6 dB" as before, yet the typed text is still replaced by the
    // formatted one.
    EXPECT_EQ (label.getText(), "+6 dB");

    // The host moves the parameter: the label follows.
    volume.host.setValue ("Volume", -12.0f);
    // The host's change reaches the label only through the message loop, so the check waits for
    // it.
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return label.getText() == "-12 dB"; }, 5000));

    // A label that cannot be edited only shows the value.
    juce::Label display;
    knob.assignValueLabel (&display);
    EXPECT_EQ (display.getText(), "-12 dB");
    // A display-only label gets no onTextChange handler.
    EXPECT_EQ (display.onTextChange, nullptr);
}

TEST (KnobsTest, TheGainArcAppearsOnlyBeyondATenthOfADecibel)
{
    VolumeHost volume;
    OVVolumeKnob knob (volume.host.state, "Volume", "dB");
    knob.setSize (140, 140);
    // Without a strip the knob paints nothing at its centre.
    EXPECT_EQ (GuiHarness::snapshot (knob, 1.0f, "no-strip").getPixelAt (70, 70).getAlpha(), 0);

    TestImages::RasterEntry face;
    // One black frame at both scales, so any red in a snapshot can only come from the arc.
    TestImages::fillBothScales (face, 140, 140, { 0xff000000 });
    knob.setKnobImage ({}, face.handle(), 1);
    ASSERT_EQ (knob.getBounds(), juce::Rectangle<int> (0, 0, 140, 140));
    knob.setPointerColour (juce::Colour (0xff0000ff));   // no red: only the light arc has red in it

    struct Case { float value; bool lightArc; };
    // The light arc appears only above 0.1 dB: exactly 0.1, -0.1 and 0 dB show none, and negative
    // gains draw no red at all.
    for (const auto c : { Case { 0.1f, false }, Case { -0.1f, false }, Case { 0.0f, false }, Case { 0.11f, true },
                          Case { 12.0f, true }, Case { -12.0f, false } })
    {
        volume.host.setValue ("Volume", c.value);
        ASSERT_TRUE (GuiHarness::pumpUntil ([&] { return std::abs (knob.getValue() - c.value) < 1.0e-4; }, 5000));
        // Both display scales must agree on whether the arc appears.
        for (const auto scale : { 1.0f, 2.0f })
            EXPECT_EQ (hasRed (GuiHarness::snapshot (knob, scale, "arc")), c.lightArc) << c.value << " at " << scale;
    }

    // A negative gain draws its arc in the pointer colour: at -12 dB the middle of the arc (the
    // pointer's angle for -6 dB) lies on the ring between 0.9 and 1.0 of the radius.
    const auto image = GuiHarness::snapshot (knob, 1.0f, "negative");
    // 0.375 is the normalised position of -6 dB in the -24 to +24 range: (-6 + 24) / 48.
    const auto angle = 2.3561945f + 4.712389f * 0.375f;
    // A point 58 px from the knob's centre along that angle, which must land on the arc drawn in
    // the blue pointer colour.
    const auto x = (int) (70.0f + 58.0f * std::cos (angle)), y = (int) (69.5f + 58.0f * std::sin (angle));
    EXPECT_GT (image.getPixelAt (x, y).getBlue(), 0xc0);
}
