/*
 * Geometry and acoustics of a rectangular room. volume and surfaceArea feed reverberationTime,
 * Eyring's formula with an air term from airAttenuation. loudspeakerPosition places the ±30° pair
 * around the listener. imageSources mirrors the loudspeaker over a lattice of room copies, counts
 * each image's hits on the six surfaces, and derives its direction, distance and per-band gains.
 */
#include "content-factory/ShoeboxRoomModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace factory
{
    ShoeboxRoomModel::ShoeboxRoomModel (Specification specification) : spec (std::move (specification)) {}

    double ShoeboxRoomModel::volume() const noexcept { return spec.size[0] * spec.size[1] * spec.size[2]; }

    double ShoeboxRoomModel::surfaceArea() const noexcept
    {
        return 2.0 * (spec.size[0] * spec.size[1] + spec.size[0] * spec.size[2] + spec.size[1] * spec.size[2]);
    }

    double ShoeboxRoomModel::airAttenuation (int band) noexcept
    {
        // dB per km (ISO 9613-1 at 20 °C, 50 % relative humidity), turned into an intensity
        // attenuation coefficient in 1/m.
        static constexpr BandValues decibelsPerKilometre { 0.44, 1.3, 2.7, 4.7, 9.9, 29.0, 105.0 };
        // Intensity falls as exp (-m d), which is 10 / ln 10 × m d in dB. So m is the dB per metre
        // divided by about 4.343; for example, 4.7 dB/km gives about 0.00108 per metre.
        return decibelsPerKilometre[(size_t) band] / 1000.0 / (10.0 / std::numbers::ln10);
    }

    double ShoeboxRoomModel::reverberationTime (int band) const noexcept
    {
        // Surface areas in the Specification's order: the two x walls are width × height, the y
        // walls length × height, and the floor and ceiling length × width.
        const double areas[6] = { spec.size[1] * spec.size[2], spec.size[1] * spec.size[2],
                                  spec.size[0] * spec.size[2], spec.size[0] * spec.size[2],
                                  spec.size[0] * spec.size[1], spec.size[0] * spec.size[1] };
        double absorbed = 0.0;
        for (int s = 0; s < 6; ++s)
            absorbed += areas[s] * spec.absorption[(size_t) s][(size_t) band];
        // Mean absorption weighted by surface area.
        const double mean = absorbed / surfaceArea();
        const double v = volume();
        // T = 24 ln 10 · V / (c (-S ln (1 - ᾱ) + 4 m V)). For example, V 72, S 108 and ᾱ 0.2, with
        // the air term ignored, give 55.3 × 72 / (343 × 24.1) ≈ 0.48 s.
        return 24.0 * std::numbers::ln10 * v
             / (speedOfSound * (-surfaceArea() * std::log (1.0 - mean) + 4.0 * airAttenuation (band) * v));
    }

    std::array<double, 3> ShoeboxRoomModel::loudspeakerPosition (int input) const noexcept
    {
        // Positive angles turn from +x toward +y, the listener's left, so input 0 is the left
        // loudspeaker.
        const double angle = (input == 0 ? 30.0 : -30.0) * std::numbers::pi / 180.0;
        return { spec.listener[0] + spec.loudspeakerDistance * std::cos (angle),
                 spec.listener[1] + spec.loudspeakerDistance * std::sin (angle),
                 spec.listener[2] };
    }

    std::vector<ShoeboxRoomModel::ImageSource> ShoeboxRoomModel::imageSources (int input, double maximumExtraTime) const
    {
        const auto source = loudspeakerPosition (input);
        const double direct = spec.loudspeakerDistance;
        const double maximumDistance = direct + maximumExtraTime * speedOfSound;
        std::vector<ImageSource> images;

        int limit[3];
        for (int d = 0; d < 3; ++d)
            limit[d] = (int) std::ceil (maximumDistance / (2.0 * spec.size[(size_t) d])) + 1;

        for (int nx = -limit[0]; nx <= limit[0]; ++nx)
        for (int px = 0; px < 2; ++px)
        for (int ny = -limit[1]; ny <= limit[1]; ++ny)
        for (int py = 0; py < 2; ++py)
        for (int nz = -limit[2]; nz <= limit[2]; ++nz)
        for (int pz = 0; pz < 2; ++pz)
        {
            const int n[3] = { nx, ny, nz };
            const int p[3] = { px, py, pz };
            double offset[3];
            int hits[6];
            for (int d = 0; d < 3; ++d)
            {
                // p = 1 mirrors the coordinate across the surface at 0, and n adds whole 2 × size
                // shifts. Example: n = 1, p = 1 gives 2L - x, one reflection off the far surface
                // and none off the near one. n = p = 0 in all axes is the loudspeaker itself.
                const double position = (1 - 2 * p[d]) * source[(size_t) d] + 2.0 * n[d] * spec.size[(size_t) d];
                offset[d] = position - spec.listener[(size_t) d];
                hits[2 * d] = std::abs (n[d] - p[d]);  // the surface at 0
                hits[2 * d + 1] = std::abs (n[d]);     // the surface at the far side
            }
            const double distance = std::sqrt (offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]);
            // Images beyond the path limit, and an image that coincides with the listener, are
            // skipped.
            if (distance > maximumDistance || distance < 1e-6)
                continue;

            ImageSource image;
            image.distance = distance;
            // Azimuth runs from +x toward +y, and elevation is positive above the ear plane.
            image.azimuth = std::atan2 (offset[1], offset[0]);
            image.elevation = std::atan2 (offset[2], std::hypot (offset[0], offset[1]));
            for (int s = 0; s < 6; ++s)
            {
                image.reflections += hits[s];
                if (hits[s] == 1)
                    image.surface = s;
            }
            // surface is kept only when the image has exactly one reflection, so it names a
            // first-order path's surface.
            if (image.reflections != 1)
                image.surface = -1;
            for (int b = 0; b < OctaveBands::count; ++b)
            {
                // Pressure falls as 1/r relative to the direct path, and air absorption (half the
                // intensity coefficient, for pressure) applies only to the extra path. Each
                // reflection keeps √(1 - scattering), and each hit on a surface keeps √(1 - α) of
                // that surface. The direct sound therefore has gain 1 in every band.
                double g = direct / distance * std::exp (-0.5 * airAttenuation (b) * (distance - direct))
                         * std::pow (std::sqrt (1.0 - spec.scattering), image.reflections);
                for (int s = 0; s < 6; ++s)
                    g *= std::pow (std::sqrt (1.0 - spec.absorption[(size_t) s][(size_t) b]), hits[s]);
                image.gain[(size_t) b] = g;
            }
            images.push_back (image);
        }
        // Sorted by ascending distance, so the direct sound comes first.
        std::sort (images.begin(), images.end(), [] (const ImageSource& a, const ImageSource& b) { return a.distance < b.distance; });
        return images;
    }
}
