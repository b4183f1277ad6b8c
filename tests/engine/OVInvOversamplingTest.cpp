/*
 * Tests an oversampler that runs the other way round from the usual one: processSamplesDown lowers
 * a host-rate block to a processing-rate block it hands back, the caller works on that block in
 * place, and processSamplesUp raises it again into the same host block. For each block, down comes
 * before up. The helpers build chains of half-band stages, make sines, and push signals through in
 * blocks of chosen sizes. The tests check the stage table, the latencies, filter accuracy, block
 * limits, reset, and sample-exact agreement with the framework's juce::dsp::Oversampling run in
 * the opposite direction.
 */
#include "engine/OVInvOversampling.h"
#include "tools/fixtures/NoiseSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numeric>
#include <thread>

namespace
{
    using Oversampler = OVInvOversampling<float>;

    // Builds two channels with numStages half-band stages, giving a factor of 2 to the power
    // numStages, and buffers for host blocks of up to maximumBlock samples; stages go in before
    // initProcessing.
    std::unique_ptr<Oversampler> makeChain (size_t numStages, size_t maximumBlock)
    {
        auto oversampler = std::make_unique<Oversampler> (2);
        oversampler->addHalfBandStages (numStages);
        oversampler->initProcessing (maximumBlock);
        return oversampler;
    }

    std::vector<float> sine (double frequency, double rate, size_t count, float amplitude)
    {
        std::vector<float> samples (count);

        // The phase is computed in double before the float cast, so long runs of 16384 or 32768
        // samples keep their period; for example, 1000 Hz at 96 kHz gives 96 samples per cycle.
        for (size_t i = 0; i < count; ++i)
            samples[i] = amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * static_cast<double> (i) / rate));

        return samples;
    }

    /** Feeds `input` (both channels) through the chain in blocks whose sizes cycle through
        `blockSizes`; the processing-rate signal of channel 0 goes to `lowRate` when given, and the
        processing-rate block is left as it came (an engine that changes nothing). Returns channel 0
        of the host-rate output. */
    std::vector<float> runThrough (Oversampler& oversampler, const std::vector<float>& input,
                                   const std::vector<size_t>& blockSizes, std::vector<float>* lowRate = nullptr)
    {
        std::vector<float> output (input.size(), 0.0f);
        // The buffer is sized for the largest block in the cycle, so every block fits; both
        // channels get the same input, but only channel 0 is read back.
        juce::AudioBuffer<float> block (2, static_cast<int> (*std::max_element (blockSizes.begin(), blockSizes.end())));
        size_t done = 0;

        for (size_t b = 0; done < input.size(); ++b)
        {
            // The last block is cut to what remains; for example, 8192 samples in the cycle 4,
            // 508, 8, 16, 100, 256, 12 (904 per cycle) take nine cycles (8136), then 4, then a
            // short 52.
            const auto count = std::min (blockSizes[b % blockSizes.size()], input.size() - done);

            // The input is copied in again for each block, because processSamplesUp overwrote the
            // buffer in place on the previous one.
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, input.data() + done, static_cast<int> (count));

            // A view of just the first count samples; down reads it and up writes its result back
            // through it into block.
            auto hostBlock = juce::dsp::AudioBlock<float> (block).getSubBlock (0, count);
            const auto engineBlock = oversampler.processSamplesDown (hostBlock);

            if (lowRate != nullptr)
                lowRate->insert (lowRate->end(), engineBlock.getChannelPointer (0),
                                 engineBlock.getChannelPointer (0) + engineBlock.getNumSamples());

            // Raises the unchanged processing-rate block back into hostBlock, replacing the input
            // there.
            oversampler.processSamplesUp (hostBlock);
            std::copy (block.getReadPointer (0), block.getReadPointer (0) + count, output.begin() + static_cast<long> (done));
            done += count;
        }

        return output;
    }

    double amplitudeOf (const std::vector<float>& samples, size_t from)
    {
        double sumOfSquares = 0.0;

        for (size_t i = from; i < samples.size(); ++i)
            sumOfSquares += static_cast<double> (samples[i]) * samples[i];

        // The square root of twice the mean square is a sine's peak: a sine of amplitude 0.5 has
        // mean square 0.125, and sqrt(0.25) is 0.5. from must be less than the size.
        return std::sqrt (2.0 * sumOfSquares / static_cast<double> (samples.size() - from));
    }

    // For example, -60 dB gives 0.001, so for a 0.5 sine the round-trip test allows an error of
    // 0.0005.
    double decibelsToGain (double decibels) { return std::pow (10.0, decibels / 20.0); }

    /** The largest magnitude of a stage-0 decimation filter from `edge` up to half its rate. */
    double achievedStopBand (double edge, double stageRate)
    {
        const auto design = Oversampler::getStageDesign (0);
        // Designs a half-band filter from stage 0's down-path transition and stop band with the
        // framework's equiripple method, so the bound comes from the design itself.
        auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (design.transitionDown, design.stopbandDownDb);
        double largest = 0.0;

        // Scans in 5 Hz steps from edge up to the stage's Nyquist; the largest magnitude found is
        // the stop band the tones are held to.
        for (auto frequency = edge; frequency <= stageRate / 2.0; frequency += 5.0)
            largest = std::max (largest, coefficients->getMagnitudeForFrequency (frequency, stageRate));

        return largest;
    }
}

