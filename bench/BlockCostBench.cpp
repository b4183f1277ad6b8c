// CPU time of single host blocks of the processor's whole processBlock, for a room from its
// prerendered responses, a room rendered in real time at order 5, and no room (the engine passes
// through; oversampler, compensation and per-block work only), at host rates of 48, 96 and 192 kHz
// with blocks of 32, 64 and 512 samples. Each block is timed on the thread's CPU clock, so time the
// thread spends preempted does not count.
//
// The engine's work repeats every 61440 engine samples (1.28 s at 48 kHz; a whole number of every
// partition, frame and late block). The same number of passes of that length run one after the
// other, and each block's cost is the median of its passes, so that load on a shared machine (which
// the thread's clock still sees as cache misses and stolen cycles) does not pass for the engine's
// own peaks, while every peak of the schedule is in every pass. Per cell it prints the mean, the
// 99.9th percentile and the worst block, the worst against the mean, the 99.9th percentile against
// the block's period, the worst single block of any pass, the first block after preparation against
// the mean (for a new processor, for a new one prepared after its loads, and for one prepared
// again; each the median of five), and the share of one core (from a
// pass timed as a whole, since reading the clock costs a system call per block). Run it
// pinned: taskset -c N ./build/bench/BlockCostBench [passes, default 5] [prerendered|order5|none|all: one
// kind of room only] [detail: also where in the engine's schedule the costliest blocks start, and
// the first blocks of a new processor] [host rate: one rate only].
//
// Pinned with taskset, every thread of the process shares the processor, so the loads of a new
// processor (the loading threads' work) run just before its first block on the same processor.
// With --audio-cpu=N anywhere among the arguments (and no taskset) only what a host's audio
// thread does runs on processor N: the preparation of a processor whose loads are done and every
// block; the set-up of each processor (its first preparation and its loads, whose threads start
// from there) runs on the other processors, as a host's message and loading threads do.

#include "bench/AudioPathSetup.h"
#include "bench/BlockSource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <string>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <vector>

namespace
{
    using namespace audio_path_setup;
    using bench::BlockSource;
    using bench::threadMicroseconds;

