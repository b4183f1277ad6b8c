// The cost of the first block after a bypass beside the blocks that follow it, through the whole
// plug-in (its processor's processBlock, as a host calls it): the factory set's Hall (responses of
// 98,048 samples) plays from its prerendered responses or in real time, at order 3 or 5, at every
// supported host rate (44.1 to 192 kHz) with blocks of 32, 64 and 512 samples. The set is
// generated into a scratch folder first (about 15 s), or taken from --content FOLDER.
//
// Each iteration plays the room, bypasses it for half a second and returns: "host" cells bypass
// through the host's bypass (processBlockBypassed), "switch" cells through the plug-in's own on/off
// switch ("PluginState"). Every block is timed on the thread's CPU clock (CLOCK_THREAD_CPUTIME_ID),
// so time the thread spends preempted does not count; a busy machine still shows as cache misses
// (most of all in a block that follows a pause of the engine), so the machine's load average is
// printed before and after the run. Blocks follow each other at once, or with --paced at the pace of
// real time, as a host plays them (the thread sleeps until each block is due, and other processes
// run meanwhile). Per cell, each the median over the iterations:
//   return_us            the first block after the bypass (the benchmark's time is its mean)
//   following_us         the mean of the blocks of the 0.1 s after it
//   ratio                return_us / following_us
//   worst_following_us   the costliest of those blocks
//   standing_us          the mean of the bypassed blocks once the bypass has faded in (0.1 s on):
//                        the engine stands still, and they return it to silence a share each
//   standing_p99_us      the 99th percentile of them (on a virtual machine the thread's clock
//                        also counts time the host takes the processor away, so their worst is noise)
//
// Run it pinned, e.g.: taskset -c 3 ./build/bench/BypassReturnBench [--content FOLDER] [--paced]
//   [--benchmark_filter=host/192000] (names: kind/rate/block/mode)