//==============================================================================
TEST (OVInvOversamplingTest, BuildsTheHalfBandStagesOfTheDesignTable)
{
    // taps holds a pair of coefficient counts per stage; the host latency is the latency times the
    // factor (31 × 2 = 62 and 38 × 4 = 152), so getLatencyInSamples counts processing-rate
    // samples.
    struct Case { size_t stages; size_t factor; std::vector<std::pair<size_t, size_t>> taps; std::vector<float> stageLatencies; float latency; int hostLatency; };
    const std::vector<Case> cases {
        { 1, 2, { { 75, 51 } },             { 62.0f },        31.0f, 62 },
        { 2, 4, { { 75, 51 }, { 35, 23 } }, { 62.0f, 28.0f }, 38.0f, 152 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stages);
        const auto oversampler = makeChain (c.stages, 512);

        EXPECT_EQ (oversampler->getNumStages(), c.stages);
        EXPECT_EQ (oversampler->getOversamplingFactor(), c.factor);

        for (size_t i = 0; i < c.stages; ++i)
        {
            EXPECT_EQ (oversampler->getStageCoefficientCounts (i), c.taps[i]);
            EXPECT_FLOAT_EQ (oversampler->getStageLatencyInSamples (i), c.stageLatencies[i]);
        }

        EXPECT_FLOAT_EQ (oversampler->getLatencyInSamples(), c.latency);
        EXPECT_EQ (oversampler->getLatencyInHostSamples(), c.hostLatency);
        // Both latencies in the table are whole, so no fractional delay is added.
        EXPECT_EQ (oversampler->getFractionalDelay(), 0.0f);
    }

    // Stage 1's design values are checked directly, for both the up and the down path.
    const auto stage1 = Oversampler::getStageDesign (1);
    EXPECT_FLOAT_EQ (stage1.transitionUp, 0.12f);
    EXPECT_FLOAT_EQ (stage1.stopbandUpDb, -62.0f);
    EXPECT_FLOAT_EQ (stage1.transitionDown, 0.15f);
    EXPECT_FLOAT_EQ (stage1.stopbandDownDb, -52.0f);
}

TEST (OVInvOversamplingTest, CompensationMakesTheDelayWholeAndKeepsTheInterpolatorAboveTheGoldenRatio)
{
    // Each pair is a latency and its compensation, and their sum is always whole: 0 for a whole
    // latency, otherwise one minus the fraction (31.25 gives 0.75, 7.375 gives 0.625), or a whole
    // sample more when that would be small (31.5 gives 1.5, 31.75 gives 1.25).
    const std::vector<std::pair<float, float>> cases {
        { 31.0f, 0.0f }, { 31.5f, 1.5f }, { 31.25f, 0.75f }, { 31.75f, 1.25f }, { 7.375f, 0.625f }, { 0.0f, 0.0f },
    };

    for (const auto& [latency, expected] : cases)
        EXPECT_FLOAT_EQ (Oversampler::compensationDelayFor (latency), expected) << latency;
}

