/*
 * Drives OVFrequencyRangeControl through GuiHarness mouse events and snapshots, with two
 * fixture-owned sliders as its low and high frequency sources. The axis runs ten octaves from 20
 * Hz to 20480 Hz across the plot area, so on the 400-pixel control the 320 Hz and 1280 Hz handles
 * sit at x 160 and 240. The tests cover the mapping and its inverse, hover hit-testing with grab
 * offsets, and drags writing slider values. They also cover locale-independent value texts and the
 * pixels of shading, lines, titles, value boxes and handle drawables at scales 1 and 2. A last
 * test checks OVPathRingDisplay's fill ramp, capacity and painting order.
 */
#include "support/GuiHarness.h"
#include "ui/toolkit/OVFrequencyRangeControl.h"
#include "ui/toolkit/OVPathRingDisplay.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>

namespace
{
    using Control = OVFrequencyRangeControl;

    // The control of the tests: 400 x 120, low handle at 320 Hz (x 160), high at 1280 Hz (x 240).
    constexpr int width = 400, height = 120, lowX = 160, highX = 240;

    // Puts a fresh slider over the control's frequency range into the fixture's unique_ptr and
    // hands out the raw pointer. The value is set without notification so no callback fires during
    // setup, and resetting the unique_ptr later is how tests delete a slider out from under the
    // control.
    juce::Slider* frequencySlider (std::unique_ptr<juce::Slider>& slider, double value)
    {
        slider = std::make_unique<juce::Slider>();
        slider->setRange (Control::minimumFrequency, Control::maximumFrequency);
        slider->setValue (value, juce::dontSendNotification);
        return slider.get();
    }

    struct FrequencyRangeControlTest : ::testing::Test
    {
        SharedOrbisonicLookAndFeel lookAndFeel;
        std::unique_ptr<juce::Slider> low, high;
        Control control { "Low cut", "High cut" };

        FrequencyRangeControlTest()
        {
            control.setSize (width, height);
            // log2 (320 / 20) = 4 of 10 octaves gives x 4 / 10 * 400 = 160, and log2 (1280 / 20) =
            // 6 gives x 240, matching lowX and highX.
            control.setSliders (frequencySlider (low, 320.0), frequencySlider (high, 1280.0));
        }

        void move (int x, int y)  { GuiHarness::mouseMove (control, { (float) x, (float) y }); }
        void drag (int fromX, int toX, int y) { GuiHarness::mouseDrag (control, { (float) fromX, (float) y }, { (float) toX, (float) y }); }
        void release (int x, int y) { GuiHarness::mouseUp (control, { (float) x, (float) y }, { (float) x, (float) y }); }
    };

    /** Sets a locale with a decimal comma for its life, as some hosts run; the C locale without one. */
    struct CommaLocale
    {
        // True only when one of the candidate locales was accepted and its decimal point really is
        // a comma.
        bool available = false;
        // setlocale with a null name only queries; the result is copied into a string because the
        // C library may overwrite that buffer on the next setlocale call.
        std::string previous = std::setlocale (LC_ALL, nullptr);
        std::locale previousGlobal;

        CommaLocale()
        {
            // Takes the first name the C library accepts; if none is installed nothing changes and
            // available stays false.
            for (const auto* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8" })
                if (std::setlocale (LC_ALL, name) != nullptr)
                {
                    available = std::localeconv()->decimal_point[0] == ',';
                    std::locale::global (std::locale (name));
                    return;
                }
        }

        ~CommaLocale()
        {
            std::setlocale (LC_ALL, previous.c_str());
            std::locale::global (previousGlobal);
        }
    };

    bool near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        return std::abs (actual.getRed() - expected.getRed()) <= tolerance
            && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
            && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance
            && std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance;
    }

