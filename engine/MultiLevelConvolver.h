#pragma once

#include "engine/FilterConvolver.h"

#include <algorithm>
#include <memory>
#include <vector>

/** Convolves one channel with one long mono filter (or with two of the same length, giving an
    output for each) at a cost that grows slowly with the filter's length. The filter is cut into
    segments whose partitions grow from one segment to the next, each convolved by its own
    FilterConvolver with a latency equal to the segment's start, so that every segment's output
    arrives exactly in time. Without latency the first segment has partitions of 64 samples (then
    512, then 4096) and runs its first partition in direct form; a filter that starts with silence
    may be given up to that much latency (setLatencyBudget), and then the first segment starts
    after the silence, its partitions as large as that latency allows and no direct form, and the
    later segments grow fourfold, from the size of the calls when those are large (setBlockSize).
    The output is the same either way up to rounding. The later segments, whose latency is twice their
    partition, spread each partition's work over the next partition's samples, so a call costs
    about the same whatever its place in the partitions. With two filters the later segments
    transform the input once for both; the first segment keeps a convolver per filter (and input),
    so that they complete their partitions in different calls (unless the calls are a partition or
    more). With two inputs, each output is the sum of both inputs through their filter for it,
    summed before the inverse transforms, so that the later segments (and the first one, when it
    has a single convolver) transform back once per output. load() allocates; process() and
    reset() only compute. */
class MultiLevelConvolver
{
public:
    static constexpr int firstPartitionSize = 64;   // without latency
    static constexpr int growth = 8;                // without latency
    static constexpr int maximumLevels = 5;
    static constexpr int largestPartitionSize = 8192;
    static constexpr int smallestCallForLatency = 64;   // see setBlockSize

    /** filterCount: 1, or 2 for an output per filter. inputCount: 1, or 2 for outputs that sum
        both inputs, each through a filter of its own per output. Holds the unit impulse. */
    explicit MultiLevelConvolver (int filterCount = 1, int inputCount = 1);

    /** Sets the latency the output may have where the filter starts with silence (at most
        `samples`), for calls of a known size (see setBlockSize); takes effect at the next load. A
        budget below firstPartitionSize means no latency. */
    void setLatencyBudget (int samples) noexcept   { latencyBudget = std::max (0, samples); }

    /** The samples of the calls process() will mostly be given (0: unknown). The latency budget
        is used for calls of smallestCallForLatency samples or more, and calls of at least twice
        the first partition get a segment of partitions of the call size, whose work then falls
        once per call. Any call size still works. Takes effect at the next load. */
    void setBlockSize (int samples) noexcept        { blockSize = std::max (0, samples); }

    /** Replaces the filter and clears the signal history (allocates). An empty filter becomes the
        unit impulse. With two filters, both are this one. */
    void load (const float* filter, int length);

    /** Replaces the filters (count of them, all of the given length; filters beyond count repeat
        the last one; with two inputs input i's filter for output f at i × filterCount + f) and
        clears the signal history (allocates). None or no length: every filter is the unit
        impulse. */
    void load (const float* const* filters, int count, int length);

    /** Returns the history to silence; the filter stays. */
    void reset() noexcept;

    /** As reset(), clearing only the segments that heard a sample other than silence since
        (see FilterConvolver::restart). */
    void restart() noexcept;

    /** Returns up to `budget` floats of the segments that heard a signal to silence (the budget
        shrinks by what is cleared), from where the last share stopped; true once all are silent,
        after which restart() only returns to the start. Between blocks only. */
    bool silenceShare (size_t& budget) noexcept;

    /** Convolves numSamples samples in place (one filter). */
    void process (float* samples, int numSamples) noexcept;

    /** Convolves numSamples samples of the input through each filter into its output; the first
        output may be the input. */
    void process (const float* input, float* const* outputs, int numSamples) noexcept;

    /** As above with an input per inputCount: every output is the sum of the inputs through their
        filters for it; an output may be an input. */
    void process (const float* const* inputs, float* const* outputs, int numSamples) noexcept;

    int getFilterCount() const noexcept   { return filterCount; }

    int getInputCount() const noexcept    { return inputCount; }

    int getFilterLength() const noexcept  { return filterLength; }

    /** Segments in use for the loaded filter (1 to maximumLevels). */
    int getLevelCount() const noexcept    { return 1 + (int) laterLevels.size(); }

    /** Partition size of a segment of the loaded filter. */
    int getPartitionSize (int level) const noexcept   { return sizes[std::clamp (level, 0, maximumLevels - 1)]; }

    /** Where a segment of the loaded filter starts. */
    int getSegmentStart (int level) const noexcept    { return starts[std::clamp (level, 0, maximumLevels - 1)]; }

    /** Where the loaded filter's first segment starts: the silence at its start that the output's
        latency covers (0 without latency). */
    int getFirstSegmentStart() const noexcept   { return starts[0]; }

    /** Convolvers that run side by side on the same blocks take phases 0 to phaseCount - 1, so
        that their transforms fall into different calls: phase k starts its first segment's
        partitions k / phaseCount of a partition later than phase 0 (as if after that much
        silence), and the spread work of each later partition k / (2 phaseCount) of a partition
        later. Clears the history; the output is the same up to rounding. */
    void setSchedulePhase (int phase, int phaseCount) noexcept;

private:
    /** Chooses the segments for the filters' silent start (see setLatencyBudget), the block
        size and the filter's length. */
    void chooseSegments (const float* const* filters, int count, int length) noexcept;

    static constexpr int chunkSize = 256;

    void applySchedulePhase() noexcept;

    const int filterCount;
    const int inputCount;
    std::unique_ptr<FilterConvolver> firstLevel[FilterConvolver::maxChannels * FilterConvolver::maxFilters];   // per input and filter, or one for all
    int firstLevelCount = 1;
    bool firstLevelShared = false;
    std::vector<std::unique_ptr<FilterConvolver>> laterLevels;                  // each for every filter
    int filterLength = 0;
    int latencyBudget = 0, blockSize = 0;
    int levelCount = 1;
    int sizes[maximumLevels] = { firstPartitionSize }, starts[maximumLevels] = {};   // each segment's partition and start
    int schedulePhase = 0, schedulePhaseCount = 1;

    // Work buffers of one chunk: the inputs, and a later segment's output per filter.
    std::vector<float> dry, wet;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiLevelConvolver)
};
