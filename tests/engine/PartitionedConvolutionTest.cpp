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
        for (int slot = 0; slot < slots.getNumSlots(); ++slot)
        {
            for (int channel = 0; channel < slots.getNumChannels(); ++channel)
            {
                const auto values = fixtures::NoiseSignal::uniform ((size_t) slots.getNumBins(), seed++);
                float* spectrum = slots.getSpectrum (slot, channel);
                std::copy (values.begin(), values.end(), spectrum);
                std::copy (values.rbegin(), values.rend(), spectrum + slots.getPaddedBins());
            }
        }
    }

    std::vector<float> accumulated (PartitionedConvolution& convolution, int lane)
    {
        auto& accumulator = convolution.getAccumulator (lane);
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

        convolution.convolveLanes (c.lanes, 1);
        const auto whole = accumulated (convolution, 1);

        const auto units = convolution.getOlderTermUnits (c.lanes);
        EXPECT_EQ (units, (c.channels + 3) / 4 * ((c.lanes * (c.partitions - 1) + 1) / 2));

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
            EXPECT_LT (difference / largest, 1.0e-6) << "steps of " << step;
        }
    }
}
