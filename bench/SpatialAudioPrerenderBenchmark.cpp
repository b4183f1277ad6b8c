// Room prerendering: the time from choosing a room to the first sound (the prerender of an order-3
// and an order-5 room with 10 early and 100 late partitions, goal under 1 second), and what the
// prerendered responses then cost on the audio thread: the engine's prerendered convolver against
// two framework convolutions (non-uniform, head of 2048 samples) on the same responses, at
// 48 kHz in blocks of 256 samples, for that room and for one of 10 late partitions.

#include "engine/SpatialAudioPrerender.h"
#include "plugin/SpatialAudioPrerenderedConvolver.h"
#include "tools/fixtures/NoiseSignal.h"
#include "tools/fixtures/RenderDataGenerator.h"
#include "tools/fixtures/RenderDataWriter.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
    using fixtures::RenderDataGenerator;
    using fixtures::RenderDataWriter;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    // 48000 / 256 is 187 in integer division, so each iteration covers 187 whole blocks, 47872
    // samples, just under a second; printFigures divides by this same length.
    constexpr int samplesPerIteration = 48000 / blockSize * blockSize; // about one second of audio

    // The render data is kept as bytes so that prerenderRoom can prerender it again at any order;
    // makeRoom fills in the responses.
    struct Room
    {
        juce::MemoryBlock roomBytes, profileBytes;
        juce::AudioBuffer<float> responses[2]; // the left and the right input's, prerendered at order 5
    };

    /** Rooms by late partition count (10 early partitions, 36 SH channels), made once. */
    std::map<int, Room>& rooms()
    {
        // Filled by makeRoom from main before any benchmark runs. A benchmark asking through at()
        // for a late count that was never made throws std::out_of_range.
        static std::map<int, Room> made;
        return made;
    }

    // 36 SH channels is (5+1)², which matches the order-5 prerender below. A failed prerender is
    // only reported, and the room stays in the map.
    void makeRoom (int latePartitions)
    {
        const auto roomBytes = RenderDataWriter::writeRoom (RenderDataGenerator::makeRoom (36, 10, latePartitions,
                                                                                           RenderDataGenerator::Shape::random));
        const auto profileBytes = RenderDataWriter::writeDecoder (RenderDataGenerator::makeDecoder (36, RenderDataGenerator::Shape::random));

        // operator[] creates the entry, so making the same late count twice replaces its contents.
        auto& room = rooms()[latePartitions];
        room.roomBytes = juce::MemoryBlock (roomBytes.data(), roomBytes.size());
        room.profileBytes = juce::MemoryBlock (profileBytes.data(), profileBytes.size());

        SpatialAudioPrerender prerender;
        if (! prerender.prerender (RenderDataBlock (room.roomBytes), RenderDataBlock (room.profileBytes),
                                   room.responses[0], room.responses[1], 5, nullptr))
            std::printf ("the prerender of %d late partitions failed\n", latePartitions);
    }

    const std::vector<float>& benchmarkInput()
    {
        // Made once on first use, so the engine and framework benchmarks both convolve the same
        // input.
        static const auto input = fixtures::NoiseSignal::uniform ((size_t) samplesPerIteration, 1);
        return input;
    }

    //==============================================================================
    /** Wall-clock time of one prerender: what the listener waits for. */
    void prerenderRoom (benchmark::State& state)
    {
        // range(0) is the prerender order and range(1) the late partition count. Args {3, 100}
        // prerenders the 100-partition room, made with 36 channels, at order 3.
        const auto& room = rooms().at ((int) state.range (1));
        SpatialAudioPrerender prerender;
        juce::AudioBuffer<float> left, right;

        // One prerender object and one pair of output buffers serve every iteration. A refusal
        // marks the run as errored, so RecordingReporter leaves it out.
        for (auto _ : state)
            if (! prerender.prerender (RenderDataBlock (room.roomBytes), RenderDataBlock (room.profileBytes),
                                       left, right, (int) state.range (0), nullptr))
                state.SkipWithError ("refused");

        // The response length left by the last iteration.
        state.counters["samples"] = left.getNumSamples();
    }

    //==============================================================================
    void engineConvolver (benchmark::State& state)
    {
        // Here range(0) is the late partition count, 10 or 100.
        const auto& room = rooms().at ((int) state.range (0));
        SpatialAudioPrerenderedConvolver convolver;
        convolver.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        convolver.loadResponses (room.responses[0], room.responses[1]);

        juce::AudioBuffer<float> buffer (2, blockSize);
        const auto& input = benchmarkInput();
        for (auto _ : state)
        {
            // Each block copies the same noise into both channels and is processed in place, since
            // the read and write pointers belong to one buffer.
            for (int done = 0; done < samplesPerIteration; done += blockSize)
            {
                buffer.copyFrom (0, 0, input.data() + done, blockSize);
                buffer.copyFrom (1, 0, input.data() + done, blockSize);
                convolver.process (buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), 2, blockSize);
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            }
        }
    }

    /** Two framework engines, one per input, each convolving its input (copied to both channels)
        with that input's stereo response; the right one's output is added. */
    void frameworkConvolutions (benchmark::State& state)
    {
        // Both responses come from the same prerender and so share this length; it is the size the
        // loaded engines must report before timing.
        const auto& room = rooms().at ((int) state.range (0));
        const auto length = room.responses[0].getNumSamples();
        juce::dsp::Convolution engines[2] { juce::dsp::Convolution (juce::dsp::Convolution::NonUniform { 2048 }),
                                            juce::dsp::Convolution (juce::dsp::Convolution::NonUniform { 2048 }) };
        juce::AudioBuffer<float> copies[2] { juce::AudioBuffer<float> (2, blockSize), juce::AudioBuffer<float> (2, blockSize) };

        for (int input = 0; input < 2; ++input)
        {
            engines[input].prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
            // Copied because loadImpulseResponse takes the buffer by rvalue; moving from
            // room.responses would empty it for later runs.
            juce::AudioBuffer<float> response (room.responses[input]);
            engines[input].loadImpulseResponse (std::move (response), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                                juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
        }

        // Each engine processes its copy in place; the right input's stereo output is then summed
        // into the left's copy.
        const auto runBlock = [&]
        {
            for (int input = 0; input < 2; ++input)
            {
                juce::dsp::AudioBlock<float> block (copies[input]);
                engines[input].process (juce::dsp::ProcessContextReplacing<float> (block));
            }
            copies[0].addFrom (0, 0, copies[1], 0, 0, blockSize);
            copies[0].addFrom (1, 0, copies[1], 1, 0, blockSize);
        };

        // The responses are prepared on the framework's loader thread and swapped in by process
        // calls, then faded in: run until both are in use and the fade is over.
        for (int waited = 0; waited < 20000 && (engines[0].getCurrentIRSize() != length || engines[1].getCurrentIRSize() != length); ++waited)
        {
            // At most 20000 waits of about 1 ms each, giving the loader thread time to finish.
            runBlock();
            juce::Thread::sleep (1);
        }
        if (engines[0].getCurrentIRSize() != length || engines[1].getCurrentIRSize() != length)
        {
            state.SkipWithError ("the responses were not loaded");
            return;
        }
        // 1000 more blocks, about 5.3 s of audio at 256 samples and 48 kHz, so the fade-in is over
        // before timing starts.
        for (int i = 0; i < 1000; ++i)
            runBlock();

        const auto& input = benchmarkInput();
        for (auto _ : state)
        {
            for (int done = 0; done < samplesPerIteration; done += blockSize)
            {
                // Both copies are refilled every block because runBlock overwrote them with
                // output.
                for (auto& copy : copies)
                    for (int channel = 0; channel < 2; ++channel)
                        copy.copyFrom (channel, 0, input.data() + done, blockSize);
                runBlock();
                benchmark::DoNotOptimize (copies[0].getReadPointer (0));
            }
        }
    }

    //==============================================================================
    class RecordingReporter : public benchmark::ConsoleReporter
    {
    public:
        // Only plain iteration runs without error are kept, so aggregate rows from
        // --benchmark_repetitions never overwrite a time; among repetitions the last one stored
        // wins. Dividing by the unit's multiplier turns a figure in the run's unit into seconds,
        // for example 12.5 ms into 0.0125 s.
        void ReportRuns (const std::vector<Run>& runs) override
        {
            for (const auto& run : runs)
                if (run.run_type == Run::RT_Iteration && ! run.error_occurred)
                    times[run.benchmark_name()] = { run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier (run.time_unit),
                                                    run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit) };
            ConsoleReporter::ReportRuns (runs);
        }

        std::map<std::string, std::pair<double, double>> times; // seconds: real, CPU
    };

    void printFigures (const std::map<std::string, std::pair<double, double>>& times)
    {
        // UseRealTime gives names such as "prerenderRoom/5/100/real_time", so this prefix test
        // picks out every prerender entry.
        std::printf ("\nPrerender (wall clock; goal under 1 s for order 5, 100 late partitions)\n");
        for (const auto& [name, time] : times)
            if (name.rfind ("prerenderRoom", 0) == 0)
                std::printf ("  %-40s %7.1f ms  %s\n", name.c_str(), 1000.0 * time.first, time.first < 1.0 ? "under 1 s" : "OVER 1 s");

        // 47872 / 48000, about 0.997 s.
        const double audioSeconds = samplesPerIteration / sampleRate;
        std::printf ("\nPrerendered playback, CPU time (all threads) per second of audio; engine / framework (below 1: the engine is cheaper)\n");
        for (const int late : { 10, 100 })
        {
            // MeasureProcessCPUTime adds the "/process_time" suffix to each name, so these keys
            // must match the registrations below.
            const auto own = "engineConvolver/" + std::to_string (late) + "/process_time";
            const auto peer = "frameworkConvolutions/" + std::to_string (late) + "/process_time";
            // A benchmark that was filtered out or skipped with an error leaves no key, and its
            // line is dropped.
            if (times.count (own) == 0 || times.count (peer) == 0)
                continue;
            // CPU seconds per second of audio is the share of one core. Process CPU time counts
            // every thread, the framework's loader thread included.
            const auto ownShare = times.at (own).second / audioSeconds, peerShare = times.at (peer).second / audioSeconds;
            std::printf ("  %3d late partitions: engine %.2f %% of one core, framework %.2f %%, ratio %.2f\n", late,
                         100.0 * ownShare, 100.0 * peerShare, ownShare / peerShare);
        }
    }
}

// Measured in wall-clock time, because the listener waits for the whole prerender whatever threads
// it uses.
BENCHMARK (prerenderRoom)->Args ({ 3, 100 })->Args ({ 5, 100 })->Args ({ 5, 10 })->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (engineConvolver)->Arg (10)->Arg (100)->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
BENCHMARK (frameworkConvolutions)->Arg (10)->Arg (100)->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Flags are parsed before the rooms are made, and the rooms exist before any benchmark looks
    // them up.
    benchmark::Initialize (&argc, argv);

    std::printf ("Preparing render data (order-5 rooms, 10 early and 10 or 100 late partitions) and their responses...\n");
    // Only 10 and 100 late partitions are made, the counts used in the registrations above.
    for (const int late : { 10, 100 })
        makeRoom (late);

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    // Called after every benchmark has run, so the summary uses the last recorded time of each
    // name.
    printFigures (reporter.times);
    benchmark::Shutdown();
    return 0;
}
