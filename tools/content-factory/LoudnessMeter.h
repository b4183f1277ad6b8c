#pragma once

#include <cstddef>
#include <vector>

namespace factory
{
    /** Loudness as broadcast meters measure it, without gating: each channel through the
        K-weighting pre-filter (a high shelf of +4 dB above about 1.7 kHz, then a high-pass at about
        38 Hz, both designed for the sample rate), mean squares summed over the channels,
        -0.691 + 10 log10 of the sum. Also the gain a set of responses gives pink noise. */
    class LoudnessMeter
    {
    public:
        /** The signal through the K-weighting filters (starting from rest). */
        static std::vector<double> kWeighted (const std::vector<double>& signal, double sampleRate);

        /** The K-weighting's power gain at the frequency (Hz). */
        static double kWeightingPower (double frequency, double sampleRate);

        /** Loudness (LKFS) of the channels from the sample `skip` on; the filters run from the
            first sample, so that they have settled when the measurement starts. */
        static double loudness (const std::vector<std::vector<double>>& channels, double sampleRate, size_t skip = 0);

        /** How much louder (dB) independent pink noise of equal level on every input comes out of
            the responses than it went in: responses[input][output], the outputs of all inputs
            summed. From the responses' spectra, the expected value of the measurement. */
        static double pinkNoiseGain (const std::vector<std::vector<std::vector<double>>>& responses, double sampleRate);

    private:
        LoudnessMeter() = delete;
    };
}
