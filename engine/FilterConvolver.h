#pragma once

#include "engine/RealFFT.h"
#include "engine/StepwiseSilence.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** Convolves up to two channels with one mono filter, or one channel with up to two filters (one
    output per filter, the input's transforms shared), or (mixing) two channels with a filter each
    per output, each output the sum of both channels' products transformed back once, by uniformly
    partitioned FFT convolution, at
    a latency fixed at construction whatever the block sizes: none (the first partition runs in
    direct form) or one partition or more. With a latency of two partitions or more the work of a
    completed partition (its transforms and products) is spread evenly over the samples of the next
    partition instead of being done at once, so that no call carries a whole partition's work; the
    output is the same. load() allocates; process() and reset() only compute. */
class FilterConvolver
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int maxFilters = 2;

    //==============================================================================================
    /** partitionSize: a power of two from 4 to half the FFT's largest size. latency: 0, or at
        least partitionSize (a smaller non-zero value is raised to it). channelCount: the channels
        that keep a history (1 or 2); a convolver of one channel never spends work on a second.
        filterCount: filters each channel is convolved with (1 or 2; 2 only with one channel), each
        giving an output of its own from the same input spectra. mixing: every channel has a
        filter per output (channel c's filter f at c × filterCount + f), and output f is the sum
        of the channels through their filter f (any channel count with any filter count). Holds
        the unit impulse. */
    FilterConvolver (int partitionSize, int latency, int channelCount = maxChannels, int filterCount = 1,
                     bool mixing = false);

    /** Replaces the filter and clears the signal history (allocates). An empty filter becomes the
        unit impulse. With several filters, every filter is this one. */
    void load (const float* filter, int length);

    /** Replaces the filters (count of them, each of the same length; filters beyond count repeat
        the last one) and clears the signal history (allocates). No filters or no length: every
        filter is the unit impulse. */
    void load (const float* const* filters, int count, int length);

    //==============================================================================================
    /** Returns the history to silence; the filter stays. */
    void reset() noexcept;

    /** As reset(), but the history is cleared only when a sample other than +0 has come in since
        the last reset or load: silence through a silent history leaves every buffer silent, so a
        warm-up run of silence is undone without rewriting the memory it has just brought into the
        caches. */
    void restart() noexcept;

    /** Returns up to `budget` floats of a history that has heard a signal to silence (the budget
        shrinks by what is cleared), from where the last share stopped; true once all of it is
        silent, as after a reset() (and restart() then only returns to the start). Between blocks
        only. */
    bool silenceShare (size_t& budget) noexcept;

    /** Convolves numSamples samples of the first numChannels (at most the channel count) channels
        in place. A channel that is not given is fed silence, so that its history stays aligned. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** Convolves numSamples samples of the first numChannels channels of `inputs` into
        numChannels × the filter count outputs: output c × filterCount + f is channel c through
        filter f. The first output of a channel may be its input (in place); the others are
        separate buffers. Mixing: into the filter count outputs, which may be any of the inputs. */
    void process (const float* const* inputs, float* const* outputs, int numChannels, int numSamples) noexcept;

    //==============================================================================================
    /** The delay of the output in samples. */
    int getLatency() const noexcept                 { return latency; }

    int getPartitionSize() const noexcept           { return partitionSize; }

    int getChannelCount() const noexcept            { return channelCount; }

    int getFilterCount() const noexcept             { return filterCount; }

    bool isMixing() const noexcept                  { return mixing; }

    /** Taps of the loaded filter. */
    int getFilterLength() const noexcept            { return filterLength; }

    /** True when a partition's work is spread over the next partition's samples. */
    bool isSpread() const noexcept                  { return spread; }

    /** Spread work starts this many samples into each partition (0 to half a partition) and is
        due `dueBeforeEnd` samples before its end (a sixteenth to a quarter of a partition; by
        default a sixteenth): convolvers that run side by side with different offsets and due
        points do their transforms, and the last steps of their work, in different calls. */
    void setSpreadOffset (int samples, int dueBeforeEnd = 0) noexcept;

    /** After a reset, the first partition of a convolver without spread work starts this many
        samples in (0 to partitionSize - 1), as if that many silent samples had come before: such
        convolvers of the same signal with different offsets complete their partitions in
        different calls. The output is the same up to rounding. Takes effect at the next reset. */
    void setPartitionOffset (int samples) noexcept;

    /** The next process call starts no transform of its spread work (unless the partition ends in
        it, or the call before deferred one already), because the caller has other heavy work in
        that call: the transform moves to the next call. */
    void deferSpreadTransforms() noexcept           { transformsDeferred = true; }

    /** Steps of spread work still to do for the partition in progress (0 when not spread). */
    int getPendingSpreadSteps() const noexcept      { return workSteps - workStep; }

    /** Samples of the partition being filled received so far. */
    int getPosition() const noexcept                { return position; }

