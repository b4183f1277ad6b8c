// Time of saving the rooms' favourites file with 5 000 to 40 000 entries, beside a peer that
// builds the same XML text by appending each child to the root (which walks the list of children
// every time). The figure to read is the time per entry: it stays flat for the save as the entries
// grow eightfold, while the appending peer's grows with the number of entries.

#include "content/ContentFolders.h"
#include "content/OrbisonicDCLoader.h"
#include "core/Constants.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
    const juce::File benchRoot = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getChildFile ("vs-favourites-bench-" + juce::String (juce::Time::currentTimeMillis()));

    std::string favouritesText (int entries)
    {
        std::string text = "<Favourites>";
        for (int i = 0; i < entries; ++i)
            text += "<fav" + std::to_string (i) + " ID=\"" + std::to_string (1000 + i) + "\" Name=\"Room " + std::to_string (i) + "\"/>";
        return text + "</Favourites>";
    }

    void saveFavourites (benchmark::State& state)
    {
        const auto entries = (int) state.range (0);
        const auto text = favouritesText (entries);
        const auto file = getFavouritesFile (dcSpace);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (text.data(), text.size());

        OrbisonicDCLoader library (nullptr);
        library.loadFavourites (dcSpace);

        if (! library.isSpaceFavourite (1000 + entries - 1))
            state.SkipWithError ("the favourites file did not load");

        for (auto _ : state)
            benchmark::DoNotOptimize (library.saveFavourites (dcSpace));

        state.counters["per entry"] = benchmark::Counter ((double) entries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    void appendingPeer (benchmark::State& state)
    {
        const auto entries = (int) state.range (0);

        for (auto _ : state)
        {
            juce::XmlElement root (Constants::Favourites.toString());

            for (int i = 0; i < entries; ++i)
            {
                auto* child = root.createNewChildElement (Constants::fav.toString() + juce::String (i));
                child->setAttribute (Constants::ID, juce::String (1000 + i));
                child->setAttribute (Constants::Name, "Room " + juce::String (i));
            }

            benchmark::DoNotOptimize (root.toString());
        }

        state.counters["per entry"] = benchmark::Counter ((double) entries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
}

int main (int argc, char** argv)
{
    ::setenv ("VS_DOCUMENTS_DIR", benchRoot.getFullPathName().toRawUTF8(), 1);
    ::setenv ("VS_REGISTRY_FILE", benchRoot.getChildFile ("registry.json").getFullPathName().toRawUTF8(), 1);

    for (const auto& [name, function] : { std::pair { "SaveFavourites", &saveFavourites }, std::pair { "AppendingPeer", &appendingPeer } })
        benchmark::RegisterBenchmark (name, function)
            ->Arg (5000)->Arg (10000)->Arg (20000)->Arg (40000)->Unit (benchmark::kMillisecond);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    benchRoot.deleteRecursively();
    return 0;
}
