#include "tests/plugin/AudioPathTestSupport.h"

using namespace audioPathTests;

TEST (AudioPathRobustnessTest, BlocksLongerThanThePreparedMaximumAreProcessedInPieces)
{
    for (const auto rate : { 48000.0, 96000.0, 176400.0 })
    {
        SCOPED_TRACE (rate);
        auto whole = makeHarness (rate, 64);
        auto pieces = makeHarness (rate, 64);

        for (auto* harness : { whole.get(), pieces.get() })
            harness->processor.getAudioPath().setRequestedRenderMode (emulationMode);

        const auto input = makeNoise ((int) (rate * 0.4) + 37, 0.5f, 5);
        auto wholeSignal = input;
        auto piecesSignal = input;

        // The same host blocks, once whole and once cut into pieces of the prepared maximum.
        const std::vector<int> hostBlocks { 5000, 9000, 1, 65, 20000 };
        whole->run (wholeSignal, hostBlocks);

        for (int start = 0, next = 0; start < input.getNumSamples(); ++next)
        {
            const auto end = std::min (input.getNumSamples(), start + hostBlocks[(size_t) next % hostBlocks.size()]);
            pieces->run (piecesSignal, { 64 }, start, end);
            start = end;
        }

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (wholeSignal.getReadPointer (c), piecesSignal.getReadPointer (c), sizeof (float) * (size_t) input.getNumSamples()), 0);
    }
}

TEST (AudioPathRobustnessTest, NoNaNInfinityOrDenormalLeavesThePlugIn)
{
    for (const auto rate : { 48000.0, 96000.0, 192000.0 })
        for (const auto mode : { otherMode, emulationMode })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, mode " << mode);
            auto harness = makeHarness (rate, 512);
            harness->processor.getAudioPath().setRequestedRenderMode (mode);
            harness->setVolumeDb (24.0f);

            auto signal = makeNoise ((int) (rate * 0.5), 1.0f, 9);
            for (int i = 0; i < signal.getNumSamples(); i += 97)
                signal.setSample (i % 2, i, std::numeric_limits<float>::denorm_min() * (float) (i % 7));

            signal.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
            signal.setSample (1, 2000, std::numeric_limits<float>::infinity());
            signal.setSample (0, 3000, -std::numeric_limits<float>::infinity());

            // Then a decaying tail towards the denormal range.
            const auto tailStart = signal.getNumSamples() / 2;
            for (int c = 0; c < 2; ++c)
                for (int i = tailStart; i < signal.getNumSamples(); ++i)
                    signal.setSample (c, i, 1.0e-30f * std::pow (0.999f, (float) (i - tailStart)));

            harness->run (signal, varyingBlocks);
            EXPECT_EQ (findUnclean (signal), -1);

            // The engines were not poisoned: an impulse still comes out on time.
            harness->setVolumeDb (0.0f);
            expectImpulsesDelayedByTheLatency (*harness, varyingBlocks);
        }
}

TEST (AudioPathRobustnessTest, NoHeapAllocationAfterWarmUp)
{
    for (const auto rate : supportedRates)
    {
        SCOPED_TRACE (rate);
        auto harness = makeHarness (rate, 512);
        harness->processor.getAudioPath().setRequestedRenderMode (emulationMode);

        auto warmUp = makeNoise ((int) (rate * 0.4), 0.5f, 2);
        harness->run (warmUp, varyingBlocks);

        long allocations = 0;
        const auto countedRun = [&] (double seconds)
        {
            auto signal = makeNoise ((int) (rate * seconds), 0.5f, 4);
            AllocationCounter counter;
            harness->run (signal, varyingBlocks);
            allocations += counter.getNumAllocations() + counter.getNumDeallocations();
        };

        countedRun (0.2);
        harness->processor.getAudioPath().setRequestedRenderMode (otherMode);
        harness->processor.getAudioPath().setOutputTrimDb (-1.0f);
        countedRun (0.3);
        harness->setParameter ("PluginState", 0.0f);
        countedRun (0.1);
        harness->setParameter ("PluginState", 1.0f);
        harness->setVolumeDb (-6.0f);
        countedRun (0.1);

        EXPECT_EQ (allocations, 0);
    }
}

TEST (AudioPathRobustnessTest, ChangesFromAnotherThreadWhileProcessingReachTheAudioThreadSafely)
{
    auto harness = makeHarness (96000.0, 256);
    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };

    // The host's automation and the selection on their own thread, as fast as they come.
    std::thread changes ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            harness->setParameter ("PluginState", (i % 3) == 0 ? 0.0f : 1.0f);
            harness->setVolumeDb ((float) (i % 13) - 6.0f);
            harness->setPrivateParameter ("SafeHeadroom", (i % 5) == 0 ? 1.0f : 0.0f);
            harness->processor.getAudioPath().setRequestedRenderMode ((i % 2) == 0 ? emulationMode : otherMode);
            harness->processor.getAudioPath().setOutputTrimDb ((i % 2) == 0 ? -2.0f : -1.0f);
            rounds.fetch_add (1);
            std::this_thread::yield();
        }
    });

    const auto input = makeNoise (96000 / 4, 0.5f, 6);

    for (int pass = 0; pass < 200 && (pass < 4 || rounds.load() < 1000); ++pass)
    {
        auto signal = input;
        harness->run (signal, varyingBlocks);
        ASSERT_EQ (findUnclean (signal), -1);
    }

    stop.store (true);
    changes.join();
}
