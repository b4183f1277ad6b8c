#include "support/GuiHarness.h"
#include "support/TestImages.h"
#include "ui/toolkit/OVStereoMeter.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    constexpr juce::uint32 backgroundColour = 0xff101010, ledColour = 0xffee1111;

    /** Ten segments of 17 rows each, segment i coloured (0x20 + i, 0x80, 0x40). */
    juce::Image meterBar (int width)
    {
        juce::Image image (juce::Image::ARGB, width, 170, true);
        for (int i = 0; i < 10; ++i)
            image.clear ({ 0, i * 17, width, 17 }, juce::Colour ((juce::uint8) (0x20 + i), (juce::uint8) 0x80, (juce::uint8) 0x40, (juce::uint8) 255));
        return image;
    }

    juce::Image solid (int width, int height, juce::uint32 colour)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), juce::Colour (colour));
        return image;
    }

    /** The meters view's images, drawn plainly: background 10 x 172, bar 8 x 170 (or narrower),
        peak background 10 x 9, LED 8 x 6, scale 14 x 165. */
    struct MeterImages
    {
        explicit MeterImages (int barWidth = 8)
        {
            background.images[1.0f] = solid (10, 172, backgroundColour);
            bar.images[1.0f] = meterBar (barWidth);
            peakBackground.images[1.0f] = solid (10, 9, 0xff202020);
            led.images[1.0f] = solid (8, 6, ledColour);
            scale.images[1.0f] = juce::Image (juce::Image::ARGB, 14, 165, true);
        }

        void setUp (OVStereoMeter& meter)
        {
            meter.setup ({ 16, 17, 40, 185 }, background.handle(), bar.handle(), peakBackground.handle(), led.handle(),
                         scale.handle(), { 0, 13 }, { 0, 0 });
        }

        TestImages::RasterEntry background, bar, peakBackground, led, scale;
    };

    void feed (OVStereoMeter& meter, float peak, juce::int64 elapsed, bool clip = false)
    {
        meter.setLevels (peak, peak, elapsed, clip, clip);
    }
}

TEST (StereoMeterTest, DecibelsAndScaleTables)
{
    struct Db { float linear; float decibels; };
    for (const auto c : { Db { 0.0f, -360.0f }, Db { 1.0f, 0.0f }, Db { 0.5f, -6.0206f }, Db { -0.5f, -6.0206f },
                          Db { std::numeric_limits<float>::infinity(), 60.0f }, Db { std::numeric_limits<float>::quiet_NaN(), -360.0f } })
        EXPECT_NEAR (OVStereoMeter::toDecibels (c.linear), c.decibels, 1.0e-3f) << c.linear;

    OVStereoMeter meter;
    struct Scale { float decibels, proportion; };
    for (const auto c : { Scale { -66.0f, 0.0f }, Scale { -51.0f, 5.0f / 36.0f }, Scale { -36.0f, 5.0f / 18.0f },
                          Scale { -18.0f, 23.0f / 36.0f }, Scale { 0.0f, 1.0f } })
        EXPECT_NEAR (meter.scaleProportion (c.decibels), c.proportion, 1.0e-5f) << c.decibels;

    // Above the top of the scale, and below the floor, the bars are clamped.
    feed (meter, 4.0f, 0);
    EXPECT_EQ (meter.getBarProportion (0), 1.0f);
    EXPECT_EQ (meter.getHoldProportion (1), 1.0f);
    feed (meter, 0.0f, 60000);
    EXPECT_EQ (meter.getBarProportion (0), 0.0f);
}

TEST (StereoMeterTest, BallisticsUnderASimulatedClock)
{
    OVStereoMeter meter;

    // Each row: peak, elapsed milliseconds, then the level and hold expected (both channels).
    struct Row { float peak; juce::int64 elapsed; float level, hold; };
    const Row rows[] = {
        { 1.0f, 40, 0.0f, 0.0f },
        { 0.0f, 1000, -15.0f, 0.0f },       // the level falls 15 dB/s, the hold stays
        { 0.0f, 2000, -45.0f, 0.0f },       // 3000 ms held
        { 0.0f, 1000, -60.0f, -9.9f },      // then the hold falls 9.9 dB/s
        { 0.0f, 1000, -75.0f, -19.8f },     // the level passes the floor once ...
        { 0.0f, 1000, -75.0f, -29.7f },     // ... and stays
        { 0.01f, 1000, -40.0f, -39.6f },    // a signal below the hold
        { 0.01f, 100, -40.0f, -40.0f },     // the falling hold meets the level and stays on it
        { 0.01f, 1000, -40.0f, -40.0f },
        { 0.1f, -50, -20.0f, -20.0f },      // a negative elapsed time counts as none
    };

    int row = 0;
    for (const auto& r : rows)
    {
        feed (meter, r.peak, r.elapsed);
        for (const auto channel : { 0, 1 })
        {
            EXPECT_NEAR (meter.getLevel (channel), r.level, 1.0e-3f) << "row " << row;
            EXPECT_NEAR (meter.getHold (channel), r.hold, 1.0e-3f) << "row " << row;
        }
        ++row;
    }

    // The channels are independent.
    meter.setLevels (1.0f, 0.0f, 40, false, false);
    EXPECT_NEAR (meter.getLevel (0), 0.0f, 1.0e-3f);
    EXPECT_NEAR (meter.getLevel (1), -20.6f, 1.0e-3f);
}

