/*
 * Checks the loudness meter against values that follow from its definition: a full-scale 1 kHz
 * sine in one or both channels, the K-weighting gain at a high and a very low frequency, and, for
 * pink noise, the gain that a set of input-to-output responses predicts against the loudness
 * measured after convolving the noise with them.
 */
#include "content-factory/LoudnessMeter.h"
#include "tools/fixtures/NoiseSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
    using factory::LoudnessMeter;

    std::vector<double> sine (double frequency, double sampleRate, double amplitude, int length)
    {
        std::vector<double> signal ((size_t) length);
        for (int n = 0; n < length; ++n)
            signal[(size_t) n] = amplitude * std::sin (2.0 * std::numbers::pi * frequency * n / sampleRate);
        return signal;
    }
}

TEST (LoudnessMeter, FullScaleSineAtOneKilohertzInOneChannelReadsMinusThreeAtBothRates)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        const int length = (int) rate;
        const auto tone = sine (1000.0, rate, 1.0, length);
        // A full-scale sine has mean power 0.5, so alone in one of two channels it reads
        // 10·log10(0.5) ≈ -3.01; the last argument skips the first quarter second.
        EXPECT_NEAR (LoudnessMeter::loudness ({ tone, std::vector<double> ((size_t) length, 0.0) }, rate, (size_t) length / 4), -3.01, 0.02);
        // Two channels add their powers; the filters' gain is +4 dB high up and nothing at 0 Hz.
        EXPECT_NEAR (LoudnessMeter::loudness ({ tone, tone }, rate, (size_t) length / 4), 0.0, 0.02);
        EXPECT_NEAR (10.0 * std::log10 (LoudnessMeter::kWeightingPower (10000.0, rate)), 4.0, 0.3);
        EXPECT_LT (10.0 * std::log10 (LoudnessMeter::kWeightingPower (10.0, rate)), -20.0);
    }
}

TEST (LoudnessMeter, PinkNoiseGainOfResponsesMatchesPinkNoiseMeasuredThroughThem)
{
    constexpr double rate = 48000.0;
    // Two seconds at 48 kHz, skipping the first 0.1 s (4800 samples) in each measurement.
    const int length = 96000, skip = 4800;
    std::vector<double> inputs[2];
    for (uint32_t i = 0; i < 2; ++i)
    {
        // Seeds 5 and 6 give the two channels different noise.
        const auto pink = fixtures::NoiseSignal::pink ((size_t) length, 5 + i, 0.1f);
        inputs[i].assign (pink.begin(), pink.end());
    }

    // A pass-through, a level change, a crossfeed and a dull response (a short low-pass average).
    struct Case { const char* name; std::vector<std::vector<std::vector<double>>> responses; };
    const std::vector<double> dull (32, 1.0 / 32.0);
    const Case cases[] {
        { "pass-through", { { { 1.0 }, {} }, { {}, { 1.0 } } } },
        { "half", { { { 0.5 }, {} }, { {}, { 0.5 } } } },
        { "crossfeed", { { { 0.0, 1.0 }, { 0.0, 0.0, 0.5 } }, { { 0.5 }, { 1.0 } } } },
        { "dull", { { dull, {} }, { {}, dull } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::vector<double>> outputs (2, std::vector<double> ((size_t) length, 0.0));
        // Direct convolution: responses[i][o] is the filter from input i to output o, and each
        // output sums its filtered inputs; an empty filter adds nothing.
        for (size_t i = 0; i < 2; ++i)
            for (size_t o = 0; o < 2; ++o)
                for (size_t k = 0; k < c.responses[i][o].size(); ++k)
                    for (size_t n = k; n < (size_t) length; ++n)
                        outputs[o][n] += c.responses[i][o][k] * inputs[i][n - k];
        // The measured gain in dB is the loudness of the filtered pair minus that of the untouched
        // inputs.
        const double measured = LoudnessMeter::loudness (outputs, rate, skip)
                              - LoudnessMeter::loudness ({ inputs[0], inputs[1] }, rate, skip);
        EXPECT_NEAR (LoudnessMeter::pinkNoiseGain (c.responses, rate), measured, 0.2);
    }
    // Halving both channels lowers the power by 20·log10(0.5) ≈ -6.02 dB.
    EXPECT_NEAR (LoudnessMeter::pinkNoiseGain (cases[1].responses, rate), -6.02, 0.01);
    // The 32-sample average is a low-pass filter, so pink noise through it loses more than 3 dB.
    EXPECT_LT (LoudnessMeter::pinkNoiseGain (cases[3].responses, rate), -3.0);
}
