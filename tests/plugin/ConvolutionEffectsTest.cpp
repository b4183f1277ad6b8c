/*
 * Typed tests run the same convolution checks against the headphone emulation and the headphone
 * compensation effects. A traits struct for each supplies the effect type, its latency, its gain
 * with no item selected and the way to store an item in the loader library. Each test stores
 * filters in the fixture's library, makes an effect that uses that library, selects ids and feeds
 * seeded noise through processRange in fixed-size blocks. Every output sample is then compared
 * with a reference built from convolvedSample and, during changes, from the fade weights and the
 * weighted dry path. settleLength sets how long to process before outputs count as steady. The
 * untyped tests at the end cover selection without a library, processing before prepare, and the
 * static filter trimming.
 */
#include "plugin/HeadphoneCompensationDSP.h"
#include "plugin/HeadphoneSimulationDSP.h"
#include "support/AllocationCounter.h"
#include "support/OrbisonicDCLoaderTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace
{
    using Buffer = juce::AudioBuffer<float>;
    using Response = std::shared_ptr<const Buffer>;
    using Filter = std::vector<float>;

    // Weight the expected output gives the dry signal whenever the wet weight g is below 1; both
    // change tests model the output as (1 - g) * dryLevel * dry + g * wet.
    constexpr float dryLevel = 0.594f;
    // Largest absolute gap expectOutput accepts per sample between the effect's output and the
    // double-precision reference sums.
    constexpr float tolerance = 2.0e-4f;

    /** A filter whose first tap is 1, so that trimming keeps all of it. */
    Filter makeFilter (int length, unsigned seed)
    {
        // Seeded so each seed gives the same taps on every run, and different seeds give different
        // filters.
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> distribution (-0.1f, 0.1f);
        Filter taps ((size_t) length);

        for (auto& tap : taps)
            tap = distribution (generator);

        // Overwrites the first random tap, which could otherwise be tiny, so trimming of leading
        // quiet taps cannot shorten the start of the filter.
        taps[0] = 1.0f;
        return taps;
    }

    Response makeResponse (const std::vector<Filter>& channels)
    {
        // Every channel gets the first filter's length, so callers must pass a non-empty list of
        // equal-length channels, as every call here does.
        auto response = std::make_shared<Buffer> ((int) channels.size(), (int) channels[0].size());

        for (int c = 0; c < (int) channels.size(); ++c)
            response->copyFrom (c, 0, channels[(size_t) c].data(), (int) channels[(size_t) c].size());

        return response;
    }

    // Stereo noise in [-0.5, 0.5], reproducible per seed, so the reference can be computed from
    // the same buffer the effect received.
    Buffer makeNoise (int numSamples, unsigned seed)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
        Buffer noise (2, numSamples);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                noise.setSample (c, i, distribution (generator));

        return noise;
    }

    /** sum over k of h[k] x[t - delay - k], from the inputs at `from` and later only (an engine
        swapped in at `from` starts from silence). */
    float convolvedSample (const Buffer& input, int channel, const Filter& h, int delay, int t, int from = 0)
    {
        // Sums in double so the reference adds little rounding of its own. Taps whose input index
        // falls before `from` are skipped; with from = 0 this also drops negative indices.
        // Example: delay 192 and t = 200 leave only k = 0 to 8 in the sum.
        double sum = 0.0;

        for (int k = 0; k < (int) h.size(); ++k)
            if (t - delay - k >= from)
                sum += (double) h[(size_t) k] * input.getSample (channel, t - delay - k);

        return (float) sum;
    }

    // Splits [start, end) into consecutive blocks of blockSize processed in place, the last one
    // shorter when the range is not a multiple, as a host calling with that block size would.
    // Example: 0 to 1000 in blocks of 300 gives 300-sample blocks at 0, 300 and 600, then 100
    // samples at 900.
    void processRange (ConvolutionDSPBase& effect, Buffer& signal, int start, int end, int blockSize)
    {
        juce::dsp::AudioBlock<float> whole (signal);

        for (int s = start; s < end; s += blockSize)
        {
            auto block = whole.getSubBlock ((size_t) s, (size_t) std::min (blockSize, end - s));
            effect.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
    }

    /** Samples after which every change requested before has ended (a fade-in still running,
        then a fade-out and a fade-in) and the last response fills the wet signal. */
    int settleLength (double rate, int blockSize)
    {
        // Worked at 44100 Hz with 64-sample blocks: getRampLength gives floor(0.1 × 44100) = 4410,
        // as the change test checks, so the result is 13230 + 192 + 4096 = 17518 samples. The 4096
        // also exceeds the 3000-tap filter plus the 192-sample latency, so older wet tails have
        // ended.
        return 3 * ConvolutionDSPBase::getRampLength (rate) + 3 * blockSize + 4096;
    }

    /** Checks output samples [start, end) of both channels against expected (channel, t). */
    template <typename Expected>
    void expectOutput (const Buffer& output, int start, int end, Expected&& expected)
    {
        // ASSERT_NEAR returns from this helper at the first mismatch, so a broken run reports one
        // sample rather than thousands. The calling test still continues.
        for (int c = 0; c < 2; ++c)
            for (int t = start; t < end; ++t)
                ASSERT_NEAR (output.getSample (c, t), expected (c, t), tolerance) << "channel " << c << ", sample " << t;
    }

    //==============================================================================================
    struct Emulation
    {
        using Effect = HeadphoneSimulationDSP;
        // Delay the tests expect from getLatency and apply to every reference, for both the wet
        // signal and the dry path.
        static constexpr int latency = 192;
        // Gain the tests expect on the direct signal once no item is selected.
        static constexpr float noItemGain = 1.0f;

        // Stores an emulation item with the given id and one response per supported rate directly
        // in the library through the test access class. Null responses are passed by the selection
        // test further down.
        static void add (OrbisonicDCLoader& library, juce::int64 id, Response at44100, Response at48000)
        {
            LoadedHeadphones item;
            item.description.ID = id;
            item.impulseResponse44100 = std::move (at44100);
            item.impulseResponse48000 = std::move (at48000);
            OrbisonicDCLoaderTestAccess::storeHeadphones (library, std::move (item));
        }
    };

    struct Compensation
    {
        using Effect = HeadphoneCompensationDSP;
        // No delay, so compensation output lines up sample for sample with its input.
        static constexpr int latency = 0;
        // Gain the tests expect on the direct signal once no item is selected; unlike the
        // emulation's, it is below 1.
        static constexpr float noItemGain = 0.562f;

        // Same as the emulation's add, but it fills the compensation item's filter fields.
        static void add (OrbisonicDCLoader& library, juce::int64 id, Response at44100, Response at48000)
        {
            LoadedHeadphoneCompensation item;
            item.description.ID = id;
            item.filter44100 = std::move (at44100);
            item.filter48000 = std::move (at48000);
            OrbisonicDCLoaderTestAccess::storeCompensation (library, std::move (item));
        }
    };

    // The fixture owns the library and gives its address to every effect it makes; those effects
    // are test locals, so they are destroyed before the library.
    template <typename Traits>
    class ConvolutionEffectTest : public testing::Test
    {
    protected:
        using Effect = typename Traits::Effect;

        // Hands the effect the library, then prepares it for two channels at the given rate and
        // maximum block size.
        std::unique_ptr<Effect> makeEffect (double rate, int maximumBlockSize)
        {
            auto effect = std::make_unique<Effect>();
            effect->setContentLoader (&library);
            effect->prepare ({ rate, (juce::uint32) maximumBlockSize, 2 });
            return effect;
        }

        void addItem (juce::int64 id, const Filter& at44100, const Filter& at48000)
        {
            // Each rate gets a single-channel response.
            Traits::add (library, id, makeResponse ({ at44100 }), makeResponse ({ at48000 }));
        }

        /** The dry signal as a change mixes it in: the emulation's is delayed like its wet signal,
            through a delay that starts empty when the change starts at changeStart. */
        static float dryPath (const Buffer& input, int channel, int t, int changeStart)
        {
            // Example for the emulation at 44100 Hz with 64-sample blocks: changeStart is 17472,
            // so at t = 17600 the source 17408 lies before the change and the dry path gives 0.
            // With the compensation's latency of 0, the source is t itself.
            const int source = t - Traits::latency;
            return source >= changeStart ? input.getSample (channel, source) : 0.0f;
        }

        // The library is built with a null argument, as in every test here.
        OrbisonicDCLoader library { nullptr };
    };

    using EffectKinds = testing::Types<Emulation, Compensation>;

    // Name generator for TYPED_TEST_SUITE, so reports name each instantiation Emulation or
    // Compensation instead of a type index.
    class EffectKindNames
    {
    public:
        template <typename Traits>
        static std::string GetName (int)    { return std::is_same_v<Traits, Emulation> ? "Emulation" : "Compensation"; }
    };
}

