#include "plugin/UnprocessedSignal.h"

void UnprocessedSignal::prepare (int channels, int latency, int maximumChunkSize)
{
    delay.prepare (channels, latency);
    delay.setDelay (latency);
    unprocessed.setSize (channels, maximumChunkSize);
}

void UnprocessedSignal::prepareFade (double sampleRate, double fadeSeconds, bool bypassed)
{
    fade.reset (sampleRate, fadeSeconds);
    fade.setCurrentAndTargetValue (bypassed ? 1.0f : 0.0f);
}

void UnprocessedSignal::feed (const juce::AudioBuffer<float>& buffer, int start, int numSamples, int inputChannels) noexcept
{
    for (int channel = 0; channel < unprocessed.getNumChannels(); ++channel)
    {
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

void UnprocessedSignal::fadeTowards (bool bypass, bool immediately) noexcept
{
    if (immediately)
        fade.setCurrentAndTargetValue (bypass ? 1.0f : 0.0f);
    else
        fade.setTargetValue (bypass ? 1.0f : 0.0f);
}

void UnprocessedSignal::mixInto (juce::AudioBuffer<float>& buffer, int start, int numSamples, int channels) noexcept
{
    if (! fade.isSmoothing() && fade.getCurrentValue() == 0.0f)
        return;

    if (! fade.isSmoothing())
    {
        // Bypassed: exactly the untouched input, delayed.
        copyTo (buffer, start, numSamples, channels);

        for (auto channel = channels; channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, start, numSamples);

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto weight = fade.getNextValue();

        for (int channel = 0; channel < channels; ++channel)
        {
            auto& sample = buffer.getWritePointer (channel)[start + i];
            sample = (1.0f - weight) * sample + weight * unprocessed.getSample (channel, i);
        }
    }
}
