/*
 * Measures K-weighted loudness by running each channel through two biquads designed for the sample
 * rate, and predicts from their spectra how much impulse responses change the loudness of pink
 * noise. The same two designs, shelf and highPass, feed both the time-domain run and the
 * frequency-domain powerAt, so the measured and the predicted weighting agree. pinkNoiseGain
 * weights each FFT bin of the responses by the K-weighting power and a 1/f density. It divides by
 * the same sum taken for a flat response on each input.
 */
#include "content-factory/LoudnessMeter.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

namespace factory
{
    namespace
    {
        /** b0 b1 b2 a1 a2, a0 being 1. */
        using Biquad = std::array<double, 5>;

        /** The high shelf that models the head's acoustic effect. */
        Biquad shelf (double sampleRate)
        {
            // f0 is the shelf's frequency in Hz, gainDb its gain at high frequencies and q its
            // quality factor.
            constexpr double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
            // k is the bilinear transform's prewarped tangent; every coefficient is divided by a0
            // = 1 + k/q + k² so that the denominator's leading term becomes 1, as the Biquad
            // layout expects.
            const double k = std::tan (std::numbers::pi * f0 / sampleRate);
            const double vh = std::pow (10.0, gainDb / 20.0), vb = std::pow (vh, 0.4996667741545416);
            const double a0 = 1.0 + k / q + k * k;
            return { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                     2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
        }

        /** The revised low-frequency B-curve: a second-order high-pass. */
        Biquad highPass (double sampleRate)
        {
            constexpr double f0 = 38.13547087602444, q = 0.5003270373238773;
            const double k = std::tan (std::numbers::pi * f0 / sampleRate);
            const double a0 = 1.0 + k / q + k * k;
            // The numerator 1, -2, 1 puts a double zero at z = 1, so the gain at 0 Hz is exactly
            // zero; it is left unnormalised by a0.
            return { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
        }

        void run (const Biquad& c, std::vector<double>& signal)
        {
            // Transposed direct form II with both state values at zero, so every call starts from
            // rest; each output sample overwrites its input in place.
            double z1 = 0.0, z2 = 0.0;
            for (auto& x : signal)
            {
                const double y = c[0] * x + z1;
                z1 = c[1] * x - c[3] * y + z2;
                z2 = c[2] * x - c[4] * y;
                x = y;
            }
        }

        double powerAt (const Biquad& c, double omega)
        {
            // z is e^(-iω), so h is the transfer function on the unit circle, and std::norm gives
            // |h|², the power gain.
            const auto z = std::polar (1.0, -omega);
            const auto h = (c[0] + c[1] * z + c[2] * z * z) / (1.0 + c[3] * z + c[4] * z * z);
            return std::norm (h);
        }
    }

    std::vector<double> LoudnessMeter::kWeighted (const std::vector<double>& signal, double sampleRate)
    {
        // The copy leaves the caller's signal intact; shelf then high-pass, the same two stages
        // whose power gains kWeightingPower multiplies.
        auto filtered = signal;
        run (shelf (sampleRate), filtered);
        run (highPass (sampleRate), filtered);
        return filtered;
    }

    double LoudnessMeter::kWeightingPower (double frequency, double sampleRate)
    {
        // ω in radians per sample: 1 kHz at 48 kHz gives 2π/48 ≈ 0.131.
        const double omega = 2.0 * std::numbers::pi * frequency / sampleRate;
        return powerAt (shelf (sampleRate), omega) * powerAt (highPass (sampleRate), omega);
    }

    double LoudnessMeter::loudness (const std::vector<std::vector<double>>& channels, double sampleRate, size_t skip)
    {
        double sum = 0.0;
        for (const auto& channel : channels)
        {
            // A channel no longer than skip adds nothing; if every channel is skipped the sum
            // stays 0 and the 1e-30 floor gives -0.691 - 300 = -300.691 rather than minus
            // infinity.
            if (channel.size() <= skip)
                continue;
            const auto filtered = kWeighted (channel, sampleRate);
            double square = 0.0;
            for (size_t n = skip; n < filtered.size(); ++n)
                square += filtered[n] * filtered[n];
            // Mean square over the measured samples only, although the filters ran over the whole
            // channel from sample 0.
            sum += square / (double) (filtered.size() - skip);
        }
        return -0.691 + 10.0 * std::log10 (sum + 1e-30);
    }

    double LoudnessMeter::pinkNoiseGain (const std::vector<std::vector<std::vector<double>>>& responses, double sampleRate)
    {
        // Starting at 1 keeps the size positive even when there are no responses.
        size_t longest = 1;
        for (const auto& input : responses)
            for (const auto& response : input)
                longest = std::max (longest, response.size());
        // A grid fine enough for pink noise's lowest frequencies, and no wrap-around.
        int size = 1 << 16;
        // Example: a 40000-sample response needs 80000 > 65536, so size doubles to 131072, a bin
        // spacing of about 0.37 Hz at 48 kHz.
        while ((size_t) size < 2 * longest)
            size *= 2;

        // Pink noise has a power density of 1/f; each bin weighted by it and the K-weighting.
        std::vector<double> weights ((size_t) size / 2 + 1, 0.0);
        double inputPower = 0.0;
        // Bin 0 is skipped because the 1/f density is infinite there.
        for (size_t k = 1; k < weights.size(); ++k)
        {
            const double f = (double) k * sampleRate / size;
            // A unit impulse has a flat spectrum of 1, so inputPower is what one input of pink
            // noise measures through an unchanged path.
            weights[k] = kWeightingPower (f, sampleRate) / f;
            inputPower += weights[k];
        }

        std::vector<double> time ((size_t) size);
        std::vector<fftw_complex> spectrum (weights.size());
        // One plan serves every response because time and spectrum stay at the same addresses;
        // FFTW_ESTIMATE plans without trial runs on the arrays.
        const auto plan = fftw_plan_dft_r2c_1d (size, time.data(), spectrum.data(), FFTW_ESTIMATE);
        double outputPower = 0.0;
        for (const auto& input : responses)
            for (const auto& response : input)
            {
                std::fill (time.begin(), time.end(), 0.0);
                // Each response is zero-padded to size; size is at least twice the longest
                // response, so the copy always fits.
                std::copy (response.begin(), response.end(), time.begin());
                fftw_execute (plan);
                for (size_t k = 1; k < weights.size(); ++k)
                    outputPower += weights[k] * (spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1]);
            }
        fftw_destroy_plan (plan);
        // The reference is multiplied by the input count because each input carries equal
        // independent noise and all outputs of all inputs are summed. Example: one input with one
        // unit-impulse output gives 0 dB, and with two unit-impulse outputs about 3.01 dB.
        return 10.0 * std::log10 ((outputPower + 1e-30) / (inputPower * (double) responses.size()));
    }
}
