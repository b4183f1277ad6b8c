// Time a user waits for a change of a setting or a favourite to be written (a click in the editor,
// on the message thread), and for a favourites file to be read: a setting toggled through the
// settings handler, a favourite toggled through the favourites store in a list of 50, 500 or 2000
// (by one instance, and by two in turn, each reading the other's change afresh), and the list read
// again or by a new instance, each beside its peer: the same work as it was done before the files had
// a record of changes beside them (under the file's lock, the file read and parsed again, the one
// change applied and the whole file written atomically; for the read, the file parsed). Run in the
// folder whose disk is to be measured (the files go to a folder of their own below the system's
// temporary folder, or below $VS_BENCH_DIR). The figures to read are each one's ratio to its peer,
// printed at the end (best of the repetitions, with --benchmark_repetitions).

#include "content/ContentFolders.h"
#include "content/FavouritesStore.h"
#include "core/AtomicFileWriter.h"
#include "core/Constants.h"
#include "core/JsonFiles.h"
#include "core/XmlText.h"
#include "platform/SharedFileLock.h"
#include "plugin/PersistanceSettingsHandler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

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

    /** The peers' files, beside the real ones. */
    juce::File peerFile (const juce::File& file)
    {
        return file.getSiblingFile ("Peer" + file.getFileName());
    }

    //==============================================================================
    void settingChange (benchmark::State& state)
    {
        PersistanceSettingsHandler settings;
        settings.save();
        bool enabled = false;

        for (auto _ : state)
            settings.setTooltipsEnabled (enabled = ! enabled);
    }

    /** A setting changed as before the record: the file read to see whether it holds the value
        already, then under its lock read again, changed and written. */
    void settingChangePeer (benchmark::State& state)
    {
        const auto file = peerFile (PersistanceSettingsHandler::getDefaultFile());
        const auto key = Constants::tooltips_enabled;
        PersistanceSettingsHandler (file).save();
        bool enabled = false;

        for (auto _ : state)
        {
            juce::var values;
            loadJSONFile (file, values);
            enabled = ! enabled;

            const SharedFileLock lock (file, 50);
            loadJSONFile (file, values);
            values.getDynamicObject()->setProperty (key, enabled);
            benchmark::DoNotOptimize (saveJSONFile (file, values).wasOk());
        }
    }

    //==============================================================================
    /** A user's list of the benchmark's length, in the store's file (with its record of changes,
        which the store's first change writes) and in the peer's. */
    void makeList (benchmark::State& state, FavouritesStore& favourites)
    {
        const auto file = getFavouritesFile (dcSpace);
        file.getParentDirectory().deleteRecursively();
        file.getParentDirectory().createDirectory();

        FavouritesStore::Favourites list;

        for (juce::int64 id = 1; id <= state.range (0); ++id)
            list.emplace (id, "Room " + juce::String (id));

        file.replaceWithText (FavouritesStore::toXml (list));
        file.copyFileTo (peerFile (file));
        favourites.set (dcSpace, 100000, false, {});
    }

    void favouriteChange (benchmark::State& state)
    {
        FavouritesStore favourites;
        makeList (state, favourites);
        bool on = false;

        for (auto _ : state)
            favourites.set (dcSpace, 100000, on = ! on, "Room 100000");
    }

    /** Changes made in turn by two instances, each finding the other's change in the file (and in
        its record) to read afresh. */
    void favouriteChangeByTwo (benchmark::State& state)
    {
        FavouritesStore favourites, other;
        makeList (state, favourites);
        bool on = false;

        for (auto _ : state)
        {
            on = ! on;
            (on ? favourites : other).set (dcSpace, 100000, on, "Room 100000");
        }
    }

    /** A favourite changed as before the record: under the file's lock, the file parsed, the one
        change applied and the whole file written. */
    void favouriteChangePeer (benchmark::State& state)
    {
        FavouritesStore favourites;
        makeList (state, favourites);
        const auto file = peerFile (getFavouritesFile (dcSpace));
        bool on = false;

        for (auto _ : state)
        {
            const SharedFileLock lock (file, 50);
            const auto xml = XmlText::parseFile (file);
            auto held = FavouritesStore::fromXml (xml.get());

            if (on = ! on; on)
                held.try_emplace (100000, "Room 100000");
            else
                held.erase (100000);

            const auto text = FavouritesStore::toXml (held).toStdString();
            benchmark::DoNotOptimize (AtomicFileWriter::write (file, text.data(), text.size()).wasWritten());
        }
    }

    void favouritesLoad (benchmark::State& state)
    {
        FavouritesStore favourites;
        makeList (state, favourites);

        for (auto _ : state)
            benchmark::DoNotOptimize (favourites.load (dcSpace).size());
    }

    /** The list read by an instance that has not read it before. */
    void favouritesFirstLoad (benchmark::State& state)
    {
        FavouritesStore favourites;
        makeList (state, favourites);

        for (auto _ : state)
            benchmark::DoNotOptimize (FavouritesStore().load (dcSpace).size());
    }

    /** The list read as before the record: the file parsed. */
    void favouritesLoadPeer (benchmark::State& state)
    {
        FavouritesStore favourites;
        makeList (state, favourites);
        const auto file = peerFile (getFavouritesFile (dcSpace));

        for (auto _ : state)
        {
            const auto xml = XmlText::parseFile (file);
            benchmark::DoNotOptimize (FavouritesStore::fromXml (xml.get()).size());
        }
    }

    //==============================================================================
    /** Prints each figure's ratio to its peer's, from the best (least) time of each. */
    class RatioReporter final : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
            {
                if (run.run_type != Run::RT_Iteration || run.error_occurred)
                    continue;

                auto& best = bestTimes[run.benchmark_name()];
                const auto time = run.GetAdjustedRealTime();
                best = best == 0.0 ? time : std::min (best, time);
            }
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();
            std::printf ("\nRatio to the peer (best real time of each):\n");

            for (const auto& [name, time] : bestTimes)
            {
                auto peerName = name;
                const auto slash = peerName.find ('/');
                peerName.insert (slash == std::string::npos ? peerName.size() : slash, "Peer");

                if (const auto peer = bestTimes.find (peerName); peer != bestTimes.end() && peer->first != name)
                    std::printf ("  %-28s %.2f\n", name.c_str(), time / peer->second);
            }
        }

    private:
        std::map<std::string, double> bestTimes;
    };
}

