#include "engine/MultiLevelConvolver.h"
#include "support/AllocationCounter.h"

#include "tools/fixtures/NoiseSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    std::vector<float> noise (int length, unsigned seed)
    {
        return fixtures::NoiseSignal::uniform ((size_t) length, seed, 0.5f);
    }

    /** y[t] = sum over k of h[k] x[t - k], straight from the definition. */
    double directSample (const std::vector<float>& x, const std::vector<float>& h, size_t t)
    {
        double sum = 0.0;
        for (size_t k = 0; k < h.size() && k <= t; ++k)
            sum += (double) h[k] * x[t - k];
        return sum;
    }
}

TEST (MultiLevelConvolverTest, MatchesTheDirectConvolutionWithoutLatencyAcrossEverySegmentBoundary)
{
    // Lengths around the segment starts (1024 and 8192), call sizes below, at and above the
    // convolver's own chunk and the partitions.
    struct Case { int filterLength; int callSize; int levels; };
    const Case cases[] = { { 1, 64, 1 }, { 64, 7, 1 }, { 65, 64, 1 }, { 1024, 300, 1 }, { 1025, 1, 2 },
                           { 3000, 512, 2 }, { 8192, 4096, 2 }, { 8193, 257, 3 }, { 20000, 1000, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.filterLength << " taps, calls of " << c.callSize);

        // The filter decays, as a room does, so that its late taps are small but not negligible.
        auto filter = noise (c.filterLength, 1);
        for (size_t k = 0; k < filter.size(); ++k)
            filter[k] *= (float) std::exp (-3.0 * (double) k / (double) c.filterLength);

        const auto input = noise (c.filterLength + 5000, 2);

        MultiLevelConvolver convolver;
        convolver.load (filter.data(), (int) filter.size());
        EXPECT_EQ (convolver.getLevelCount(), c.levels);
        EXPECT_EQ (convolver.getFilterLength(), c.filterLength);

        auto output = input;
        for (size_t start = 0; start < output.size(); start += (size_t) c.callSize)
            convolver.process (output.data() + start, (int) std::min ((size_t) c.callSize, output.size() - start));

        // Every sample near the start and around each boundary, and a spread of the rest.
        for (size_t t = 0; t < output.size(); t += (t < 300 || (t % 1024) < 80 || (t % 8192) > 8100) ? 1 : 61)
            ASSERT_NEAR (output[t], directSample (input, filter, t), 2.0e-4) << "sample " << t;
    }
}

TEST (MultiLevelConvolverTest, OutputIsTheSameForEveryPatternOfCallSizesAndEverySchedulePhase)
{
    // The later segments spread their work over the calls; what comes out must not depend on how
    // the signal is cut into calls (1 to 4096 samples, across every partition boundary), and on
    // the phase of the schedule (which moves the first segment's partitions) only by rounding.
    auto filter = noise (20000, 7);
    for (size_t k = 0; k < filter.size(); ++k)
        filter[k] *= (float) std::exp (-3.0 * (double) k / (double) filter.size());
    const auto input = noise (40000, 8);

    const auto sampleBySample = [&] (int phase)
    {
        MultiLevelConvolver reference;
        reference.setSchedulePhase (phase, 4);
        reference.load (filter.data(), (int) filter.size());
        auto output = input;
        for (size_t start = 0; start < output.size(); ++start)
            reference.process (output.data() + start, 1);
        return output;
    };

    const auto phaseZero = sampleBySample (0);
    float peak = 0.0f;
    for (const auto value : phaseZero)
        peak = std::max (peak, std::abs (value));

    const std::vector<int> patterns[] = { { 4096 }, { 64 }, { 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597, 2584, 4096 },
                                          { 4095, 1 }, { 32, 8, 16, 512, 7 } };
    for (int phase = 0; phase < 4; phase += 3)
    {
        const auto expected = sampleBySample (phase);
        for (size_t t = 0; t < expected.size(); ++t)
            ASSERT_NEAR (expected[t], phaseZero[t], 1.0e-6f * peak) << "phase " << phase << ", sample " << t;

        for (const auto& pattern : patterns)
        {
            SCOPED_TRACE (testing::Message() << "phase " << phase << ", first call " << pattern.front());
            MultiLevelConvolver convolver;
            convolver.setSchedulePhase (phase, 4);
            convolver.load (filter.data(), (int) filter.size());
            ASSERT_EQ (convolver.getLevelCount(), 3);

            auto output = input;
            size_t call = 0;
            for (size_t start = 0; start < output.size(); ++call)
            {
                const auto count = std::min ((size_t) pattern[call % pattern.size()], output.size() - start);
                convolver.process (output.data() + start, (int) count);
                start += count;
            }

            for (size_t t = 0; t < output.size(); ++t)
                ASSERT_NEAR (output[t], expected[t], 1.0e-6f) << "sample " << t;
        }
    }
}

