#include "engine/FilterConvolver.h"

#include "tools/fixtures/NoiseSignal.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    std::vector<float> filterTestNoise (int length, unsigned seed)
    {
        return fixtures::NoiseSignal::uniform ((size_t) length, seed, 0.5f);
    }

    /** y[t] = sum over k of h[k] x[t - delay - k], straight from the definition. */
    std::vector<float> convolveDirectly (const std::vector<float>& x, const std::vector<float>& h, int delay)
    {
        std::vector<float> y (x.size(), 0.0f);

        for (size_t t = 0; t < x.size(); ++t)
        {
            double sum = 0.0;

            for (size_t k = 0; k < h.size(); ++k)
                if (t >= (size_t) delay + k)
                    sum += (double) h[k] * x[t - (size_t) delay - k];

            y[t] = (float) sum;
        }

        return y;
    }
}

TEST (FilterConvolverTest, MatchesTheDirectConvolutionDelayedByItsLatencyAtAnyBlockSize)
{
    // A convolver of one channel convolves the first and leaves the second as it was.
    struct Case { int latency; int filterLength; int blockSize; int channelCount = 2; };
    const Case cases[] = { { 0, 1, 32 }, { 0, 100, 7 }, { 0, 128, 500 }, { 0, 129, 64 }, { 0, 2000, 2048 },
                           { 192, 1, 32 }, { 192, 127, 64 }, { 192, 300, 500 }, { 192, 2000, 1 }, { 128, 1000, 129 },
                           { 0, 2000, 100, 1 }, { 192, 300, 64, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "latency " << c.latency << ", " << c.filterLength << " taps, blocks of "
                                         << c.blockSize << ", " << c.channelCount << " channels");

        const auto filter = filterTestNoise (c.filterLength, 1);
        const auto left = filterTestNoise (6000, 2);
        const auto right = filterTestNoise (6000, 3);

        FilterConvolver convolver (128, c.latency, c.channelCount);
        EXPECT_EQ (convolver.getChannelCount(), c.channelCount);
        convolver.load (filter.data(), (int) filter.size());
        EXPECT_EQ (convolver.getLatency(), c.latency);

        auto outLeft = left, outRight = right;

        for (size_t start = 0; start < left.size(); start += (size_t) c.blockSize)
        {
            float* channels[] = { outLeft.data() + start, outRight.data() + start };
            convolver.process (channels, 2, (int) std::min ((size_t) c.blockSize, left.size() - start));
        }

        const auto expectedLeft = convolveDirectly (left, filter, c.latency);
        const auto expectedRight = c.channelCount == 2 ? convolveDirectly (right, filter, c.latency) : right;

        for (size_t t = 0; t < left.size(); ++t)
        {
            ASSERT_NEAR (outLeft[t], expectedLeft[t], 2.0e-4f) << "sample " << t;
            ASSERT_NEAR (outRight[t], expectedRight[t], 2.0e-4f) << "sample " << t;
        }
    }
}

TEST (FilterConvolverTest, ResetSilencesTheHistoryAndAnEmptyFilterIsTheUnitImpulse)
{
    FilterConvolver convolver (128, 192);
    convolver.load (nullptr, 0);
    EXPECT_EQ (convolver.getFilterLength(), 1);

    auto signal = filterTestNoise (1000, 4);
    float* channels[] = { signal.data() };
    convolver.process (channels, 1, (int) signal.size());
    convolver.reset();

    // After the reset, a unit impulse comes out exactly 192 samples late and nothing else does.
    std::vector<float> impulse (1000, 0.0f);
    impulse[10] = 1.0f;
    float* impulseChannels[] = { impulse.data() };
    convolver.process (impulseChannels, 1, (int) impulse.size());

    for (size_t t = 0; t < impulse.size(); ++t)
        ASSERT_NEAR (impulse[t], t == 202 ? 1.0f : 0.0f, 1.0e-6f) << "sample " << t;
}

