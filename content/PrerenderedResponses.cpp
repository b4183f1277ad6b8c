/*
 * Maps an order, a rate and an input to one of the eight response slots, and reads that slot.
 */
#include "content/PrerenderedResponses.h"

#include "core/Numeric.h"

int PrerenderedResponses::slotFor (int order, double sampleRate, int input) noexcept
{
    int rateIndex = -1;
    if (Numeric::approximatelyEqual (sampleRate, 44100.0))
        rateIndex = 0;
    else if (Numeric::approximatelyEqual (sampleRate, 48000.0))
        rateIndex = 1;

    if (rateIndex < 0 || input < 0 || input > 1)
        return -1;

    // Order 3 at 48000 Hz, right input: 0 + 2 * 1 + 1 = 3. Order 5 at 44100 Hz, left input: 4 + 0
    // + 0 = 4.
    return (order == 5 ? 4 : 0) + 2 * rateIndex + input;
}

std::shared_ptr<const juce::AudioBuffer<float>> PrerenderedResponses::find (int order, double sampleRate, int input) const
{
    const auto slot = slotFor (order, sampleRate, input);
    return slot >= 0 ? responses[(size_t) slot] : nullptr;
}

bool PrerenderedResponses::holds (int order, double sampleRate) const
{
    const auto left = find (order, sampleRate, 0);
    return left != nullptr && left->getNumSamples() > 0;
}
