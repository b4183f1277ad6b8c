#pragma once

#include <vector>

namespace factory
{
    /** Measurements on binaural impulse responses: interaural time and level differences,
        levels in frequency ranges, reverberation time by Schroeder's backward integration, and
        discrete reflections at expected times. */
    class ResponseAnalysis
    {
    public:
        /** How much later the right ear hears than the left (s; negative: the left ear is later),
            from the peak of the cross-correlation of both ears below about 1.4 kHz, within ±1 ms. */
        static double interauralDelay (const std::vector<double>& left, const std::vector<double>& right, double sampleRate);

        /** Level (dB) of the signal's energy between the two frequencies. */
        static double bandLevel (const std::vector<double>& signal, double sampleRate, double low, double high);

        /** Largest difference (dB) between the two signals' levels in third-octave bands from
            100 Hz up to the frequency. */
        static double largestBandDifference (const std::vector<double>& a, const std::vector<double>& b, double sampleRate, double upTo);

        /** Reverberation time (s) in the octave band, from a straight line fitted to the Schroeder
            curve between -5 dB and -5 - range dB, extrapolated to 60 dB. */
        static double decayTime (const std::vector<double>& signal, double sampleRate, int band, double range);

        /** How many of the expected delays (s after the direct sound, which is the signal's
            largest peak) hold a distinct peak: within ±0.25 ms, at least 1/30 of the direct
            sound's peak and at least twice the signal's RMS within ±2 ms. */
        static int countReflections (const std::vector<double>& signal, double sampleRate, const std::vector<double>& delays);

        /** Index of the largest absolute sample. */
        static int peakIndex (const std::vector<double>& signal);

    private:
        ResponseAnalysis() = delete;
    };
}
