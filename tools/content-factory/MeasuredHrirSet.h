#pragma once

#include <string>
#include <vector>

namespace factory
{
    /** The head-related impulse responses of a measured head, read from a SOFA file: one
        direction (azimuth anticlockwise from the front, elevation up, radians) and one response
        per ear for every measurement, at the file's sample rate. */
    class MeasuredHrirSet
    {
    public:
        struct Measurement
        {
            double azimuth = 0.0;
            double elevation = 0.0;
            std::vector<double> ears[2]; // left, right
        };

        /** The data set that the system's SOFA library ships as its default. */
        static std::string defaultFile();

        /** Reads the file; throws std::runtime_error with the reason when it cannot. */
        static MeasuredHrirSet load (const std::string& file);

        /** The measurement nearest to the direction (radians). */
        const Measurement& nearest (double azimuth, double elevation) const;

        double sampleRate = 0.0;
        std::vector<Measurement> measurements;
    };
}
