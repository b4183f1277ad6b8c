#pragma once

#include "content-factory/MeasuredHrirSet.h"
#include "tools/fixtures/DecoderFilters.h"

#include <vector>

namespace factory
{
    /** Fits binaural decoder filters to a measured head: per ear and frequency, the
        spherical-harmonic coefficients whose sum reproduces the measured transfer functions of all
        directions in the least-squares sense (regularised, since the measurements leave out the
        lowest elevations). Above the magnitude cut-off only the magnitudes are fitted, the phase
        being carried over from the fit at the neighbouring lower frequency (magnitude least
        squares), because a finite order cannot follow the interaural phase there while the ear
        hardly hears it. */
    class BinauralDecoderFit
    {
    public:
        struct Result
        {
            fixtures::DecoderFilters decoder;          // at the target rate, each at most 129 taps
            /** Mean power over all directions of the windowed measured responses, per ear, on the
                fit's frequency grid (bin k is k × rate / fftSize): the ear's diffuse-field response. */
            std::vector<double> diffusePower[2];
        };

        static constexpr int fftSize = 256;
        static constexpr double magnitudeCutoffHz = 2000.0;
        /** Samples (at 44.1 kHz) kept before the earliest onset of the set. */
        static constexpr int leadSamples = 16;

        /** The decoder of the order (channels (order + 1)²) for the sample rate; the measured set
            is resampled by evaluating its spectra on the target rate's frequency grid. */
        static Result fit (const MeasuredHrirSet& set, int order, double targetRate);

        /** The measured response windowed as the fit uses it (at the set's rate). */
        static std::vector<double> windowedResponse (const MeasuredHrirSet& set, const std::vector<double>& ir);

        /** Mean onset (s) of the windowed responses over all directions and both ears: the
            delay of the head's centre, which the magnitude-only part of the fit is given. */
        static double meanOnsetDelay (const MeasuredHrirSet& set);

    private:
        BinauralDecoderFit() = delete;
    };
}
