/*
 * Reads a SOFA file through libmysofa into plain vectors, with each measurement's direction
 * converted to radians, and finds the measurement closest to a direction on the sphere. load holds
 * the library's handle only while it copies the data, and frees it on every way out, including
 * both failure checks.
 */
#include "content-factory/MeasuredHrirSet.h"

#include <mysofa.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <stdexcept>

namespace factory
{
    std::string MeasuredHrirSet::defaultFile()
    {
        // The first path that exists wins; when neither exists the first is returned anyway, so
        // load then reports the missing file.
        for (const auto* candidate : { "/usr/share/libmysofa/default.sofa", "/usr/local/share/libmysofa/default.sofa" })
            if (std::filesystem::exists (candidate))
                return candidate;
        return "/usr/share/libmysofa/default.sofa";
    }

    MeasuredHrirSet MeasuredHrirSet::load (const std::string& file)
    {
        int error = 0;
        MYSOFA_HRTF* hrtf = mysofa_load (file.c_str(), &error);
        if (hrtf == nullptr || error != MYSOFA_OK)
        {
            if (hrtf != nullptr)
                mysofa_free (hrtf);
            throw std::runtime_error ("cannot read the measured head responses " + file + " (error " + std::to_string (error) + ")");
        }

        MeasuredHrirSet set;
        // Requires two receivers, a nonzero response length, a sample rate, and three coordinates
        // per measurement; the loop below indexes SourcePosition by 3*m and DataIR by these sizes.
        if (hrtf->R != 2 || hrtf->N == 0 || hrtf->DataSamplingRate.elements < 1 || hrtf->SourcePosition.elements < hrtf->M * 3)
        {
            mysofa_free (hrtf);
            throw std::runtime_error ("unexpected layout of " + file);
        }

        // Converts SourcePosition to spherical form, whose first two values per measurement are
        // read below as azimuth and elevation in degrees.
        mysofa_tospherical (hrtf);
        set.sampleRate = hrtf->DataSamplingRate.values[0];
        const double toRadians = std::numbers::pi / 180.0;
        for (unsigned m = 0; m < hrtf->M; ++m)
        {
            Measurement measurement;
            measurement.azimuth = hrtf->SourcePosition.values[3 * m] * toRadians;
            measurement.elevation = hrtf->SourcePosition.values[3 * m + 1] * toRadians;
            for (unsigned ear = 0; ear < 2; ++ear)
            {
                // DataIR is stored measurement by measurement, then ear by ear, each N samples
                // long: the right ear of measurement 3 starts at (3*2 + 1)*N.
                const float* ir = hrtf->DataIR.values + ((size_t) m * 2 + ear) * hrtf->N;
                measurement.ears[ear].assign (ir, ir + hrtf->N);
            }
            set.measurements.push_back (std::move (measurement));
        }
        mysofa_free (hrtf);
        return set;
    }

    const MeasuredHrirSet::Measurement& MeasuredHrirSet::nearest (double azimuth, double elevation) const
    {
        // front() requires at least one measurement; a cosine never falls below -1, so the start
        // value of -2 is replaced by the first measurement.
        const auto* best = &measurements.front();
        double bestCosine = -2.0;
        for (const auto& m : measurements)
        {
            // Spherical law of cosines: the largest cosine marks the smallest great-circle angle;
            // on ties the earlier measurement is kept.
            const double cosine = std::sin (elevation) * std::sin (m.elevation)
                                + std::cos (elevation) * std::cos (m.elevation) * std::cos (azimuth - m.azimuth);
            if (cosine > bestCosine)
            {
                bestCosine = cosine;
                best = &m;
            }
        }
        return *best;
    }
}