TEST (FilterConvolverTest, SpreadWorkGivesTheOutputOfWorkDoneAtOnceForAnyCallSizes)
{
    // With a latency of two partitions or more the work is spread; its output must be that of a
    // convolver doing the work at once (one partition of latency), delayed by the rest.
    struct Case { int partitionSize; int latency; int offset; std::vector<int> callSizes; };
    const Case cases[] = { { 128, 256, 0, { 1 } }, { 128, 384, 64, { 7, 1, 300 } }, { 128, 256, 40, { 128 } },
                           { 4096, 8192, 0, { 4096 } }, { 4096, 8192, 1560, { 1, 16, 4095, 33, 4097, 512 } },
                           { 512, 1024, 200, { 64, 8, 1000, 3 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "partitions of " << c.partitionSize << ", latency " << c.latency
                                         << ", offset " << c.offset << ", first call " << c.callSizes.front());

        const auto filter = filterTestNoise (5 * c.partitionSize + 17, 5);
        const auto left = filterTestNoise (12 * c.partitionSize, 6);
        const auto right = filterTestNoise (12 * c.partitionSize, 7);

        FilterConvolver spread (c.partitionSize, c.latency), atOnce (c.partitionSize, c.partitionSize);
        EXPECT_TRUE (spread.isSpread());
        EXPECT_FALSE (atOnce.isSpread());
        spread.setSpreadOffset (c.offset);
        spread.load (filter.data(), (int) filter.size());
        atOnce.load (filter.data(), (int) filter.size());

        auto spreadLeft = left, spreadRight = right, onceLeft = left, onceRight = right;
        size_t call = 0;
        for (size_t start = 0; start < left.size(); ++call)
        {
            const auto count = std::min ((size_t) c.callSizes[call % c.callSizes.size()], left.size() - start);
            float* channels[] = { spreadLeft.data() + start, spreadRight.data() + start };
            spread.process (channels, 2, (int) count);
            start += count;
        }
        float* channels[] = { onceLeft.data(), onceRight.data() };
        atOnce.process (channels, 2, (int) left.size());

        const auto delay = (size_t) (c.latency - c.partitionSize);
        for (size_t t = 0; t < left.size(); ++t)
        {
            const float expectedLeft = t < delay ? 0.0f : onceLeft[t - delay];
            const float expectedRight = t < delay ? 0.0f : onceRight[t - delay];
            ASSERT_NEAR (spreadLeft[t], expectedLeft, 1.0e-6f) << "sample " << t;
            ASSERT_NEAR (spreadRight[t], expectedRight, 1.0e-6f) << "sample " << t;
        }
    }
}

TEST (FilterConvolverTest, OneChannelThroughTwoFiltersGivesWhatTwoConvolversOfOneFilterGive)
{
    // The two filters share the input's history and transforms; each output must be that of a
    // convolver of its filter alone, with a direct head, at once and spread, in place or not.
    struct Case { int latency; std::vector<int> callSizes; bool inPlace; };
    const Case cases[] = { { 0, { 7, 64, 300 }, true }, { 128, { 1, 129 }, false }, { 256, { 32 }, true },
                           { 384, { 5, 200, 64, 1000 }, false } };

    const auto first = filterTestNoise (700, 11), second = filterTestNoise (700, 12);
    const auto input = filterTestNoise (4000, 13);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "latency " << c.latency << ", first call " << c.callSizes.front());

        FilterConvolver shared (128, c.latency, 1, 2), alone (128, c.latency, 1);
        EXPECT_EQ (shared.getFilterCount(), 2);
        const float* filters[] = { first.data(), second.data() };
        shared.load (filters, 2, (int) first.size());

        auto outFirst = input, outSecond = std::vector<float> (input.size(), 1000.0f);
        size_t call = 0;
        for (size_t start = 0; start < input.size(); ++call)
        {
            const auto count = std::min ((size_t) c.callSizes[call % c.callSizes.size()], input.size() - start);
            const float* in[] = { c.inPlace ? outFirst.data() + start : input.data() + start };
            float* out[] = { outFirst.data() + start, outSecond.data() + start };
            shared.process (in, out, 1, (int) count);
            start += count;
        }

        for (const auto* filter : { &first, &second })
        {
            alone.load (filter->data(), (int) filter->size());
            auto expected = input;
            float* channels[] = { expected.data() };
            alone.process (channels, 1, (int) expected.size());

            const auto& actual = filter == &first ? outFirst : outSecond;
            for (size_t t = 0; t < input.size(); ++t)
                ASSERT_NEAR (actual[t], expected[t], 1.0e-6f) << "sample " << t;
        }
    }
}

