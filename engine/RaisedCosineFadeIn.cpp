#include "engine/RaisedCosineFadeIn.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

void RaisedCosineFadeIn::prepare (int lengthInSamples) noexcept
{
    length = std::max (0, lengthInSamples);
    position = length;

    const auto step = length > 0 ? juce::MathConstants<double>::pi / length : 0.0;
    stepCosine = std::cos (step);
    stepSine = std::sin (step);
}

void RaisedCosineFadeIn::start() noexcept
{
    position = 0;
    cosine = 1.0;
    sine = 0.0;
}

double RaisedCosineFadeIn::gainAt (int k) const noexcept
{
    return k >= length ? 1.0 : k <= 0 ? 0.0 : 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * k / length);
}

void RaisedCosineFadeIn::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto count = std::min (numSamples, length - position);

    // The cosine turns by a fixed step per sample (a rotation in double precision, whose error
    // stays far below a float's over the longest fade), so that no sample pays for a cosine.
    for (int i = 0; i < count; ++i)
    {
        const auto gain = (float) (0.5 - 0.5 * cosine);

        for (int channel = 0; channel < numChannels; ++channel)
            channels[channel][i] *= gain;

        const auto nextCosine = cosine * stepCosine - sine * stepSine;
        sine = sine * stepCosine + cosine * stepSine;
        cosine = nextCosine;
    }

    position += std::max (0, count);
}