TEST (MultiLevelConvolverTest, TwoFiltersGiveWhatAConvolverOfEachGivesInEveryPhase)
{
    // Two filters of one input (two ears of a room): the later segments share the input's
    // transforms and the first segments take phases of their own; each output must be what a
    // convolver of that filter alone gives, up to rounding, for any call sizes, in place or not.
    std::vector<float> filters[2] = { noise (20000, 21), noise (20000, 22) };
    for (auto& filter : filters)
        for (size_t k = 0; k < filter.size(); ++k)
            filter[k] *= (float) std::exp (-3.0 * (double) k / (double) filter.size());
    const auto input = noise (40000, 23);

    std::vector<float> expected[2];
    float peak = 0.0f;
    for (int f = 0; f < 2; ++f)
    {
        MultiLevelConvolver alone;
        alone.load (filters[f].data(), (int) filters[f].size());
        expected[f] = input;
        alone.process (expected[f].data(), (int) input.size());
        for (const auto value : expected[f])
            peak = std::max (peak, std::abs (value));
    }

    const std::vector<int> patterns[] = { { 8 }, { 4095, 1 }, { 32, 8, 16, 512, 7, 3000 } };
    for (int phase = 0; phase < 2; ++phase)
    {
        for (const auto& pattern : patterns)
        {
            const bool inPlace = pattern.size() > 1;
            SCOPED_TRACE (testing::Message() << "phase " << phase << ", first call " << pattern.front());
            MultiLevelConvolver convolver (2);
            convolver.setSchedulePhase (phase, 2);
            const float* both[] = { filters[0].data(), filters[1].data() };
            convolver.load (both, 2, (int) filters[0].size());
            ASSERT_EQ (convolver.getLevelCount(), 3);

            std::vector<float> outputs[2] = { input, std::vector<float> (input.size(), 1000.0f) };
            size_t call = 0;
            for (size_t start = 0; start < input.size(); ++call)
            {
                const auto count = std::min ((size_t) pattern[call % pattern.size()], input.size() - start);
                float* targets[] = { outputs[0].data() + start, outputs[1].data() + start };
                convolver.process (inPlace ? targets[0] : input.data() + start, targets, (int) count);
                start += count;
            }

            for (int f = 0; f < 2; ++f)
                for (size_t t = 0; t < input.size(); ++t)
                    ASSERT_NEAR (outputs[f][t], expected[f][t], 1.0e-6f * peak) << "filter " << f << ", sample " << t;
        }
    }
}

TEST (MultiLevelConvolverTest, ResetSilencesTheHistoryReloadStartsOverAndProcessAllocatesNothing)
{
    const auto filter = noise (10000, 3);
    MultiLevelConvolver convolver;
    convolver.load (filter.data(), (int) filter.size());

    auto input = noise (12000, 4);
    AllocationCounter window;
    convolver.process (input.data(), (int) input.size());
    convolver.reset();
    EXPECT_EQ (window.getNumAllocations(), 0);
    EXPECT_EQ (window.getNumDeallocations(), 0);

    // After a reset, an impulse gives the filter back exactly as a fresh convolver would.
    std::vector<float> impulse (12000, 0.0f);
    impulse[0] = 1.0f;
    convolver.process (impulse.data(), (int) impulse.size());
    for (size_t k = 0; k < filter.size(); ++k)
        ASSERT_NEAR (impulse[k], filter[k], 1.0e-5f) << "tap " << k;

    // A shorter filter loaded afterwards drops the later segments; an empty one is the unit impulse.
    const auto shortFilter = noise (500, 5);
    convolver.load (shortFilter.data(), (int) shortFilter.size());
    EXPECT_EQ (convolver.getLevelCount(), 1);

    convolver.load (nullptr, 0);
    auto signal = noise (3000, 6);
    const auto original = signal;
    convolver.process (signal.data(), (int) signal.size());
    for (size_t t = 0; t < signal.size(); ++t)
        ASSERT_NEAR (signal[t], original[t], 1.0e-6f);
}