int main (int argc, char** argv)
{
    ::setenv ("VS_DOCUMENTS_DIR", benchRoot.getFullPathName().toRawUTF8(), 1);
    ::setenv ("VS_REGISTRY_FILE", benchRoot.getChildFile ("registry.json").getFullPathName().toRawUTF8(), 1);

    // Each beside its peer, so that both meet the same state of the machine.
    benchmark::RegisterBenchmark ("SettingChange", settingChange)->Unit (benchmark::kMicrosecond);
    benchmark::RegisterBenchmark ("SettingChangePeer", settingChangePeer)->Unit (benchmark::kMicrosecond);

    for (const int length : { 50, 500, 2000 })
    {
        benchmark::RegisterBenchmark ("FavouriteChange", favouriteChange)->Arg (length)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ("FavouriteChangePeer", favouriteChangePeer)->Arg (length)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ("FavouriteChangeByTwo", favouriteChangeByTwo)->Arg (length)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ("FavouriteChangeByTwoPeer", favouriteChangePeer)->Arg (length)->Unit (benchmark::kMicrosecond);
    }

    for (const int length : { 50, 2000 })
    {
        benchmark::RegisterBenchmark ("FavouritesLoad", favouritesLoad)->Arg (length)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ("FavouritesLoadPeer", favouritesLoadPeer)->Arg (length)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ("FavouritesFirstLoad", favouritesFirstLoad)->Arg (length)->Unit (benchmark::kMicrosecond);
        benchmark::RegisterBenchmark ("FavouritesFirstLoadPeer", favouritesLoadPeer)->Arg (length)->Unit (benchmark::kMicrosecond);
    }

    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    benchRoot.deleteRecursively();
    return 0;
}
