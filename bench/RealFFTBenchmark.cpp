// Times the engine's real FFT against FFTW (single precision) and the framework's FFT on the same
// work, forward and inverse at 512 and 4096 points, and prints the time ratios with the processor's
// name and the vector flavour the engine takes on it (and, for comparison, the baseline flavour's).
//
// Two peers at a time take turns in short batches (about 20 µs each, in an order that alternates
// every round) for many rounds, and each figure is the median over the rounds of the ratio of the
// two peers' batch times in the same round: load that comes and goes on a shared machine then weighs on both sides of
// every ratio alike, and rounds a preemption fell into drop out with the median. The thread is
// pinned to one processor (the one it starts on, or --cpu=N).
//
// FFTW gets a steady plan: the first run plans each transform three times with FFTW_PATIENT, keeps
// the fastest of the three plans (timed the same way) and saves them as wisdom next to the program
// ("RealFFTBenchmark.wisdom", or --wisdom=PATH); later runs plan from that wisdom, so every run
// compares against the same FFTW plans. --replan plans anew.
//
//     ./build/bench/RealFFTBenchmark [--cpu=N] [--runs=N] [--rounds=N] [--replan] [--wisdom=PATH]

#include "engine/RealFFT.h"

#include <juce_dsp/juce_dsp.h>

