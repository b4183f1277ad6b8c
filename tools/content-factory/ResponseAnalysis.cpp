/*
 * Measures impulse responses: where the peak lies, the interaural delay by cross-correlating
 * low-passed ears, band levels and third-octave differences from power spectra, and decay time
 * from a backward-integrated energy curve in one octave band. It also counts the expected
 * reflections that stand out from their surroundings. Spectra come from zero-padded power-of-two
 * FFTs, and band filtering from the OctaveBands masks.
 */
#include "content-factory/ResponseAnalysis.h"

#include "content-factory/OctaveBands.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>

namespace factory
{
    namespace
    {
        // size returns the smallest power of two not below the length, so that levelOf can map
        // bins to Hz; an empty signal gives a size of 1.
        std::vector<double> powerSpectrum (const std::vector<double>& signal, int& size)
        {
            size = 1;
            while ((size_t) size < signal.size())
                size *= 2;
            std::vector<double> time ((size_t) size, 0.0);
            std::copy (signal.begin(), signal.end(), time.begin());
            std::vector<fftw_complex> freq ((size_t) size / 2 + 1);
            fftw_plan plan = fftw_plan_dft_r2c_1d (size, time.data(), freq.data(), FFTW_ESTIMATE);
            fftw_execute (plan);
            fftw_destroy_plan (plan);
            std::vector<double> power (freq.size());
            for (size_t k = 0; k < freq.size(); ++k)
                power[k] = freq[k][0] * freq[k][0] + freq[k][1] * freq[k][1];
            return power;
        }

        double levelOf (const std::vector<double>& power, int size, double sampleRate, double low, double high)
        {
            // The 1e-30 floor makes an empty band read -300 dB instead of minus infinity.
            double sum = 1e-30;
            for (size_t k = 0; k < power.size(); ++k)
            {
                const double f = (double) k * sampleRate / size;
                if (f >= low && f < high)
                    sum += power[k];
            }
            return 10.0 * std::log10 (sum);
        }
    }

    int ResponseAnalysis::peakIndex (const std::vector<double>& signal)
    {
        int best = 0;
        // Ties keep the earliest index; an empty signal returns 0.
        for (int n = 1; n < (int) signal.size(); ++n)
            if (std::abs (signal[(size_t) n]) > std::abs (signal[(size_t) best]))
                best = n;
        return best;
    }

    double ResponseAnalysis::interauralDelay (const std::vector<double>& left, const std::vector<double>& right, double sampleRate)
    {
        const auto lowPass = [&] (const std::vector<double>& signal)
        {
            // Bands 0 to 3 carry the signal, so the result keeps frequencies up to the 1 kHz
            // band's upper edge, about 1.4 kHz, and rolls off over half an octave around that
            // edge.
            std::vector<std::vector<double>> bands (OctaveBands::count, std::vector<double> (signal.size(), 0.0));
            for (int b = 0; b <= 3; ++b)
                bands[(size_t) b] = signal;
            return OctaveBands::shape (bands, sampleRate);
        };
        const auto l = lowPass (left), r = lowPass (right);
        // Lags are searched over ±1 ms: ±48 samples at 48 kHz.
        const int range = (int) std::ceil (0.001 * sampleRate);
        double best = -1e300;
        int bestLag = 0;
        for (int lag = -range; lag <= range; ++lag)
        {
            double sum = 0.0;
            for (int n = 0; n < (int) l.size(); ++n)
                if (n + lag >= 0 && n + lag < (int) r.size())
                    sum += l[(size_t) n] * r[(size_t) (n + lag)];
            if (sum > best)
            {
                best = sum;
                bestLag = lag;
            }
        }
        return bestLag / sampleRate;
    }

    double ResponseAnalysis::bandLevel (const std::vector<double>& signal, double sampleRate, double low, double high)
    {
        int size = 0;
        const auto power = powerSpectrum (signal, size);
        return levelOf (power, size, sampleRate, low, high);
    }