TYPED_TEST_SUITE (ConvolutionEffectTest, EffectKinds, EffectKindNames);

//==================================================================================================
TYPED_TEST (ConvolutionEffectTest, SteadyOutputIsTheResponsesFirstChannelDelayedByTheLatencyAtEveryBlockSize)
{
    // Only the first channel of a stereo response counts, on both channels.
    const auto first = makeFilter (300, 1);
    // The second channel differs from the first, so output built from it, or from a mix of
    // channels, would fail the comparison.
    const auto second = makeFilter (300, 2);
    // The 44100 Hz response leads with `first` and the 48000 Hz one with `second`. Only the 44100
    // Hz one is used, because every effect here runs at 44100 Hz.
    TypeParam::add (this->library, 7, makeResponse ({ first, second }), makeResponse ({ second, first }));

    // Block sizes range from small to large and include 500, which is not a power of two.
    for (const int blockSize : { 32, 64, 500, 2048 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);

        auto effect = this->makeEffect (44100.0, blockSize);
        effect->setSelectedId (7);
        EXPECT_EQ (effect->getLatency(), TypeParam::latency);

        const int steadyStart = settleLength (44100.0, blockSize);
        const auto input = makeNoise (steadyStart + 4096, 3);
        auto output = input;
        // Processes the whole buffer, including the settling part, and then checks only the
        // samples after steadyStart.
        processRange (*effect, output, 0, output.getNumSamples(), blockSize);

        expectOutput (output, steadyStart, output.getNumSamples(), [&] (int c, int t)
        {
            return convolvedSample (input, c, first, TypeParam::latency, t);
        });
    }
}