    /** Page faults the thread has taken so far (a first touch of fresh memory costs one per page). */
    long threadPageFaults()
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    }

    /** Where this thread runs: with an audio processor given, its audio work there and the rest
        (and every thread it starts meanwhile) on the other processors it may use; without one,
        wherever the process may run. */
    struct Placement
    {
        int audioCpu = -1;
        cpu_set_t audio {}, others {};

        explicit Placement (int cpu) : audioCpu (cpu)
        {
            if (audioCpu < 0)
                return;

            sched_getaffinity (0, sizeof (others), &others);
            CPU_CLR (audioCpu, &others);
            CPU_ZERO (&audio);
            CPU_SET (audioCpu, &audio);
            toOthers();
        }

        void toAudio() const   { if (audioCpu >= 0) pthread_setaffinity_np (pthread_self(), sizeof (audio), &audio); }
        void toOthers() const  { if (audioCpu >= 0) pthread_setaffinity_np (pthread_self(), sizeof (others), &others); }
    };

    const Placement* placement = nullptr;

    struct Cell
    {
        double mean = 0, percentile999 = 0, worst = 0, rawWorst = 0, firstNew = 0, firstLoaded = 0, firstAgain = 0, period = 0;
        long firstNewFaults = 0; // page faults taken by the first block of a new processor
        double untimedMean = 0; // the mean of a pass timed as a whole, without the clock's own cost per block
        std::vector<std::pair<double, int>> costliest; // the costliest blocks' median costs and engine sample offsets in the pass
        std::vector<double> nextNew;                     // the blocks after the first of a new processor
        std::vector<double> byFirstPartition;           // the mean cost of the blocks that start at each place in a 64-sample engine partition
    };

    /** Engine samples after which the engine's work repeats. */
    constexpr int schedulePeriod = 61440;

    /** New processors whose first blocks are timed; each first-block figure is the median of
        this many, since a single block on a shared machine may be hit by anything. */
    constexpr int firstBlockTrials = 5;

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    /** The first block of a new processor: prepared, then its loads done (loadsFirst false), or
        with its loads done when the host prepares it (as when a host restores a session, then
        starts to play). */
    double firstBlockOfNewProcessor (Mode mode, double rate, int blockSize, bool loadsFirst)
    {
        BlockSource source (rate, blockSize);
        PreparedProcessor prepared (mode, rate, blockSize);
        placement->toAudio();
        if (loadsFirst)
            prepared.processor.prepareToPlay (rate, blockSize);
        const auto time = source.run (prepared.processor);
        placement->toOthers();
        return time;
    }

    Cell measure (Mode mode, double rate, int blockSize, int passes)
    {
        std::vector<double> firstNew, firstLoaded, firstAgain;
        for (int trial = 0; trial < firstBlockTrials; ++trial)
        {
            firstLoaded.push_back (firstBlockOfNewProcessor (mode, rate, blockSize, true));
            if (trial > 0)
                firstNew.push_back (firstBlockOfNewProcessor (mode, rate, blockSize, false));
        }

        // The signal is made first: writing a second of noise between the preparation and the
        // first block would empty the caches that block finds.
        BlockSource source (rate, blockSize);
        PreparedProcessor prepared (mode, rate, blockSize);
        auto& processor = prepared.processor;
        placement->toAudio();
        const auto blocksPerSecond = (int) (rate / blockSize);
        const auto factor = (int) (rate / 48000.0);
        const auto blocksPerPass = schedulePeriod * factor / blockSize;

        Cell cell;
        cell.firstLoaded = median (firstLoaded);
        cell.period = 1.0e6 * blockSize / rate;
        source.fill();
        const auto faultsBefore = threadPageFaults();
        const auto firstStart = threadMicroseconds();
        processor.processBlock (source.block, source.midi);
        cell.firstNewFaults = threadPageFaults() - faultsBefore;
        firstNew.push_back (threadMicroseconds() - firstStart);
        cell.firstNew = median (firstNew);

        // A little over a second, then up to the start of a pass: every fade and load is over.
        const auto warmUp = (blocksPerSecond * 12 / 10 / blocksPerPass + 1) * blocksPerPass - 1;
        for (int i = 0; i < warmUp; ++i)
        {
            const auto time = source.run (processor);
            if (i < 4)
                cell.nextNew.push_back (time);
        }

        std::vector<std::vector<double>> times ((size_t) blocksPerPass, std::vector<double> ((size_t) passes));
        for (int pass = 0; pass < passes; ++pass)
        {
            for (int block = 0; block < blocksPerPass; ++block)
            {
                const auto time = source.run (processor);
                times[(size_t) block][(size_t) pass] = time;
                cell.rawWorst = std::max (cell.rawWorst, time);
            }
        }

        std::vector<double> medians;
        for (auto& block : times)
        {
            std::sort (block.begin(), block.end());
            medians.push_back (block[block.size() / 2]);
        }

        // Where in the engine's schedule the costliest blocks start (engine samples from the pass's start).
        const auto engineBlock = std::max (1, blockSize / factor);
        if (engineBlock < 64)
        {
            std::vector<int> counts ((size_t) (64 / engineBlock));
            cell.byFirstPartition.assign (counts.size(), 0.0);
            for (size_t block = 0; block < medians.size(); ++block)
            {
                const auto place = (size_t) ((int) block * engineBlock % 64 / engineBlock);
                cell.byFirstPartition[place] += medians[block];
                ++counts[place];
            }
            for (size_t place = 0; place < counts.size(); ++place)
                cell.byFirstPartition[place] /= std::max (1, counts[place]);
        }

        for (size_t block = 0; block < medians.size(); ++block)
            cell.costliest.emplace_back (medians[block], (int) block * blockSize / factor);
        const auto shown = std::min<size_t> (6, cell.costliest.size());
        std::partial_sort (cell.costliest.begin(), cell.costliest.begin() + (long) shown, cell.costliest.end(), std::greater<>());
        cell.costliest.resize (shown);

        double sum = 0;
        for (const auto time : medians)
            sum += time;
        cell.mean = sum / (double) medians.size();

        std::sort (medians.begin(), medians.end());
        cell.worst = medians.back();
        cell.percentile999 = medians[std::min (medians.size() - 1, (size_t) (0.999 * (double) medians.size()))];

        // Reading the thread's clock is a system call whose cost lands partly in every timed block;
        // the share of a core comes from passes timed as a whole (the median of three).
        std::vector<double> passMeans;
        for (int pass = 0; pass < 3; ++pass)
        {
            const auto passStart = threadMicroseconds();
            for (int block = 0; block < blocksPerPass; ++block)
                source.process (processor);
            passMeans.push_back ((threadMicroseconds() - passStart) / blocksPerPass);
        }
        std::sort (passMeans.begin(), passMeans.end());
        cell.untimedMean = passMeans[1];

        // The host prepares again with the same set-up (as after a stop and a start).
        for (int trial = 0; trial < firstBlockTrials; ++trial)
        {
            processor.prepareToPlay (rate, blockSize);
            firstAgain.push_back (source.run (processor));
            for (int block = 0; block < blocksPerSecond / 10; ++block)
                source.process (processor);
        }
        cell.firstAgain = median (firstAgain);
        placement->toOthers();
        return cell;
    }

    void report (const char* title, Mode mode, int passes, bool detail, double onlyRate)
    {
        std::printf ("\n%s\n", title);
        std::printf ("  rate    block  period us   mean us  p99.9 us  worst us  worst/mean  p99.9/period"
                     "  raw worst us  first/mean (new, loaded before preparation, again)  faults  share of a core\n");

        for (const double rate : { 48000.0, 96000.0, 192000.0 })
        {
            if (onlyRate > 0 && rate != onlyRate)
                continue;

            for (const int blockSize : { 32, 64, 512 })
            {
                const auto cell = measure (mode, rate, blockSize, passes);
                std::printf ("  %6.0f %5d %10.1f %9.2f %9.2f %9.2f %10.2fx %12.3fx %13.1f %12.2fx %6.2fx %6.2fx %7ld %14.2f %%\n",
                             rate, blockSize, cell.period, cell.mean, cell.percentile999, cell.worst,
                             cell.worst / cell.mean, cell.percentile999 / cell.period, cell.rawWorst, cell.firstNew / cell.mean,
                             cell.firstLoaded / cell.mean, cell.firstAgain / cell.mean, cell.firstNewFaults, 100.0 * cell.untimedMean / cell.period);
                if (detail)
                {
                    std::printf ("      costliest blocks (us at engine sample, mod 64/512/4096):");
                    for (const auto& [cost, offset] : cell.costliest)
                        std::printf ("  %.1f@%d(%d/%d/%d)", cost, offset, offset % 64, offset % 512, offset % 4096);
                    std::printf ("\n      first blocks of a new processor (us; the median first, then the next of one): %.1f", cell.firstNew);
                    for (const auto time : cell.nextNew)
                        std::printf (", %.1f", time);
                    std::printf ("\n      mean us of the blocks starting at each place in a 64-sample engine partition:");
                    for (size_t place = 0; place < cell.byFirstPartition.size(); ++place)
                        std::printf ("  %d: %.1f", (int) place * 64 / (int) cell.byFirstPartition.size(), cell.byFirstPartition[place]);
                    std::printf ("\n");
                }
                std::fflush (stdout);
            }
        }
    }
}

