/*
 * Checks what prepareToPlay sets up for each host rate. Supported rates are brought down to a
 * processing rate of 44.1 or 48 kHz through one or two oversampler stages, and the reported
 * latency follows from that. Unsupported rates report no latency yet keep the earlier setup. The
 * oversampler is reused while it still fits and rebuilt otherwise, work buffers only grow, and a
 * new preparation makes the output sample-exact whatever played before it.
 */
#include "tests/plugin/AudioPathTestSupport.h"

using namespace audioPathTests;

TEST (AudioPathPreparationTest, ChoosesTheProcessingRateOversamplerAndLatencyForEachHostRate)
{
    // Latency is 192 samples at the processing rate, scaled by two for each stage, plus the
    // oversampler's own delay. For example, 96 kHz gives 2 times 192 plus 62 plus 1, which is 447.
    struct Case { double rate; int processingRate; size_t stages; int latency; };
    const std::vector<Case> cases {
        { 44100.0, 44100, 0, 192 },
        { 48000.0, 48000, 0, 192 },
        { 88200.0, 44100, 1, 2 * 192 + 62 + 1 },
        { 96000.0, 48000, 1, 2 * 192 + 62 + 1 },
        { 176400.0, 44100, 2, 4 * 192 + 152 + 3 },
        { 192000.0, 48000, 2, 4 * 192 + 152 + 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        OrbisonicAudioProcessor processor;
        processor.prepareToPlay (c.rate, 512);

        EXPECT_FALSE (processor.getAudioPath().isRateUnsupported());
        EXPECT_EQ (processor.getAudioPath().getProcessingRate(), c.processingRate);
        EXPECT_EQ (processor.getAudioPath().isOversamplingActive(), c.stages > 0);
        // No oversampler is counted as zero stages, so rates that need none compare equal to a
        // stage count of 0.
        EXPECT_EQ (processor.getAudioPath().getOversampler() == nullptr ? 0 : processor.getAudioPath().getOversampler()->getNumStages(), c.stages);
        EXPECT_EQ (processor.getAudioPath().getReportedLatency(), c.latency);
        EXPECT_EQ (processor.getLatencySamples(), c.latency);
    }
}

TEST (AudioPathPreparationTest, UnsupportedRatesReportNoLatencyAndKeepTheLastSetUp)
{
    for (const double rate : { 22050.0, 32000.0, 100000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        // A fresh instance has no earlier setup to keep, so its processing rate reads 0 and it has
        // no oversampler.
        OrbisonicAudioProcessor fresh;
        fresh.prepareToPlay (rate, 512);

        EXPECT_TRUE (fresh.getAudioPath().isRateUnsupported());
        EXPECT_EQ (fresh.getAudioPath().getProcessingRate(), 0);
        EXPECT_EQ (fresh.getAudioPath().getOversampler(), nullptr);
        EXPECT_EQ (fresh.getLatencySamples(), 0);

        OrbisonicAudioProcessor used;
        used.prepareToPlay (96000.0, 512);
        const auto* oversampler = used.getAudioPath().getOversampler();
        // After a supported preparation, an unsupported one keeps the 48 kHz processing rate and
        // the same oversampler object, but it turns oversampling off and reports zero latency.
        used.prepareToPlay (rate, 512);

        EXPECT_TRUE (used.getAudioPath().isRateUnsupported());
        EXPECT_FALSE (used.getAudioPath().isOversamplingActive());
        EXPECT_EQ (used.getAudioPath().getProcessingRate(), 48000);
        EXPECT_EQ (used.getAudioPath().getOversampler(), oversampler);
        EXPECT_EQ (used.getLatencySamples(), 0);

        // Back at the supported rate, the kept oversampler still fits.
        used.prepareToPlay (96000.0, 512);
        EXPECT_EQ (used.getAudioPath().getOversampler(), oversampler);
        // 447 is the latency of the 96 kHz case above: two times 192 plus 62 plus 1.
        EXPECT_EQ (used.getLatencySamples(), 447);
    }
}

TEST (AudioPathPreparationTest, OversamplerIsKeptWhileItFitsAndRebuiltOtherwise)
{
    OrbisonicAudioProcessor processor;
    processor.prepareToPlay (96000.0, 512);
    const auto* first = processor.getAudioPath().getOversampler();

    processor.prepareToPlay (96000.0, 256);
    // Identity is checked by pointer: preparing with a block of 256, smaller than the 512 it was
    // built for, keeps the same object.
    EXPECT_EQ (processor.getAudioPath().getOversampler(), first) << "a smaller block fits";

    processor.prepareToPlay (96000.0, 512);
    EXPECT_EQ (processor.getAudioPath().getOversampler(), first);

    // A block of 1024 exceeds what the oversampler was built for, so a new one replaces it.
    processor.prepareToPlay (96000.0, 1024);
    const auto* larger = processor.getAudioPath().getOversampler();
    EXPECT_NE (larger, first) << "a larger block than it was set up for";

    // 88.2 kHz also needs one stage, but its processing rate is 44.1 kHz, so the oversampler is
    // still rebuilt.
    processor.prepareToPlay (88200.0, 1024);
    const auto* otherRate = processor.getAudioPath().getOversampler();
    EXPECT_NE (otherRate, larger) << "another processing rate";

    processor.prepareToPlay (176400.0, 1024);
    EXPECT_NE (processor.getAudioPath().getOversampler(), otherRate) << "another stage count";
    EXPECT_EQ (processor.getAudioPath().getOversampler()->getNumStages(), 2u);

    // 48 kHz needs no oversampling, so the oversampler is dropped and the latency returns to the
    // bare 192.
    processor.prepareToPlay (48000.0, 1024);
    EXPECT_EQ (processor.getAudioPath().getOversampler(), nullptr);
    EXPECT_EQ (processor.getLatencySamples(), 192);
}

TEST (AudioPathPreparationTest, WorkBuffersOnlyGrow)
{
    OrbisonicAudioProcessor processor;
    // Before any preparation the capacity is 4096. A block of 8192 grows it, and a later block of
    // 256 leaves it at 8192.
    EXPECT_EQ (processor.getAudioPath().getWorkBufferCapacity(), 4096);

    processor.prepareToPlay (48000.0, 8192);
    EXPECT_EQ (processor.getAudioPath().getWorkBufferCapacity(), 8192);

    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getAudioPath().getWorkBufferCapacity(), 8192);
}

TEST (AudioPathPreparationTest, EveryPreparationStartsTheSameStreamWhateverWasPlayedBefore)
{
    // The preparation runs silence through the whole path to warm it, then returns every stage
    // to silence: after a loud stream (ended anywhere in the oversampler's remainder and the
    // engines' partitions) the same input gives the same output, sample for sample.
    struct Case { double rate; int block; int mode; };
    // The odd block sizes make the loud streams stop partway through blocks, oversampler
    // remainders and engine partitions.
    const Case cases[] = { { 48000.0, 64, otherMode }, { 96000.0, 17, emulationMode }, { 192000.0, 33, otherMode },
                           { 176400.0, 100, emulationMode }, { 192000.0, 7, roomMode } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.block << ", mode " << c.mode);
        auto harness = makeHarness (c.rate, c.block);
        harness->processor.getAudioPath().setRequestedRenderMode (c.mode);
        harness->settle ({ c.block });

        // The same quarter second of noise, seed 11, is fed after each loud stream, so any
        // difference between the two outputs must come from what played earlier.
        const auto input = makeNoise ((int) (c.rate / 4), 0.5f, 11);
        std::vector<Buffer> outputs;
        for (int stream = 0; stream < 2; ++stream)
        {
            // The loud stream is 1000 samples long the first time and 1333 the second, so the two
            // runs end at different points.
            auto loud = makeNoise (1000 + 333 * stream, 1.0f, 12);
            harness->run (loud, { c.block });

            // The rate and block are the same as before; only the preparation lies between the
            // loud stream and the compared input.
            harness->processor.prepareToPlay (c.rate, c.block);
            auto signal = input;
            harness->run (signal, { c.block });
            // Each output must pass findUnclean with -1 before the two outputs are compared.
            ASSERT_EQ (findUnclean (signal), -1);
            outputs.push_back (signal);
        }

        // ASSERT_EQ rather than ASSERT_NEAR demands bit-identical output on both channels.
        for (int ch = 0; ch < 2; ++ch)
            for (int t = 0; t < input.getNumSamples(); ++t)
                ASSERT_EQ (outputs[0].getSample (ch, t), outputs[1].getSample (ch, t)) << "channel " << ch << ", sample " << t;
    }
}
