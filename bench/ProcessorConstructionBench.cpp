// Time a host waits while it creates a plug-in instance: the processor's construction with the
// small factory content set installed (two rooms, the default binaural profile), against the
// construction of an instance that finds no content at all, measured alternately in one run.
// Online services are left unconfigured, as the constructor never waits for them anyway. Each
// iteration builds and destroys both; only the constructions are timed. The figures to read are
// the median construction time with content and its ratio to the empty construction, and the
// first construction in the process (run the program afresh to sample it again).

#include "plugin/OrbisonicAudioProcessor.h"
#include "tools/fixtures/ContentSet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace
{
    const juce::File benchRoot = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                     .getChildFile ("vs-construction-bench-" + juce::String (juce::Time::currentTimeMillis()));

    /** An install: its documents folder and its machine settings naming its factory folder. */
    struct Install
    {
        juce::File documents, registry;

        void use() const
        {
            ::setenv ("VS_DOCUMENTS_DIR", documents.getFullPathName().toRawUTF8(), 1);
            ::setenv ("VS_REGISTRY_FILE", registry.getFullPathName().toRawUTF8(), 1);
        }
    };

    Install makeInstall (const juce::String& name, bool withContent)
    {
        const auto folder = benchRoot.getChildFile (name);
        const auto factory = folder.getChildFile ("factory");
        factory.createDirectory();

        if (withContent)
            fixtures::ContentSet::write (factory.getFullPathName().toStdString());

        Install install { folder.getChildFile ("documents"), folder.getChildFile ("registry.json") };
        install.registry.replaceWithText ("{ \"InstallFolder\": " + juce::JSON::toString (factory.getFullPathName()) + " }");
        return install;
    }

    double constructMs (const Install& install, std::unique_ptr<OrbisonicAudioProcessor>& processor)
    {
        install.use();
        const auto start = std::chrono::steady_clock::now();
        processor = std::make_unique<OrbisonicAudioProcessor>();
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    }

    void BM_ProcessorConstruction (benchmark::State& state)
    {
        const auto empty = makeInstall ("empty", false);
        const auto withContent = makeInstall ("content", true);
        std::vector<double> emptyMs, contentMs;
        std::unique_ptr<OrbisonicAudioProcessor> processor;

        for (auto _ : state)
        {
            emptyMs.push_back (constructMs (empty, processor));
            processor.reset();

            const auto ms = constructMs (withContent, processor);
            contentMs.push_back (ms);
            state.SetIterationTime (ms / 1000.0);
            processor.reset();
        }

        // The first construction in the process pays for what the process sets up once.
        state.counters["first_ms"] = emptyMs.empty() ? 0.0 : emptyMs.front();
        state.counters["content_median_ms"] = median (contentMs);
        state.counters["empty_median_ms"] = median (emptyMs);
        state.counters["ratio_to_empty"] = median (contentMs) / std::max (1.0e-9, median (emptyMs));
    }
}

BENCHMARK (BM_ProcessorConstruction)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (30);

int main (int argc, char** argv)
{
    ::unsetenv ("VS_SERVICE_ORIGIN");
    ::unsetenv ("VS_PROBE_ENDPOINT");
    ::setenv ("VS_CACHE_DIR", benchRoot.getChildFile ("cache").getFullPathName().toRawUTF8(), 1);
    ::setenv ("VS_DATA_DIR", benchRoot.getChildFile ("data").getFullPathName().toRawUTF8(), 1);

    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    benchRoot.deleteRecursively();
    return 0;
}
