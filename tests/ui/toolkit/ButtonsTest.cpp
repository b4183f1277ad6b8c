/*
 * Checks the button family: the tables that choose a frame, a text and a colour for each toggle,
 * highlight and press state, how frame strips size and paint the buttons, text handling when
 * disabled or indented, a switch bound to a parameter, and hyperlinks that open through the link
 * launcher. expectTable turns each Appearance into a three-character code such as "2fo" and
 * compares all eight states of a layout. colourTexts and show make painting measurable: the on
 * text is green and narrow, the off text red and wide, the frames are dark, and show counts the
 * columns each text colour inks and reads the corner colour.
 */
#include "support/GuiHarness.h"
#include "support/RecordingLinkLauncher.h"
#include "support/TestImages.h"
#include "tools/ui-support/ParameterHost.h"
#include "ui/toolkit/OVControlsListener.h"
#include "ui/toolkit/OVHyperlinkButtonWithgTag.h"
#include "ui/toolkit/OVKickButton.h"
#include "ui/toolkit/OVOnOffButton.h"

#include <gtest/gtest.h>

namespace
{
    using Appearance = OVButton::Appearance;
    using Chooser = Appearance (*) (int, bool, bool, bool);

    /** "<frame><text: o on, f off><colour: o on, f off>" for the states (toggle, highlighted, down)
        000, 001, 010, 011, 100, 101, 110, 111. */
    void expectTable (Chooser chooser, int layout, const std::array<const char*, 8>& expected, const char* name)
    {
        // Bit 4 of state is toggle, bit 2 highlighted and bit 1 down, so expected[5] is toggled
        // and pressed without highlight, and expected[3] is highlighted and pressed but not
        // toggled.
        for (int state = 0; state < 8; ++state)
        {
            const bool toggle = (state & 4) != 0, highlighted = (state & 2) != 0, down = (state & 1) != 0;
            const auto got = chooser (layout, toggle, highlighted, down);
            // For example, frame 2 with the off text in the on colour becomes "2fo".
            const juce::String text = juce::String (got.frame) + (got.onText ? "o" : "f") + (got.onColour ? "o" : "f");
            EXPECT_EQ (text, juce::String (expected[(size_t) state]))
                << name << " layout " << layout << " toggle " << toggle << " highlighted " << highlighted << " down " << down;
        }
    }

    // Frames of the test strips: dark, told apart by their blue channel; texts green (on) or red (off).
    constexpr juce::uint32 frameColours[] = { 0xff000010, 0xff000020, 0xff000030, 0xff000040, 0xff000050, 0xff000060 };
    // Pure green and pure red, so the thresholds in show tell them apart from each other and from
    // the dark frames.
    constexpr juce::uint32 onColour = 0xff00ff00, offColour = 0xffff0000;

    void colourTexts (OVButton& button)
    {
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (onColour));
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (offColour));
        // "I" is narrow and "WWWWWW" wide, so the number of inked columns tells which text was
        // painted.
        button.setButtonTexts ("I", "WWWWWW");
    }

    /** What a snapshot shows: the frame colour at the top-left corner, and the columns inked by the
        on and the off colour. */
    struct Shown
    {
        // ARGB of the snapshot's top-left pixel, where the frame shows without text.
        juce::uint32 corner;
        int onColumns = 0, offColumns = 0;
    };

    // A column counts once for a colour if any of its pixels matches, so the counts are physical
    // columns and grow with the scale.
    Shown show (juce::Component& button, float scale, const juce::String& state)
    {
        const auto image = GuiHarness::snapshot (button, scale, state);
        Shown shown { image.getPixelAt (0, 0).getARGB() };
        for (int x = 0; x < image.getWidth(); ++x)
        {
            bool on = false, off = false;
            for (int y = 0; y < image.getHeight(); ++y)
            {
                const auto pixel = image.getPixelAt (x, y);
                // Strong green with little red counts as the on colour; the off check mirrors it.
                on = on || (pixel.getGreen() > 0x80 && pixel.getRed() < 0x40);
                off = off || (pixel.getRed() > 0x80 && pixel.getGreen() < 0x40);
            }
            shown.onColumns += on ? 1 : 0;
            shown.offColumns += off ? 1 : 0;
        }
        return shown;
    }

    std::shared_ptr<OVImage> svgStrip (int width, int height)
    {
        const auto svg = juce::parseXML ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + juce::String (width) + "\" height=\""
                                         + juce::String (height) + "\" viewBox=\"0 0 " + juce::String (width) + " " + juce::String (height)
                                         + "\"><rect x=\"0\" y=\"0\" width=\"" + juce::String (width) + "\" height=\"" + juce::String (height / 2)
                                         + "\" fill=\"#ff0000\"/><rect x=\"0\" y=\"" + juce::String (height / 2) + "\" width=\"" + juce::String (width)
                                         + "\" height=\"" + juce::String (height / 2) + "\" fill=\"#0000ff\"/></svg>");
        // Two stacked frames, red on top and blue below, so one pixel tells which frame a vector
        // strip is showing.
        return std::make_shared<OVImage> (std::shared_ptr<juce::Drawable> (juce::Drawable::createFromSVG (*svg)));
    }
}

