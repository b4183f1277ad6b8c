#pragma once

#include "content-factory/OctaveBands.h"

#include <array>
#include <string>
#include <vector>

namespace factory
{
    /** A rectangular room with a listener facing the +x direction (y to the left, z up) and a
        stereo pair of loudspeakers at ±30° in the horizontal plane of the ears: its reverberation
        time per octave band (Eyring, with air absorption) and its image sources (Allen and
        Berkley) with their per-band gains from the wall absorption, air absorption and distance. */
    class ShoeboxRoomModel
    {
    public:
        using BandValues = std::array<double, OctaveBands::count>;

        /** Surfaces in the order x = 0 (behind), x = length (front), y = 0 (right), y = width
            (left), z = 0 (floor), z = height (ceiling). */
        struct Specification
        {
            std::string name;
            std::array<double, 3> size {};       // length (x), width (y), height (z), metres
            std::array<double, 3> listener {};   // ear position, metres
            double loudspeakerDistance = 2.0;    // metres from the listener
            std::array<BandValues, 6> absorption {};
            double earlyTime = 0.08;             // seconds of image sources after the direct sound
            double scattering = 0.1;             // share of the energy each reflection scatters out of the specular path
        };

        struct ImageSource
        {
            double distance = 0.0;    // metres
            double azimuth = 0.0;     // radians, as seen by the listener
            double elevation = 0.0;
            int reflections = 0;
            int surface = -1;         // the surface of a first-order reflection, else -1
            BandValues gain {};       // specular pressure gain, direct sound of the loudspeaker = 1
        };

        static constexpr double speedOfSound = 343.0;

        explicit ShoeboxRoomModel (Specification specification);

        const Specification& specification() const noexcept { return spec; }
        double volume() const noexcept;
        double surfaceArea() const noexcept;

        /** Intensity attenuation of air (1/m) at 20 °C and 50 % relative humidity. */
        static double airAttenuation (int band) noexcept;

        /** Eyring's reverberation time (s) of the band, with the air's absorption. */
        double reverberationTime (int band) const noexcept;

        /** Position of the loudspeaker of input 0 (left, +30°) or 1 (right, -30°). */
        std::array<double, 3> loudspeakerPosition (int input) const noexcept;

        /** The loudspeaker's direct sound and its images whose path is at most the direct path
            plus maximumExtraTime × speed of sound, sorted by distance. */
        std::vector<ImageSource> imageSources (int input, double maximumExtraTime) const;

    private:
        Specification spec;
    };
}