TYPED_TEST (ConvolutionEffectTest, NoItemPassesTheSignalThroughAtTheNoItemGain)
{
    this->addItem (7, makeFilter (100, 1), makeFilter (100, 2));
    auto effect = this->makeEffect (48000.0, 256);

    const int settle = settleLength (48000.0, 256);
    const auto input = makeNoise (3 * settle, 3);
    auto output = input;

    // The item runs for one settle length, then the selection is cleared for the remaining two.
    effect->setSelectedId (7);
    processRange (*effect, output, 0, settle, 256);
    effect->setSelectedId (0);
    processRange (*effect, output, settle, 3 * settle, 256);

    // Only the last third is compared, after the switch to no item has settled. Shifting by the
    // latency shows the emulation still delays the direct signal; t is at least 2 × settle, so t -
    // latency is never negative.
    expectOutput (output, 2 * settle, 3 * settle, [&] (int c, int t)
    {
        return TypeParam::noItemGain * input.getSample (c, t - TypeParam::latency);
    });
}

TYPED_TEST (ConvolutionEffectTest, AChangeFadesToTheWeightedDrySignalAndBackToTheLastResponseAskedFor)
{
    // A running; B asked for, then C within the same fade-out. Modelled sample by sample: the
    // fade-out of floor (0.1 x rate) samples, the dry signal at 0.594 until the block that reaches
    // silence ends, then C from its first wet sample (its engine starts from silence), fading in
    // over as many samples. B is never heard.
    const auto a = makeFilter (200, 1), b = makeFilter (150, 2), c = makeFilter (50, 3);
    this->addItem (1, a, a);
    this->addItem (2, b, b);
    this->addItem (3, c, c);

    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        constexpr int blockSize = 64;
        const int ramp = (int) std::floor (rate * 0.1);
        EXPECT_EQ (ConvolutionDSPBase::getRampLength (rate), ramp);

        auto effect = this->makeEffect (rate, blockSize);
        effect->setSelectedId (1);

        // Rounded down to a block boundary so the change request lands between blocks. At 44100 Hz
        // this gives 17518 / 64 = 273 blocks, so 17472; at 48000 Hz it gives 18688 exactly.
        const int changeStart = settleLength (rate, blockSize) / blockSize * blockSize;
        const int secondRequest = changeStart + 16 * blockSize;
        // The swap is the end of the fade-out rounded up to a whole block. At 44100 Hz, 4410
        // rounds to 4416, which leaves 6 silent-wet samples; at 48000 Hz, 4800 is already 75
        // blocks, so the fade-in starts right after the fade-out.
        const int swap = changeStart + (ramp + blockSize - 1) / blockSize * blockSize;
        const int end = swap + ramp + 1000;

        const auto input = makeNoise (end, 4);
        auto output = input;
        processRange (*effect, output, 0, changeStart, blockSize);
        effect->setSelectedId (2);
        processRange (*effect, output, changeStart, secondRequest, blockSize);
        effect->setSelectedId (3);
        processRange (*effect, output, secondRequest, end, blockSize);

        expectOutput (output, changeStart, end, [&] (int channel, int t)
        {
            // The wet weight falls linearly to 0 at changeStart + ramp - 1, stays 0 until the
            // swap, then rises over one ramp. The +1 means the first sample of each fade already
            // moves by 1/ramp.
            const double g = t < changeStart + ramp ? 1.0 - (double) (t - changeStart + 1) / ramp
                           : t < swap               ? 0.0
                           : t < swap + ramp        ? (double) (t - swap + 1) / ramp
                                                    : 1.0;
            // Before the swap the wet signal is still A's. From the swap on it is C's, counting
            // only inputs from the swap onward.
            const float wet = t < swap ? convolvedSample (input, channel, a, TypeParam::latency, t)
                                       : convolvedSample (input, channel, c, TypeParam::latency, t, swap);
            const float dry = TestFixture::dryPath (input, channel, t, changeStart);
            return (float) ((1.0 - g) * dryLevel * dry + g * wet);
        });
    }
}