TEST (MultiLevelConvolverTest, RestartAfterARunGivesWhatAResetGives)
{
    // After silence only the places go back (the buffers are still silent); after anything else
    // the history is cleared. Either way the convolver then plays what a reset one plays.
    struct Case { int filterLength; int phase; int warmSamples; float warmValue; };
    const Case cases[] = { { 300, 0, 8, 0.0f }, { 5000, 1, 200, 0.0f }, { 40000, 0, 700, 0.0f }, { 40000, 1, 5000, 0.0f },
                           { 5000, 0, 200, 1.0e-3f }, { 40000, 1, 5000, 1.0e-3f } };

    const auto input = noise (50000, 31);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.filterLength << " taps, phase " << c.phase << ", " << c.warmSamples
                                         << " samples of " << c.warmValue);
        const auto filter = noise (c.filterLength, 32);
        std::vector<float> outputs[2];

        for (int restarted = 0; restarted < 2; ++restarted)
        {
            MultiLevelConvolver convolver (2);
            convolver.load (filter.data(), (int) filter.size());
            convolver.setSchedulePhase (c.phase, 2);

            // A run that played before: the history a reset has to clear either way.
            auto played = noise (3000, 33);
            std::vector<float> second (played.size());
            float* const playedOutputs[] = { played.data(), second.data() };
            convolver.process (played.data(), playedOutputs, (int) played.size());
            convolver.reset();

            if (restarted == 1)
            {
                std::vector<float> warm ((size_t) c.warmSamples, 0.0f), left (warm.size()), right (warm.size());
                warm[warm.size() / 2] = c.warmValue;
                float* const warmOutputs[] = { left.data(), right.data() };
                convolver.process (warm.data(), warmOutputs, (int) warm.size());
                convolver.restart();
            }

            auto& output = outputs[restarted];
            output.assign (input.size() * 2, 0.0f);
            for (size_t start = 0; start < input.size(); start += 37)
            {
                const auto count = std::min<size_t> (37, input.size() - start);
                float* const targets[] = { output.data() + start, output.data() + input.size() + start };
                convolver.process (input.data() + start, targets, (int) count);
            }
        }

        EXPECT_EQ (outputs[1], outputs[0]);
    }
}

TEST (MultiLevelConvolverTest, HistorySilencedInSharesGivesWhatAResetGivesAndStaysSilentThroughARunOfSilence)
{
    // Two inputs through a filter per ear, as a prerendered room plays, stopped anywhere in its
    // partitions (spread work pending); silenced in small shares, large ones or at once, with a
    // run of silence after the last (a warm-up), then restarted. It then plays what a reset
    // convolver plays, and the run of silence left nothing to silence again.
    struct Case { int filterLength; int blockSize; int stopAt; size_t share; };
    const Case cases[] = { { 5000, 64, 3000, 1 }, { 40000, 0, 7777, 5000 }, { 40000, 512, 20000, ~(size_t) 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.filterLength << " taps, blocks of " << c.blockSize << ", stopped at " << c.stopAt
                                         << ", shares of " << c.share);
        const auto filters = { noise (c.filterLength, 41), noise (c.filterLength, 42), noise (c.filterLength, 43), noise (c.filterLength, 44) };
        std::vector<const float*> filterPointers;
        for (const auto& filter : filters)
            filterPointers.push_back (filter.data());

        const auto played = noise (c.stopAt, 45);
        const auto input = noise (30000, 46);
        std::vector<float> outputs[2];

        for (int silencedInShares = 0; silencedInShares < 2; ++silencedInShares)
        {
            MultiLevelConvolver convolver (2, 2);
            convolver.setLatencyBudget (192);
            convolver.setBlockSize (c.blockSize);
            convolver.load (filterPointers.data(), 4, c.filterLength);

            const auto run = [&convolver] (const std::vector<float>& signal, std::vector<float>& output)
            {
                output.assign (signal.size() * 2, 0.0f);
                for (size_t start = 0; start < signal.size(); start += 37)
                {
                    const auto count = std::min<size_t> (37, signal.size() - start);
                    const float* const sources[] = { signal.data() + start, signal.data() + start };
                    float* const targets[] = { output.data() + start, output.data() + signal.size() + start };
                    convolver.process (sources, targets, (int) count);
                }
            };

            std::vector<float> ignored;
            run (played, ignored);

            if (silencedInShares == 1)
            {
                for (bool done = false; ! done;)
                {
                    auto budget = c.share;
                    done = convolver.silenceShare (budget);
                    ASSERT_TRUE (done || budget == 0);
                }

                run (std::vector<float> (300, 0.0f), ignored);
                auto budget = c.share;
                EXPECT_TRUE (convolver.silenceShare (budget));
                EXPECT_EQ (budget, c.share);
                convolver.restart();
            }
            else
            {
                convolver.reset();
            }

            run (input, outputs[silencedInShares]);
        }

        EXPECT_EQ (outputs[1], outputs[0]);
    }
}

