#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A delay by a whole number of samples for a few channels, copied through a ring block by
    block. It plays what the framework's delay line without interpolation plays, at the cost of
    two copies per block instead of a push and a pop per sample; the audio path runs one per
    channel at the host's rate on every block. Sizes are fixed by prepare(); process() neither
    allocates nor locks. */
class SampleDelay
{
public:
    //==============================================================================
    /** Allocates for delays of up to maximumDelay samples (not on the audio thread) and leaves
        silence in every channel, with the delay at 0. */
    void prepare (int numChannels, int maximumDelay);

    /** Clamped to the prepared maximum. A change keeps the history: the next sample read is the
        one that many samples old. */
    void setDelay (int samples) noexcept;
    int getDelay() const noexcept { return delay; }

    /** Silence in every channel; the delay stays. */
    void reset() noexcept;

    //==============================================================================
    /** Writes numSamples of a channel's input delayed to output. The two may be the same block;
        a null input is silence. */
    void process (int channel, const float* input, float* output, int numSamples) noexcept;

private:
    // Each step writes at most this many samples before reading them back, so the ring holds the
    // longest delay and one step.
    static constexpr int stepSamples = 256;

    std::vector<float> ring;        // numChannels rings of ringLength samples
    std::vector<int> writePlaces;   // per channel: where its next input sample goes
    int ringLength = 0;
    int maximum = 0;
    int delay = 0;

    JUCE_LEAK_DETECTOR (SampleDelay)
};
