/*
 * Splits the spectrum into seven octave bands with zero-phase masks applied to FFT bins. Each
 * band's mask is its upper share at its lower edge minus its upper share at its upper edge;
 * neighbours share edges, so the transitions cancel and the masks sum to 1. shape transforms each
 * non-silent band signal once, weights its bins by that band's mask and sums the spectra. It then
 * inverse-transforms the sum once. filter is shape with only one band carrying the signal.
 */
#include "content-factory/OctaveBands.h"

#include <fftw3.h>

#include <cmath>
#include <numbers>

namespace factory
{
    namespace
    {
        /** Share of the upper band at the crossover between two bands: a raised cosine over half
            an octave on a logarithmic axis. */
        double upperShare (double frequency, double crossover)
        {
            if (frequency <= 0.0)
                return 0.0;
            // Example: a quarter octave above the crossover gives x = 0.5 and a share of 0.5·(1 +
            // sin(π/4)) ≈ 0.854.
            const double x = std::log2 (frequency / crossover) / 0.5; // -1 .. 1 across the transition
            if (x <= -1.0)
                return 0.0;
            if (x >= 1.0)
                return 1.0;
            // The sine rises from 0 at x = -1 to 1 at x = 1; at the crossover itself both
            // neighbouring bands get 0.5.
            return 0.5 * (1.0 + std::sin (0.5 * std::numbers::pi * x));
        }

        int paddedSize (size_t length)
        {
            int size = 1;
            // At least 8192 zeros follow the signal: 10000 samples need 18192, so size becomes
            // 32768.
            while ((size_t) size < length + 8192)
                size *= 2;
            return size;
        }
    }

    double OctaveBands::mask (int band, double frequency)
    {
        // Band edges are centre/√2 and centre·√2, so band 3 spans about 707 to 1414 Hz, and
        // neighbours meet exactly, since 500·√2 = 1000/√2.
        const double below = band == 0 ? 1.0 : upperShare (frequency, centres[(size_t) band] / std::numbers::sqrt2);
        const double above = band == count - 1 ? 0.0 : upperShare (frequency, centres[(size_t) band] * std::numbers::sqrt2);
        return below - above;
    }

    std::vector<double> OctaveBands::filter (const std::vector<double>& signal, int band, double sampleRate)
    {
        std::vector<std::vector<double>> bands (count);
        // The other bands are zero-filled, so shape skips them as silent.
        bands[(size_t) band] = signal;
        for (auto& b : bands)
            if (b.empty())
                b.assign (signal.size(), 0.0);
        return shape (bands, sampleRate);
    }

    std::vector<double> OctaveBands::shape (const std::vector<std::vector<double>>& bandSignals, double sampleRate)
    {
        // Every signal must have front()'s length.
        const size_t length = bandSignals.front().size();
        const int size = paddedSize (length);
        const int bins = size / 2 + 1;
        std::vector<double> time ((size_t) size);
        std::vector<fftw_complex> freq ((size_t) bins), sum ((size_t) bins);
        for (auto& v : sum)
            v[0] = v[1] = 0.0;
        fftw_plan forward = fftw_plan_dft_r2c_1d (size, time.data(), freq.data(), FFTW_ESTIMATE);
        // The inverse writes into time, so the result is read from time after the loop.
        fftw_plan inverse = fftw_plan_dft_c2r_1d (size, sum.data(), time.data(), FFTW_ESTIMATE);

        for (int band = 0; band < count && band < (int) bandSignals.size(); ++band)
        {
            const auto& signal = bandSignals[(size_t) band];
            bool silent = true;
            for (const double v : signal)
                silent = silent && v == 0.0;
            // A silent band costs no transform; if all are silent the sum stays zero and the
            // output is all zeros.
            if (silent)
                continue;
            std::fill (time.begin(), time.end(), 0.0);
            std::copy (signal.begin(), signal.end(), time.begin());
            fftw_execute (forward);
            for (int k = 0; k < bins; ++k)
            {
                // Bin k lies at k·sampleRate/size Hz.
                const double g = mask (band, k * sampleRate / size);
                sum[(size_t) k][0] += g * freq[(size_t) k][0];
                sum[(size_t) k][1] += g * freq[(size_t) k][1];
            }
        }
        fftw_execute (inverse);
        fftw_destroy_plan (forward);
        fftw_destroy_plan (inverse);

        std::vector<double> out (length);
        for (size_t n = 0; n < length; ++n)
            out[n] = time[n] / size;
        return out;
    }
}
