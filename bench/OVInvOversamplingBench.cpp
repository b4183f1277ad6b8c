// Cost of a down-and-up round trip through the inverted oversampler per host sample, at 96 kHz
// (one stage) and 192 kHz (two stages), against the framework's oversampler with the same filters
// run in its own direction (up, then down). Prints the ratio framework / ours at the end.

#include "engine/OVInvOversampling.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>

namespace
{
    // The host block has 512 samples; both benchmarks count cost against these host samples.
    constexpr int hostBlockSize = 512;
    constexpr int numChannels = 2;

    void fillWithNoise (juce::AudioBuffer<float>& buffer)
    {
        std::mt19937 generator (1);
        std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, distribution (generator));
    }

    // Items are counted in host samples, 512 per iteration, for both benchmarks, even though the
    // framework's loop is fed engine-rate blocks.
    void setHostSampleCounters (benchmark::State& state)
    {
        const auto hostSamples = static_cast<double> (state.iterations()) * hostBlockSize;
        state.SetItemsProcessed (static_cast<int64_t> (hostSamples));
    }

    void invertedRoundTrip (benchmark::State& state)
    {
        // state.range(0) is the number of half-band stages: 1 for 96 kHz, 2 for 192 kHz.
        const auto stages = static_cast<size_t> (state.range (0));
        OVInvOversampling<float> oversampler (numChannels);
        oversampler.addHalfBandStages (stages);
        oversampler.initProcessing (hostBlockSize);

        juce::AudioBuffer<float> input (numChannels, hostBlockSize), host (numChannels, hostBlockSize);
        fillWithNoise (input);

        for (auto _ : state)
        {
            host.makeCopyOf (input, true);
            auto hostBlock = juce::dsp::AudioBlock<float> (host);
            // Down takes the host block to the engine rate and returns that block; up then writes
            // back into the same host block.
            auto engineBlock = oversampler.processSamplesDown (hostBlock);
            benchmark::DoNotOptimize (engineBlock.getChannelPointer (0));
            oversampler.processSamplesUp (hostBlock);
            benchmark::ClobberMemory();
        }

        setHostSampleCounters (state);
    }

    void frameworkRoundTrip (benchmark::State& state)
    {
        const auto stages = static_cast<size_t> (state.range (0));
        // For one stage this is 512 >> 1 = 256 engine samples, for two 128, so the framework's
        // upsampling yields the same 512 host samples as our round trip.
        const auto engineBlockSize = hostBlockSize >> stages;
        // The stages argument is the framework's power-of-two factor; the last two false arguments
        // turn off maximum quality and integer latency.
        juce::dsp::Oversampling<float> oversampler (numChannels, stages,
                                                    juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, false, false);
        oversampler.initProcessing (static_cast<size_t> (engineBlockSize));

        juce::AudioBuffer<float> input (numChannels, engineBlockSize), engine (numChannels, engineBlockSize);
        fillWithNoise (input);

        for (auto _ : state)
        {
            engine.makeCopyOf (input, true);
            auto engineBlock = juce::dsp::AudioBlock<float> (engine);
            auto hostBlock = oversampler.processSamplesUp (engineBlock);
            benchmark::DoNotOptimize (hostBlock.getChannelPointer (0));
            // Down writes its result back into the engine block it was given.
            oversampler.processSamplesDown (engineBlock);
            benchmark::ClobberMemory();
        }

        setHostSampleCounters (state);
    }

    /** The console report, plus the framework / ours time ratio per host rate at the end. */
    class RatioReporter final : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            // Only iteration runs are stored; adjusted real time divided by 512 gives nanoseconds
            // per host sample, keyed by names such as InvertedRoundTrip/1.
            for (const auto& run : runs)
                if (run.run_type == Run::RT_Iteration)
                    perHostSample[run.benchmark_name()] = run.GetAdjustedRealTime() / hostBlockSize;
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();

            // Stage counts map to the names' "/1" and "/2" suffixes and to the host rates printed.
            for (const auto& [stages, rate] : { std::pair { 1, "96 kHz" }, std::pair { 2, "192 kHz" } })
            {
                const auto suffix = "/" + std::to_string (stages);
                const auto ours = perHostSample.find ("InvertedRoundTrip" + suffix);
                const auto framework = perHostSample.find ("FrameworkRoundTrip" + suffix);

                // A line is printed only when both runs are present (a filter may have skipped
                // one) and ours is non-zero, which avoids dividing by zero; a ratio above 1 means
                // ours took less time.
                if (ours != perHostSample.end() && framework != perHostSample.end() && ours->second > 0.0)
                    std::printf ("%s round trip per host sample: ours %.2f ns, framework %.2f ns, framework / ours = %.2f\n",
                                 rate, ours->second, framework->second, framework->second / ours->second);
            }
        }

    private:
        std::map<std::string, double> perHostSample;
    };
}

BENCHMARK (invertedRoundTrip)->Name ("InvertedRoundTrip")->Arg (1)->Arg (2);
BENCHMARK (frameworkRoundTrip)->Name ("FrameworkRoundTrip")->Arg (1)->Arg (2);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    // Runs are passed to the custom reporter so the ratio lines follow the console report.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
