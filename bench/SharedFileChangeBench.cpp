// Time a user waits for a change of a setting or a favourite to be written (a click in the editor,
// on the message thread): a setting toggled through the settings handler and a favourite toggled
// through the favourites store, each beside the peer of one atomic write of the same file's text
// (the least that a change written to the disk costs). Run in the folder whose disk is to be
// measured (the files go to a folder of their own below the system's temporary folder, or below
// $VS_BENCH_DIR). The figures to read are each change's time and its ratio to the peer.

#include "content/ContentFolders.h"
#include "content/FavouritesStore.h"
#include "core/AtomicFileWriter.h"
#include "plugin/PersistanceSettingsHandler.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    juce::File benchFolder()
    {
        const auto* chosen = std::getenv ("VS_BENCH_DIR");
        const auto base = chosen != nullptr ? juce::File (juce::String::fromUTF8 (chosen))
                                            : juce::File::getSpecialLocation (juce::File::tempDirectory);
        return base.getChildFile ("vs-shared-file-bench-" + juce::String (juce::Time::currentTimeMillis()));
    }

    const juce::File benchRoot = benchFolder();

    void settingChange (benchmark::State& state)
    {
        PersistanceSettingsHandler settings;
        settings.save();
        bool enabled = false;

        for (auto _ : state)
            settings.setTooltipsEnabled (enabled = ! enabled);
    }

    void favouriteChange (benchmark::State& state)
    {
        FavouritesStore favourites;

        // A user's list of some length.
        for (juce::int64 id = 1; id <= 50; ++id)
            favourites.set (dcSpace, id, true, "Room " + juce::String (id));

        bool on = false;

        for (auto _ : state)
            favourites.set (dcSpace, 100, on = ! on, "Room 100");
    }

    /** One atomic write of the text that the file holds: the peer. */
    void atomicWritePeer (benchmark::State& state, const juce::File& file)
    {
        const auto text = file.loadFileAsString().toStdString();

        for (auto _ : state)
            benchmark::DoNotOptimize (AtomicFileWriter::write (file.getSiblingFile ("Peer"), text.data(), text.size()).wasWritten());
    }
}

int main (int argc, char** argv)
{
    ::setenv ("VS_DOCUMENTS_DIR", benchRoot.getFullPathName().toRawUTF8(), 1);
    ::setenv ("VS_REGISTRY_FILE", benchRoot.getChildFile ("registry.json").getFullPathName().toRawUTF8(), 1);

    benchmark::RegisterBenchmark ("SettingChange", settingChange)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("SettingsFileWritePeer", [] (benchmark::State& state)
                                  { atomicWritePeer (state, PersistanceSettingsHandler::getDefaultFile()); })->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("FavouriteChange", favouriteChange)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("FavouritesFileWritePeer", [] (benchmark::State& state)
                                  { atomicWritePeer (state, getFavouritesFile (dcSpace)); })->Unit (benchmark::kMicrosecond);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    benchRoot.deleteRecursively();
    return 0;
}