TEST (MultiLevelConvolverTest, ALatencyBudgetSkipsTheSilentStartAndGivesWhatTheConvolverWithoutLatencyGives)
{
    // Two filters (a room's ears) that start with silence, as prerendered responses do; the
    // budget is the renderer's frame, used for calls of 64 samples or more. The first segment
    // starts after the silence the budget covers, with partitions as large as it allows; calls
    // of at least twice that add a segment of partitions of the call size; then segments four
    // times larger up to 8192. Smaller or unknown calls keep the layout without latency. The output
    // must be the one the convolver without latency gives, for any call sizes (odd ones, and
    // calls shorter than the block as hosts may send) and both schedule phases (the responses'
    // scale: outputs below full scale).
    struct Case { int silence; int blockSize; std::vector<int> sizes, starts; };
    const Case cases[] = {
        { 0, 512, { 64, 512, 4096 }, { 0, 1024, 8192 } },
        { 63, 512, { 64, 512, 4096 }, { 0, 1024, 8192 } },
        { 64, 64, { 64, 256, 1024, 4096, 8192 }, { 64, 512, 2048, 8192, 16384 } },
        { 100, 64, { 64, 256, 1024, 4096, 8192 }, { 100, 512, 2048, 8192, 16384 } },
        { 128, 64, { 128, 512, 2048, 8192 }, { 128, 1024, 4096, 16384 } },
        { 192, 0, { 64, 512, 4096 }, { 0, 1024, 8192 } },
        { 192, 63, { 64, 512, 4096 }, { 0, 1024, 8192 } },
        { 192, 64, { 128, 512, 2048, 8192 }, { 192, 1024, 4096, 16384 } },
        { 1000, 255, { 128, 512, 2048, 8192 }, { 192, 1024, 4096, 16384 } },
        { 192, 300, { 128, 256, 1024, 4096, 8192 }, { 192, 256, 2048, 8192, 16384 } },
        { 192, 512, { 128, 512, 2048, 8192 }, { 192, 512, 4096, 16384 } },
        { 192, 8192, { 128, 2048, 8192 }, { 192, 2048, 16384 } },
    };
    const std::vector<int> patterns[] = { { 64 }, { 512 }, { 1, 191, 32, 4096, 7, 300 }, { 512, 512, 100, 512, 37, 1, 511 }, { 77 } };
    const auto input = noise (40000, 31);

    for (const auto& c : cases)
    {
        std::vector<float> filters[2] = { noise (20000, 32), noise (20000, 33) };
        for (auto& filter : filters)
            for (size_t k = 0; k < filter.size(); ++k)
                filter[k] = k < (size_t) c.silence ? 0.0f : 0.1f * filter[k] * (float) std::exp (-3.0 * (double) k / (double) filter.size());
        filters[1][(size_t) c.silence + 5] = 0.05f;   // the ears' silences may differ: the shorter counts
        const float* both[] = { filters[0].data(), filters[1].data() };

        for (int phase = 0; phase < 2; ++phase)
        {
            for (const auto& pattern : patterns)
            {
                SCOPED_TRACE (testing::Message() << c.silence << " silent taps, blocks of " << c.blockSize << ", phase " << phase
                                                 << ", first call " << pattern.front());
                MultiLevelConvolver withoutLatency (2), withLatency (2);
                withLatency.setLatencyBudget (192);
                withLatency.setBlockSize (c.blockSize);
                for (auto* convolver : { &withoutLatency, &withLatency })
                {
                    convolver->setSchedulePhase (phase, 2);
                    convolver->load (both, 2, (int) filters[0].size());
                }
                EXPECT_EQ (withoutLatency.getFirstSegmentStart(), 0);
                EXPECT_EQ (withLatency.getFirstSegmentStart(), c.starts.front());
                ASSERT_EQ (withLatency.getLevelCount(), (int) c.sizes.size());
                for (int level = 0; level < withLatency.getLevelCount(); ++level)
                {
                    EXPECT_EQ (withLatency.getPartitionSize (level), c.sizes[(size_t) level]) << "segment " << level;
                    EXPECT_EQ (withLatency.getSegmentStart (level), c.starts[(size_t) level]) << "segment " << level;
                }

                std::vector<float> expected[2] = { input, input }, outputs[2] = { input, input };
                AllocationCounter window;
                size_t call = 0;
                for (size_t start = 0; start < input.size(); ++call)
                {
                    const auto count = (int) std::min ((size_t) pattern[call % pattern.size()], input.size() - start);
                    float* const targets[] = { outputs[0].data() + start, outputs[1].data() + start };
                    float* const references[] = { expected[0].data() + start, expected[1].data() + start };
                    withLatency.process (input.data() + start, targets, count);
                    withoutLatency.process (input.data() + start, references, count);
                    start += (size_t) count;
                }
                EXPECT_EQ (window.getNumAllocations(), 0);

                for (int f = 0; f < 2; ++f)
                    for (size_t t = 0; t < input.size(); ++t)
                        ASSERT_NEAR (outputs[f][t], expected[f][t], 1.0e-6f) << "filter " << f << ", sample " << t;

                // And the definition itself, near the start and past the first segment.
                for (size_t t = 0; t < 3000; t += (t < 400 ? 1 : 37))
                    ASSERT_NEAR (outputs[0][t], directSample (input, filters[0], t), 2.0e-4) << "sample " << t;
            }
        }
    }
}
