// Cost of the processor's whole processBlock (meters, volume, dry path, oversampler, engine,
// compensation, mixer) per render mode at host rates of 48 and 96 kHz, stereo blocks of 512, every
// fade over: pass-through, headphone emulation (8192 taps), and a room of 10 early and 100 late
// partitions (about 4 s) from its prerendered responses and in real time at orders 3 and 5. A 2048-
// tap compensation runs in every mode. Prints the cost of a block and its share of the block's
// real time at the end.

#include "bench/AudioPathSetup.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace
{
    using namespace audio_path_setup;

    constexpr int blockSize = 512;

    void processBlock (benchmark::State& state, Mode mode)
    {
        const auto hostRate = (double) state.range (0);
        PreparedProcessor prepared (mode, hostRate, blockSize);
        auto& processor = prepared.processor;

        juce::AudioBuffer<float> input (2, blockSize), block (2, blockSize);
        fillWithNoise (input, 3);
        juce::MidiBuffer midi;

        // One second: every fade is over.
        for (int i = 0; i < (int) hostRate / blockSize; ++i)
        {
            block.makeCopyOf (input, true);
            processor.processBlock (block, midi);
        }

        for (auto _ : state)
        {
            block.makeCopyOf (input, true);
            processor.processBlock (block, midi);
            benchmark::DoNotOptimize (block.getReadPointer (0));
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
        state.counters["rate"] = hostRate;
    }

    void passThrough (benchmark::State& state)  { processBlock (state, Mode::passThrough); }
    void emulation (benchmark::State& state)    { processBlock (state, Mode::emulation); }
    void prerendered (benchmark::State& state)  { processBlock (state, Mode::roomPrerendered); }
    void order3 (benchmark::State& state)       { processBlock (state, Mode::roomOrder3); }
    void order5 (benchmark::State& state)       { processBlock (state, Mode::roomOrder5); }

    /** The console report, then the cost of a block and its share of the block's duration. */
    class BlockCostReporter final : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
                if (run.run_type == Run::RT_Iteration)
                    costs[run.benchmark_name()] = { run.GetAdjustedRealTime(), run.counters.at ("rate").value };
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();
            std::printf ("Whole processBlock, stereo blocks of %d:\n", blockSize);

            for (const auto& [name, cost] : costs)
            {
                // The runs report in microseconds.
                const auto blockMicroseconds = 1.0e6 * blockSize / cost.second;
                std::printf ("  %-32s %9.1f us per block  %6.2f %% of real time\n",
                             name.c_str(), cost.first, 100.0 * cost.first / blockMicroseconds);
            }
        }

    private:
        std::map<std::string, std::pair<double, double>> costs;
    };
}

BENCHMARK (passThrough)->Name ("PassThrough")->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
BENCHMARK (emulation)->Name ("Emulation")->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
BENCHMARK (prerendered)->Name ("RoomPrerendered")->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
BENCHMARK (order3)->Name ("RoomRealTimeOrder3")->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);
BENCHMARK (order5)->Name ("RoomRealTimeOrder5")->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    BlockCostReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
