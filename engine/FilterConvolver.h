#pragma once

#include "engine/RealFFT.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Convolves up to two channels with one mono filter by uniformly partitioned FFT convolution, at
    a latency fixed at construction whatever the block sizes: none (the first partition runs in
    direct form) or one partition or more. load() allocates; process() and reset() only compute. */
class FilterConvolver
{
public:
    static constexpr int maxChannels = 2;

    //==============================================================================================
    /** partitionSize: a power of two from 4 to half the FFT's largest size. latency: 0, or at
        least partitionSize (a smaller non-zero value is raised to it). channelCount: the channels
        that keep a history (1 or 2); a convolver of one channel never spends work on a second.
        Holds the unit impulse. */
    FilterConvolver (int partitionSize, int latency, int channelCount = maxChannels);

    /** Replaces the filter and clears the signal history (allocates). An empty filter becomes the
        unit impulse. */
    void load (const float* filter, int length);

    //==============================================================================================
    /** Returns the history to silence; the filter stays. */
    void reset() noexcept;

    /** Convolves numSamples samples of the first numChannels (at most the channel count) channels
        in place. A channel that is not given is fed silence, so that its history stays aligned. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    //==============================================================================================
    /** The delay of the output in samples. */
    int getLatency() const noexcept                 { return latency; }

    int getPartitionSize() const noexcept           { return partitionSize; }

    int getChannelCount() const noexcept            { return channelCount; }

    /** Taps of the loaded filter. */
    int getFilterLength() const noexcept            { return filterLength; }

private:
    //==============================================================================================
    /** The signal history of one channel. */
    struct Channel
    {
        std::vector<float> window;       // 2 partitions: the previous one, then the one being filled
        std::vector<float> frameOutput;  // the partitioned part's output for the partition being filled
        std::vector<float> spectraRe;    // input spectra, one slot of numBins per partition (a ring)
        std::vector<float> spectraIm;
        std::vector<float> delay;        // ring of the latency beyond one partition
    };

    void runPartition (Channel&) noexcept;
    float directHead (const float* window, int index) const noexcept;

    //==============================================================================================
    const int partitionSize;
    const int latency;
    const int channelCount;
    const bool hasDirectHead;      // zero latency: the first partition is a direct-form filter
    const int extraDelay;          // latency beyond one partition (without a direct head)
    const int numBins;             // partitionSize + 1
    RealFFT fft;

    // The filter (written by load() only).
    int filterLength = 0;
    std::vector<float> headReversed;   // the direct-form taps, last tap first
    int numPartitions = 0;             // partitions convolved in the frequency domain
    std::vector<float> filterRe;       // their spectra, numBins per partition
    std::vector<float> filterIm;

    // The signal (written by process() and reset()).
    Channel channels[maxChannels];
    int position = 0;                  // samples of the current partition received
    int newestSlot = 0;                // ring slot of the newest input spectrum
    int delayPosition = 0;

    // Work buffers of a partition.
    std::vector<float> spectrum;       // interleaved, numBins complex values
    std::vector<float> sumRe, sumIm;
    std::vector<float> timeSignal;     // 2 partitions

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterConvolver)
};
