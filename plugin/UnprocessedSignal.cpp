/*
 * Keeps a delayed copy of each chunk's input and blends it into the processed output by a linear
 * weight, 0 for processed alone and 1 for the copy alone. prepare sizes the delay and the copy
 * buffer, and prepareFade sets the rate that ramp lengths are measured in. In each chunk, feed
 * must run before copyTo or mixInto, which read the copy from its index 0. fadeTowards and jumpTo
 * set the weight's target, and mixInto advances the weight one step per sample, after any hold.
 */
#include "plugin/UnprocessedSignal.h"

void UnprocessedSignal::prepare (int channels, int latency, int maximumChunkSize)
{
    delay.prepare (channels, latency);
    delay.setDelay (latency);
    unprocessed.setSize (channels, maximumChunkSize);
}

void UnprocessedSignal::prepareFade (double sampleRate, bool bypassed)
{
    rate = sampleRate;
    jumpTo (bypassed);
}

void UnprocessedSignal::feed (const juce::AudioBuffer<float>& buffer, int start, int numSamples, int inputChannels) noexcept
{
    for (int channel = 0; channel < unprocessed.getNumChannels(); ++channel)
    {
        // Channels the input lacks pass nullptr, which by the header's rule are delayed as silence
        // so their history stays continuous.
        const auto* input = channel < inputChannels ? buffer.getReadPointer (channel, start) : nullptr;
        auto* delayed = unprocessed.getWritePointer (channel);

        delay.process (channel, input, delayed, numSamples);
    }
}

void UnprocessedSignal::copyTo (juce::AudioBuffer<float>& buffer, int start, int numSamples, int channels) const noexcept
{
    for (int channel = 0; channel < channels; ++channel)
        buffer.copyFrom (channel, start, unprocessed, channel, 0, numSamples);
}

void UnprocessedSignal::fadeTowards (bool bypass, double fadeSeconds, int holdSamples) noexcept
{
    // A new ramp length restarts the smoother at its target: it is put back at the level reached.
    const auto reached = fade.getCurrentValue();
    fade.reset (rate, fadeSeconds);
    fade.setCurrentAndTargetValue (reached);
    fade.setTargetValue (bypass ? 1.0f : 0.0f);
    // A hold only delays a ramp: with the level already at its target there is no ramp to delay.
    holdRemaining = fade.isSmoothing() ? juce::jmax (0, holdSamples) : 0;
}

void UnprocessedSignal::jumpTo (bool bypass) noexcept
{
    fade.setCurrentAndTargetValue (bypass ? 1.0f : 0.0f);
    holdRemaining = 0;
}

bool UnprocessedSignal::isFullyUnprocessed() const noexcept
{
    return ! fade.isSmoothing() && fade.getCurrentValue() == 1.0f;
}

void UnprocessedSignal::mixInto (juce::AudioBuffer<float>& buffer, int start, int numSamples, int channels) noexcept
{
    // Resting at processed: the buffer is left exactly as processed.
    if (! fade.isSmoothing() && fade.getCurrentValue() == 0.0f)
        return;

    if (isFullyUnprocessed())
    {
        // Bypassed: exactly the untouched input, delayed.
        copyTo (buffer, start, numSamples, channels);

        for (auto channel = channels; channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, start, numSamples);

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // During a hold the weight stays at the level reached while the counter drops; for
        // example, holdSamples 64 keeps the first 64 samples at that weight before getNextValue
        // starts the ramp.
        const auto weight = holdRemaining > 0 ? (--holdRemaining, fade.getCurrentValue()) : fade.getNextValue();

        for (int channel = 0; channel < channels; ++channel)
        {
            auto& sample = buffer.getWritePointer (channel)[start + i];
            // With weight 0.25 a sample becomes 75% processed and 25% unprocessed. The copy is
            // indexed from 0 per chunk, as feed wrote it.
            sample = (1.0f - weight) * sample + weight * unprocessed.getSample (channel, i);
        }
    }
}
