// Times the engine's real FFT against FFTW (single precision, measured plans) and the framework's
// FFT on the same work, forward and inverse at 512 and 4096 points, and prints the time ratios,
// with the processor's name and the vector flavour the engine takes on it (and, for comparison,
// the baseline flavour's ratios).

#include "engine/RealFFT.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
    std::vector<float> makeSignal (int size)
    {
        std::mt19937 random (size);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<float> signal ((size_t) size);
        for (auto& sample : signal)
            sample = uniform (random);
        return signal;
    }

    //==============================================================================
    template <RealFFT::Instructions instructions>
    void forwardWith (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        RealFFT fft (n, instructions);
        auto input = makeSignal (n);
        std::vector<float> spectrum ((size_t) n + 2);
        for (auto _ : state)
        {
            fft.forward (input.data(), spectrum.data());
            benchmark::DoNotOptimize (spectrum.data());
        }
    }

    template <RealFFT::Instructions instructions>
    void inverseWith (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        RealFFT fft (n, instructions);
        auto input = makeSignal (n);
        std::vector<float> spectrum ((size_t) n + 2), source ((size_t) n + 2), output ((size_t) n);
        fft.forward (input.data(), source.data());
        for (auto _ : state)
        {
            // Every peer gets a fresh copy of the spectrum, since FFTW's inverse overwrites it.
            std::memcpy (spectrum.data(), source.data(), source.size() * sizeof (float));
            fft.inverse (spectrum.data(), output.data());
            benchmark::DoNotOptimize (output.data());
        }
    }

    void engineForward (benchmark::State& state)   { forwardWith<RealFFT::Instructions::automatic> (state); }
    void engineInverse (benchmark::State& state)   { inverseWith<RealFFT::Instructions::automatic> (state); }
    void baselineForward (benchmark::State& state) { forwardWith<RealFFT::Instructions::baseline> (state); }
    void baselineInverse (benchmark::State& state) { inverseWith<RealFFT::Instructions::baseline> (state); }

    //==============================================================================
    struct FftwBuffers
    {
        explicit FftwBuffers (int n)
            : real (fftwf_alloc_real ((size_t) n)), complex (fftwf_alloc_complex ((size_t) n / 2 + 1)),
              source (fftwf_alloc_complex ((size_t) n / 2 + 1))
        {
        }

        ~FftwBuffers()
        {
            fftwf_free (real);
            fftwf_free (complex);
            fftwf_free (source);
        }

        float* real;
        fftwf_complex* complex;
        fftwf_complex* source;
    };

    void fftwForward (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        FftwBuffers buffers (n);
        auto plan = fftwf_plan_dft_r2c_1d (n, buffers.real, buffers.complex, FFTW_MEASURE);
        const auto input = makeSignal (n);
        std::memcpy (buffers.real, input.data(), input.size() * sizeof (float));
        for (auto _ : state)
        {
            fftwf_execute (plan);
            benchmark::DoNotOptimize (buffers.complex);
        }
        fftwf_destroy_plan (plan);
    }

    void fftwInverse (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        FftwBuffers buffers (n);
        auto forward = fftwf_plan_dft_r2c_1d (n, buffers.real, buffers.source, FFTW_MEASURE);
        auto plan = fftwf_plan_dft_c2r_1d (n, buffers.complex, buffers.real, FFTW_MEASURE);
        const auto input = makeSignal (n);
        std::memcpy (buffers.real, input.data(), input.size() * sizeof (float));
        fftwf_execute (forward);
        const auto bytes = ((size_t) n / 2 + 1) * sizeof (fftwf_complex);
        for (auto _ : state)
        {
            std::memcpy (buffers.complex, buffers.source, bytes);
            fftwf_execute (plan);
            benchmark::DoNotOptimize (buffers.real);
        }
        fftwf_destroy_plan (plan);
        fftwf_destroy_plan (forward);
    }

    //==============================================================================
    int log2Of (int n)
    {
        int order = 0;
        while ((1 << order) < n)
            ++order;
        return order;
    }

    void juceForward (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        juce::dsp::FFT fft (log2Of (n));
        const auto input = makeSignal (n);
        std::vector<float> buffer (2 * (size_t) n);
        for (auto _ : state)
        {
            std::memcpy (buffer.data(), input.data(), input.size() * sizeof (float));
            fft.performRealOnlyForwardTransform (buffer.data(), true);
            benchmark::DoNotOptimize (buffer.data());
        }
    }

    void juceInverse (benchmark::State& state)
    {
        const auto n = (int) state.range (0);
        juce::dsp::FFT fft (log2Of (n));
        auto source = makeSignal (n);
        source.resize (2 * (size_t) n);
        fft.performRealOnlyForwardTransform (source.data(), true);
        std::vector<float> buffer (2 * (size_t) n);
        for (auto _ : state)
        {
            std::memcpy (buffer.data(), source.data(), ((size_t) n + 2) * sizeof (float));
            fft.performRealOnlyInverseTransform (buffer.data());
            benchmark::DoNotOptimize (buffer.data());
        }
    }

    //==============================================================================
    /** Prints as usual and keeps each benchmark's time per iteration for the ratio table: the
        median when the runs are repeated, else the single run's time. */
    class RecordingReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            for (const auto& run : runs)
            {
                if (run.error_occurred)
                    continue;

                const auto name = run.run_name.function_name + "/" + run.run_name.args;
                if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                    times[name] = run.GetAdjustedCPUTime();
                else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1)
                    times[name] = run.GetAdjustedCPUTime();
            }
            ConsoleReporter::ReportRuns (runs);
        }

        std::map<std::string, double> times;
    };

    std::string processorName()
    {
        std::ifstream info ("/proc/cpuinfo");
        for (std::string line; std::getline (info, line);)
            if (line.rfind ("model name", 0) == 0)
                return line.substr (line.find (':') + 2);
        return "unknown";
    }

    void printRatios (const std::map<std::string, double>& times)
    {
        const bool wide = RealFFT (4096).getInstructions() == RealFFT::Instructions::avx2;
        std::printf ("\nProcessor: %s; RealFFT takes the %s flavour\n", processorName().c_str(),
                     wide ? "AVX2 + FMA (eight floats wide)" : "baseline (four floats wide)");
        std::printf ("Time ratios (RealFFT time / peer time, CPU time, medians of repeated runs; below 1 means RealFFT is faster)\n");
        for (const char* direction : { "Forward", "Inverse" })
        {
            for (const char* size : { "512", "4096" })
            {
                const auto find = [&] (const char* peer)
                {
                    const auto it = times.find (std::string (peer) + direction + "/" + size);
                    return it == times.end() ? 0.0 : it->second;
                };
                const auto own = find ("engine"), fftw = find ("fftw"), juceFft = find ("juce");
                const auto baseline = find ("baseline");
                if (own > 0.0 && fftw > 0.0 && juceFft > 0.0)
                    std::printf ("  %-7s %5s points: vs FFTW %.2fx, vs juce::dsp::FFT %.2fx (baseline flavour vs FFTW %.2fx)\n",
                                 direction, size, own / fftw, own / juceFft, baseline / fftw);
            }
        }
    }
}

