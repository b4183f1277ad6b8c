/*
 * Tests a partitioned convolution that keeps filter, history and accumulator spectra per lane. The
 * first test splits the older-term work into steps of several sizes, adds the newest terms, and
 * compares the result with convolveLanes done in one call. The second runs processSummedFrame
 * frame by frame, advancing different amounts of the pending summed work between calls and
 * clearing once mid-block, and requires output identical to leaving all the work to the calls.
 */
#include "engine/PartitionedConvolution.h"

#include "tools/fixtures/NoiseSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    /** Fills every spectrum of the slots with noise (padding left at zero). */
    void fillWithNoise (SpectrumSlots& slots, uint32_t seed)
    {
        // Each slot and channel gets its own seed, so no two spectra are alike.
        for (int slot = 0; slot < slots.getNumSlots(); ++slot)
        {
            for (int channel = 0; channel < slots.getNumChannels(); ++channel)
            {
                const auto values = fixtures::NoiseSignal::uniform ((size_t) slots.getNumBins(), seed++);
                float* spectrum = slots.getSpectrum (slot, channel);
                std::copy (values.begin(), values.end(), spectrum);
                // The same values are stored again, reversed, starting getPaddedBins() floats
                // later.
                std::copy (values.rbegin(), values.rend(), spectrum + slots.getPaddedBins());
            }
        }
    }

    std::vector<float> accumulated (PartitionedConvolution& convolution, int lane)
    {
        auto& accumulator = convolution.getAccumulator (lane);
        // The accumulator is read as one run of channels × stride floats from spectrum (0, 0).
        const auto size = (size_t) accumulator.getNumChannels() * accumulator.getChannelStride();
        const float* start = accumulator.getSpectrum (0, 0);
        return { start, start + size };
    }
}

TEST (PartitionedConvolutionTest, OlderAndNewestTermsInAnyStepsGiveTheWholeConvolution)
{
    // Channel counts with and without a partial group of four, one and two lanes, and the older
    // terms cut into steps of every size.
    struct Case { int channels; int lanes; int partitions; };
    const Case cases[] = { { 36, 2, 10 }, { 16, 1, 10 }, { 5, 2, 3 }, { 4, 2, 2 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.channels << " channels, " << c.lanes << " lanes, " << c.partitions << " partitions");
        PartitionedConvolution convolution (3, c.partitions, 192, 512, c.channels, 2);
        for (int lane = 0; lane < PartitionedConvolution::laneCount; ++lane)
        {
            fillWithNoise (convolution.getFilters (lane), 100u + (uint32_t) lane * 1000u);
            fillWithNoise (convolution.getHistory (lane), 5000u + (uint32_t) lane * 1000u);
        }

        // Lane 1 holds the one-call reference; lane 0 is rebuilt in steps below.
        convolution.convolveLanes (c.lanes, 1);
        const auto whole = accumulated (convolution, 1);

        const auto units = convolution.getOlderTermUnits (c.lanes);
        // Groups of four channels times half of lanes × (partitions - 1) + 1, rounded down; for
        // example, 36 channels, 2 lanes and 10 partitions give 9 × 9 = 81, and 5 channels, 2 lanes
        // and 3 partitions give 2 × 2 = 4.
        EXPECT_EQ (units, (c.channels + 3) / 4 * ((c.lanes * (c.partitions - 1) + 1) / 2));

        // Steps of 1 and 3, and all units at once.
        for (const int step : { 1, 3, units })
        {
            fillWithNoise (convolution.getAccumulator (0), 9u);   // whatever was there goes
            for (int first = 0; first < units; first += step)
                convolution.accumulateOlderTerms (c.lanes, 0, first, std::min (units, first + step));
            convolution.addNewestTerms (c.lanes, 0);

            const auto split = accumulated (convolution, 0);
            double largest = 0, difference = 0;
            for (size_t i = 0; i < whole.size(); ++i)
            {
                largest = std::max (largest, (double) std::abs (whole[i]));
                difference = std::max (difference, (double) std::abs (split[i] - whole[i]));
            }
            // A relative tolerance is used, because splitting the work can change the order of
            // summation.
            EXPECT_LT (difference / largest, 1.0e-6) << "steps of " << step;
        }
    }
}

TEST (PartitionedConvolutionTest, SummedTailGivesTheSameFramesWhateverPartOfItsPendingWorkRunsBetweenCalls)
{
    // Blocks of 3 and 10 frames (chunks of 3 partitions of 5 and of 12 of 100), the pending work
    // run in steps of every size between the calls or left to the next call, and a clearing
    // inside a block.
    struct Case { int framesPerBlock; int partitions; };
    const Case cases[] = { { 3, 5 }, { 10, 100 } };
    constexpr int frame = 192;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.framesPerBlock << " frames per block, " << c.partitions << " partitions");
        const auto block = c.framesPerBlock * frame;
        // Twice the next power of two of the block size: 576 samples give 1024 and then 2048, and
        // 1920 give 2048 and then 4096.
        const auto transform = 2 * (int) juce::nextPowerOfTwo (block);
        // Enough frames to pass through every partition plus two more blocks.
        const auto frames = (c.partitions + 2) * c.framesPerBlock;
        const auto input0 = fixtures::NoiseSignal::uniform ((size_t) (frames * frame), 1);
        const auto input1 = fixtures::NoiseSignal::uniform ((size_t) (frames * frame), 2);

        const auto run = [&] (int stride)
        {
            PartitionedConvolution convolution (2, c.partitions, block, transform, 1, 1);
            for (int lane = 0; lane < PartitionedConvolution::laneCount; ++lane)
                fillWithNoise (convolution.getFilters (lane), 300u + (uint32_t) lane * 1000u);

            std::vector<float> output ((size_t) (2 * frames * frame));
            for (int f = 0; f < frames; ++f)
            {
                // Between the calls none, some or all of the pending steps, one at a time; the
                // rest is left to the call.
                const auto steps = std::min (convolution.getSummedSteps(), stride * (f % 3));
                for (int step = 1; step <= steps; ++step)
                    convolution.advanceSummedWork (step);
                // Clears at frame 2 × framesPerBlock + 1, one frame into the third block.
                if (f == 2 * c.framesPerBlock + 1)
                    convolution.clear();

                const auto at = (size_t) (f * frame);
                // Two inputs of frame samples each; their two outputs are written as consecutive
                // frame-long runs.
                convolution.processSummedFrame (input0.data() + at, input1.data() + at, output.data() + 2 * at,
                                                output.data() + 2 * at + frame, frame);
            }
            return output;
        };

        const auto expected = run (0);
        for (const int stride : { 1, 2, 6 })
            EXPECT_EQ (run (stride), expected) << "steps of " << stride;
    }
}