TEST (OVInvOversamplingTest, RoundTripOfAnImpulseIsCentredOnTheReportedDelay)
{
    for (const size_t stages : { 1u, 2u })
    {
        const auto factor = size_t { 1 } << stages;
        // The delay is read from a throw-away chain; each phase below gets a fresh chain, so no
        // state carries over between impulses.
        const auto delay = static_cast<size_t> (makeChain (stages, 256)->getLatencyInHostSamples());
        std::vector<double> averaged (512, 0.0);

        // Decimation makes the response depend on the impulse's phase: each phase peaks at the
        // delay, and their average (the time-invariant part) is mirror-symmetric about it.
        for (size_t phase = 0; phase < factor; ++phase)
        {
            SCOPED_TRACE (testing::Message() << stages << " stage(s), impulse at phase " << phase);
            auto oversampler = makeChain (stages, 256);
            constexpr size_t start = 100;
            std::vector<float> input (1024, 0.0f);
            // Moving the impulse by phase covers each position against the decimation grid, for
            // example phases 0 to 3 for a factor of 4.
            input[start + phase] = 1.0f;

            const auto output = runThrough (*oversampler, input, { 256 });
            const auto peak = std::max_element (output.begin(), output.end(),
                                                [] (float a, float b) { return std::abs (a) < std::abs (b); });
            // For every phase, the peak must land exactly delay host samples after the impulse.
            EXPECT_EQ (static_cast<size_t> (peak - output.begin()), start + phase + delay);

            for (size_t i = 0; i < averaged.size(); ++i)
                averaged[i] += output[start + phase + i] / static_cast<double> (factor);
        }

        for (size_t k = 1; k <= delay; ++k)
            ASSERT_NEAR (averaged[delay + k], averaged[delay - k], 1.0e-6) << stages << " stage(s), offset " << k;

        // Unity gain at low frequencies: the response sums to one.
        EXPECT_NEAR (std::accumulate (averaged.begin(), averaged.end(), 0.0), 1.0, 0.01);
    }
}

TEST (OVInvOversamplingTest, SineRoundTripEqualsTheDelayedInputWithinTheDesignError)
{
    struct Case { size_t stages; double hostRate; double limitDb; };

    for (const auto& c : { Case { 1, 96000.0, -60.0 }, Case { 2, 192000.0, -54.0 } })
    {
        SCOPED_TRACE (c.hostRate);
        auto oversampler = makeChain (c.stages, 512);
        constexpr float amplitude = 0.5f;
        const auto input = sine (1000.0, c.hostRate, 16384, amplitude);
        const auto output = runThrough (*oversampler, input, { 512 });
        const auto delay = static_cast<size_t> (oversampler->getLatencyInHostSamples());

        double largestError = 0.0;

        // Starting at 1024 skips the filters' start-up and keeps i - delay non-negative, since the
        // delay is at most 152.
        for (size_t i = 1024; i < input.size(); ++i)
            largestError = std::max (largestError, static_cast<double> (std::abs (output[i] - input[i - delay])));

        EXPECT_LE (largestError, amplitude * decibelsToGain (c.limitDb));
    }
}

TEST (OVInvOversamplingTest, AttenuatesTonesAboveTheProcessingNyquistByTheAchievedStopBand)
{
    // The stage next to the processing rate decides the stop band: it runs at twice the
    // processing rate, and its stop band starts half a transition band above the processing
    // Nyquist. Both tones sit in the pass band of the 192 kHz stage.
    constexpr double processingRate = 48000.0;
    const auto stageRate = 2.0 * processingRate;
    // Half a transition band in hertz is transitionDown × stageRate / 2, with the transition given
    // as a fraction of the 96 kHz stage rate, added to the 24 kHz processing Nyquist.
    const auto edge = processingRate / 2.0 + Oversampler::getStageDesign (0).transitionDown * stageRate / 2.0;
    const auto stopBand = achievedStopBand (edge, stageRate);

    // The design itself must reach at least 55 dB of attenuation before any signal is measured.
    EXPECT_LE (stopBand, decibelsToGain (-55.0));

    struct Case { size_t stages; double hostRate; double frequency; };

    for (const auto& c : { Case { 1, 96000.0, 28000.0 }, Case { 1, 96000.0, 40000.0 },
                           Case { 2, 192000.0, 28000.0 }, Case { 2, 192000.0, 32000.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.hostRate << " Hz, tone at " << c.frequency);
        // Each tone must lie in the stop band; otherwise the bound below would not apply.
        ASSERT_GT (c.frequency, edge);

        auto oversampler = makeChain (c.stages, 512);
        constexpr float amplitude = 0.5f;
        std::vector<float> lowRate;
        // Only the 48 kHz signal of channel 0 is kept; the host-rate output is discarded.
        runThrough (*oversampler, sine (c.frequency, c.hostRate, 32768, amplitude), { 512 }, &lowRate);

        // Skips the first 1024 processing-rate samples of start-up; the 2% allows for the
        // amplitude being measured over a finite window.
        EXPECT_LE (amplitudeOf (lowRate, 1024), amplitude * stopBand * 1.02);
    }
}

TEST (OVInvOversamplingTest, ResetReturnsToExactSilence)
{
    for (const size_t stages : { 1u, 2u })
    {
        auto oversampler = makeChain (stages, 512);
        // The noise fills every stage's filter state before the reset.
        runThrough (*oversampler, fixtures::NoiseSignal::uniform (4096, 7), { 512 });

        oversampler->reset();

        std::vector<float> lowRate;
        const auto output = runThrough (*oversampler, std::vector<float> (4096, 0.0f), { 512 }, &lowRate);

        // Exact zeros on both paths show that no trace of the noise remains in any stage after
        // reset.
        EXPECT_TRUE (std::all_of (lowRate.begin(), lowRate.end(), [] (float s) { return s == 0.0f; }));
        EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float s) { return s == 0.0f; }));
    }
}