TYPED_TEST (ConvolutionEffectTest, ReturningToTheRunningResponseDuringTheFadeOutFadesBackFromTheLevelReached)
{
    const auto a = makeFilter (200, 1), b = makeFilter (150, 2);
    this->addItem (1, a, a);
    this->addItem (2, b, b);

    constexpr int blockSize = 64;
    const int ramp = ConvolutionDSPBase::getRampLength (44100.0);
    auto effect = this->makeEffect (44100.0, blockSize);
    effect->setSelectedId (1);

    // Aligned to a block boundary as in the previous test; returnAt lies 1024 samples into the
    // 4410-sample fade-out.
    const int changeStart = settleLength (44100.0, blockSize) / blockSize * blockSize;
    const int returnAt = changeStart + 16 * blockSize;
    const int end = returnAt + ramp + 1000;

    const auto input = makeNoise (end, 5);
    auto output = input;
    processRange (*effect, output, 0, changeStart, blockSize);
    effect->setSelectedId (2);
    processRange (*effect, output, changeStart, returnAt, blockSize);
    effect->setSelectedId (1);
    processRange (*effect, output, returnAt, end, blockSize);

    // A keeps running throughout; the wet weight falls, then climbs back from where it got to.
    const double reached = 1.0 - (double) (returnAt - changeStart) / ramp;

    // The wet weight falls until returnAt, where it has reached 1 - 1024/4410 ≈ 0.768. It then
    // climbs back over a full ramp length rather than a shortened one, and reaches 1 at returnAt +
    // ramp - 1.
    expectOutput (output, changeStart, end, [&] (int channel, int t)
    {
        const double g = t < returnAt        ? 1.0 - (double) (t - changeStart + 1) / ramp
                       : t < returnAt + ramp ? reached + (1.0 - reached) * (double) (t - returnAt + 1) / ramp
                                             : 1.0;
        // A is never replaced, so the wet signal is A's throughout with no restart from silence.
        const float wet = convolvedSample (input, channel, a, TypeParam::latency, t);
        const float dry = TestFixture::dryPath (input, channel, t, changeStart);
        return (float) ((1.0 - g) * dryLevel * dry + g * wet);
    });
}

TYPED_TEST (ConvolutionEffectTest, ANewProcessingRateReloadsTheSameItemsResponseForThatRate)
{
    const auto at44100 = makeFilter (120, 1), at48000 = makeFilter (140, 2);
    this->addItem (9, at44100, at48000);

    // Prepared at 44100 Hz first; the loop then prepares again at each rate, the first time at the
    // same rate.
    auto effect = this->makeEffect (44100.0, 512);
    effect->setSelectedId (9);

    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        // Re-preparing keeps the selection. The test expects the item's response for the new rate
        // without another setSelectedId.
        effect->prepare ({ rate, 512, 2 });

        const int steadyStart = settleLength (rate, 512);
        const auto input = makeNoise (steadyStart + 2048, 6);
        auto output = input;
        processRange (*effect, output, 0, output.getNumSamples(), 512);

        expectOutput (output, steadyStart, output.getNumSamples(), [&] (int c, int t)
        {
            return convolvedSample (input, c, rate == 44100.0 ? at44100 : at48000, TypeParam::latency, t);
        });
    }
}

