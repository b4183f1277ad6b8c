/*
 * Fits a spherical-harmonic binaural decoder, one set of FIR filters per ear and channel, to a
 * measured set of head-related impulse responses. Each response is first cut to a short window
 * that starts at the same point for the whole set, just before its earliest onset. Its spectrum is
 * then taken on the target rate's FFT grid and tapered to nothing above 21 kHz. A regularised
 * least-squares matrix maps the measured directions to harmonic coefficients. Up to
 * magnitudeCutoffHz it projects the complex spectra directly. Above that it fits magnitudes only,
 * carrying phase up from the bin below and advancing it by the set's mean onset delay. An inverse
 * FFT per channel gives filters cut to maximumTaps, returned together with the mean power per bin
 * over all directions.
 */
#include "content-factory/BinauralDecoderFit.h"

#include "content-factory/SphericalHarmonics.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace factory
{
    namespace
    {
        using Complex = std::complex<double>;

        /** First sample over a tenth of the peak, earliest over all responses of the set. */
        int earliestOnset (const MeasuredHrirSet& set)
        {
            // Starts from the first response's length, so the set must hold at least one
            // measurement; a set where nothing crosses the threshold keeps that length.
            int onset = (int) set.measurements.front().ears[0].size();
            for (const auto& m : set.measurements)
            {
                // The peak is taken over both ears of one measurement, so each ear's threshold is
                // a tenth of the louder ear's peak.
                double peak = 0.0;
                for (const auto& ear : m.ears)
                    for (const double v : ear)
                        peak = std::max (peak, std::abs (v));
                for (const auto& ear : m.ears)
                    for (int n = 0; n < (int) ear.size(); ++n)
                        if (std::abs (ear[(size_t) n]) > 0.1 * peak)
                        {
                            // The break leaves only the scan of this ear; the other ear is still
                            // checked.
                            onset = std::min (onset, n);
                            break;
                        }
            }
            return onset;
        }

        /** Inverts the symmetric positive definite matrix in place (Gauss-Jordan). */
        void invert (std::vector<std::vector<double>>& a)
        {
            const int n = (int) a.size();
            std::vector<std::vector<double>> inv (a.size(), std::vector<double> (a.size(), 0.0));
            for (int i = 0; i < n; ++i)
                inv[(size_t) i][(size_t) i] = 1.0;
            // Each column is reduced in turn, and every row operation applied to a is repeated on
            // inv, so when a becomes the identity, inv holds the inverse.
            for (int col = 0; col < n; ++col)
            {
                int pivot = col;
                for (int r = col + 1; r < n; ++r)
                    if (std::abs (a[(size_t) r][(size_t) col]) > std::abs (a[(size_t) pivot][(size_t) col]))
                        pivot = r;
                // Partial pivoting brings the row with the largest entry in this column up to the
                // diagonal, which limits rounding error.
                std::swap (a[(size_t) col], a[(size_t) pivot]);
                std::swap (inv[(size_t) col], inv[(size_t) pivot]);
                const double d = a[(size_t) col][(size_t) col];
                // Only an exactly or nearly zero pivot throws; the λI added by fit keeps the
                // normal matrix away from this.
                if (std::abs (d) < 1e-300)
                    throw std::runtime_error ("singular fitting matrix");
                for (int c = 0; c < n; ++c)
                {
                    a[(size_t) col][(size_t) c] /= d;
                    inv[(size_t) col][(size_t) c] /= d;
                }
                for (int r = 0; r < n; ++r)
                {
                    if (r == col)
                        continue;
                    const double f = a[(size_t) r][(size_t) col];
                    if (f == 0.0)
                        continue;
                    for (int c = 0; c < n; ++c)
                    {
                        a[(size_t) r][(size_t) c] -= f * a[(size_t) col][(size_t) c];
                        inv[(size_t) r][(size_t) c] -= f * inv[(size_t) col][(size_t) c];
                    }
                }
            }
            // The inverse replaces the input matrix.
            a = std::move (inv);
        }
    }

    // The mean, over all ears of all measurements, of the first sample above a tenth of that ear's
    // windowed peak, in seconds from the window start. Ears whose window is silent are left out,
    // and if every ear is silent the result is 0. Example: onsets at samples 10 and 14 at 48 kHz
    // give 12 / 48000 = 0.25 ms.
    double BinauralDecoderFit::meanOnsetDelay (const MeasuredHrirSet& set)
    {
        double sum = 0.0;
        int count = 0;
        for (const auto& m : set.measurements)
            for (const auto& ear : m.ears)
            {
                const auto w = windowedResponse (set, ear);
                double peak = 0.0;
                for (const double v : w)
                    peak = std::max (peak, std::abs (v));
                for (int n = 0; n < (int) w.size(); ++n)
                    if (std::abs (w[(size_t) n]) > 0.1 * peak)
                    {
                        sum += n;
                        ++count;
                        break;
                    }
            }
        return count > 0 ? sum / count / set.sampleRate : 0.0;
    }

    std::vector<double> BinauralDecoderFit::windowedResponse (const MeasuredHrirSet& set, const std::vector<double>& ir)
    {
        // About 2.5 ms from a little before the earliest onset: the head and pinna response, short
        // enough for the decoder's 129 taps after resampling, with a half-Hann fade at its end.
        const double scale = set.sampleRate / 44100.0;
        // The lead before the onset and the window lengths are all scaled from their 44.1 kHz
        // values. At 48 kHz the length becomes round(121.9) = 122 and the fade round(26.1) = 26.
        // The start is clamped at 0.
        const int start = std::max (0, earliestOnset (set) - (int) std::lround (leadSamples * scale));
        const int length = (int) std::lround (112 * scale);
        const int fade = (int) std::lround (24 * scale);
        std::vector<double> out ((size_t) length, 0.0);
        // The loop stops at the end of the response, so a short response leaves zeros at the
        // window's end.
        for (int n = 0; n < length && start + n < (int) ir.size(); ++n)
        {
            double w = 1.0;
            if (n >= length - fade)
                w = 0.5 * (1.0 + std::cos (std::numbers::pi * (n - (length - fade) + 1) / (fade + 1)));
            out[(size_t) n] = ir[(size_t) (start + n)] * w;
        }
        return out;
    }

    BinauralDecoderFit::Result BinauralDecoderFit::fit (const MeasuredHrirSet& set, int order, double targetRate)
    {
        const int s = SphericalHarmonics::channelsForOrder (order);
        const int q = (int) set.measurements.size();
        // Bin count of a real FFT of fftSize points.
        const int bins = fftSize / 2 + 1;
        const double delay = meanOnsetDelay (set);

        // Measured spectra on the target grid, tapered to nothing between 19 and 21 kHz so that
        // the resampled set is band-limited below both rates' Nyquist frequencies.
        std::vector<std::vector<Complex>> spectra[2];
        Result result;
        for (int ear = 0; ear < 2; ++ear)
        {
            spectra[ear].assign ((size_t) bins, std::vector<Complex> ((size_t) q));
            result.diffusePower[ear].assign ((size_t) bins, 0.0);
        }
        for (int m = 0; m < q; ++m)
        {
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto ir = windowedResponse (set, set.measurements[(size_t) m].ears[ear]);
                for (int k = 0; k < bins; ++k)
                {
                    const double f = k * targetRate / fftSize;
                    double taper = 1.0;
                    if (f >= 21000.0)
                        taper = 0.0;
                    else if (f > 19000.0)
                        taper = 0.5 * (1.0 + std::cos (std::numbers::pi * (f - 19000.0) / 2000.0));
                    Complex sum = 0.0;
                    if (taper > 0.0)
                    {
                        // The DFT is evaluated directly at the target grid's frequency f against
                        // the measurement's own sample rate. This gives the source response's
                        // spectrum at exactly the frequencies of the target-rate FFT, which
                        // resamples the response without a separate step.
                        const double w = -2.0 * std::numbers::pi * f / set.sampleRate;
                        for (int n = 0; n < (int) ir.size(); ++n)
                            sum += ir[(size_t) n] * std::polar (1.0, w * n);
                    }
                    spectra[ear][(size_t) k][(size_t) m] = sum * taper;
                    // For each ear, the mean over the q directions of the tapered power in each
                    // bin.
                    result.diffusePower[ear][(size_t) k] += std::norm (sum * taper) / q;
                }
            }
        }

        // Regularised least squares: M = (YᵀY + λI)⁻¹ Yᵀ.
        std::vector<std::vector<double>> y ((size_t) q);
        for (int m = 0; m < q; ++m)
            y[(size_t) m] = SphericalHarmonics::evaluate (order, set.measurements[(size_t) m].azimuth, set.measurements[(size_t) m].elevation);
        std::vector<std::vector<double>> normal ((size_t) s, std::vector<double> ((size_t) s, 0.0));
        for (int m = 0; m < q; ++m)
            for (int i = 0; i < s; ++i)
                for (int j = 0; j < s; ++j)
                    normal[(size_t) i][(size_t) j] += y[(size_t) m][(size_t) i] * y[(size_t) m][(size_t) j];
        for (int i = 0; i < s; ++i)
            normal[(size_t) i][(size_t) i] += 0.01 * q;
        invert (normal);
        // solve is the s x q matrix (YᵀY + λI)⁻¹Yᵀ. It is built once and reused for every bin of
        // both ears.
        std::vector<std::vector<double>> solve ((size_t) s, std::vector<double> ((size_t) q, 0.0));
        for (int i = 0; i < s; ++i)
            for (int m = 0; m < q; ++m)
            {
                double v = 0.0;
                for (int j = 0; j < s; ++j)
                    v += normal[(size_t) i][(size_t) j] * y[(size_t) m][(size_t) j];
                solve[(size_t) i][(size_t) m] = v;
            }

        // Maps one value per direction to s harmonic coefficients through solve.
        const auto project = [&] (const std::vector<Complex>& target)
        {
            std::vector<Complex> c ((size_t) s);
            for (int i = 0; i < s; ++i)
            {
                Complex v = 0.0;
                for (int m = 0; m < q; ++m)
                    v += solve[(size_t) i][(size_t) m] * target[(size_t) m];
                c[(size_t) i] = v;
            }
            return c;
        };
        // Evaluates the current fit at every measured direction, keeps its phase and takes the
        // magnitude from the measurement, which gives a target that constrains magnitude only.
        const auto reconstructPhase = [&] (const std::vector<Complex>& c, const std::vector<Complex>& measured)
        {
            std::vector<Complex> target ((size_t) q);
            for (int m = 0; m < q; ++m)
            {
                Complex v = 0.0;
                for (int i = 0; i < s; ++i)
                    v += y[(size_t) m][(size_t) i] * c[(size_t) i];
                target[(size_t) m] = std::polar (std::abs (measured[(size_t) m]), std::arg (v));
            }
            return target;
        };

        result.decoder.shChannels = s;
        result.decoder.filters.assign (2, std::vector<std::vector<float>> ((size_t) s));

        std::vector<double> time ((size_t) fftSize);
        std::vector<fftw_complex> freq ((size_t) bins);
        fftw_plan inverse = fftw_plan_dft_c2r_1d (fftSize, freq.data(), time.data(), FFTW_ESTIMATE);

        for (int ear = 0; ear < 2; ++ear)
        {
            std::vector<std::vector<Complex>> coefficients ((size_t) bins);
            for (int k = 0; k < bins; ++k)
            {
                const double f = k * targetRate / fftSize;
                // The DC bin is always projected directly, so every later bin has a bin below it
                // to take phase from.
                if (f <= magnitudeCutoffHz || k == 0)
                {
                    coefficients[(size_t) k] = project (spectra[ear][(size_t) k]);
                    continue;
                }
                // The phase of the fit one bin lower, advanced by the head's mean delay, so that
                // the magnitude-fitted part arrives with the rest of the response instead of at 0.
                auto target = reconstructPhase (coefficients[(size_t) k - 1], spectra[ear][(size_t) k]);
                // A delay τ turns the phase by -2π·Δf·τ per bin of width Δf = targetRate /
                // fftSize. For example, a 100 Hz spacing and a 0.5 ms delay give -0.1π per bin.
                const auto step = std::polar (1.0, -2.0 * std::numbers::pi * targetRate / fftSize * delay);
                for (auto& v : target)
                    v *= step;
                auto c = project (target);
                // Two more rounds that alternate between taking the fit's phase and projecting
                // again bring the fitted magnitudes closer to the measured ones.
                for (int iteration = 0; iteration < 2; ++iteration)
                    c = project (reconstructPhase (c, spectra[ear][(size_t) k]));
                coefficients[(size_t) k] = std::move (c);
            }

            for (int i = 0; i < s; ++i)
            {
                for (int k = 0; k < bins; ++k)
                {
                    freq[(size_t) k][0] = coefficients[(size_t) k][(size_t) i].real();
                    // The imaginary parts at DC and Nyquist are set to zero because a real
                    // signal's spectrum is real at those two bins.
                    freq[(size_t) k][1] = (k == 0 || k == bins - 1) ? 0.0 : coefficients[(size_t) k][(size_t) i].imag();
                }
                // freq is refilled completely before each run, which matters because FFTW's
                // complex-to-real transforms may overwrite their input.
                fftw_execute (inverse);
                auto& filter = result.decoder.filters[(size_t) ear][(size_t) i];
                // Only the first maximumTaps samples are kept; the last 16 get the same kind of
                // half-Hann fade as the input window.
                const int taps = fixtures::DecoderFilters::maximumTaps;
                const int fade = 16;
                filter.assign ((size_t) taps, 0.0f);
                for (int n = 0; n < taps; ++n)
                {
                    double w = 1.0;
                    if (n >= taps - fade)
                        w = 0.5 * (1.0 + std::cos (std::numbers::pi * (n - (taps - fade) + 1) / (fade + 1)));
                    // FFTW's inverse is unnormalised, so each sample is divided by fftSize.
                    filter[(size_t) n] = (float) (time[(size_t) n] / fftSize * w);
                }
            }
        }
        // One plan bound to freq and time serves every channel of both ears and is released once
        // at the end.
        fftw_destroy_plan (inverse);
        return result;
    }
}