TEST (ButtonsTest, OnOffButtonTable)
{
    // Layout 0 paints frame 0 with the off text and off colour in every state.
    expectTable (&OVOnOffButton::appearanceFor, 0, { "0ff", "0ff", "0ff", "0ff", "0ff", "0ff", "0ff", "0ff" }, "on/off");
    // In layout 1 any press or toggle selects frame 1 with the on text and on colour; highlight
    // alone does not.
    expectTable (&OVOnOffButton::appearanceFor, 1, { "0ff", "1oo", "0ff", "1oo", "1oo", "1oo", "1oo", "1oo" }, "on/off");
    // In layout 2, highlight alone moves the switch to frame 1, while toggled states use frames 2
    // and 3 with the on colour but the off text.
    expectTable (&OVOnOffButton::appearanceFor, 2, { "0ff", "0ff", "1ff", "1ff", "2fo", "2fo", "3fo", "3fo" }, "on/off");
    // Layout 3 is the layout a six-frame strip gets, as the painting test shows: pressed but
    // untoggled (index 3) gives "2fo" here.
    expectTable (&OVOnOffButton::appearanceFor, 3, { "0ff", "1fo", "1ff", "2fo", "3oo", "4oo", "4oo", "5oo" }, "on/off");
}

TEST (ButtonsTest, KickButtonTable)
{
    expectTable (&OVKickButton::appearanceFor, 0, { "0ff", "0ff", "0ff", "0ff", "0ff", "0ff", "0ff", "0ff" }, "kick");
    expectTable (&OVKickButton::appearanceFor, 1, { "0ff", "1oo", "0ff", "1oo", "1oo", "1oo", "1oo", "1oo" }, "kick");
    // Unlike the switch, the kick button in layout 2 answers a press even without highlight: index
    // 1 gives "2fo" where the switch stays at "0ff".
    expectTable (&OVKickButton::appearanceFor, 2, { "0ff", "2fo", "1ff", "3fo", "2fo", "2fo", "3fo", "3fo" }, "kick");
    // Pressed with highlight (index 3) gives "5oo", the frame and on text the painting test
    // expects from a six-frame kick button.
    expectTable (&OVKickButton::appearanceFor, 3, { "0ff", "4oo", "1ff", "5oo", "3oo", "4oo", "4oo", "5oo" }, "kick");
}

TEST (ButtonsTest, SixFramesOffAndPressedPaintTheirFrameTextAndColour)
{
    TestImages::RasterEntry entry;
    // A strip of six frames, each 80 x 24 and filled with the next frame colour.
    TestImages::fillBothScales (entry, 80, 24, { frameColours[0], frameColours[1], frameColours[2], frameColours[3], frameColours[4], frameColours[5] });

    OVOnOffButton onOff (3, entry.handle());
    // setButtonImage places the switch at (0, 0) and gives it six frames; the kick button gets its
    // count from its constructor. Both end up the size of one frame.
    onOff.setButtonImage ({ 0, 0 }, entry.handle(), 6);
    OVKickButton kick (4, entry.handle(), 6);
    EXPECT_EQ (onOff.getBounds(), juce::Rectangle<int> (0, 0, 80, 24));
    EXPECT_EQ (kick.getBounds(), juce::Rectangle<int> (0, 0, 80, 24));

    for (auto* button : { static_cast<OVButton*> (&onOff), static_cast<OVButton*> (&kick) })
    {
        colourTexts (*button);
        // Puts both buttons into the pressed state without a real mouse click.
        button->setState (juce::Button::buttonDown);
    }

    for (const auto scale : { 1.0f, 2.0f })
    {
        // On/off: frame 2, the off text in the on colour.
        const auto onOffShown = show (onOff, scale, "on-off-pressed");
        EXPECT_EQ (onOffShown.corner, frameColours[2]) << scale;
        EXPECT_EQ (onOffShown.offColumns, 0) << scale;
        // More than 20 x scale on-coloured columns means the wide off text was drawn in the on
        // colour.
        EXPECT_GT (onOffShown.onColumns, 20 * scale) << scale;    // the wide off text

        // Kick: frame 5, the on text.
        const auto kickShown = show (kick, scale, "kick-pressed");
        EXPECT_EQ (kickShown.corner, frameColours[5]) << scale;
        EXPECT_GT (kickShown.onColumns, 0) << scale;
        // Fewer than 8 x scale columns means the narrow on text.
        EXPECT_LT (kickShown.onColumns, 8 * scale) << scale;       // the narrow on text
    }

    // A one-frame switch keeps frame 0, the off text and the off colour when toggled.
    OVOnOffButton single (5, entry.handle());
    // Treated as one frame, the whole strip becomes the face: six frames of 24 give the height
    // 144.
    single.setButtonImage ({}, entry.handle(), 1);
    EXPECT_EQ (single.getHeight(), 144);
    colourTexts (single);
    single.setToggleState (true, juce::dontSendNotification);
    const auto singleShown = show (single, 1.0f, "one-frame-on");
    // Although toggled, the switch still shows frame 0 with the off text in the off colour.
    EXPECT_EQ (singleShown.corner, frameColours[0]);
    EXPECT_EQ (singleShown.onColumns, 0);
    EXPECT_GT (singleShown.offColumns, 20);
}

