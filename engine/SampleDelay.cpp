#include "engine/SampleDelay.h"

#include <algorithm>
#include <cstring>

namespace
{
    /** Copies count samples between a ring place and a block, wrapping at the ring's end. */
    template <typename Copy>
    void wrapped (int place, int count, int ringLength, Copy&& copy) noexcept
    {
        const auto first = std::min (count, ringLength - place);
        copy (place, 0, first);
        if (first < count)
            copy (0, first, count - first);
    }
}

void SampleDelay::prepare (int numChannels, int maximumDelay)
{
    maximum = std::max (0, maximumDelay);
    ringLength = maximum + stepSamples;
    ring.assign ((size_t) (std::max (0, numChannels) * ringLength), 0.0f);
    writePlaces.assign ((size_t) std::max (0, numChannels), 0);
    delay = 0;
}

void SampleDelay::setDelay (int samples) noexcept
{
    delay = std::clamp (samples, 0, maximum);
}

void SampleDelay::reset() noexcept
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    std::fill (writePlaces.begin(), writePlaces.end(), 0);
}

void SampleDelay::process (int channel, const float* input, float* output, int numSamples) noexcept
{
    jassert (juce::isPositiveAndBelow (channel, (int) writePlaces.size()));

    float* const channelRing = ring.data() + (size_t) channel * (size_t) ringLength;
    auto& writePlace = writePlaces[(size_t) channel];

    for (int done = 0; done < numSamples;)
    {
        // The step's input goes in first, so that the output may overwrite it; the oldest sample
        // read is delay samples before the step, which the ring still holds.
        const auto count = std::min (stepSamples, numSamples - done);

        wrapped (writePlace, count, ringLength, [&] (int place, int offset, int length) {
            if (input != nullptr)
                std::memcpy (channelRing + place, input + done + offset, sizeof (float) * (size_t) length);
            else
                std::fill (channelRing + place, channelRing + place + length, 0.0f);
        });

        const auto readPlace = (writePlace - delay + ringLength) % ringLength;

        wrapped (readPlace, count, ringLength, [&] (int place, int offset, int length) {
            std::memcpy (output + done + offset, channelRing + place, sizeof (float) * (size_t) length);
        });

        writePlace = (writePlace + count) % ringLength;
        done += count;
    }
}