    // A 9 x 9 image filled with one opaque colour serves as the handle drawable, so its pixels,
    // alone or blended at 0.8 over black, can be predicted exactly.
    std::unique_ptr<juce::Drawable> magentaHandle()
    {
        juce::Image image (juce::Image::ARGB, 9, 9, true);
        image.clear (image.getBounds(), juce::Colour (0xffff00ff));
        auto drawable = std::make_unique<juce::DrawableImage>();
        drawable->setImage (image);
        return drawable;
    }
}

TEST_F (FrequencyRangeControlTest, AxisPlacesTheOctavesAndItsInverseGivesTheFrequencyBack)
{
    for (const auto& plot : { juce::Rectangle<int> (0, 0, 400, 120), juce::Rectangle<int> (13, 5, 317, 90) })
    {
        SCOPED_TRACE (plot.toString());
        EXPECT_DOUBLE_EQ (Control::frequencyToX (20.0, plot), plot.getX());
        // 640 Hz is five octaves above 20 Hz, half the axis, so it lands in the middle: 200 for
        // the first plot, 13 + 317 / 2 = 171.5 for the second.
        EXPECT_DOUBLE_EQ (Control::frequencyToX (640.0, plot), plot.getX() + plot.getWidth() / 2.0);
        EXPECT_DOUBLE_EQ (Control::frequencyToX (20480.0, plot), plot.getRight());

        for (const auto frequency : { 20.0, 31.7, 999.7, 1500.0, 10000.0, 20480.0 })
            EXPECT_NEAR (Control::xToFrequency (Control::frequencyToX (frequency, plot), plot), frequency, frequency * 1.0e-12);

        // Values that are no frequency of the axis lie at its nearer end, never beyond it.
        const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
        // 1 Hz lies below the axis's 20 Hz start, so like zero, negatives and NaN it clamps to the
        // left edge.
        for (const auto value : { 0.0, -5.0, nan, -inf, 1.0 })
            EXPECT_EQ (Control::frequencyToX (value, plot), plot.getX()) << value;
        // 30000 Hz is above 20480 Hz, so it clamps right as infinity does.
        for (const auto value : { inf, 1.0e300, 30000.0 })
            EXPECT_EQ (Control::frequencyToX (value, plot), plot.getRight()) << value;
    }

    // An empty plot puts everything at its left edge.
    EXPECT_EQ (Control::frequencyToX (1000.0, { 30, 0, 0, 50 }), 30.0);
    EXPECT_EQ (Control::frequencyToX (1000.0, { 30, 0, -20, 50 }), 30.0);

    // The plot is the local bounds less the inset.
    EXPECT_EQ (control.getPlotArea(), juce::Rectangle<int> (0, 0, width, height));
    control.setPlotInset ({ 12, 10, 4, 6 });
    // BorderSize takes top, left, bottom, right: insets 12, 10, 4, 6 give x 10, y 12, width 400 -
    // 10 - 6 = 384 and height 120 - 12 - 4 = 104.
    EXPECT_EQ (control.getPlotArea(), juce::Rectangle<int> (10, 12, width - 16, height - 16));
}