TEST (ButtonsTest, TextsDisabledStateAndMargins)
{
    // An empty second text shows the first in every state.
    OVKickButton button (6, nullptr, 4);
    button.setSize (120, 30);
    colourTexts (button);
    // An empty second text is replaced by the first, so the off text reads "Apply" too.
    button.setButtonTexts ("Apply", {});
    EXPECT_EQ (button.getOffText(), "Apply");
    for (const auto toggle : { false, true })
        for (const auto state : { juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown })
        {
            button.setToggleState (toggle, juce::dontSendNotification);
            button.setState (state);
            // Asks the same table the painting uses which text this state picks; either way the
            // text must be "Apply".
            const auto appearance = OVKickButton::appearanceFor (button.getFrameLayout(), toggle, state != juce::Button::buttonNormal,
                                                                 state == juce::Button::buttonDown);
            EXPECT_EQ (appearance.onText ? button.getOnText() : button.getOffText(), "Apply");
        }

    // Disabled (here through its parent): the text at half alpha, the frame unchanged.
    TestImages::RasterEntry entry;
    TestImages::fillBothScales (entry, 60, 20, { frameColours[0], frameColours[1] });
    juce::Component parent;
    OVOnOffButton framed (7, entry.handle());
    // A button with no image paints only its text, which the alpha scan below measures.
    OVOnOffButton bare (8, nullptr);
    for (auto* b : { &framed, &bare })
    {
        parent.addChildComponent (b);
        colourTexts (*b);
    }
    // Only the bare button needs a size; the framed one takes its size from the 60 x 20 strip.
    bare.setSize (60, 20);

    const auto maxAlpha = [] (const juce::Image& image)
    {
        int alpha = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                alpha = juce::jmax (alpha, (int) image.getPixelAt (x, y).getAlpha());
        return alpha;
    };

    EXPECT_GT (maxAlpha (GuiHarness::snapshot (bare, 1.0f, "enabled")), 200);
    EXPECT_EQ (show (framed, 1.0f, "enabled").corner, frameColours[0]);
    // Disabling the parent disables the children: the text colour's alpha drops to 128 and the
    // drawn text to at most 128, while the framed button's corner keeps frame 0.
    parent.setEnabled (false);
    EXPECT_EQ (bare.getTextColour (false).getAlpha(), 128);
    const auto disabledAlpha = maxAlpha (GuiHarness::snapshot (bare, 1.0f, "disabled"));
    EXPECT_GT (disabledAlpha, 0);
    EXPECT_LE (disabledAlpha, 128);
    EXPECT_EQ (show (framed, 1.0f, "disabled").corner, frameColours[0]);

    // Margins never push the text area below zero.
    OVKickButton narrow (9, nullptr, 2);
    narrow.setSize (10, 20);
    // At width 10 the indented text area starts at 10 with width 0; after resizing to 100 it
    // starts at 18 and is 100 - 18 = 82 wide, so the area follows later resizes.
    narrow.indentText();
    EXPECT_EQ (narrow.getTextArea(), juce::Rectangle<int> (10, 0, 0, 20));
    narrow.setSize (100, 20);
    EXPECT_EQ (narrow.getTextArea(), juce::Rectangle<int> (18, 0, 82, 20));
}

