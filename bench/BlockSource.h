#pragma once

// Host blocks for the benchmarks that time the processor block by block: a second of noise fed
// in turn, each block timed on the thread's CPU clock.

#include "plugin/OrbisonicAudioProcessor.h"

#include <ctime>
#include <random>

namespace bench
{
    /** The CPU time of the calling thread in microseconds (time it spends preempted does not count). */
    inline double threadMicroseconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1.0e6 + (double) now.tv_nsec * 1.0e-3;
    }

    /** Feeds blocks of a second of noise, so that no two neighbouring blocks are the same, one after
        the other at once or (paced) each when its period has passed, as a host plays them. */
    struct BlockSource
    {
        const double rate;
        const bool paced;
        juce::AudioBuffer<float> noise, block;
        juce::MidiBuffer midi;
        int position = 0;
        timespec due {};

        BlockSource (double rateToUse, int blockSize, bool playPaced = false)
            : rate (rateToUse), paced (playPaced), noise (2, (int) rateToUse), block (2, blockSize)
        {
            std::mt19937 generator (3);
            std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < noise.getNumSamples(); ++i)
                    noise.setSample (channel, i, distribution (generator));
            clock_gettime (CLOCK_MONOTONIC, &due);
        }

        /** Fills the block with the next samples of the signal (a copy of a few hundred samples is
            all this adds to the processor's own time), after its period when paced. */
        void fill()
        {
            const auto size = block.getNumSamples();
            if (position + size > noise.getNumSamples())
                position = 0;
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, noise, channel, position, size);
            position += size;

            if (paced)
                waitUntilDue();
        }

        /** Processes the next block, bypassed by the host or not. */
        void process (OrbisonicAudioProcessor& processor, bool hostBypass = false)
        {
            fill();
            if (hostBypass)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);
        }

        /** Processes the next block and returns the CPU time of the call in microseconds. */
        double run (OrbisonicAudioProcessor& processor, bool hostBypass = false)
        {
            fill();
            const auto start = threadMicroseconds();
            if (hostBypass)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);
            return threadMicroseconds() - start;
        }

        /** Blocks in that many seconds (at least one). */
        int blocksOf (double seconds) const { return std::max (1, (int) (seconds * rate / block.getNumSamples())); }

    private:
        /** Sleeps until the block is due, a period after the last one (not at all when late). */
        void waitUntilDue()
        {
            due.tv_nsec += (long) (1.0e9 * block.getNumSamples() / rate);
            due.tv_sec += due.tv_nsec / 1000000000;
            due.tv_nsec %= 1000000000;

            timespec now {};
            clock_gettime (CLOCK_MONOTONIC, &now);
            if (now.tv_sec > due.tv_sec || (now.tv_sec == due.tv_sec && now.tv_nsec > due.tv_nsec))
                due = now;
            else
                clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        }
    };
}
