#pragma once

#include <vector>

namespace factory
{
    /** Real spherical harmonics in the channel order of the render data (index l² + l + m for
        degree l and order m) with full three-dimensional normalisation: every function has a mean
        square of 1 over the sphere. Azimuth counts anticlockwise from the front (90° is left),
        elevation upwards from the horizontal plane; orders m < 0 carry sin(|m| azimuth). */
    class SphericalHarmonics
    {
    public:
        static int channelsForOrder (int order) noexcept { return (order + 1) * (order + 1); }

        /** The (order + 1)² values for one direction (angles in radians). */
        static std::vector<double> evaluate (int order, double azimuth, double elevation);

    private:
        SphericalHarmonics() = delete;
    };
}
