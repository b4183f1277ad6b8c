/*
 * Tests PeakMeter::update, which takes channel pointers, a channel count, a start sample and a
 * sample count. It stores per-channel peak magnitudes and clip flags in atomics. Block holds each
 * channel's samples and feeds them all to a meter from a chosen sample. The cases check that the
 * largest magnitude becomes the peak, that NaN is skipped, and that a mono block clears the right
 * peak. They also check that clip flags stay set until clearClipFlags, and that a three-channel
 * block keeps the earlier peaks and tests them again for clipping.
 */
#include "core/PeakMeter.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
    struct Block
    {
        std::vector<std::vector<float>> channels;

        void meter (PeakMeter& meter, int startSample = 0) const
        {
            std::vector<const float*> pointers;

            for (const auto& channel : channels)
                pointers.push_back (channel.data());

            // The count runs from startSample to the end of the first channel, so every channel
            // must be at least as long; two samples from sample 1 give 1.
            const auto numSamples = channels.empty() ? 0 : static_cast<int> (channels.front().size()) - startSample;
            meter.update (pointers.data(), static_cast<int> (pointers.size()), startSample, numSamples);
        }
    };

    constexpr auto quietNaN = std::numeric_limits<float>::quiet_NaN();
}

TEST (PeakMeterTest, TakesTheLargestMagnitudePerChannelAndRaisesClipAtFullScale)
{
    struct Case { const char* name; Block block; float left, right; bool clipLeft, clipRight; };
    const std::vector<Case> cases {
        { "stereo below full scale", { { { 0.1f, -0.999f, 0.5f }, { 0.25f, -0.125f, 0.0f } } }, 0.999f, 0.25f, false, false },
        { "exactly +1 clips", { { { 0.2f, 1.0f }, { 0.0f, 0.0f } } }, 1.0f, 0.0f, true, false },
        { "exactly -1 clips", { { { 0.0f, 0.0f }, { -1.0f, 0.3f } } }, 0.0f, 1.0f, false, true },
        { "NaN never becomes the peak", { { { quietNaN, -0.4f, quietNaN }, { quietNaN, quietNaN, quietNaN } } }, 0.4f, 0.0f, false, false },
        { "mono clears the right peak", { { { -1.5f, 0.25f } } }, 1.5f, 0.0f, true, false },
        { "a block without samples reads 0", { { {}, {} } }, 0.0f, 0.0f, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PeakMeter meter;
        // The right peak is preset so each row shows whether a block overwrites or clears it.
        meter.peakRight = 0.75f;   // a previous stereo block
        c.block.meter (meter);

        EXPECT_EQ (meter.peakLeft.load(), c.left);
        EXPECT_EQ (meter.peakRight.load(), c.right);
        EXPECT_EQ (meter.clipLeft.load(), c.clipLeft);
        EXPECT_EQ (meter.clipRight.load(), c.clipRight);
    }
}

TEST (PeakMeterTest, ClipFlagsStayRaisedUntilClearedWhilePeaksFollowEachBlock)
{
    PeakMeter meter;
    // The first block clips both channels and the second stays quiet, so the peaks must drop while
    // the flags stay set.
    Block { { { 1.2f }, { -1.0f } } }.meter (meter);
    Block { { { 0.1f }, { 0.2f } } }.meter (meter);

    EXPECT_EQ (meter.peakLeft.load(), 0.1f);
    EXPECT_EQ (meter.peakRight.load(), 0.2f);
    EXPECT_TRUE (meter.clipLeft.load());
    EXPECT_TRUE (meter.clipRight.load());

    meter.clearClipFlags();
    EXPECT_FALSE (meter.clipLeft.load());
    EXPECT_FALSE (meter.clipRight.load());
}

TEST (PeakMeterTest, OtherChannelCountsKeepThePeaksAndTestThemForClipping)
{
    PeakMeter meter;
    Block { { { 1.0f }, { 0.5f } } }.meter (meter);
    meter.clearClipFlags();

    // A block of three channels changes neither peak.
    Block { { { 0.1f }, { 0.1f }, { 0.1f } } }.meter (meter);

    EXPECT_EQ (meter.peakLeft.load(), 1.0f);
    EXPECT_EQ (meter.peakRight.load(), 0.5f);
    EXPECT_TRUE (meter.clipLeft.load());     // the kept peak is tested again
    EXPECT_FALSE (meter.clipRight.load());
}

TEST (PeakMeterTest, MetersOnlyFromTheFirstSampleOn)
{
    PeakMeter meter;
    // Starting at sample 1 skips the two out-of-range samples, so neither counts for peak or clip.
    Block { { { 2.0f, 0.3f }, { -2.0f, 0.4f } } }.meter (meter, 1);

    EXPECT_EQ (meter.peakLeft.load(), 0.3f);
    EXPECT_EQ (meter.peakRight.load(), 0.4f);
    EXPECT_FALSE (meter.clipLeft.load());
}
