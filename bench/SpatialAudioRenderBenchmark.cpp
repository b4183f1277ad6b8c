// The spherical-harmonic renderer at the product's sizes (48 kHz, 192-sample frames, 10 early and
// 100 late partitions) at orders 3 and 5: CPU time per frame (mean, worst, and the worst place in
// the late block) and the share of one core. Then the late tail alone (one input, two ears,
// 100 x 1920 samples) through the engine's partitioned convolution, zita-convolver and
// juce::dsp::Convolution (uniform and non-uniform) on the same audio, with the time ratios. Last,
// a prerendered room (two inputs, two ears, 4 s responses that start with the renderer's frame of
// silence) through the engine's MultiLevelConvolver and zita-convolver at host blocks of 64 and
// 512 samples.

#include "engine/MultiLevelConvolver.h"
#include "engine/PartitionedConvolution.h"
#include "engine/SpatialAudioRender.h"
#include "tools/fixtures/NoiseSignal.h"
#include "tools/fixtures/RenderDataGenerator.h"
#include "tools/fixtures/RenderDataWriter.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace
{
    // Shared by the renderer measurement and every benchmark below. One late block is 10 frames of
    // 192 samples (1920), and the tail is 100 late blocks (192000 samples, 4 s at 48 kHz).
    constexpr double sampleRate = 48000.0;
    constexpr int frameSize = 192;
    constexpr int earlyPartitions = 10;
    constexpr int latePartitions = 100;
    constexpr int lateBlock = earlyPartitions * frameSize; // 1920
    constexpr int tailLength = latePartitions * lateBlock; // 192000

    /** Samples per benchmark iteration: a whole number of calls for every peer's block size
        (192, 256, 1920 and 2048). */
    constexpr int samplesPerIteration = 30720;

    // Uniform noise from the fixtures. Each caller passes its own seed, so filters and inputs come
    // from distinct seeds.
    std::vector<float> makeSignal (size_t length, uint32_t seed)
    {
        return fixtures::NoiseSignal::uniform (length, seed);
    }

    // Reads this thread's CPU clock in nanoseconds, so time the thread spends descheduled is not
    // counted. The difference of two readings is one call's cost.
    double threadCpuNanoseconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1.0e9 + (double) now.tv_nsec;
    }

    //==============================================================================
    /** Renders with 192-sample calls and times each frame on the thread's CPU clock. */
    void measureRenderer (int order, const juce::MemoryBlock& room, const juce::MemoryBlock& profile)
    {
        SpatialAudioRender renderer (order, frameSize, 2);
        // A refused load prints a line and skips only this order; the other order and all the
        // benchmarks still run.
        if (! renderer.loadRenderData (RenderDataBlock (room), RenderDataBlock (profile)))
        {
            std::printf ("order %d: render data refused\n", order);
            return;
        }

        // 30 frames are three whole late blocks, so measured frame 0 sits at place 0 of a block,
        // which the per-place analysis below relies on.
        constexpr int warmUpFrames = 3 * earlyPartitions;
        constexpr int measuredFrames = 200 * earlyPartitions; // 200 late blocks, 8 s of audio
        // One frame of noise per ear is fed again on every call, so no input preparation falls
        // inside the timed region.
        const auto left = makeSignal ((size_t) frameSize, 1), right = makeSignal ((size_t) frameSize, 2);
        std::vector<float> outLeft ((size_t) frameSize), outRight ((size_t) frameSize);
        const float* in[2] = { left.data(), right.data() };
        float* out[2] = { outLeft.data(), outRight.data() };

        for (int i = 0; i < warmUpFrames; ++i)
            renderer.process (in, out, 2, frameSize);

        std::vector<double> times ((size_t) measuredFrames);
        for (auto& time : times)
        {
            const auto start = threadCpuNanoseconds();
            renderer.process (in, out, 2, frameSize);
            time = threadCpuNanoseconds() - start;
        }
        // Keeps the compiler from discarding the output the renderer wrote.
        benchmark::DoNotOptimize (outLeft.data());

        double sum = 0.0;
        for (const auto time : times)
            sum += time;
        const auto mean = sum / measuredFrames;
        const auto worst = *std::max_element (times.begin(), times.end());

        auto sorted = times;
        std::sort (sorted.begin(), sorted.end());
        // Index of the 99.9th percentile in the ascending times. For 2000 frames, 0.999 × 1999 =
        // 1997.001 truncates to 1997, the third-largest time.
        const auto p999 = sorted[(size_t) (0.999 * (measuredFrames - 1))];

        // The same place in every late block does the same work: the median per place shows the
        // structural worst frame apart from interruptions by other processes. The warm-up is a
        // whole number of late blocks, so the last place is the frame that completes a block.
        std::vector<double> medians ((size_t) earlyPartitions);
        std::vector<int> slow ((size_t) earlyPartitions, 0);
        for (int place = 0; place < earlyPartitions; ++place)
        {
            std::vector<double> atPlace;
            // Frames place, place + 10, place + 20, ... share a place, so with 2000 frames each
            // place collects 200 times.
            for (int i = place; i < measuredFrames; i += earlyPartitions)
            {
                atPlace.push_back (times[(size_t) i]);
                // Counts frames over twice the mean per place, showing whether slow frames cluster
                // at one place or scatter.
                if (times[(size_t) i] > 2.0 * mean)
                    ++slow[(size_t) place];
            }
            // Partial sort that only puts the middle element in position. With 200 times that is
            // element 100, the upper of the two middle values, taken as the median.
            std::nth_element (atPlace.begin(), atPlace.begin() + (long) atPlace.size() / 2, atPlace.end());
            medians[(size_t) place] = atPlace[atPlace.size() / 2];
        }
        // The largest per-place median: the cost of the structurally heaviest frame without
        // outliers.
        const auto worstPlace = *std::max_element (medians.begin(), medians.end());

        // Real-time length of one frame: 1e9 × 192 / 48000 = 4,000,000 ns (4 ms). A mean of
        // 400,000 ns prints 10 % of one core and a factor of 0.1.
        const double framePeriod = 1.0e9 * frameSize / sampleRate;
        std::printf ("order %d (%d SH channels in use), %d frames\n", order, renderer.getChannelsInUse(), measuredFrames);
        std::printf ("  mean %.1f us per frame = %.2f %% of one core (real-time factor %.4f)\n", mean / 1000.0,
                     100.0 * mean / framePeriod, mean / framePeriod);
        std::printf ("  median per place in the late block (us; the last place completes the block and runs its transforms):");
        for (const auto median : medians)
            std::printf (" %.1f", median / 1000.0);
        std::printf ("\n  worst place %.1f us = %.2fx mean\n", worstPlace / 1000.0, worstPlace / mean);
        std::printf ("  99.9th percentile %.1f us = %.2fx mean; worst single frame %.1f us = %.2fx mean\n", p999 / 1000.0,
                     p999 / mean, worst / 1000.0, worst / mean);
        std::printf ("  frames above twice the mean, per place:");
        for (const auto count : slow)
            std::printf (" %d", count);
        std::printf ("\n");
    }

    //==============================================================================
    /** The late tail's time-domain filters (one per ear) and their spectra per partition. */
    struct LateTail
    {
        std::vector<float> filters[2];

        // Two filters of 192000 samples from seeds 10 and 11. Each is scaled by 0.01 and an
        // exponential decay that ends at exp(-3), about 5 % of its start.
        LateTail()
        {
            for (int ear = 0; ear < 2; ++ear)
            {
                filters[ear] = makeSignal ((size_t) tailLength, 10u + (uint32_t) ear);
                for (size_t i = 0; i < filters[ear].size(); ++i)
                    filters[ear][i] *= 0.01f * std::exp (-3.0f * (float) i / (float) tailLength);
            }
        }
    };

    const LateTail& lateTail()
    {
        // Built on first use and then shared. Every benchmark fetches it before its timed loop, so
        // the noise generation is never timed and all of them convolve the same filters.
        static const LateTail tail;
        return tail;
    }

    const std::vector<float>& benchmarkInput()
    {
        // 30720 samples, one iteration's worth, shared so every benchmark convolves the same
        // audio.
        static const auto input = makeSignal ((size_t) samplesPerIteration, 5);
        return input;
    }

    void engineLateTail (benchmark::State& state)
    {
        // As the renderer builds it: late block 1920, transform 4096, one channel per slot.
        PartitionedConvolution convolution (2, latePartitions, lateBlock, 4096, 1, 1);
        // A 4096-point transform for 1920-tap partitions: 1920 input samples against 1920 taps
        // give 3839 output samples, which fit in 4096.
        RealFFT fft (4096);
        // The spectrum buffer holds 4098 floats, room for 2049 complex bins (4096 / 2 + 1), the
        // bin count passed to splitComplex below.
        std::vector<float> segment (4096), spectrum (4098);
        for (int ear = 0; ear < 2; ++ear)
        {
            auto& slots = convolution.getFilters (ear);
            for (int q = 0; q < latePartitions; ++q)
            {
                // The whole segment is cleared each time, so only partition q's taps are present
                // and the upper 2176 samples stay zero.
                std::fill (segment.begin(), segment.end(), 0.0f);
                // Partition q takes taps q × 1920 to q × 1920 + 1919; q = 99 ends at 191999, the
                // tail's last tap.
                std::copy_n (lateTail().filters[ear].begin() + (long) q * lateBlock, lateBlock, segment.begin());
                fft.forward (segment.data(), spectrum.data());
                // The spectrum goes into slot q of this ear's filter set, in the slots' layout
                // with their padded bin count.
                SpectrumSlots::splitComplex (spectrum.data(), slots.getSpectrum (q, 0), slots.getPaddedBins(), 2049);
            }
        }

        const auto& input = benchmarkInput();
        // The engine's call takes two inputs. The second is held silent, so only the one tail
        // input is convolved, as in the peers.
        const std::vector<float> silence ((size_t) frameSize, 0.0f);
        std::vector<float> left ((size_t) frameSize), right ((size_t) frameSize);
        for (auto _ : state)
        {
            // 160 calls of 192 samples per iteration.
            for (int done = 0; done < samplesPerIteration; done += frameSize)
            {
                convolution.processSummedFrame (input.data() + done, silence.data(), left.data(), right.data(), frameSize);
                benchmark::DoNotOptimize (left.data());
            }
        }
    }

    void zitaLateTail (benchmark::State& state)
    {
        // One uniform level of 2048-sample partitions: the same transform size and nearly the
        // same partition count, all of it on the calling thread.
        constexpr int partition = 2048;
        Convproc convolver;
        convolver.set_options (Convproc::OPT_FFTW_MEASURE | Convproc::OPT_VECTOR_MODE);
        // One input, two outputs, a maximum length of the whole tail, and 2048 as quantum,
        // smallest and largest partition, with density 1.0. Any nonzero result is a refusal and
        // the benchmark reports an error.
        if (convolver.configure (1, 2, tailLength, partition, partition, partition, 1.0f) != 0)
        {
            state.SkipWithError ("zita-convolver refused the configuration");
            return;
        }
        for (int ear = 0; ear < 2; ++ear)
            convolver.impdata_create (0, (uint32_t) ear, 1, const_cast<float*> (lateTail().filters[ear].data()), 0, tailLength);
        if (convolver.start_process (0, 0) != 0)
        {
            state.SkipWithError ("zita-convolver did not start");
            return;
        }

        const auto& input = benchmarkInput();
        for (auto _ : state)
        {
            // 15 calls of 2048 samples per iteration. The copy into the library's input buffer is
            // timed too, as the other loops also move their audio.
            for (int done = 0; done < samplesPerIteration; done += partition)
            {
                std::copy_n (input.data() + done, partition, convolver.inpdata (0));
                convolver.process (true);
                benchmark::DoNotOptimize (convolver.outdata (0));
            }
        }
        // Stops processing and releases the configuration before the convolver goes out of scope.
        convolver.stop_process();
        convolver.cleanup();
    }

    void juceLateTail (benchmark::State& state, int headSize)
    {
        // A positive headSize selects non-uniform partitioning with that head; zero gives the
        // default uniform one.
        auto convolution = headSize > 0 ? std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform { headSize })
                                        : std::make_unique<juce::dsp::Convolution>();
        // Prepared for 192-sample blocks and two channels, the same call size as the engine's
        // frames.
        convolution->prepare ({ sampleRate, (juce::uint32) frameSize, 2 });

        juce::AudioBuffer<float> response (2, tailLength);
        for (int ear = 0; ear < 2; ++ear)
            response.copyFrom (ear, 0, lateTail().filters[ear].data(), tailLength);
        // No trimming or normalising, so the response keeps its 192000 samples and its gain, and
        // getCurrentIRSize can equal tailLength below.
        convolution->loadImpulseResponse (std::move (response), sampleRate, juce::dsp::Convolution::Stereo::yes,
                                          juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);

        // The response is prepared on the framework's loader thread and swapped in by process
        // calls, then faded in: run until it is in use and the fade is over.
        juce::AudioBuffer<float> buffer (2, frameSize);
        const auto runBlock = [&]
        {
            juce::dsp::AudioBlock<float> block (buffer);
            convolution->process (juce::dsp::ProcessContextReplacing<float> (block));
        };
        // Up to 20000 tries with a 1 ms sleep between them, so at least about 20 s before giving
        // up. Each try is also a process call that lets the new response be swapped in.
        for (int waited = 0; convolution->getCurrentIRSize() != tailLength && waited < 20000; ++waited)
        {
            runBlock();
            juce::Thread::sleep (1);
        }
        if (convolution->getCurrentIRSize() != tailLength)
        {
            state.SkipWithError ("the response was not loaded");
            return;
        }
        // 1000 blocks of 192 samples are 192000 samples, 4 s of audio, run untimed so the fade is
        // over before measuring.
        for (int i = 0; i < 1000; ++i)
            runBlock();

        const auto& input = benchmarkInput();
        for (auto _ : state)
        {
            for (int done = 0; done < samplesPerIteration; done += frameSize)
            {
                // Both channels get the same input; with Stereo::yes each channel is convolved
                // with its own ear's filter.
                buffer.copyFrom (0, 0, input.data() + done, frameSize);
                buffer.copyFrom (1, 0, input.data() + done, frameSize);
                runBlock();
                benchmark::DoNotOptimize (buffer.getReadPointer (0));
            }
        }
    }

    void juceUniformLateTail (benchmark::State& state) { juceLateTail (state, 0); }
    // The head size comes from the registered argument, 2048 or 8192.
    void juceNonUniformLateTail (benchmark::State& state) { juceLateTail (state, (int) state.range (0)); }

    //==============================================================================
    /** A prerendered room's four responses (input × ear), 4 s at 48 kHz, decaying noise that
        starts after the renderer's frame of silence, as the prerender gives them. */
    struct PrerenderedRoom
    {
        // 4 s at 48 kHz, the same length as the late tail.
        static constexpr int length = 192000;
        std::vector<float> responses[2][2];

        PrerenderedRoom()
        {
            for (int input = 0; input < 2; ++input)
                for (int ear = 0; ear < 2; ++ear)
                {
                    auto& response = responses[input][ear];
                    // Seeds 11 to 14, one per pair: 11 + 2 × input + ear.
                    response = makeSignal ((size_t) length, (uint32_t) (11 + 2 * input + ear));
                    for (int i = 0; i < length; ++i)
                        response[(size_t) i] = i < frameSize ? 0.0f : response[(size_t) i] * 0.1f * std::exp (-3.0f * (float) i / (float) length);
                }
        }
    };

    const PrerenderedRoom& prerenderedRoom()
    {
        static const PrerenderedRoom room;
        return room;
    }

    void enginePrerenderedRoom (benchmark::State& state)
    {
        // Latency budget 0: no latency (a direct-form head of 64 taps, then 64-sample partitions);
        // the renderer's frame: the first segment after the responses' silent frame.
        const int block = (int) state.range (0);
        const int budget = (int) state.range (1);
        // Both inputs in one convolver, as the plug-in's: each ear summed before its inverse transforms.
        MultiLevelConvolver engine (2, 2);
        engine.setLatencyBudget (budget);
        engine.setBlockSize (block);
        const auto& room = prerenderedRoom();
        const float* filters[] = { room.responses[0][0].data(), room.responses[0][1].data(),
                                   room.responses[1][0].data(), room.responses[1][1].data() };
        // Four responses in input-major order: input 0 to each ear, then input 1 to each ear.
        engine.load (filters, 4, PrerenderedRoom::length);

        const auto& input = benchmarkInput();
        std::vector<float> work[2];
        for (auto& w : work)
            w.resize ((size_t) block);
        for (auto _ : state)
        {
            // 64-sample blocks give 480 calls per iteration; 512-sample blocks give 60.
            for (int done = 0; done < samplesPerIteration; done += block)
            {
                // Both inputs carry the same signal, as the zita-convolver benchmark feeds its two
                // inputs.
                const float* const sources[] = { input.data() + done, input.data() + done };
                float* const ears[] = { work[0].data(), work[1].data() };
                engine.process (sources, ears, block);
                benchmark::DoNotOptimize (work[0].data());
            }
        }
    }

    void zitaPrerenderedRoom (benchmark::State& state)
    {
        // Its first partition is the host block (its latency), growing to its largest partition.
        const int block = (int) state.range (0);
        Convproc convolver;
        convolver.set_options (Convproc::OPT_FFTW_MEASURE | Convproc::OPT_VECTOR_MODE);
        // The quantum and the smallest partition equal the host block; partitions may grow up to
        // the library's largest size.
        if (convolver.configure (2, 2, PrerenderedRoom::length, (uint32_t) block, (uint32_t) block, Convproc::MAXPART, 1.0f) != 0)
        {
            state.SkipWithError ("zita-convolver refused the configuration");
            return;
        }
        // Each input to each ear: the same four responses, in the same order as the engine's load.
        for (int input = 0; input < 2; ++input)
            for (int ear = 0; ear < 2; ++ear)
                convolver.impdata_create ((uint32_t) input, (uint32_t) ear, 1,
                                          const_cast<float*> (prerenderedRoom().responses[input][ear].data()), 0, PrerenderedRoom::length);
        if (convolver.start_process (0, 0) != 0)
        {
            state.SkipWithError ("zita-convolver did not start");
            return;
        }

        const auto& input = benchmarkInput();
        for (auto _ : state)
        {
            for (int done = 0; done < samplesPerIteration; done += block)
            {
                // Same input per block as the engine's loop, copied into both inputs.
                std::copy_n (input.data() + done, block, convolver.inpdata (0));
                std::copy_n (input.data() + done, block, convolver.inpdata (1));
                convolver.process (true);
                benchmark::DoNotOptimize (convolver.outdata (0));
            }
        }
        convolver.stop_process();
        convolver.cleanup();
    }

    //==============================================================================
    class RecordingReporter : public benchmark::ConsoleReporter
    {
    public:
        // Records each plain run's CPU time before passing the runs on, so the console output is
        // unchanged.
        void ReportRuns (const std::vector<Run>& runs) override
        {
            // Aggregates and failed or skipped runs are left out. The CPU time comes in the run's
            // unit (ms); dividing by that unit's multiplier, 1000, gives seconds per iteration,
            // keyed by the full name such as engineLateTail/process_time.
            for (const auto& run : runs)
                if (run.run_type == Run::RT_Iteration && ! run.error_occurred)
                    times[run.benchmark_name()] = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier (run.time_unit);
            ConsoleReporter::ReportRuns (runs);
        }

        // Seconds of CPU time per iteration by benchmark name; a repeated name keeps the last run.
        std::map<std::string, double> times;
    };

    void printTailFigures (const std::map<std::string, double>& times)
    {
        // The engine's late-tail time, or 0 when it did not run, which turns off every ratio
        // below.
        const auto own = times.count ("engineLateTail/process_time") > 0 ? times.at ("engineLateTail/process_time") : 0.0;
        // One iteration is 30720 / 48000 = 0.64 s of audio.
        const double audioSeconds = samplesPerIteration / sampleRate;

        std::printf ("\nLate tail, 2 ears x 100 partitions x 1920 samples, CPU time (all threads) per second of audio "
                     "and the engine's time / peer's time (below 1: the engine is faster)\n");
        for (const auto& [name, time] : times)
        {
            // CPU seconds per second of audio: 0.0064 s per iteration gives 0.01, printed as 10.00
            // ms/s and 1.00 % of one core.
            const auto seconds = time / audioSeconds;
            std::printf ("  %-44s %7.2f ms/s (%.2f %% of one core)", name.c_str(), 1000.0 * seconds, 100.0 * seconds);
            // Ratios are printed only for the late-tail peers; the engine's own line and every
            // prerendered-room run are skipped.
            if (own > 0.0 && name.rfind ("engineLateTail", 0) != 0 && name.find ("PrerenderedRoom") == std::string::npos)
                std::printf ("  ratio %.2f", own / time);
            std::printf ("\n");
        }

        std::printf ("\nPrerendered room, 2 inputs x 2 ears x 192000 samples: the engine's time / zita-convolver's\n");
        for (const int block : { 64, 512 })
        {
            // Names are built as the library builds them from the arguments, such as
            // zitaPrerenderedRoom/64/process_time and enginePrerenderedRoom/64/192/process_time. A
            // pair missing either side is not printed.
            const auto zita = "zitaPrerenderedRoom/" + std::to_string (block) + "/process_time";
            for (const int budget : { 0, frameSize })
            {
                const auto own = "enginePrerenderedRoom/" + std::to_string (block) + "/" + std::to_string (budget) + "/process_time";
                if (times.count (own) > 0 && times.count (zita) > 0)
                    std::printf ("  blocks of %3d, latency budget %3d: ratio %.2f\n", block, budget, times.at (own) / times.at (zita));
            }
        }
    }
}