TEST (OVInvOversamplingTest, StateRunsOnAcrossBlocksOfAnyWholeMultipleOfTheFactor)
{
    const auto input = fixtures::NoiseSignal::uniform (8192, 3);

    for (const size_t stages : { 1u, 2u })
    {
        SCOPED_TRACE (stages);
        auto oneBlock = makeChain (stages, 512);
        auto chunked = makeChain (stages, 512);

        const auto expected = runThrough (*oneBlock, input, { 512 });
        // Every size here is a multiple of 4, so it is whole for factors 2 and 4, and none exceeds
        // the prepared 512; the output must match bit for bit.
        const auto actual = runThrough (*chunked, input, { 4, 508, 8, 16, 100, 256, 12 });

        EXPECT_EQ (actual, expected);
    }
}

TEST (OVInvOversamplingTest, ProcessesOnlyWholeMultiplesOfTheFactorWithinThePreparedMaximum)
{
    struct Case { size_t stages; size_t maximum; size_t hostSamples; size_t engineSamples; };
    // engineSamples is hostSamples / factor rounded down and capped at maximum / factor: 510 / 4
    // gives 127, 1000 / 2 is capped at 256, and 4096 / 4 is capped at 64 / 4, giving 16.
    const std::vector<Case> cases {
        { 1, 512, 512, 256 },   // the common case
        { 2, 512, 512, 128 },
        { 1, 512, 513, 256 },   // odd block: the last sample is left to the caller
        { 2, 512, 510, 127 },   // not a multiple of 4
        { 1, 512, 1000, 256 },  // longer than prepared: never past the buffers
        { 2, 64, 4096, 16 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.stages << " stage(s), " << c.hostSamples << " samples");
        auto oversampler = makeChain (c.stages, c.maximum);
        juce::AudioBuffer<float> buffer (2, static_cast<int> (c.hostSamples));
        constexpr float untouched = 123.0f;
        buffer.clear();
        buffer.applyGain (0.0f);

        // The marker value shows which host samples the up path leaves alone.
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), untouched, buffer.getNumSamples());

        auto hostBlock = juce::dsp::AudioBlock<float> (buffer);
        const auto engineBlock = oversampler->processSamplesDown (hostBlock);
        ASSERT_EQ (engineBlock.getNumSamples(), c.engineSamples);
        ASSERT_EQ (engineBlock.getNumChannels(), 2u);

        // Clearing the processing-rate block makes every sample the up path writes exactly zero.
        engineBlock.clear();
        oversampler->processSamplesUp (hostBlock);

        // Only engineSamples × factor host samples are written; anything past them must still hold
        // the marker.
        const auto written = c.engineSamples * oversampler->getOversamplingFactor();

        for (int channel = 0; channel < 2; ++channel)
            for (size_t i = 0; i < c.hostSamples; ++i)
                ASSERT_EQ (buffer.getSample (channel, static_cast<int> (i)), i < written ? 0.0f : untouched) << i;
    }
}

