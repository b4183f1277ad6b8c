#pragma once

#include <array>
#include <vector>

namespace factory
{
    /** Seven octave bands (125 Hz to 8 kHz; the lowest reaching down to 0 Hz, the highest up to
        the Nyquist frequency) as zero-phase masks that add up to exactly 1 at every frequency, so
        that a signal split into the bands sums back to itself. */
    class OctaveBands
    {
    public:
        static constexpr int count = 7;
        static constexpr std::array<double, count> centres { 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };

        /** The band's gain at the frequency (Hz). */
        static double mask (int band, double frequency);

        /** The signal filtered by the band's mask (zero phase, padded so that nothing wraps). */
        static std::vector<double> filter (const std::vector<double>& signal, int band, double sampleRate);

        /** The signals filtered by the band masks with the given weights per band, summed: one
            forward transform per signal. Every signal has the same length. */
        static std::vector<double> shape (const std::vector<std::vector<double>>& bandSignals, double sampleRate);

    private:
        OctaveBands() = delete;
    };
}
