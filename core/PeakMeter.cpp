/*
 * Per-block peak metering on the audio thread: update measures each channel's largest absolute
 * sample into relaxed atomics and raises sticky clip flags, which only clearClipFlags lowers
 * again.
 */
#include "core/PeakMeter.h"

#include <cmath>

void PeakMeter::update (const float* const* channels, int numChannels, int startSample, int numSamples) noexcept
{
    if (numChannels == 1)
    {
        peakLeft.store (peakOf (channels[0] + startSample, numSamples), std::memory_order_relaxed);
        peakRight.store (0.0f, std::memory_order_relaxed);
    }
    else if (numChannels == 2)
    {
        peakLeft.store (peakOf (channels[0] + startSample, numSamples), std::memory_order_relaxed);
        peakRight.store (peakOf (channels[1] + startSample, numSamples), std::memory_order_relaxed);
    }

    // The clip test also runs for channel counts that left the peaks unchanged, so an old peak at
    // full scale raises a flag again.
    if (peakLeft.load (std::memory_order_relaxed) >= clipThreshold)
        clipLeft.store (true, std::memory_order_relaxed);

    if (peakRight.load (std::memory_order_relaxed) >= clipThreshold)
        clipRight.store (true, std::memory_order_relaxed);
}

void PeakMeter::clearClipFlags() noexcept
{
    clipLeft.store (false, std::memory_order_relaxed);
    clipRight.store (false, std::memory_order_relaxed);
}

float PeakMeter::peakOf (const float* samples, int numSamples) noexcept
{
    // A sample counts only when strictly greater than the largest so far, so NaN never wins.
    auto peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto magnitude = std::abs (samples[i]);

        // Starting at 0 means an empty or silent block reads 0; for example, numSamples 0 returns
        // 0.
        if (magnitude > peak)
            peak = magnitude;
    }

    return peak;
}