TEST (OVInvOversamplingTest, MatchesTheFrameworkOversamplerRunInTheOtherDirection)
{
    // The framework's oversampler with the same stages raises a signal and lowers it again; its
    // raising half must equal our up path and its lowering half our down path, sample for sample.
    for (const size_t stages : { 1u, 2u })
    {
        SCOPED_TRACE (stages);
        constexpr int hostSize = 512;
        const auto engineSize = hostSize >> stages;

        auto ours = makeChain (stages, hostSize);
        // Same channel count and stage count, with equiripple half-band filters and both trailing
        // flags false; its block size is the processing-rate size, because its up path starts
        // there.
        juce::dsp::Oversampling<float> framework (2, stages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, false, false);
        framework.initProcessing (static_cast<size_t> (engineSize));

        // Eight blocks, each with new noise, check that state carried across blocks also agrees.
        for (unsigned b = 0; b < 8; ++b)
        {
            const auto hostInput = fixtures::NoiseSignal::uniform (hostSize, 100 + b);
            const auto engineInput = fixtures::NoiseSignal::uniform (static_cast<size_t> (engineSize), 200 + b);
            juce::AudioBuffer<float> host (2, hostSize), engine (2, engineSize), ourDown (2, engineSize), frameworkDown (2, engineSize);

            for (int channel = 0; channel < 2; ++channel)
            {
                // Channel 1 is scaled by -0.5, so a mix-up between channels would show.
                host.copyFrom (channel, 0, hostInput.data(), hostSize, channel == 0 ? 1.0f : -0.5f);
                engine.copyFrom (channel, 0, engineInput.data(), engineSize, channel == 0 ? 1.0f : -0.5f);
            }

            // Keeps the host input, because our up path overwrites host before the framework's
            // down path needs that input.
            const juce::AudioBuffer<float> hostCopy (host);
            auto hostView = juce::dsp::AudioBlock<float> (host);
            auto low = ours->processSamplesDown (hostView);
            // Saves our down result before the same view is refilled with the processing-rate
            // input.
            juce::dsp::AudioBlock<float> (ourDown).copyFrom (low);
            // Our up path now raises the same engine input that the framework raises.
            low.copyFrom (engine);
            ours->processSamplesUp (hostView);

            auto frameworkUp = framework.processSamplesUp (juce::dsp::AudioBlock<float> (engine));
            juce::AudioBuffer<float> frameworkUpCopy (2, hostSize);
            juce::dsp::AudioBlock<float> (frameworkUpCopy).copyFrom (frameworkUp);
            // The framework's up result is saved first, then its high-rate buffer is refilled with
            // the host input, so its down path lowers exactly what ours lowered.
            frameworkUp.copyFrom (hostCopy);
            auto frameworkDownView = juce::dsp::AudioBlock<float> (frameworkDown);
            framework.processSamplesDown (frameworkDownView);

            for (int channel = 0; channel < 2; ++channel)
            {
                for (int i = 0; i < engineSize; ++i)
                    ASSERT_EQ (ourDown.getSample (channel, i), frameworkDown.getSample (channel, i)) << "down, block " << b << ", sample " << i;

                for (int i = 0; i < hostSize; ++i)
                    ASSERT_EQ (host.getSample (channel, i), frameworkUpCopy.getSample (channel, i)) << "up, block " << b << ", sample " << i;
            }
        }
    }
}

TEST (OVInvOversamplingTest, DummyStagePassesTheSignalThroughUnchanged)
{
    const auto input = fixtures::NoiseSignal::uniform (4096, 5);
    auto plain = makeChain (1, 512);

    for (const bool dummyFirst : { true, false })
    {
        SCOPED_TRACE (dummyFirst);
        // A dummy stage goes either before or after the single half-band stage.
        Oversampler withDummy (2);

        if (dummyFirst)
            withDummy.addDummyOversamplingStage();

        withDummy.addHalfBandStages (1);

        if (! dummyFirst)
            withDummy.addDummyOversamplingStage();

        withDummy.initProcessing (512);
        // The second pass compares exactly, so re-initialising plain must leave it in the same
        // start state as the new withDummy.
        plain->initProcessing (512);

        // The dummy stage leaves the factor and the host latency as they are with one stage.
        EXPECT_EQ (withDummy.getOversamplingFactor(), 2u);
        EXPECT_EQ (withDummy.getLatencyInHostSamples(), plain->getLatencyInHostSamples());
        EXPECT_EQ (runThrough (withDummy, input, { 512 }), runThrough (*plain, input, { 512 }));
    }
}

TEST (OVInvOversamplingTest, DoesNothingBeforeInitialisation)
{
    Oversampler oversampler (2);
    oversampler.addHalfBandStages (1);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    buffer.setSample (0, 3, 0.5f);
    auto block = juce::dsp::AudioBlock<float> (buffer);

    // Without initProcessing, down gives an empty block and up leaves the host block as it was.
    EXPECT_EQ (oversampler.processSamplesDown (block).getNumSamples(), 0u);
    oversampler.processSamplesUp (block);
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f);
}

TEST (OVInvOversamplingTest, ResetFromAnotherThreadTakesEffectAtTheNextBlock)
{
    auto oversampler = makeChain (2, 256);
    const auto input = fixtures::NoiseSignal::uniform (256, 9);
    std::atomic<bool> running { true };
    // Resets in a tight loop while the main thread processes 200 blocks; afterwards, one more
    // reset must still lead to exact silence.
    std::thread resetter ([&] { while (running.load()) { oversampler->reset(); std::this_thread::yield(); } });

    for (int block = 0; block < 200; ++block)
        runThrough (*oversampler, input, { 256 });

    running = false;
    resetter.join();

    oversampler->reset();
    const auto output = runThrough (*oversampler, std::vector<float> (256, 0.0f), { 256 });
    EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float s) { return s == 0.0f; }));
}