// Value boxes are 46 x 14 along the bottom edge, centred on their handle: the low box spans x 137
// to 182 and y 106 to 119.
TEST_F (FrequencyRangeControlTest, HoverTakesTheHandleNearItsLineOrInsideItsValueBox)
{
    EXPECT_EQ (control.getValueBoxArea (Control::lowHandle), juce::Rectangle<int> (lowX - 23, height - 14, 46, 14));
    EXPECT_EQ (control.getValueBoxArea (Control::highHandle), juce::Rectangle<int> (highX - 23, height - 14, 46, 14));

    // Each row starts where the previous one left the control.
    struct Row { int x, y; Control::Handle expected; int grabOffset; };
    // The grab offset is handle x minus mouse x: lowX + 3 gives -3. A distance of 3 hits and 4
    // misses, so the tolerance bound is exclusive. highX + 22 = 262 at y 119 is the high box's
    // last column and row.
    const Row rows[] = {
        { lowX + 3, 50, Control::lowHandle, -3 },     // within the tolerance of 4
        { lowX - 4, 50, Control::noHandle, 0 },       // at the tolerance: missed
        { lowX - 20, 112, Control::lowHandle, 20 },   // inside the value box, far from the line
        { lowX + 2, 50, Control::lowHandle, -2 },     // back at the line: the box's offset does not stay
        { highX - 2, 50, Control::highHandle, 2 },
        { highX + 22, 119, Control::highHandle, -22 },
        { 320, 50, Control::noHandle, 0 },            // elsewhere
        { lowX, -1, Control::noHandle, 0 },           // above the plot
    };

    for (const auto& row : rows)
    {
        move (row.x, row.y);
        SCOPED_TRACE (juce::String (row.x) + ", " + juce::String (row.y));
        EXPECT_EQ (control.getActiveHandle(), row.expected);
        EXPECT_EQ (control.getGrabOffset(), row.grabOffset);
        EXPECT_TRUE (control.getMouseCursor() == (row.expected == Control::noHandle ? juce::MouseCursor::NormalCursor
                                                                                       : juce::MouseCursor::LeftRightResizeCursor));
    }

    control.setHitTolerance (10.0f);
    move (lowX - 9, 50);
    EXPECT_EQ (control.getActiveHandle(), Control::lowHandle);

    // Leaving the control lets the handle go.
    control.mouseExit (GuiHarness::mouseEvent (control, { -5.0f, 50.0f }, false, { -5.0f, 50.0f }));
    EXPECT_EQ (control.getActiveHandle(), Control::noHandle);
    EXPECT_TRUE (control.getMouseCursor() == juce::MouseCursor::NormalCursor);

    // Both sliders are needed: a slider deleted first counts as missing.
    high.reset();
    move (lowX, 50);
    EXPECT_EQ (control.getActiveHandle(), Control::noHandle);
    EXPECT_TRUE (control.getValueBoxArea (Control::highHandle).isEmpty());
}

// Grabbing the low box 20 pixels left of its line and dragging to x 200 puts the handle at 220,
// 5.5 octaves, about 905 Hz. The callback has fired once right after that single event. Dragging
// on to 180 puts the handle at 200, exactly 640 Hz, and leaves the high slider alone.
TEST_F (FrequencyRangeControlTest, DragSetsTheActiveSliderSynchronouslyAndMouseUpEndsIt)
{
    int lowChanges = 0;
    low->onValueChange = [&] { ++lowChanges; };

    move (lowX - 20, 112);                      // grab offset 20
    drag (lowX - 20, 200, 112);
    EXPECT_EQ (lowChanges, 1);
    EXPECT_TRUE (control.isDragging());
    EXPECT_NEAR (low->getValue(), 20.0 * std::exp2 (10.0 * (20 + 200) / width), 1.0e-9);
    drag (lowX - 20, 180, 112);
    EXPECT_NEAR (low->getValue(), 640.0, 1.0e-9);
    EXPECT_EQ (high->getValue(), 1280.0);
    release (180, 112);
    EXPECT_FALSE (control.isDragging());

    // Past the plot's ends the handle stops at the axis' ends.
    move (highX - 2, 50);
    // Grabbed 2 pixels left of its line at 238, a drag to 318 puts the handle at 320, eight
    // octaves: 20 * 256 = 5120 Hz. A drag to 5000 clamps at the maximum.
    drag (highX - 2, 318, 50);
    EXPECT_NEAR (high->getValue(), 5120.0, 1.0e-9);
    drag (highX - 2, 5000, 50);
    EXPECT_EQ (high->getValue(), Control::maximumFrequency);
    release (5000, 50);

    // Over an empty plot a drag sets nothing.
    const auto lowNow = control.getValueBoxArea (Control::lowHandle).getCentreX();
    // After the first drag the low handle rests at 640 Hz, the middle of the 400-pixel plot, so
    // its box is centred on 200.
    ASSERT_EQ (lowNow, 200);
    move (lowNow, 50);
    ASSERT_EQ (control.getActiveHandle(), Control::lowHandle);
    // Left and right insets of 200 leave a plot of width 0, so the drag below must leave the 640
    // Hz value as it is.
    control.setPlotInset ({ 0, 200, 0, 200 });
    drag (lowNow, 100, 50);
    EXPECT_EQ (low->getValue(), 640.0);
    release (100, 50);
    control.setPlotInset ({});

    // A slider deleted during the drag is left alone.
    move (lowNow, 50);
    ASSERT_EQ (control.getActiveHandle(), Control::lowHandle);
    // Deletes the active handle's slider between hover and drag; the drag and release must still
    // complete, and the snapshot records how the control then paints.
    low.reset();
    drag (lowNow, 100, 50);
    release (100, 50);
    GuiHarness::snapshot (control, 1.0f, "low-slider-gone");
}

