// Time of the content library's one-time load of all installed content over 300 generated item
// folders in the user content folder: 300 rooms, and a mix of 100 rooms, 100 headphone
// emulations (two impulse-response files each) and 100 binaural profiles (two render-data files
// each, checksums checked) beside a compensation bundle of 50 filters. Each iteration builds a new
// library and runs loadAll; the figure to read is the time per iteration and the items per second.

#include "content/OrbisonicDCLoader.h"
#include "core/ContentLoadMessages.h"
#include "tools/fixtures/ContentTreeWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace
{
    using fixtures::ContentTreeWriter;

    constexpr int itemFolders = 300;

    const juce::File benchRoot = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getChildFile ("vs-content-load-bench-" + juce::String (juce::Time::currentTimeMillis()));

    std::filesystem::path toPath (const juce::File& file)   { return file.getFullPathName().toStdString(); }

    /** The product folder of a documents folder, as the library finds it. */
    std::filesystem::path userFolder (const juce::File& documents, const char* kind)
    {
        return toPath (documents.getChildFile ("ORVANE/Venue Simulacrum").getChildFile (kind));
    }

    juce::File writeRoomsTree()
    {
        const auto documents = benchRoot.getChildFile ("rooms");

        for (int64_t id = 1; id <= itemFolders; ++id)
        {
            ContentTreeWriter::Room room;
            room.id = id;
            room.name = "Room " + std::to_string (id);
            room.sort = id;
            room.playbackSystems = { { "Stereo.json", id * 10, "Stereo", "Stereo.png", "stereo" },
                                     { "Surround.json", id * 10 + 1, "Surround", "Surround.png", "surround" } };
            ContentTreeWriter::writeRoom (userFolder (documents, "Spaces"), room);
        }

        return documents;
    }

    juce::File writeMixedTree()
    {
        const auto documents = benchRoot.getChildFile ("mixed");
        const int64_t perKind = itemFolders / 3;

        for (int64_t i = 1; i <= perKind; ++i)
        {
            ContentTreeWriter::Room room;
            room.id = i;
            room.name = "Room " + std::to_string (i);
            ContentTreeWriter::writeRoom (userFolder (documents, "Spaces"), room);

            ContentTreeWriter::Headphones headphones;
            headphones.id = 1000 + i;
            headphones.name = "Headphones " + std::to_string (i);
            headphones.length44100 = 4096;
            headphones.length48000 = 4458;
            ContentTreeWriter::writeHeadphones (userFolder (documents, "Headphones"), headphones);

            ContentTreeWriter::BinauralProfile profile;
            profile.id = 2000 + i;
            profile.name = "Profile " + std::to_string (i);
            profile.order = 3;
            ContentTreeWriter::writeBinauralProfile (userFolder (documents, "BinauralProfiles"), profile);
        }

        std::vector<int64_t> compensations;
        for (int64_t id = 1; id <= 50; ++id)
            compensations.push_back (3000 + id);
        ContentTreeWriter::writeCompensationsFolder (userFolder (documents, "Compensations"), compensations);

        return documents;
    }

    void loadAll (benchmark::State& state, const juce::File& documents)
    {
        ::setenv ("VS_DOCUMENTS_DIR", documents.getFullPathName().toRawUTF8(), 1);
        std::size_t loadedItems = 0;

        for (auto _ : state)
        {
            OrbisonicDCLoader library (nullptr);
            library.loadAll();

            loadedItems = library.getSpaces()->size() + library.getHeadphones()->size()
                        + library.getBinauralProfiles()->size();
            benchmark::DoNotOptimize (loadedItems);
        }

        if (loadedItems != (std::size_t) itemFolders || ! ContentLoadMessages::getAll().isEmpty())
            state.SkipWithError ("the generated folders did not all load");

        state.counters["items/s"] = benchmark::Counter ((double) itemFolders, benchmark::Counter::kIsIterationInvariantRate);
    }
}

int main (int argc, char** argv)
{
    // No factory folder and no favourites outside the generated trees.
    ::setenv ("VS_REGISTRY_FILE", benchRoot.getChildFile ("registry.json").getFullPathName().toRawUTF8(), 1);

    const auto rooms = writeRoomsTree();
    const auto mixed = writeMixedTree();

    benchmark::RegisterBenchmark ("LoadAll/300Rooms", [rooms] (benchmark::State& state) { loadAll (state, rooms); })
        ->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("LoadAll/300Mixed", [mixed] (benchmark::State& state) { loadAll (state, mixed); })
        ->Unit (benchmark::kMillisecond);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    benchRoot.deleteRecursively();
    return 0;
}