TEST (FilterConvolverTest, SpreadWorkKeepsUpWithTheCallsEvenWhenEveryCallDefersItsTransforms)
{
    // Calls of 64 samples, each asking to defer transforms (as a caller whose own partitions are
    // that size does): the work still keeps pace, so the call that ends a partition finds at most
    // the last step left, and half way through at most half of the steps.
    FilterConvolver convolver (4096, 8192, 1);
    const auto filter = filterTestNoise (5 * 4096, 8);
    convolver.load (filter.data(), (int) filter.size());
    auto signal = filterTestNoise (6 * 4096, 9);

    int steps = 0;
    for (size_t start = 0; start < signal.size(); start += 64)
    {
        float* channels[] = { signal.data() + start };
        convolver.deferSpreadTransforms();
        convolver.process (channels, 1, 64);

        const auto position = convolver.getPosition();
        if (position == 0)
            steps = convolver.getPendingSpreadSteps();
        else if (start >= 4096 && position == 2048)
            EXPECT_LE (convolver.getPendingSpreadSteps(), steps / 2 + 1) << "sample " << start;
        else if (start >= 4096 && position == 4096 - 64)
            EXPECT_LE (convolver.getPendingSpreadSteps(), 1) << "sample " << start;
    }
    EXPECT_GT (steps, 2);
}

TEST (FilterConvolverTest, MixingGivesEachOutputTheSumOfBothChannelsThroughTheirFilters)
{
    // Two channels, each with a filter per output, summed before the inverse transforms: each
    // output must be the direct convolution of both channels with their filters for it, with a
    // direct head, at once and spread, with one output or two, and with the outputs written over
    // the inputs' buffers. Partitions of 512 and more spread their products in several runs of
    // bins, the last one not a whole number of 8-bin blocks (two outputs keep their spectra in
    // blocks of 8 bins).
    struct Case { int partition, latency, filterCount; std::vector<int> callSizes; bool inPlace; };
    const Case cases[] = { { 128, 0, 2, { 7, 64, 300 }, true }, { 128, 0, 1, { 33 }, false }, { 128, 128, 2, { 1, 129 }, false },
                           { 128, 256, 2, { 32 }, true }, { 128, 384, 1, { 5, 200, 64, 1000 }, true },
                           { 128, 512, 2, { 5, 200, 64, 1000 }, false }, { 512, 1024, 2, { 64, 7, 512 }, true },
                           { 1024, 2048, 2, { 100, 1024 }, false }, { 512, 1536, 1, { 64, 300 }, false } };

    const std::vector<float> filters[] = { filterTestNoise (2500, 21), filterTestNoise (2500, 22),
                                           filterTestNoise (2500, 23), filterTestNoise (2500, 24) };
    const std::vector<float> inputs[] = { filterTestNoise (8000, 25), filterTestNoise (8000, 26) };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "partition " << c.partition << ", latency " << c.latency << ", outputs " << c.filterCount
                                         << ", first call " << c.callSizes.front());

        FilterConvolver mixing (c.partition, c.latency, 2, c.filterCount, true);
        ASSERT_TRUE (mixing.isMixing());
        ASSERT_EQ (mixing.getFilterCount(), c.filterCount);
        const float* loaded[4] = {};
        for (int channel = 0; channel < 2; ++channel)
            for (int f = 0; f < c.filterCount; ++f)
                loaded[channel * c.filterCount + f] = filters[channel * 2 + f].data();
        mixing.load (loaded, 2 * c.filterCount, 2500);

        // In place: the outputs are the inputs' buffers (the second output the second input's).
        std::vector<float> outputs[] = { inputs[0], inputs[1] };
        const auto size = inputs[0].size();
        size_t call = 0;
        for (size_t start = 0; start < size; ++call)
        {
            const auto count = std::min ((size_t) c.callSizes[call % c.callSizes.size()], size - start);
            const float* in[] = { (c.inPlace ? outputs[0] : inputs[0]).data() + start, (c.inPlace ? outputs[1] : inputs[1]).data() + start };
            if (! c.inPlace)
                for (auto& output : outputs)
                    std::fill (output.begin() + (long) start, output.begin() + (long) (start + count), 1000.0f);
            float* out[] = { outputs[0].data() + start, outputs[1].data() + start };
            mixing.process (in, out, 2, (int) count);
            start += count;
        }

        for (int f = 0; f < c.filterCount; ++f)
        {
            const auto first = convolveDirectly (inputs[0], filters[f], mixing.getLatency());
            const auto second = convolveDirectly (inputs[1], filters[2 + f], mixing.getLatency());
            for (size_t t = 0; t < size; ++t)
                ASSERT_NEAR (outputs[f][t], first[t] + second[t], 1.0e-5f) << "output " << f << ", sample " << t;
        }
    }
}