// A control never given sliders takes no handle, starts no drag and paints no line: the plot pixel
// at the low handle's x stays opaque black.
TEST_F (FrequencyRangeControlTest, WithoutSlidersNothingHappens)
{
    Control bare ("Low", "High");
    bare.setSize (width, height);
    GuiHarness::mouseMove (bare, { (float) lowX, 50.0f });
    EXPECT_EQ (bare.getActiveHandle(), Control::noHandle);
    GuiHarness::mouseDrag (bare, { (float) lowX, 50.0f }, { 100.0f, 50.0f });
    EXPECT_FALSE (bare.isDragging());
    const auto image = GuiHarness::snapshot (bare, 1.0f);
    EXPECT_EQ (image.getPixelAt (lowX, 60), juce::Colour (0xff000000));
}

// Low texts are whole hertz with the fraction cut off (999.7 reads 999), and high texts are
// kilohertz with two decimals (1500 reads 1.50). Exactly 10000 reads "10 kHz" while 10000.4 reads
// "10.00 kHz". NaN, negatives and infinity read as an axis end, but a finite 1e12 is not clamped
// and reads as 4294967295, the largest 32-bit unsigned value.
TEST_F (FrequencyRangeControlTest, ValueTextsDoNotDependOnTheLocale)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Row { bool high; double frequency; const char* text; };
    const Row rows[] = {
        { false, 20.0, "20 Hz" },
        { false, 999.7, "999 Hz" },
        { false, 10000.0, "10000 Hz" },
        { true, 1500.0, "1.50 kHz" },
        { true, 10000.0, "10 kHz" },
        { true, 10000.4, "10.00 kHz" },
        { true, 20480.0, "20.48 kHz" },
        { true, 20.0, "0.02 kHz" },
        // Values that are no frequency read as the axis end their handle is drawn at.
        { false, nan, "20 Hz" },
        { false, -3.0, "20 Hz" },
        { false, inf, "20480 Hz" },
        { true, nan, "0.02 kHz" },
        { true, inf, "20.48 kHz" },
        { false, 1.0e12, "4294967295 Hz" },
    };

    const auto check = [&rows] (const char* locale)
    {
        for (const auto& row : rows)
            EXPECT_EQ ((row.high ? Control::highHandleText (row.frequency) : Control::lowHandleText (row.frequency)),
                       juce::String (row.text)) << locale << " " << row.frequency;
    };

    check ("C");

    CommaLocale comma;
    // A missing comma locale skips only the second pass; the C-locale checks above have already
    // run, and comma's destructor still restores the locales.
    if (! comma.available)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    check ("comma locale");
}

