// Steady-state cost per sample of the two convolution effects (stereo, 48 kHz, blocks of 512) with
// 2048- and 8192-tap responses, against the framework's convolution with the same response at zero
// latency and at its smallest non-zero latency. Prints the cost per sample of each at the end.

#include "plugin/HeadphoneCompensationDSP.h"
#include "plugin/HeadphoneSimulationDSP.h"
#include "tests/support/OrbisonicDCLoaderTestAccess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr juce::int64 itemId = 1;

    // Fills every channel with uniform noise in [-0.5, 0.5) from a fixed seed, so each run and
    // each benchmark sees the same samples for the same seed.
    void fillWithNoise (juce::AudioBuffer<float>& buffer, unsigned seed)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, distribution (generator));
    }

    /** A decaying noise response of the given length. */
    std::shared_ptr<const juce::AudioBuffer<float>> makeResponse (int taps)
    {
        // One channel of noise from seed 1, so both effects and both framework runs with the same
        // tap count get identical responses.
        auto response = std::make_shared<juce::AudioBuffer<float>> (1, taps);
        fillWithNoise (*response, 1);

        // Each tap is scaled by exp(-4 i / taps): the first stays whole and the last is scaled by
        // about e^-4, roughly 0.018, whether the length is 2048 or 8192.
        for (int i = 0; i < taps; ++i)
            response->setSample (0, i, response->getSample (0, i) * std::exp (-4.0f * (float) i / (float) taps));

        // The first tap is set to 1 so the response begins with a unit impulse above the decaying
        // noise.
        response->setSample (0, 0, 1.0f);
        return response;
    }

    void setSampleCounters (benchmark::State& state)
    {
        // One iteration processes one block, so 512 samples per iteration; with kIsRate and
        // kInvert the per_sample counter reports time divided by samples rather than samples per
        // second.
        const auto samples = (double) state.iterations() * blockSize;
        state.SetItemsProcessed ((int64_t) samples);
        state.counters["per_sample"] = benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /** Runs blocks of noise through process until the timing loop ends. */
    template <typename Process>
    void runBlocks (benchmark::State& state, Process&& process)
    {
        juce::AudioBuffer<float> input (2, blockSize), block (2, blockSize);
        fillWithNoise (input, 2);

        for (auto _ : state)
        {
            // Each iteration starts again from the same noise rather than processing its own
            // output; the copy is inside the timed loop for every benchmark alike.
            block.makeCopyOf (input, true);
            juce::dsp::AudioBlock<float> audio (block);
            process (juce::dsp::ProcessContextReplacing<float> (audio));
            // These two calls keep the compiler from dropping the processing, whose result is
            // otherwise never read.
            benchmark::DoNotOptimize (block.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        setSampleCounters (state);
    }

    /** An effect with its item selected and every change over. */
    template <typename Effect, typename Store>
    void effectSteadyState (benchmark::State& state, Store&& store)
    {
        // The library is built without loadAll; store places the single generated item into it
        // directly through the test access.
        OrbisonicDCLoader library (nullptr);
        const auto response = makeResponse ((int) state.range (0));
        store (library, response);

        // The effect is given the library and prepared before the item is selected, so the
        // selection is made on a prepared effect.
        Effect effect;
        effect.setContentLoader (&library);
        effect.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        effect.setSelectedId (itemId);

        juce::AudioBuffer<float> warmUp (2, blockSize);
        // sampleRate / blockSize is 93.75, truncated to 93 silent blocks, about one second of
        // audio processed before timing begins.
        for (int i = 0; i < (int) (sampleRate / blockSize); ++i)
        {
            // Processing replaces the buffer in place, so it is cleared before each warm-up block.
            warmUp.clear();
            juce::dsp::AudioBlock<float> audio (warmUp);
            effect.process (juce::dsp::ProcessContextReplacing<float> (audio));
        }

        runBlocks (state, [&] (const juce::dsp::ProcessContextReplacing<float>& context) { effect.process (context); });
    }

    void emulation (benchmark::State& state)
    {
        effectSteadyState<HeadphoneSimulationDSP> (state, [] (OrbisonicDCLoader& library, auto response)
        {
            LoadedHeadphones item;
            item.description.ID = itemId;
            // Both sample-rate slots share the same response, so the effect finds it whichever
            // slot it reads.
            item.impulseResponse44100 = item.impulseResponse48000 = response;
            OrbisonicDCLoaderTestAccess::storeHeadphones (library, std::move (item));
        });
    }

    void compensation (benchmark::State& state)
    {
        effectSteadyState<HeadphoneCompensationDSP> (state, [] (OrbisonicDCLoader& library, auto response)
        {
            LoadedHeadphoneCompensation item;
            item.description.ID = itemId;
            item.filter44100 = item.filter48000 = response;
            OrbisonicDCLoaderTestAccess::storeCompensation (library, std::move (item));
        });
    }

    /** The framework's convolution with the response installed (it loads on its own thread). */
    void framework (benchmark::State& state, int latency)
    {
        const auto response = makeResponse ((int) state.range (0));
        // The Latency argument picks the framework's mode: 0 for zero latency, 64 for the smallest
        // non-zero latency.
        juce::dsp::Convolution convolution { juce::dsp::Convolution::Latency { latency } };
        convolution.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        // A copy of the response is handed over; Trim::no and Normalise::no keep every tap, so the
        // loaded size can be compared with the tap count below.
        convolution.loadImpulseResponse (juce::AudioBuffer<float> (*response), sampleRate, juce::dsp::Convolution::Stereo::no,
                                         juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

        juce::AudioBuffer<float> warmUp (2, blockSize);
        // Waits up to 1000 rounds of 2 ms (about two seconds) for the loaded size to equal the tap
        // count, calling process between waits; if it never matches, the loop ends and timing
        // proceeds anyway.
        for (int i = 0; i < 1000 && convolution.getCurrentIRSize() != response->getNumSamples(); ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            juce::dsp::AudioBlock<float> audio (warmUp);
            convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
        }

        // The same 93 blocks of warm-up as the effects get, once the response is in place.
        for (int i = 0; i < (int) (sampleRate / blockSize); ++i)
        {
            juce::dsp::AudioBlock<float> audio (warmUp);
            convolution.process (juce::dsp::ProcessContextReplacing<float> (audio));
        }

        runBlocks (state, [&] (const juce::dsp::ProcessContextReplacing<float>& context) { convolution.process (context); });
    }

    void frameworkZeroLatency (benchmark::State& state)     { framework (state, 0); }
    void frameworkLatency64 (benchmark::State& state)       { framework (state, 64); }

    /** The console report, then the cost per sample of each run in nanoseconds. */
    class PerSampleReporter final : public benchmark::ConsoleReporter
    {
    public:
        // Only iteration runs are kept, not aggregates; the adjusted real time per iteration is in
        // nanoseconds here because no benchmark sets a unit, so dividing by 512 gives the cost per
        // sample, keyed by names such as Emulation/2048.
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
                if (run.run_type == Run::RT_Iteration)
                    perSample[run.benchmark_name()] = run.GetAdjustedRealTime() / blockSize;
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();
            std::printf ("Cost per stereo sample at 48 kHz, blocks of %d:\n", blockSize);

            // The map prints the runs in alphabetical order of name, after the usual console
            // report.
            for (const auto& [name, nanoseconds] : perSample)
                std::printf ("  %-28s %7.2f ns\n", name.c_str(), nanoseconds);
        }

    private:
        std::map<std::string, double> perSample;
    };
}

// Each Arg becomes state.range(0), the tap count of the response.
BENCHMARK (emulation)->Name ("Emulation")->Arg (2048)->Arg (8192);
BENCHMARK (compensation)->Name ("Compensation")->Arg (2048)->Arg (8192);
BENCHMARK (frameworkZeroLatency)->Name ("FrameworkZeroLatency")->Arg (2048)->Arg (8192);
BENCHMARK (frameworkLatency64)->Name ("FrameworkLatency64")->Arg (2048)->Arg (8192);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    PerSampleReporter reporter;
    // Runs are passed to the custom reporter so the per-sample table is printed at the end.
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