#include <fftw3.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace
{
    struct Options
    {
        int cpu = -1;
        int runs = 3;
        int rounds = 2001;
        bool replan = false;
        std::string wisdom;
    };

    std::vector<float> makeSignal (size_t size, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<float> signal (size);
        for (auto& sample : signal)
            sample = uniform (random);
        return signal;
    }

    //==============================================================================
    /** Aligned buffers from FFTW's allocator, which every peer uses alike. */
    struct FloatBuffer
    {
        explicit FloatBuffer (size_t size) : data (fftwf_alloc_real (size)), count (size) { std::fill (data, data + size, 0.0f); }
        ~FloatBuffer() { fftwf_free (data); }
        FloatBuffer (const FloatBuffer&) = delete;
        FloatBuffer& operator= (const FloatBuffer&) = delete;

        float* data;
        size_t count;
    };

    /** One side of a comparison: a transform run `count` times per batch. */
    struct Peer
    {
        std::string name;
        std::function<void()> transform;
        int count = 1;
    };

    using Clock = std::chrono::steady_clock;

    double timeBatch (const Peer& peer)
    {
        const auto start = Clock::now();
        for (int i = 0; i < peer.count; ++i)
            peer.transform();
        return std::chrono::duration<double, std::nano> (Clock::now() - start).count() / peer.count;
    }

    /** Sets each peer's batch to about 20 µs of its transforms. */
    void calibrate (std::vector<Peer>& peers)
    {
        for (auto& peer : peers)
        {
            peer.count = 1;
            double best = 1.0e30;
            for (int i = 0; i < 200; ++i)
                best = std::min (best, timeBatch (peer));
            peer.count = std::max (1, (int) (20000.0 / best));
        }
    }

    /** Per round, every peer's time per transform (ns); peers take turns in a rotating order. */
    std::vector<std::vector<double>> timeRounds (const std::vector<Peer>& peers, int rounds)
    {
        std::vector<std::vector<double>> times (peers.size(), std::vector<double> ((size_t) rounds));
        for (int warm = 0; warm < 20; ++warm)
            for (const auto& peer : peers)
                timeBatch (peer);

        for (int round = 0; round < rounds; ++round)
            for (size_t turn = 0; turn < peers.size(); ++turn)
            {
                const auto index = (turn + (size_t) round) % peers.size();
                times[index][(size_t) round] = timeBatch (peers[index]);
            }
        return times;
    }

    double median (std::vector<double> values)
    {
        std::nth_element (values.begin(), values.begin() + (ptrdiff_t) (values.size() / 2), values.end());
        return values[values.size() / 2];
    }

    /** Median over the rounds of a's time / b's time. */
    double medianRatio (const std::vector<double>& a, const std::vector<double>& b)
    {
        std::vector<double> ratios (a.size());
        for (size_t i = 0; i < a.size(); ++i)
            ratios[i] = a[i] / b[i];
        return median (ratios);
    }

    //==============================================================================
    /** One FFTW plan with the buffers it runs on; the inverse copies its spectrum in first, since
        FFTW's inverse overwrites it. */
    struct FftwTransform
    {
        FftwTransform (int n, bool inverse, unsigned flags)
            : size (n), isInverse (inverse), real ((size_t) n), spectrum ((size_t) n + 2), source ((size_t) n + 2)
        {
            auto* const complex = reinterpret_cast<fftwf_complex*> (spectrum.data);
            plan = inverse ? fftwf_plan_dft_c2r_1d (n, complex, real.data, flags)
                           : fftwf_plan_dft_r2c_1d (n, real.data, complex, flags);
            prepareInput();
        }

        ~FftwTransform()
        {
            if (plan != nullptr)
                fftwf_destroy_plan (plan);
        }

        void prepareInput()
        {
            const auto signal = makeSignal ((size_t) size, (unsigned) size);
            RealFFT (size).forward (signal.data(), source.data);
            std::copy (signal.begin(), signal.end(), real.data);
        }

        void run()
        {
            if (isInverse)
                std::memcpy (spectrum.data, source.data, source.count * sizeof (float));
            fftwf_execute (plan);
        }

        std::string describe() const
        {
            char* text = fftwf_sprint_plan (plan);
            std::string result (text != nullptr ? text : "");
            std::free (text);
            result.erase (std::remove (result.begin(), result.end(), '\n'), result.end());
            return result;
        }

        int size;
        bool isInverse;
        FloatBuffer real, spectrum, source;
        fftwf_plan plan = nullptr;
    };

    /** Three plans made from scratch with FFTW_PATIENT, timed against each other; returns the
        wisdom of the fastest. */
    std::string findSteadyPlan (int n, bool inverse, int rounds)
    {
        std::vector<std::unique_ptr<FftwTransform>> candidates;
        std::vector<std::string> wisdoms;
        std::vector<Peer> peers;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            fftwf_forget_wisdom();
            candidates.push_back (std::make_unique<FftwTransform> (n, inverse, FFTW_PATIENT));
            char* text = fftwf_export_wisdom_to_string();
            wisdoms.emplace_back (text);
            std::free (text);
            auto* const candidate = candidates.back().get();
            peers.push_back ({ "plan", [candidate] { candidate->run(); } });
        }

        calibrate (peers);
        const auto times = timeRounds (peers, rounds);
        size_t best = 0;
        for (size_t i = 1; i < times.size(); ++i)
            if (median (times[i]) < median (times[best]))
                best = i;
        return wisdoms[best];
    }

    /** Loads the saved wisdom, or finds the plans and saves them. */
    void prepareFftwPlans (const Options& options)
    {
        if (! options.replan && fftwf_import_wisdom_from_filename (options.wisdom.c_str()) != 0)
        {
            bool complete = true;
            for (const int n : { 512, 4096 })
                for (const bool inverse : { false, true })
                    complete = complete && FftwTransform (n, inverse, FFTW_PATIENT | FFTW_WISDOM_ONLY).plan != nullptr;
            if (complete)
            {
                std::printf ("FFTW plans from the saved wisdom %s\n", options.wisdom.c_str());
                return;
            }
        }

        std::printf ("Planning FFTW (FFTW_PATIENT, fastest of three plans per transform)...\n");
        std::vector<std::string> chosen;
        for (const int n : { 512, 4096 })
            for (const bool inverse : { false, true })
                chosen.push_back (findSteadyPlan (n, inverse, 501));

        fftwf_forget_wisdom();
        for (const auto& wisdom : chosen)
            fftwf_import_wisdom_from_string (wisdom.c_str());
        if (fftwf_export_wisdom_to_filename (options.wisdom.c_str()) != 0)
            std::printf ("FFTW wisdom saved to %s\n", options.wisdom.c_str());
        else
            std::printf ("FFTW wisdom could not be saved to %s\n", options.wisdom.c_str());
    }

    //==============================================================================
    /** The engine's transform in one flavour, on its own buffers. */
    struct EngineTransform
    {
        EngineTransform (int n, bool inverse, RealFFT::Instructions instructions)
            : fft (n, instructions), isInverse (inverse), real ((size_t) n), spectrum ((size_t) n + 2), source ((size_t) n + 2)
        {
            const auto signal = makeSignal ((size_t) n, (unsigned) n);
            std::copy (signal.begin(), signal.end(), real.data);
            fft.forward (real.data, source.data);
        }

        void run()
        {
            if (isInverse)
            {
                // The same copy as FFTW's inverse needs, so that both do the same work.
                std::memcpy (spectrum.data, source.data, source.count * sizeof (float));
                fft.inverse (spectrum.data, real.data);
            }
            else
            {
                fft.forward (real.data, spectrum.data);
            }
        }

        RealFFT fft;
        bool isInverse;
        FloatBuffer real, spectrum, source;
    };

    /** The framework's FFT, which transforms in place in a buffer of 2N. */
    struct FrameworkTransform
    {
        FrameworkTransform (int n, bool inverse)
            : fft (orderOf (n)), isInverse (inverse), size ((size_t) n), buffer (2 * (size_t) n), source (2 * (size_t) n)
        {
            const auto signal = makeSignal (size, (unsigned) n);
            std::copy (signal.begin(), signal.end(), source.data);
            if (inverse)
                fft.performRealOnlyForwardTransform (source.data, true);
        }

        static int orderOf (int n)
        {
            int order = 0;
            while ((1 << order) < n)
                ++order;
            return order;
        }

        void run()
        {
            if (isInverse)
            {
                std::memcpy (buffer.data, source.data, (size + 2) * sizeof (float));
                fft.performRealOnlyInverseTransform (buffer.data);
            }
            else
            {
                std::memcpy (buffer.data, source.data, size * sizeof (float));
                fft.performRealOnlyForwardTransform (buffer.data, true);
            }
        }

        juce::dsp::FFT fft;
        bool isInverse;
        size_t size;
        FloatBuffer buffer, source;
    };

    //==============================================================================
    std::string processorName()
    {
        std::ifstream info ("/proc/cpuinfo");
        for (std::string line; std::getline (info, line);)
            if (line.rfind ("model name", 0) == 0)
                return line.substr (line.find (':') + 2);
        return "unknown";
    }

    void pin (int cpu)
    {
        if (cpu < 0)
            cpu = sched_getcpu();

        cpu_set_t set;
        CPU_ZERO (&set);
        CPU_SET (cpu, &set);
        if (sched_setaffinity (0, sizeof (set), &set) == 0)
            std::printf ("Pinned to processor %d\n", cpu);
        else
            std::printf ("Could not pin to processor %d; running unpinned\n", cpu);
    }

    Options parse (int argc, char** argv)
    {
        Options options;
        const std::string program (argv[0]);
        const auto slash = program.rfind ('/');
        options.wisdom = (slash == std::string::npos ? std::string() : program.substr (0, slash + 1)) + "RealFFTBenchmark.wisdom";

        for (int i = 1; i < argc; ++i)
        {
            const std::string argument (argv[i]);
            const auto valueOf = [&argument] (const char* prefix) { return argument.substr (std::strlen (prefix)); };
            if (argument.rfind ("--cpu=", 0) == 0)
                options.cpu = std::atoi (valueOf ("--cpu=").c_str());
            else if (argument.rfind ("--runs=", 0) == 0)
                options.runs = std::max (1, std::atoi (valueOf ("--runs=").c_str()));
            else if (argument.rfind ("--rounds=", 0) == 0)
                options.rounds = std::max (1, std::atoi (valueOf ("--rounds=").c_str())) | 1;
            else if (argument.rfind ("--wisdom=", 0) == 0)
                options.wisdom = valueOf ("--wisdom=");
            else if (argument == "--replan")
                options.replan = true;
            else
                std::fprintf (stderr, "ignored: %s\n", argument.c_str());
        }
        return options;
    }
}