    double ResponseAnalysis::largestBandDifference (const std::vector<double>& a, const std::vector<double>& b, double sampleRate, double upTo)
    {
        int sizeA = 0, sizeB = 0;
        const auto pa = powerSpectrum (a, sizeA), pb = powerSpectrum (b, sizeB);
        double largest = 0.0;
        // Third-octave centres from 100 Hz (100, 126, 159, …); the 1.0001 lets upTo itself count
        // when rounding leaves a centre just above it.
        for (double centre = 100.0; centre <= upTo * 1.0001; centre *= std::pow (2.0, 1.0 / 3.0))
        {
            // Edges one sixth of an octave each side, so adjacent bands meet.
            const double low = centre / std::pow (2.0, 1.0 / 6.0), high = centre * std::pow (2.0, 1.0 / 6.0);
            // Each spectrum is mapped to Hz with its own size, so the signals may differ in
            // length.
            largest = std::max (largest, std::abs (levelOf (pa, sizeA, sampleRate, low, high) - levelOf (pb, sizeB, sampleRate, low, high)));
        }
        return largest;
    }

    double ResponseAnalysis::decayTime (const std::vector<double>& signal, double sampleRate, int band, double range)
    {
        const auto filtered = OctaveBands::filter (signal, band, sampleRate);
        std::vector<double> curve (filtered.size());
        double sum = 0.0;
        // Backward integration: curve[n] holds the energy from n to the end, so the curve never
        // rises and starts at the total.
        for (size_t n = filtered.size(); n-- > 0;)
        {
            sum += filtered[n] * filtered[n];
            curve[n] = sum;
        }
        const double total = curve.front();
        double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
        int count = 0;
        for (size_t n = 0; n < curve.size(); ++n)
        {
            const double level = 10.0 * std::log10 (curve[n] / total + 1e-30);
            // Only points between -5 dB and -5 - range are fitted: a range of 20 fits -5 to -25
            // dB.
            if (level > -5.0)
                continue;
            if (level < -5.0 - range)
                break;
            const double t = (double) n / sampleRate;
            sx += t; sy += level; sxx += t * t; sxy += t * level;
            ++count;
        }
        // With fewer than two points no line is fitted and 0 is returned, as it is for a flat or
        // rising fit.
        if (count < 2)
            return 0.0;
        // Least-squares slope in dB per second; the time to fall 60 dB is -60/slope, so -120 dB/s
        // gives 0.5 s.
        const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
        return slope < 0.0 ? -60.0 / slope : 0.0;
    }

    int ResponseAnalysis::countReflections (const std::vector<double>& signal, double sampleRate, const std::vector<double>& delays)
    {
        const int direct = peakIndex (signal);
        const double directPeak = std::abs (signal[(size_t) direct]);
        // Peak window ±0.25 ms and neighbourhood ±2 ms: ±12 and ±96 samples at 48 kHz.
        const int window = (int) std::lround (0.00025 * sampleRate);
        const int neighbourhood = (int) std::lround (0.002 * sampleRate);
        int found = 0;
        for (const double delay : delays)
        {
            // Delays count from the direct sound's peak, in seconds.
            const int centre = direct + (int) std::lround (delay * sampleRate);
            // A reflection whose neighbourhood runs past either end of the signal is not tested.
            if (centre + neighbourhood >= (int) signal.size() || centre - neighbourhood < 0)
                continue;
            double peak = 0.0, energy = 0.0;
            for (int n = centre - window; n <= centre + window; ++n)
                peak = std::max (peak, std::abs (signal[(size_t) n]));
            for (int n = centre - neighbourhood; n <= centre + neighbourhood; ++n)
                energy += signal[(size_t) n] * signal[(size_t) n];
            const double rms = std::sqrt (energy / (2 * neighbourhood + 1));
            // A reflection counts when its peak is within a factor of 30 (about 29.5 dB) of the
            // direct peak and at least twice the neighbourhood's RMS.
            if (peak >= directPeak / 30.0 && peak >= 2.0 * rms)
                ++found;
        }
        return found;
    }
}