private:
    /** The counters and places of a reset, the buffers left as they are. */
    void returnToStart() noexcept;

    /** Names every buffer of the signal history, the ones that reset() clears. */
    void listHistories (StepwiseSilence& silence) noexcept;

    //==============================================================================================
    static constexpr int maxOutputs = maxChannels * maxFilters;

    int outputCount() const noexcept                { return mixing ? filterCount : channelCount * filterCount; }
    int filterSetCount() const noexcept             { return mixing ? channelCount * filterCount : filterCount; }
    int filterIndex (int channel, int f) const noexcept   { return mixing ? channel * filterCount + f : f; }
    int outputIndex (int channel, int f) const noexcept   { return mixing ? f : channel * filterCount + f; }
    void emitOutput (int channel, int f, float* target, int run, int windowStart) noexcept;

    /** The signal history of one channel. */
    struct Channel
    {
        std::vector<float> window;       // 2 partitions: the previous one, then the one being filled
                                         // (spread: twice that, the other half kept for the work)
        std::vector<float> spectraRe;    // input spectra, one slot of numBins per partition (a ring)
        std::vector<float> spectraIm;
    };

    /** What one channel through one filter gives. */
    struct Output
    {
        std::vector<float> frameOutput;  // the partitioned part's output for the partition being filled
        std::vector<float> nextOutput;   // spread: the output being computed for the next partition
        std::vector<float> delay;        // ring of the latency beyond one partition
    };

    /** One filter: its direct-form taps and the spectra of its partitions. */
    struct Filter
    {
        std::vector<float> headReversed; // the direct-form taps, last tap first
        std::vector<float> re, im;       // numBins per partition
    };

    void runPartition (int channel) noexcept;
    float directHead (const Filter&, const float* window, int index) const noexcept;

    // The work of one completed partition, per channel in use: the forward transform, the products
    // of every filter partition for every filter (spread: run of bins by run, a step per run and
    // partition, each bin's sum in the same order), then per filter the inverse transform
    // (spread: each transform in its passes). Mixing: the channels before the last only transform
    // their input; the last channel's steps take the products of every channel, each bin's sums
    // from one read, and transform back once per filter.
    int forwardSteps() const noexcept               { return numPartitions > 0 ? transformSteps : 0; }
    int stepsPerChannel() const noexcept            { return numPartitions > 0 ? transformSteps + binRuns * numPartitions + filterCount * transformSteps : 0; }
    int stepsOfChannel (int channel) const noexcept { return mixing && channel + 1 < channelCount ? forwardSteps() : stepsPerChannel(); }
    int totalSteps() const noexcept                 { return mixing ? (channelCount - 1) * forwardSteps() + stepsPerChannel() : channelCount * stepsPerChannel(); }
    std::pair<int, int> locateStep (int step) const noexcept;
    bool isTransformStep (int step) const noexcept  { return step < transformSteps || step >= transformSteps + binRuns * numPartitions; }
    int stepCost (int step) const noexcept;
    std::pair<int, int> binRun (int run) const noexcept;
    static int paddedLength (int bins) noexcept     { return (bins + 7) & ~7; }
    /** Where a run of bins (from `first`, padded to `length`) of one partition or ring slot starts
        in a packed buffer of `slots` slots and `members` spectra per block of 8 bins. */
    static size_t packedOffset (int first, int length, int slot, int slots, int members) noexcept
    {
        return ((size_t) first * (size_t) slots + (size_t) slot * (size_t) length) * (size_t) (2 * members);
    }
    void packSpectrum (const float* interleaved, float* target, int members, int member, int slot, int slots) const noexcept;
    void runChannelStep (int channel, int step, const float* window, bool toNextOutput) noexcept;
    void runProducts (int channel, int run, int partition) noexcept;
    void runChannelProducts (int channel, int run, int partition, bool startSums) noexcept;
    void startSpreadWork() noexcept;
    void advanceSpreadWork (int samplesIntoPartition) noexcept;

    //==============================================================================================
    const int partitionSize;
    const int latency;
    const int channelCount;
    const int filterCount;
    const bool mixing;
    const bool packed;             // mixing two channels through two filters: see packedFilters
    const bool hasDirectHead;      // zero latency: the first partition is a direct-form filter
    const int extraDelay;          // latency beyond one partition (without a direct head)
    const bool spread;             // latency of two partitions or more: work spread, see above
    const int delayLength;         // the delay ring: extraDelay, less the partition the spread takes
    const int numBins;             // partitionSize + 1
    const int sumStride;           // of a filter's sums: numBins (packed: rounded up to 8)
    RealFFT fft;

    // The filters (written by load() only).
    int filterLength = 0;
    int numPartitions = 0;             // partitions convolved in the frequency domain
    Filter filters[maxOutputs];        // mixing: channel c's filter f at c * filterCount + f

    // Packed: the four filters' spectra, and both channels' input spectra (in place of theirs),
    // in the order the products read them: per run of bins, per partition (or ring slot), per
    // block of 8 bins the real and then the imaginary parts of each filter (channel), so that a
    // step of the products reads one stream of each. Runs are padded to whole blocks of zeros.
    std::vector<float> packedFilters, packedSpectra;

    // The signal (written by process() and reset()).
    Channel channels[maxChannels];
    Output outputs[maxOutputs];        // channel c through filter f at c * filterCount + f (mixing: f)
    int position = 0;                  // samples of the current partition received
    int newestSlot = 0;                // ring slot of the newest input spectrum
    int delayPosition = 0;

    // Spread work (written by process() and reset()).
    int currentWindow = 0;             // which half of a channel's window takes the input
    int workNewestSlot = 0;            // ring slot of the input spectrum the work adds
    int workStep = 0, workSteps = 0;   // next step and steps of the work in progress
    int workCostDone = 0, workCostTotal = 0;
    int transformSteps = 1;            // steps a transform is cut into (spread: its passes)
    int transformCost = 1;             // a transform step's weight, in products of 64 bins
    int binRuns = 1;                   // runs of bins the products of all partitions are done in
    int costTotal = 0;                 // weight of a partition's work for the loaded filter
    int spreadOffset = 0, spreadDue = 0;   // spreadDue: before the partition's end
    int partitionOffset = 0;
    bool transformsDeferred = false, deferredThisCall = false, deferredLastCall = false;
    bool heardSignal = false;          // a sample other than +0 came in since the history was cleared
    StepwiseSilence silence;           // how far silenceShare has gone

    // Work buffers of a partition.
    std::vector<float> spectrum;       // interleaved, numBins complex values
    std::vector<float> sumRe, sumIm;   // numBins per filter
    std::vector<float> timeSignal;     // 2 partitions

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterConvolver)
};