// For the lines and the drawable variant, at scales 1 and 2, renders all eight on/off combinations
// of the three shading bands. Bits 1, 2 and 4 switch bands 0, 1 and 2, so combination 5 shades
// bands 0 and 2. Combination 0 is rendered first and becomes the unshaded reference.
TEST_F (FrequencyRangeControlTest, SnapshotsOfEveryShadingWithLinesAndWithHandleDrawables)
{
    // The curve's y is bottom - 0.75 * height: 120 - 90 = 30 without inset, 120 - 81 = 39 with the
    // 12-pixel top inset.
    control.setCurve ([] (double) { return 0.75; });     // a flat curve at y 30, clear of the samples

    // Shading fills its bands (sampled in the middle row, where it is strongest) and nothing else.
    const int bandSamples[] = { 80, 200, 340 };
    // The samples at x 80, 200 and 340 lie below the low handle, between the handles and above the
    // high handle, one per band.
    const int midRow = 60;

    for (const auto withDrawable : { false, true })
    {
        control.setHandleDrawable (withDrawable ? magentaHandle() : nullptr);
        // Room above the plot for the handle drawables.
        control.setPlotInset (withDrawable ? juce::BorderSize<int> (12, 0, 0, 0) : juce::BorderSize<int>());
        ASSERT_EQ (juce::roundToInt (Control::frequencyToX (320.0, control.getPlotArea())), lowX);

        for (const auto scale : { 1, 2 })
        {
            juce::Image unshaded;

            for (int combination = 0; combination < 8; ++combination)
            {
                const bool shaded[] = { (combination & 1) != 0, (combination & 2) != 0, (combination & 4) != 0 };
                control.setShading (shaded[0], shaded[1], shaded[2]);
                const auto state = juce::String (withDrawable ? "drawable" : "lines") + "-shade" + juce::String (combination);
                SCOPED_TRACE (state + " @" + juce::String (scale));
                const auto image = GuiHarness::snapshot (control, (float) scale, state);
                ASSERT_EQ (image.getWidth(), width * scale);
                if (combination == 0)
                    unshaded = image.createCopy();

                for (int band = 0; band < 3; ++band)
                {
                    const auto inside = image.getPixelAt (bandSamples[band] * scale, midRow * scale).getBrightness();
                    const auto without = unshaded.getPixelAt (bandSamples[band] * scale, midRow * scale).getBrightness();
                    // A shaded band must be brighter than the reference by more than 0.2 and an
                    // unshaded one exactly equal, so shading never spills into a neighbouring
                    // band.
                    if (shaded[band])
                        EXPECT_GT (inside, without + 0.2f) << "band " << band;
                    else
                        EXPECT_EQ (inside, without) << "band " << band;
                }

                // The curve in white (a 1-pixel line over two rows at 1x) across the plot.
                const auto curveY = juce::roundToInt ((control.getPlotArea().getBottom() - 0.75 * control.getPlotArea().getHeight()) * scale);
                float curveBrightness = 0.0f;
                // In device pixels: at scale 1 without inset this checks rows 29 and 30 at x 30,
                // and the brighter counts, since a 1-pixel line at a whole coordinate may be split
                // across both.
                for (int y = curveY - 1; y <= curveY; ++y)
                    curveBrightness = std::max (curveBrightness, image.getPixelAt (30 * scale, y).getBrightness());
                EXPECT_GE (curveBrightness, 0.45f);

                for (int device = 0; device < scale; ++device)
                {
                    const auto lowPixel = image.getPixelAt (lowX * scale + device, 0);
                    const auto highPixel = image.getPixelAt (highX * scale + device, 0);
                    if (withDrawable)
                    {
                        // Drawables above the plot at opacity 0.8 (no handle active), no lines in it.
                        const auto inactive = juce::Colours::black.overlaidWith (juce::Colour (0xffff00ff).withAlpha (0.8f));
                        EXPECT_TRUE (near (image.getPixelAt (lowX * scale + device, 7 * scale), inactive)) << image.getPixelAt (lowX * scale, 7 * scale).toDisplayString (true);
                        EXPECT_TRUE (near (image.getPixelAt (highX * scale + device, 7 * scale), inactive));
                        EXPECT_EQ (lowPixel, juce::Colour (0xff000000));
                        if (combination == 0)
                            EXPECT_EQ (image.getPixelAt (lowX * scale + device, midRow * scale), juce::Colour (0xff000000));
                    }
                    else
                    {
                        // Plain lines from the plot's top (where the shading is still transparent).
                        EXPECT_EQ (lowPixel, juce::Colour (0xff0000ff));
                        EXPECT_EQ (highPixel, juce::Colour (0xff008000));
                        // With no shading the line keeps its plain colour down at the middle row
                        // too.
                        if (combination == 0)
                            EXPECT_EQ (image.getPixelAt (lowX * scale + device, midRow * scale), juce::Colour (0xff0000ff));
                    }
                }
            }
        }
    }
}