BENCHMARK (engineForward)->Arg (512)->Arg (4096);
BENCHMARK (fftwForward)->Arg (512)->Arg (4096);
BENCHMARK (juceForward)->Arg (512)->Arg (4096);
BENCHMARK (engineInverse)->Arg (512)->Arg (4096);
BENCHMARK (baselineForward)->Arg (512)->Arg (4096);
BENCHMARK (baselineInverse)->Arg (512)->Arg (4096);
BENCHMARK (fftwInverse)->Arg (512)->Arg (4096);
BENCHMARK (juceInverse)->Arg (512)->Arg (4096);

int main (int argc, char** argv)
{
    // Repetitions of the peers run interleaved in random order unless asked otherwise, so that
    // load that comes and goes on the machine weighs on every peer alike.
    std::vector<char*> arguments (argv, argv + argc);
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    const auto isInterleavingFlag = [] (const char* argument)
    {
        return std::strncmp (argument, "--benchmark_enable_random_interleaving", 38) == 0;
    };
    if (std::none_of (arguments.begin(), arguments.end(), isInterleavingFlag))
        arguments.insert (arguments.begin() + 1, interleaving.data());
    arguments.push_back (nullptr);

    auto count = (int) arguments.size() - 1;
    benchmark::Initialize (&count, arguments.data());
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printRatios (reporter.times);
    benchmark::Shutdown();
    return 0;
}
