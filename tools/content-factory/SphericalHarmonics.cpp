/*
 * Evaluates real spherical harmonics up to the given order for one direction. Associated Legendre
 * values are filled per m by recurrence, then each (l, m) pair is scaled by N3D-style
 * normalisation, √((2l + 1)(2 - δm0)(l - |m|)! / (l + |m|)!), and multiplied by a cosine term for
 * m > 0 or a sine term for m < 0. Results are stored at index l² + l + m, e.g. l = 1, m = -1 at 1.
 */
#include "content-factory/SphericalHarmonics.h"

#include <cmath>

namespace factory
{
    std::vector<double> SphericalHarmonics::evaluate (int order, double azimuth, double elevation)
    {
        // With elevation rather than polar angle, sin (elevation) is the cosine of the polar
        // angle, and s is its sine.
        const double x = std::sin (elevation);
        const double s = std::cos (elevation);
        std::vector<double> values ((size_t) channelsForOrder (order), 0.0);

        // Associated Legendre functions without the Condon-Shortley phase, by the usual recurrences.
        std::vector<std::vector<double>> p ((size_t) order + 1, std::vector<double> ((size_t) order + 1, 0.0));
        double pmm = 1.0;
        for (int m = 0; m <= order; ++m)
        {
            if (m > 0)
                pmm *= (2.0 * m - 1.0) * s;
            p[(size_t) m][(size_t) m] = pmm;
            if (m + 1 <= order)
                p[(size_t) m + 1][(size_t) m] = x * (2.0 * m + 1.0) * pmm;
            for (int l = m + 2; l <= order; ++l)
                p[(size_t) l][(size_t) m] = ((2.0 * l - 1.0) * x * p[(size_t) l - 1][(size_t) m]
                                             - (l + m - 1.0) * p[(size_t) l - 2][(size_t) m]) / (l - m);
        }

        for (int l = 0; l <= order; ++l)
        {
            for (int m = -l; m <= l; ++m)
            {
                const int a = std::abs (m);
                double ratio = 1.0; // (l - |m|)! / (l + |m|)!
                // Example: l = 2, |m| = 1 divides by 2 and 3, giving 1/6 = 1! / 3!.
                for (int k = l - a + 1; k <= l + a; ++k)
                    ratio /= k;
                const double norm = std::sqrt ((2.0 * l + 1.0) * (a == 0 ? 1.0 : 2.0) * ratio);
                const double angular = m > 0 ? std::cos (a * azimuth) : (m < 0 ? std::sin (a * azimuth) : 1.0);
                values[(size_t) (l * l + l + m)] = norm * p[(size_t) l][(size_t) a] * angular;
            }
        }
        return values;
    }
}