// Makes the low handle active by hovering its value box, then checks titles, drawable opacity and
// box outlines at both scales.
TEST_F (FrequencyRangeControlTest, TitlesAreGreyInTheirCornersAndTheActiveBoxIsOutlinedGreen)
{
    control.setHandleDrawable (magentaHandle());
    control.setPlotInset ({ 12, 0, 0, 0 });
    move (lowX - 20, 112);
    ASSERT_EQ (control.getActiveHandle(), Control::lowHandle);

    for (const auto scale : { 1, 2 })
    {
        SCOPED_TRACE (scale);
        const auto image = GuiHarness::snapshot (control, (float) scale, "low-active");

        // Titles: grey text only, the first starting at x 7, the second ending at width - 7.
        int leftmost = width, rightmost = -1;
        juce::uint8 brightest = 0;
        // Scans the top 11 rows (scaled) for title text. Every non-black pixel must be grey, with
        // the brightest between 0xc8 and 0xd9. The text must start 7 to 9 pixels from the left and
        // end 8 to 10 from the right.
        for (int y = 0; y < 11 * scale; ++y)
            for (int x = 0; x < width * scale; ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                // x 120 to 280 holds the handle drawables at 160 and 240, which are not grey.
                if (x / scale > 120 && x / scale < width - 120)
                    continue;                       // the handle drawables
                if (pixel.getRed() == 0)
                    continue;
                EXPECT_TRUE (pixel.getRed() == pixel.getGreen() && pixel.getGreen() == pixel.getBlue()) << pixel.toDisplayString (true);
                brightest = std::max (brightest, pixel.getRed());
                leftmost = std::min (leftmost, x / scale);
                rightmost = std::max (rightmost, x / scale);
            }
        EXPECT_GE (brightest, 0xc8);
        EXPECT_LE (brightest, 0xd9);
        EXPECT_GE (leftmost, 7);
        EXPECT_LE (leftmost, 9);
        EXPECT_LE (rightmost, width - 8);
        EXPECT_GE (rightmost, width - 10);

        // The active handle's drawable is opaque, the other one at 0.8.
        EXPECT_TRUE (near (image.getPixelAt (lowX * scale, 7 * scale), juce::Colour (0xffff00ff)));
        EXPECT_TRUE (near (image.getPixelAt (highX * scale, 7 * scale), juce::Colours::black.overlaidWith (juce::Colour (0xffff00ff).withAlpha (0.8f))));

        // The active value box is outlined in the accent green, the other in grey.
        const auto boxTop = (height - 14) * scale;
        EXPECT_TRUE (near (image.getPixelAt (lowX * scale, boxTop), juce::Colour (0xff96be0d))) << image.getPixelAt (lowX * scale, boxTop).toDisplayString (true);
        EXPECT_TRUE (near (image.getPixelAt (highX * scale, boxTop), juce::Colour (0xff595959))) << image.getPixelAt (highX * scale, boxTop).toDisplayString (true);
    }
}