#include "bench/BlockSource.h"
#include "content-factory/FactoryContentSet.h"
#include "content-factory/MeasuredHrirSet.h"
#include "plugin/OrbisonicAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
    constexpr double bypassSeconds = 0.5, fadeSeconds = 0.1, followingSeconds = 0.1, settleSeconds = 0.3;
    constexpr int iterations = 9;
    bool paced = false;

    enum class Kind { host, onOffSwitch };

    struct Cell
    {
        Kind kind;
        double rate;
        int blockSize;
        bool realTime;
        int order;
    };

    std::string loadAverage()
    {
        double load[3] {};
        if (getloadavg (load, 3) != 3)
            return "unknown";
        char text[64];
        std::snprintf (text, sizeof (text), "%.2f %.2f %.2f", load[0], load[1], load[2]);
        return text;
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    }

    //==============================================================================================
    /** The scratch folders of the run: documents, cache, machine settings naming the factory set. */
    struct Install
    {
        const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                    .getChildFile ("vs-bypass-return-bench-" + juce::String (juce::Time::currentTimeMillis()));

        void use (const juce::File& content) const
        {
            const auto registry = root.getChildFile ("registry.json");
            root.createDirectory();
            registry.replaceWithText ("{ \"InstallFolder\": " + juce::JSON::toString (content.getFullPathName()) + " }");

            ::unsetenv ("VS_SERVICE_ORIGIN");
            ::unsetenv ("VS_PROBE_ENDPOINT");
            ::setenv ("VS_REGISTRY_FILE", registry.getFullPathName().toRawUTF8(), 1);
            ::setenv ("VS_DOCUMENTS_DIR", root.getChildFile ("documents").getFullPathName().toRawUTF8(), 1);
            ::setenv ("VS_CACHE_DIR", root.getChildFile ("cache").getFullPathName().toRawUTF8(), 1);
            ::setenv ("VS_DATA_DIR", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        }

        ~Install() { root.deleteRecursively(); }
    };

    juce::int64 hallId = 0;

    /** The processor of the current host rate: built with the factory set installed, the Hall
        selected, prepared for the block size and switched to the render mode with its load done. */
    struct Session
    {
        std::unique_ptr<OrbisonicAudioProcessor> processor;
        double rate = 0.0;
        int blockSize = 0;

        OrbisonicAudioProcessor& prepare (const Cell& cell)
        {
            if (processor == nullptr || rate != cell.rate)
            {
                processor.reset();
                processor = std::make_unique<OrbisonicAudioProcessor>();
                rate = cell.rate;
                blockSize = 0;
                processor->selectSpace (hallId);
            }

            if (blockSize != cell.blockSize)
            {
                blockSize = cell.blockSize;
                processor->prepareToPlay (rate, blockSize);
            }

            processor->setSpatialEngineOn (cell.realTime);
            processor->setSpatialEngineOrder (cell.order);

            if (! processor->getAudioPath().getSpatialWrapper().waitForLoad (120000))
                std::fprintf (stderr, "the Hall did not load within two minutes\n");

            return *processor;
        }
    };

    Session session;

    void setSwitch (OrbisonicAudioProcessor& processor, bool on)
    {
        processor.parameters.getParameter ("PluginState")->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    //==============================================================================================
    struct Figures
    {
        std::vector<double> returns, following, worstFollowing, standing, standingP99;
    };

    void returnFromBypass (benchmark::State& state, Cell cell)
    {
        auto& processor = session.prepare (cell);
        bench::BlockSource source (cell.rate, cell.blockSize, paced);
        const bool host = cell.kind == Kind::host;

        // Every fade and load of the set-up is over.
        for (int i = source.blocksOf (1.5); --i >= 0;)
            source.process (processor);

        Figures figures;
        for (auto _ : state)
        {
            if (! host)
                setSwitch (processor, false);

            // The bypass fades in, then the engine stands still.
            for (int i = source.blocksOf (fadeSeconds); --i >= 0;)
                source.process (processor, host);

            std::vector<double> standing ((size_t) source.blocksOf (bypassSeconds - fadeSeconds));
            for (auto& time : standing)
                time = source.run (processor, host);

            if (! host)
                setSwitch (processor, true);

            const auto returnBlock = source.run (processor);
            double sum = 0.0, worst = 0.0;
            const auto count = source.blocksOf (followingSeconds);
            for (int i = 0; i < count; ++i)
            {
                const auto time = source.run (processor);
                sum += time;
                worst = std::max (worst, time);
            }

            figures.returns.push_back (returnBlock);
            figures.following.push_back (sum / count);
            figures.worstFollowing.push_back (worst);
            double standingSum = 0.0;
            for (const auto time : standing)
                standingSum += time;
            figures.standing.push_back (standingSum / (double) standing.size());
            std::sort (standing.begin(), standing.end());
            figures.standingP99.push_back (standing[standing.size() * 99 / 100]);
            state.SetIterationTime (returnBlock * 1.0e-6);

            for (int i = source.blocksOf (settleSeconds); --i >= 0;)
                source.process (processor);
        }

        state.counters["return_us"] = median (figures.returns);
        state.counters["following_us"] = median (figures.following);
        state.counters["ratio"] = median (figures.returns) / std::max (1.0e-9, median (figures.following));
        state.counters["worst_following_us"] = median (figures.worstFollowing);
        state.counters["standing_us"] = median (figures.standing);
        state.counters["standing_p99_us"] = median (figures.standingP99);
    }

    void registerCells()
    {
        for (const auto kind : { Kind::host, Kind::onOffSwitch })
            for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
                for (const int blockSize : { 32, 64, 512 })
                    for (const bool realTime : { false, true })
                        for (const int order : { 3, 5 })
                        {
                            const Cell cell { kind, rate, blockSize, realTime, order };
                            const auto name = std::string (kind == Kind::host ? "host" : "switch") + "/" + std::to_string ((int) rate)
                                            + "/" + std::to_string (blockSize) + "/" + (realTime ? "realtime" : "prerendered")
                                            + "-order" + std::to_string (order);
                            benchmark::RegisterBenchmark (name.c_str(), returnFromBypass, cell)
                                ->UseManualTime()->Unit (benchmark::kMicrosecond)->Iterations (iterations);
                        }
    }
}

int main (int argc, char** argv)
{
    juce::File content;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i)
    {
        if (std::string (argv[i]) == "--content" && i + 1 < argc)
            content = juce::File (argv[++i]);
        else if (std::string (argv[i]) == "--paced")
            paced = true;
        else
            arguments.push_back (argv[i]);
    }

    juce::ScopedJuceInitialiser_GUI framework;
    Install install;

    if (content == juce::File())
    {
        content = install.root.getChildFile ("factory");
        std::printf ("Generating the factory set into %s\n", content.getFullPathName().toRawUTF8());
        std::fflush (stdout);
        factory::FactoryContentSet::write (content.getFullPathName().toStdString(), factory::MeasuredHrirSet::defaultFile());
    }

    for (const auto& room : factory::FactoryContentSet::rooms())
        if (room.name == "Hall")
            hallId = room.id;

    install.use (content);
    registerCells();

    auto argumentCount = (int) arguments.size();
    benchmark::AddCustomContext ("clock", "thread CPU time of each block (CLOCK_THREAD_CPUTIME_ID)");
    benchmark::AddCustomContext ("blocks", paced ? "at the pace of real time" : "one after the other at once");
    benchmark::AddCustomContext ("load_average_before", loadAverage());
    benchmark::Initialize (&argumentCount, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf ("Load average after the run: %s\n", loadAverage().c_str());

    session.processor.reset();
    return 0;
}