TEST (ButtonsTest, StripsSizeTheButtonToOneFrameAndOddCountsPaintNothing)
{
    TestImages::RasterEntry raster;
    // A 40 x 81 strip with only a 1x image; split into two frames, each is 81 / 2 = 40 high in
    // whole pixels.
    raster.images[1.0f] = juce::Image (juce::Image::ARGB, 40, 81, true);
    OVOnOffButton rasterButton (1, raster.handle());
    EXPECT_EQ (rasterButton.getBounds(), juce::Rectangle<int> (0, 0, 40, 40));
    // setButtonImage moves the button to the given position but keeps the one-frame size.
    rasterButton.setButtonImage ({ 5, 7 }, raster.handle(), 2);
    EXPECT_EQ (rasterButton.getBounds(), juce::Rectangle<int> (5, 7, 40, 40));

    OVOnOffButton vectorButton (2, svgStrip (24, 48));
    // The 24 x 48 vector strip is split into two 24 x 24 frames.
    EXPECT_EQ (vectorButton.getBounds(), juce::Rectangle<int> (0, 0, 24, 24));
    // Toggled on, the switch shows the second, blue frame at both scales.
    vectorButton.setToggleState (true, juce::dontSendNotification);
    for (const auto scale : { 1.0f, 2.0f })
        EXPECT_EQ (GuiHarness::snapshot (vectorButton, scale, "svg-on").getPixelAt (4, 4).getARGB(), 0xff0000ffu) << scale;

    // Three frames: sized all the same, but nothing is painted, not even the text.
    TestImages::RasterEntry three;
    TestImages::fillBothScales (three, 30, 10, { frameColours[0], frameColours[1], frameColours[2] });
    // Three frames fit no layout, so getFrameLayout reports -1; the size is still one frame, 30 x
    // 10.
    OVKickButton odd (3, three.handle(), 3);
    EXPECT_EQ (odd.getFrameLayout(), -1);
    EXPECT_EQ (odd.getBounds(), juce::Rectangle<int> (0, 0, 30, 10));
    colourTexts (odd);
    // Every pixel must stay transparent: neither the frame nor the text is painted.
    const auto image = GuiHarness::snapshot (odd, 1.0f, "three-frames");
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST (ButtonsTest, AParameterSwitchFollowsItsParameterBothWays)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // A single bool parameter, default false, is enough to bind the switch.
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "SafeHeadroom", 1 }, "Safe Headroom", false));
    ParameterHost host (std::move (layout));

    // Bound by parameter ID, with tag 31 and no image; such a switch counts two frames and takes
    // the parameter ID as its component ID.
    OVOnOffButton button (host.state, "SafeHeadroom", 31, nullptr);
    EXPECT_EQ (button.getComponentID(), "SafeHeadroom");
    EXPECT_EQ (button.getFrameCount(), 2);
    EXPECT_FALSE (button.getToggleState());

    // A click turns the switch and the parameter on together.
    GuiHarness::click (button);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (host.getValue ("SafeHeadroom"), 1.0f);

    host.setValue ("SafeHeadroom", 0.0f);
    // A change in the other direction, from the host, arrives later, so the message loop runs
    // until the switch follows.
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return ! button.getToggleState(); }, 5000));

    // A kick button is not toggled by a click.
    OVKickButton kick (32, nullptr, 2);
    // A click on a kick button leaves its toggle state false.
    GuiHarness::click (kick);
    EXPECT_FALSE (kick.getToggleState());
}

TEST (ButtonsTest, HyperlinksOpenOnlyThroughTheLinkLauncherAndReportTheirTag)
{
    const RecordingLinkLauncher launcher;

    // Collects the tag of every control that reports buttonClicked.
    struct Listener : OVControlsListener
    {
        std::vector<int> tags;
        void controlChanged (OVControlBase* control, ControlAction action) override
        {
            if (action == ControlAction::buttonClicked)
                tags.push_back (control->getTag());
        }
    } listener;

    // Three buttons: one with an empty URL, one with a file URL and one with an https URL that
    // carries a query.
    OVHyperlinkButtonWithgTag tagOnly ("Privacy", juce::URL(), 71);
    OVHyperlinkButtonWithgTag shellLike ("Bad", juce::URL ("file:///bin/sh"), 72);
    OVHyperlinkButtonWithgTag guide ("Guide", juce::URL ("https://www.example.org/guide?a=1&b=2"), 73);

    for (auto* button : { &tagOnly, &shellLike, &guide })
    {
        button->addListener (&listener);
        GuiHarness::click (*button);
    }

    // Every click reports its tag, in click order, whatever the URL.
    EXPECT_EQ (listener.tags, (std::vector<int> { 71, 72, 73 }));
    // Only the https link reaches the launcher, with its query intact.
    EXPECT_EQ (launcher.waitForLines (1), juce::StringArray ("https://www.example.org/guide?a=1&b=2"));
}
