#pragma once

#include "engine/SampleDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The unprocessed input of the host's bypass and of the offline auto-bypass, delayed by the
    audio path's reported latency, and the cross-fade between the processed output and it. Fed on
    every block, so that either bypass continues the same signal. Audio thread after prepare. */
class UnprocessedSignal
{
public:
    /** Sets the delay and the chunk size up (host thread, audio stopped); the history is kept
        until reset. */
    void prepare (int channels, int latency, int maximumChunkSize);

    /** Sets the fade up for the rate and puts it at rest: fully unprocessed when bypassed. */
    void prepareFade (double sampleRate, bool bypassed);

    /** Clears the delay's history. */
    void reset() noexcept                  { delay.reset(); }

    /** Delays the chunk's first inputChannels channels (silence for the others) into the chunk's
        unprocessed copy. */
    void feed (const juce::AudioBuffer<float>& buffer, int start, int numSamples, int inputChannels) noexcept;

    /** Copies the chunk's unprocessed copy into the buffer's first channels. */
    void copyTo (juce::AudioBuffer<float>& buffer, int start, int numSamples, int channels) const noexcept;

    /** Fades towards the unprocessed signal (bypass) or back to the processed one, from the level
        reached, over fadeSeconds; the ramp starts after holdSamples at that level. */
    void fadeTowards (bool bypass, double fadeSeconds, int holdSamples = 0) noexcept;

    /** Jumps to the unprocessed signal (bypass) or to the processed one, without a ramp. */
    void jumpTo (bool bypass) noexcept;

    /** True while the fade rests at the unprocessed signal: the output is that alone. */
    bool isFullyUnprocessed() const noexcept;

    /** Mixes the chunk's unprocessed copy into the processed output as far as the fade has gone:
        nothing while it rests at processed, exactly the unprocessed copy (the other channels
        silent) while it rests at unprocessed. */
    void mixInto (juce::AudioBuffer<float>& buffer, int start, int numSamples, int channels) noexcept;

private:
    SampleDelay delay;
    juce::AudioBuffer<float> unprocessed;       // the chunk's delayed input
    double rate = 44100.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> fade { 0.0f };   // 1 = unprocessed only
    int holdRemaining = 0;                      // samples before the fade's ramp starts
};