// Process CPU time counts every thread, so work a convolver does on its own threads is charged to
// its benchmark.
BENCHMARK (engineLateTail)->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
BENCHMARK (zitaLateTail)->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
BENCHMARK (juceUniformLateTail)->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
// JUCE's non-uniform convolution with heads of 2048 and 8192 samples.
BENCHMARK (juceNonUniformLateTail)->Arg (2048)->Arg (8192)->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
// Four runs: blocks of 64 and 512, each with latency budgets 0 and 192.
BENCHMARK (enginePrerenderedRoom)->ArgsProduct ({ { 64, 512 }, { 0, frameSize } })->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);
BENCHMARK (zitaPrerenderedRoom)->Arg (64)->Arg (512)->MeasureProcessCPUTime()->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Parses and removes the benchmark library's own flags before anything runs.
    benchmark::Initialize (&argc, argv);

    std::printf ("Preparing render data (order-5 room, 10 early and 100 late partitions)...\n");
    using fixtures::RenderDataGenerator;
    using fixtures::RenderDataWriter;
    // 36 spherical-harmonic channels, (5 + 1)², the count for order 5; the order-3 renderer is
    // given the same data.
    const auto roomBytes = RenderDataWriter::writeRoom (RenderDataGenerator::makeRoom (36, earlyPartitions, latePartitions,
                                                                                       RenderDataGenerator::Shape::random));
    const auto profileBytes = RenderDataWriter::writeDecoder (RenderDataGenerator::makeDecoder (36, RenderDataGenerator::Shape::random));
    const juce::MemoryBlock room (roomBytes.data(), roomBytes.size()), profile (profileBytes.data(), profileBytes.size());

    std::printf ("\nRenderer, 48 kHz, 192-sample frames (4 ms), thread CPU time\n");
    // The renderer is measured first, on this thread, before any benchmark run starts.
    for (const int order : { 3, 5 })
        measureRenderer (order, room, profile);
    std::printf ("\n");

    // Prints each run as the console reporter does and keeps its time for the summary that
    // follows.
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printTailFigures (reporter.times);
    benchmark::Shutdown();
    return 0;
}