TYPED_TEST (ConvolutionEffectTest, TheAudioThreadNeitherAllocatesNorReleasesMemory)
{
    // Long filters make any allocation on the convolution path more likely to show up.
    this->addItem (1, makeFilter (8192, 1), makeFilter (8192, 1));
    this->addItem (2, makeFilter (2048, 2), makeFilter (2048, 2));

    auto effect = this->makeEffect (44100.0, 512);
    effect->setSelectedId (1);
    auto signal = makeNoise (6 * 44100, 7);
    const int ramp = ConvolutionDSPBase::getRampLength (44100.0);

    // Totals across every measured stretch; setSelectedId calls are made outside `audio`, so only
    // processing, and the reset, is counted.
    long allocations = 0, releases = 0;
    const auto audio = [&] (auto&& work)
    {
        const AllocationCounter counter;
        work();
        allocations += counter.getNumAllocations();
        releases += counter.getNumDeallocations();
    };

    // The first change, a change with a swap, a return within a fade-out, blocks longer than
    // prepared for, a mono block and a reset, all on this thread as the audio thread.
    audio ([&] { processRange (*effect, signal, 0, 3 * ramp, 512); });
    // Each selection change runs between measured stretches, as a message-thread call would.
    effect->setSelectedId (2);
    audio ([&] { processRange (*effect, signal, 3 * ramp, 6 * ramp, 500); });
    effect->setSelectedId (1);
    // Selecting 1 again shortly after asking for 2 is the return within a fade-out.
    audio ([&] { processRange (*effect, signal, 6 * ramp, 6 * ramp + 2048, 256); });
    effect->setSelectedId (2);
    // Blocks of 2000 samples exceed the 512-sample maximum given to prepare.
    audio ([&] { processRange (*effect, signal, 6 * ramp + 2048, 10 * ramp, 2000); });

    audio ([&]
    {
        // A one-channel view of channel 0, 300 samples long, starting at sample 10 × ramp.
        juce::dsp::AudioBlock<float> mono (signal.getArrayOfWritePointers(), 1, 10 * (size_t) ramp, 300);
        effect->process (juce::dsp::ProcessContextReplacing<float> (mono));
        // reset is called inside the measured stretch, so it must not allocate either.
        effect->reset();
        processRange (*effect, signal, 10 * ramp + 300, 12 * ramp, 64);
    });

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (releases, 0);
}