int main (int argc, char** argv)
{
    std::vector<std::string> arguments;
    int audioCpu = -1;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument.rfind ("--audio-cpu=", 0) == 0)
            audioCpu = std::atoi (argument.c_str() + 12);
        else
            arguments.push_back (argument);
    }

    const Placement audioPlacement (audioCpu);
    placement = &audioPlacement;

    const auto argumentCount = arguments.size();
    const int passes = argumentCount > 0 ? std::max (1, std::atoi (arguments[0].c_str())) : 5;
    const std::string only = argumentCount > 1 ? arguments[1] : "";
    const bool detail = argumentCount > 2 && arguments[2] == "detail";
    const double onlyRate = argumentCount > 3 ? std::atof (arguments[3].c_str()) : 0.0;
    std::printf ("CPU time per host block of the whole processBlock (thread CPU clock); per block the median of %d passes\n", passes);
    if (audioCpu >= 0)
        std::printf ("Audio work (preparations after the loads, blocks) on processor %d only; set-up and loads on the others\n", audioCpu);

    if (only.empty() || only == "all" || only == "prerendered")
        report ("Room from its prerendered responses (order 5, about 4 s):", Mode::roomPrerendered, passes, detail, onlyRate);
    if (only.empty() || only == "all" || only == "order5")
        report ("Room in real time, order 5:", Mode::roomOrder5, passes, detail, onlyRate);
    if (only.empty() || only == "all" || only == "none")
        report ("No room (the engine passes through):", Mode::passThrough, passes, detail, onlyRate);
    return 0;
}
