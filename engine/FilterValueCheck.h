#pragma once

#include "engine/RenderDataBlock.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

/** The check of the values of every filter the plug-in loads (impulse responses, compensation
    filters, render data spectra, prerendered responses), made once where it is loaded, never on
    the audio thread: a value that is not finite, or larger than any measured and normalised
    response can hold, refuses the filter, which is then never played. */
class FilterValueCheck
{
public:
    /** The largest magnitude a time-domain filter sample may have: 1000, 60 dB above full scale.
        Measured responses are normalised to peaks near 1, and compensation filters lift a
        headphone's weakest band by a few tens of dB at most; nothing measured comes near this,
        while a damaged sample (an exponent bit flipped turns 0.1 into about 1.7e38) lies far
        beyond it. */
    static constexpr double maximumSample = 1000.0;

    /** True when every sample is finite and within maximumSample. */
    static bool holdsPlayableSamples (const float* samples, size_t count) noexcept;

    /** The same for every channel of the buffer. */
    static bool holdsPlayableSamples (const juce::AudioBuffer<float>& buffer) noexcept;

    /** True when every spectrum of the render data (room or binaural decoder data) is finite and
        could be the transform of samples within maximumSample: a bin of an N-point transform
        never exceeds N × maximumSample in magnitude. Data that do not parse hold no spectrum the
        renderer would take, and pass (the renderer's own checks refuse them). */
    static bool holdsPlayableSpectra (const RenderDataBlock& block) noexcept;

    /** The reason a refused filter is given in messages. */
    static constexpr const char* refusalReason = "holds a value that no measured response can have";

private:
    FilterValueCheck() = delete;
};