// The square sits at 100, 50, far from both handles, so the control must centre it by its bounds,
// not its origin. With the 12-pixel inset it should cover x - 4 to x + 4 and rows 3 to 11.
// Opposite corners are checked inside, and x ± 5 and row 2 outside.
TEST_F (FrequencyRangeControlTest, AHandleDrawableIsCentredOnItsHandleWhereverItsContentLies)
{
    juce::Path square;
    square.addRectangle (100.0f, 50.0f, 9.0f, 9.0f);
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (square);
    drawable->setFill (juce::Colour (0xffff00ff));
    control.setHandleDrawable (std::move (drawable));
    control.setPlotInset ({ 12, 0, 0, 0 });

    // Nine pixels wide, from x - 4 to x + 4, and from 9 above the plot down to it.
    const auto image = GuiHarness::snapshot (control, 1.0f);
    const auto inactive = juce::Colours::black.overlaidWith (juce::Colour (0xffff00ff).withAlpha (0.8f));
    for (const auto x : { lowX, highX })
    {
        EXPECT_TRUE (near (image.getPixelAt (x - 4, 3), inactive)) << x;
        EXPECT_TRUE (near (image.getPixelAt (x + 4, 11), inactive)) << x;
        EXPECT_EQ (image.getPixelAt (x - 5, 7), juce::Colour (0xff000000)) << x;
        EXPECT_EQ (image.getPixelAt (x + 5, 7), juce::Colour (0xff000000)) << x;
        EXPECT_EQ (image.getPixelAt (x, 2), juce::Colour (0xff000000)) << x;
    }
}

// fillColourAt (index, count) gives the fill of index among count paths; a lone path gets the same
// fill as the last of four.
TEST (PathRingDisplayTest, FillsFromTheNewestBackToTheOldestAndDropsTheOldestWhenFull)
{
    // Fills of four stored paths.
    const juce::uint32 fills[] = { 0x1596be0d, 0x2a96be0d, 0x3f96be0d, 0xffaada0f };
    for (int index = 0; index < 4; ++index)
        EXPECT_EQ (OVPathRingDisplay::fillColourAt (index, 4).getARGB(), fills[index]) << index;
    EXPECT_EQ (OVPathRingDisplay::fillColourAt (0, 1).getARGB(), 0xffaada0fu);
    EXPECT_EQ (OVPathRingDisplay::fillColourAt (12, 20).getAlpha(), 255);    // the alpha stops at opaque

    // Path i: a strip of its own at x 20 i, and a square all paths share.
    const auto pathAt = [] (int i)
    {
        juce::Path path;
        path.addRectangle (20.0f * (float) i, 0.0f, 20.0f, 40.0f);
        path.addRectangle (0.0f, 60.0f, 100.0f, 40.0f);
        return path;
    };

    // Capacity 4: path 4 goes in first, and adding paths 0 to 3 pushes it out, leaving path i at
    // index i.
    OVPathRingDisplay display (4);
    display.setSize (100, 100);
    display.addPath (pathAt (4));                   // dropped when the ring is full
    for (int i = 0; i < 4; ++i)
        display.addPath (pathAt (i));
    ASSERT_EQ (display.getNumPaths(), 4);
    EXPECT_TRUE (display.getPath (0) == pathAt (0));
    EXPECT_TRUE (display.getPath (3) == pathAt (3));

    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        display.paintEntireComponent (g, true);
    }

    // Strip centres x 10, 30, 50, 70 at y 20 are covered only by their own path; x 90 would be
    // path 4's.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (near (image.getPixelAt (20 * i + 10, 20), juce::Colours::black.overlaidWith (juce::Colour (fills[i])))) << i;
    EXPECT_EQ (image.getPixelAt (90, 20), juce::Colour (0xff000000));     // the dropped path's strip

    // Where they overlap the newest lies at the bottom and the oldest on top.
    auto shared = juce::Colours::black;
    // Composites over black starting with fills[3] and ending with fills[0], the order the display
    // must paint in.
    for (int i = 3; i >= 0; --i)
        shared = shared.overlaidWith (juce::Colour (fills[i]));
    EXPECT_TRUE (near (image.getPixelAt (50, 80), shared)) << image.getPixelAt (50, 80).toDisplayString (true);

    display.clear();
    EXPECT_EQ (display.getNumPaths(), 0);
    display.addPath (pathAt (1));
    EXPECT_TRUE (display.getPath (0) == pathAt (1));
}
