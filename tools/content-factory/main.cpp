// Factory content generator and its check.
//
//   content-factory build --out FOLDER [--hrir FILE.sofa]
//     Writes the factory content set as an install folder: the binaural profile fitted to the
//     measured head of FILE (the SOFA library's default set when not given) and the three modelled
//     rooms with their stereo playback systems and pictures.
//
//   content-factory analyse --content FOLDER [--hrir FILE.sofa]
//     Loads the set through the product's readers and renders it with the product's prerenderer
//     at 48 kHz; prints the profile's interaural figures against the measured head and, per room,
//     the direct sound's interaural lag, the early reflections found and the decay time at 1 kHz
//     against the model, and how much louder than the input pink noise comes out of the whole
//     plug-in (its processor with the set installed, default settings, 0 dB volume, 48 kHz,
//     prerendered; K-weighted; independent noise on the two inputs, and the same noise on both;
//     at order 3, the default, and at order 5). Exits with 1 when an item does not load.

#include "content-factory/FactoryAnalysis.h"
#include "content-factory/FactoryContentSet.h"
#include "content-factory/MeasuredHrirSet.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    std::string command = args.empty() ? "" : args[0], folder, hrir = factory::MeasuredHrirSet::defaultFile();
    for (size_t i = 1; i + 1 < args.size(); i += 2)
    {
        if (args[i] == "--out" || args[i] == "--content")
            folder = args[i + 1];
        else if (args[i] == "--hrir")
            hrir = args[i + 1];
    }
    if ((command != "build" && command != "analyse") || folder.empty())
    {
        std::fprintf (stderr, "usage: content-factory build --out FOLDER [--hrir FILE.sofa]\n"
                              "       content-factory analyse --content FOLDER [--hrir FILE.sofa]\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    try
    {
        if (command == "build")
        {
            factory::FactoryContentSet::write (folder, hrir);
            return 0;
        }

        bool ok = true;
        const auto p = factory::FactoryAnalysis::analyseProfile (folder, hrir);
        ok = ok && p.loaded;
        std::printf ("profile %s: 90 deg left: ITD %.3f ms (measured %.3f ms), ILD 1-4 kHz %.1f dB (measured %.1f dB); "
                     "0 deg: ears within %.2f dB up to 8 kHz\n",
                     p.loaded ? "loaded" : "NOT LOADED", 1000.0 * p.itd, 1000.0 * p.measuredItd, p.ild, p.measuredIld, p.frontMismatch);
        for (const auto& r : factory::FactoryAnalysis::analyseRooms (folder, hrir))
        {
            ok = ok && r.loaded;
            std::printf ("room %-12s %s: direct lag L %+.3f ms, R %+.3f ms (measured head at 30 deg %.3f ms); "
                         "early reflections %d of %d; T30 %.2f s, T20 %.2f s at 1 kHz (model %.2f s); "
                         "pink noise through the plug-in %+.1f dB against the input (the same noise on both inputs %+.1f dB; "
                         "at order 5 %+.1f dB, %+.1f dB)\n",
                         r.name.c_str(), r.loaded ? "loaded" : "NOT LOADED", 1000.0 * r.lagLeft, 1000.0 * r.lagRight,
                         1000.0 * r.measuredLag, r.reflectionsFound, r.reflectionsExpected, r.t30, r.t20, r.target, r.loudness, r.loudnessSameNoise,
                         r.loudnessOrder5, r.loudnessSameNoiseOrder5);
        }
        return ok ? 0 : 1;
    }
    catch (const std::exception& error)
    {
        std::fprintf (stderr, "content-factory: %s\n", error.what());
        return 1;
    }
}