TEST (StereoMeterTest, AnInfinitePeakFollowedBySilenceFallsBackToTheFloor)
{
    for (const auto bad : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN() })
    {
        OVStereoMeter meter;
        feed (meter, 1.0f, 40);
        feed (meter, bad, 40, true);
        EXPECT_TRUE (std::isfinite (meter.getLevel (0)) && std::isfinite (meter.getHold (0))) << bad;

        for (int step = 0; step < 30000 / 40; ++step)
            feed (meter, 0.0f, 40);

        for (const auto channel : { 0, 1 })
        {
            EXPECT_LE (meter.getLevel (channel), -66.0f) << bad;
            EXPECT_LE (meter.getHold (channel), -66.0f) << bad;
            EXPECT_EQ (meter.getBarProportion (channel), 0.0f) << bad;
            EXPECT_EQ (meter.getHoldProportion (channel), 0.0f) << bad;
        }
    }
}

TEST (StereoMeterTest, RepaintsOnlyForVisibleChangesAndAtOnceForClips)
{
    OVStereoMeter meter;
    feed (meter, 1.0f, 40);
    const auto afterFirst = meter.getRepaintRequests();
    EXPECT_EQ (afterFirst, 1);

    // Under 0.5 dB in all four values: no repaint.
    feed (meter, 0.0f, 20);    // the level falls 0.3 dB, the hold stays
    feed (meter, 0.98f, 10);   // the level rises to the signal, -0.18 dB
    EXPECT_EQ (meter.getRepaintRequests(), afterFirst);

    // A clip flag repaints even without a level change; the same flag again does not.
    meter.setLevels (0.98f, 0.98f, 0, false, true);
    EXPECT_EQ (meter.getRepaintRequests(), afterFirst + 1);
    EXPECT_TRUE (meter.getClip (1));
    meter.setLevels (0.98f, 0.98f, 0, false, true);
    EXPECT_EQ (meter.getRepaintRequests(), afterFirst + 1);

    // The clip flag going off repaints; more than 0.5 dB from the last painted level repaints.
    feed (meter, 0.98f, 10);
    EXPECT_EQ (meter.getRepaintRequests(), afterFirst + 2);   // the clip flag went off
    feed (meter, 0.98f, 40);
    EXPECT_EQ (meter.getRepaintRequests(), afterFirst + 2);
    feed (meter, 0.0f, 40);
    EXPECT_EQ (meter.getRepaintRequests(), afterFirst + 3);   // 0.18 + 0.6 dB below the painted level
}

TEST (StereoMeterTest, HoldLinesTakeTheBarImagesSegmentColours)
{
    MeterImages images;
    OVStereoMeter meter;
    images.setUp (meter);
    EXPECT_EQ (meter.getBounds(), juce::Rectangle<int> (16, 17, 40, 185));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (meter.getSegmentColour (i), juce::Colour ((juce::uint8) (0x20 + i), (juce::uint8) 0x80, (juce::uint8) 0x40, (juce::uint8) 255)) << i;

    // Full hold, the level 15 dB lower: the hold line at the bar's top row (14) in segment 0's colour,
    // the bar's top part hidden, the clip LED on.
    feed (meter, 1.0f, 40, true);
    feed (meter, 0.0f, 1000, true);
    ASSERT_EQ (meter.getHoldProportion (0), 1.0f);
    const auto image = GuiHarness::snapshot (meter, 1.0f, "full-hold");
    for (const auto x : { 1, 4, 8, 31, 35, 38 })
        EXPECT_EQ (image.getPixelAt (x, 14), meter.getSegmentColour (0)) << x;
    EXPECT_EQ (image.getPixelAt (4, 15).getARGB(), backgroundColour);
    EXPECT_EQ (image.getPixelAt (4, 182).getARGB(), 0xff298040u);     // the bar's bottom segment
    EXPECT_EQ (image.getPixelAt (4, 3).getARGB(), ledColour);
    EXPECT_EQ (image.getPixelAt (34, 3).getARGB(), ledColour);
    GuiHarness::snapshot (meter, 2.0f, "full-hold");

    // A bar image under 6 px wide gives transparent hold lines.
    MeterImages narrowImages (5);
    OVStereoMeter narrow;
    narrowImages.setUp (narrow);
    EXPECT_EQ (narrow.getSegmentColour (0).getAlpha(), 0);
    feed (narrow, 1.0f, 40);
    feed (narrow, 0.0f, 1000);
    EXPECT_EQ (GuiHarness::snapshot (narrow, 1.0f, "narrow").getPixelAt (4, 14).getARGB(), backgroundColour);
}

TEST (StereoMeterTest, AClickCallsTheCallback)
{
    OVStereoMeter meter;
    meter.setSize (40, 185);
    GuiHarness::mouseDown (meter, { 5.0f, 5.0f });   // no callback: nothing
    int clicks = 0;
    meter.onClick = [&clicks] { ++clicks; };
    GuiHarness::mouseDown (meter, { 5.0f, 5.0f });
    EXPECT_EQ (clicks, 1);
}
