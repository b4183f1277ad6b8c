#pragma once

#include <atomic>

/** Peak level of the last metered block per channel, with a sticky clip flag per channel.
    The audio thread writes it through update(); the editor reads the peaks and clears the clip
    flags on its own timer. Every field is a lock-free atomic, so no side ever waits. */
class PeakMeter
{
public:
    //==============================================================================
    PeakMeter() = default;
    PeakMeter (const PeakMeter&) = delete;
    PeakMeter& operator= (const PeakMeter&) = delete;

    /** Measures a block (audio thread). One channel: the left peak, the right one becomes 0.
        Two channels: both peaks. Any other channel count keeps both peaks. Then a peak at or
        above clipThreshold raises its clip flag; nothing here ever lowers a flag. NaN samples
        never become the peak. */
    void update (const float* const* channels, int numChannels, int startSample, int numSamples) noexcept;

    /** Lowers both clip flags (editor). */
    void clearClipFlags() noexcept;

    //==============================================================================
    /** A peak at or above this sets the clip flag (full scale); never changed. */
    static constexpr float clipThreshold = 1.0f;

    /** Written by the audio thread, read by the editor (relaxed ordering suffices). */
    std::atomic<float> peakLeft { 0.0f };
    std::atomic<float> peakRight { 0.0f };

    /** Raised by the audio thread, read and lowered by the editor. */
    std::atomic<bool> clipLeft { false };
    std::atomic<bool> clipRight { false };

    static_assert (std::atomic<float>::is_always_lock_free, "meter peaks must be lock-free");
    static_assert (std::atomic<bool>::is_always_lock_free, "meter clip flags must be lock-free");

private:
    static float peakOf (const float* samples, int numSamples) noexcept;
};