TYPED_TEST (ConvolutionEffectTest, SelectionsMadeWhileTheAudioThreadRunsEndOnTheLastOne)
{
    // Three filter lengths, from 3000 taps down to 64, so that changes also swap between very
    // different engine sizes.
    const Filter filters[] = { makeFilter (3000, 1), makeFilter (700, 2), makeFilter (64, 3) };

    for (int i = 0; i < 3; ++i)
        this->addItem (i + 1, filters[i], filters[i]);

    constexpr int blockSize = 64;
    auto effect = this->makeEffect (44100.0, blockSize);
    // Set to false once the selecting loop is done, which lets the audio thread stop.
    std::atomic<bool> selecting { true };
    long audioAllocations = 0;

    std::thread audioThread ([&]
    {
        const auto source = makeNoise (blockSize, 8);
        auto signal = source;
        const AllocationCounter counter;

        // Runs at least 2000 blocks even if selection ends early, and stops after 200000 blocks at
        // most.
        for (int block = 0; block < 200000 && (selecting.load() || block < 2000); ++block)
        {
            // Restores the noise each block so the effect never receives its own output as input.
            signal.makeCopyOf (source, true);
            processRange (*effect, signal, 0, blockSize, blockSize);
        }

        // One counter spans the whole thread, so any allocation or release in any block counts.
        audioAllocations = counter.getNumAllocations() + counter.getNumDeallocations();
    });

    for (int i = 0; i < 300; ++i)
    {
        // The sequence 0, 3, 2, 1, 0, ... visits every id, including 0, which clears the
        // selection.
        effect->setSelectedId ((i * 7) % 4);   // 0 to 3: no item and the three filters
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    // The last selection is 3, so the steady output must come from filters[2].
    effect->setSelectedId (3);
    selecting = false;
    audioThread.join();
    EXPECT_EQ (audioAllocations, 0);

    const int steadyStart = settleLength (44100.0, blockSize);
    const auto input = makeNoise (steadyStart + 2048, 9);
    auto output = input;
    // After the join the same effect keeps processing on this thread, and any pending change
    // finishes within steadyStart.
    processRange (*effect, output, 0, output.getNumSamples(), blockSize);

    expectOutput (output, steadyStart, output.getNumSamples(), [&] (int c, int t)
    {
        return convolvedSample (input, c, filters[2], TypeParam::latency, t);
    });
}

//==================================================================================================
TEST (ConvolutionEffectsTest, SelectionsOfItemsTheLibraryDoesNotHoldAreIgnored)
{
    OrbisonicDCLoader library (nullptr);
    // Each library holds only one kind of item: emulation 5 and compensation 6, both with null
    // responses.
    Emulation::add (library, 5, nullptr, nullptr);
    Compensation::add (library, 6, nullptr, nullptr);

    HeadphoneSimulationDSP emulation;
    HeadphoneCompensationDSP compensation;

    // Without a library nothing is taken.
    emulation.setSelectedId (5);
    // Before setContentLoader the requests stay 0 for ids that the library holds.
    compensation.setSelectedId (6);
    EXPECT_EQ (emulation.getRequestedId(), 0);
    EXPECT_EQ (compensation.getRequestedId(), 0);

    emulation.setContentLoader (&library);
    compensation.setContentLoader (&library);

    struct Step { juce::int64 id; juce::int64 emulationRequest; juce::int64 compensationRequest; };
    // Each step gives the id selected, then the request each effect should report. 5 is taken by
    // the emulation only and 6 by the compensation only. 99 is unknown to both, so it leaves the
    // earlier requests, and 0 clears both.
    const Step steps[] = { { 5, 5, 0 }, { 6, 5, 6 }, { 99, 5, 6 }, { 0, 0, 0 } };

    for (const auto& step : steps)
    {
        emulation.setSelectedId (step.id);
        compensation.setSelectedId (step.id);
        EXPECT_EQ (emulation.getRequestedId(), step.emulationRequest) << step.id;
        EXPECT_EQ (compensation.getRequestedId(), step.compensationRequest) << step.id;
    }
}

// Neither effect is prepared, so neither has a sample rate or engines.
TEST (ConvolutionEffectsTest, BlocksPassUnchangedBeforePrepare)
{
    HeadphoneCompensationDSP compensation;
    HeadphoneSimulationDSP emulation;
    const auto input = makeNoise (1000, 10);
    auto output = input;

    processRange (compensation, output, 0, 1000, 100);
    processRange (emulation, output, 0, 1000, 100);

    // Both effects ran in sequence on the same buffer, so identity means each left the samples
    // unchanged.
    expectOutput (output, 0, 1000, [&] (int c, int t) { return input.getSample (c, t); });
}

TEST (ConvolutionEffectsTest, AFilterIsTheFirstChannelWithSilenceTrimmedAtBothEnds)
{
    constexpr float quiet = 0.5e-4f;   // below -80 dB
    constexpr float audible = 2.0e-4f;

    struct Case { const char* name; std::vector<Filter> channels; Filter expected; };
    // Each case has a name, the response channels and the trimmed filter expected from them.
    const Case cases[] = {
        { "trimmed at both ends", { { 0.0f, quiet, audible, 0.5f, 0.0f, -quiet, 0.0f } }, { audible, 0.5f } },
        { "inner silence kept", { { 1.0f, 0.0f, 0.0f, -0.25f } }, { 1.0f, 0.0f, 0.0f, -0.25f } },
        { "first channel only", { { 0.0f, 0.75f }, { 1.0f, 0.0f } }, { 0.75f } },
        { "all below -80 dB", { { quiet, 0.0f, -quiet } }, { 0.0f } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ConvolutionDSPBase::makeFilter (makeResponse (c.channels).get()), c.expected) << c.name;

    // Null and empty responses both give a single unit tap, a filter that returns its input
    // unchanged.
    EXPECT_EQ (ConvolutionDSPBase::makeFilter (nullptr), Filter { 1.0f });
    const Buffer empty;
    EXPECT_EQ (ConvolutionDSPBase::makeFilter (&empty), Filter { 1.0f });
}