int main (int argc, char** argv)
{
    const auto options = parse (argc, argv);
    pin (options.cpu);
    prepareFftwPlans (options);

    const bool wide = RealFFT (4096).getInstructions() == RealFFT::Instructions::avx2;
    std::printf ("Processor: %s; RealFFT takes the %s flavour\n", processorName().c_str(),
                 wide ? "AVX2 + FMA (eight floats wide)" : "baseline (four floats wide)");
    std::printf ("Time ratios, medians over %d rounds of the peers taking turns (below 1: RealFFT is faster)\n", options.rounds);

    // Per transform, the range of the ratio against FFTW over the runs.
    std::vector<std::pair<double, double>> ranges (4, { 1.0e30, 0.0 });

    for (int run = 1; run <= options.runs; ++run)
    {
        std::printf ("Run %d\n", run);
        for (const bool inverse : { false, true })
        {
            for (const int n : { 512, 4096 })
            {
                EngineTransform engine (n, inverse, RealFFT::Instructions::automatic);
                EngineTransform baseline (n, inverse, RealFFT::Instructions::baseline);
                FftwTransform fftw (n, inverse, FFTW_PATIENT | FFTW_WISDOM_ONLY);
                FrameworkTransform framework (n, inverse);
                if (fftw.plan == nullptr)
                {
                    std::printf ("  no FFTW plan for %d points\n", n);
                    continue;
                }

                const Peer enginePeer { "engine", [&engine] { engine.run(); } };
                const Peer fftwPeer { "fftw", [&fftw] { fftw.run(); } };
                const Peer baselinePeer { "baseline", [&baseline] { baseline.run(); } };
                const Peer frameworkPeer { "framework", [&framework] { framework.run(); } };

                // Each comparison in rounds of its own two peers, so that no third one's work
                // stands between them.
                const auto compare = [&options] (const Peer& a, const Peer& b)
                {
                    std::vector<Peer> peers { a, b };
                    calibrate (peers);
                    const auto times = timeRounds (peers, options.rounds);
                    return std::make_tuple (medianRatio (times[0], times[1]), median (times[0]), median (times[1]));
                };

                const auto [ratio, ownTime, fftwTime] = compare (enginePeer, fftwPeer);
                auto& range = ranges[(inverse ? 2u : 0u) + (n == 4096 ? 1u : 0u)];
                range.first = std::min (range.first, ratio);
                range.second = std::max (range.second, ratio);
                const auto baselineRatio = std::get<0> (compare (baselinePeer, fftwPeer));
                const auto frameworkRatio = std::get<0> (compare (enginePeer, frameworkPeer));

                std::printf ("  %-7s %4d points: vs FFTW %.2fx (baseline flavour %.2fx), vs juce::dsp::FFT %.2fx;"
                             " RealFFT %.0f ns, FFTW %.0f ns\n",
                             inverse ? "inverse" : "forward", n, ratio, baselineRatio, frameworkRatio, ownTime, fftwTime);
                if (run == 1)
                    std::printf ("      FFTW plan: %s\n", fftw.describe().c_str());
            }
        }
    }

    std::printf ("RealFFT / FFTW over the %d runs:", options.runs);
    const char* const names[] = { "forward 512", "forward 4096", "inverse 512", "inverse 4096" };
    for (size_t i = 0; i < ranges.size(); ++i)
        std::printf ("%s %s %.2f-%.2f", i == 0 ? "" : ",", names[i], ranges[i].first, ranges[i].second);
    std::printf ("\n");
    return 0;
}
