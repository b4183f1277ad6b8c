#include "engine/FilterConvolver.h"

#include <algorithm>

namespace
{
    /** sum += x h over n complex values held as separate real and imaginary parts: the one hot
        loop of the frequency-domain part. */
    void multiplyAccumulate (const float* __restrict xRe, const float* __restrict xIm,
                             const float* __restrict hRe, const float* __restrict hIm,
                             float* __restrict sumRe, float* __restrict sumIm, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            sumRe[i] += xRe[i] * hRe[i] - xIm[i] * hIm[i];
            sumIm[i] += xRe[i] * hIm[i] + xIm[i] * hRe[i];
        }
    }

    /** Dot product in eight independent lanes, so that it vectorises without reordering rules. */
    float dotProduct (const float* __restrict a, const float* __restrict b, int n) noexcept
    {
        constexpr int lanes = 8;
        float partial[lanes] = {};
        int i = 0;

        for (; i + lanes <= n; i += lanes)
            for (int lane = 0; lane < lanes; ++lane)
                partial[lane] += a[i + lane] * b[i + lane];

        float sum = 0.0f;
        for (; i < n; ++i)
            sum += a[i] * b[i];

        for (const auto value : partial)
            sum += value;

        return sum;
    }

    void splitSpectrum (const float* interleaved, float* re, float* im, int numBins) noexcept
    {
        for (int k = 0; k < numBins; ++k)
        {
            re[k] = interleaved[2 * k];
            im[k] = interleaved[2 * k + 1];
        }
    }

    void interleaveSpectrum (const float* re, const float* im, float* interleaved, int numBins) noexcept
    {
        for (int k = 0; k < numBins; ++k)
        {
            interleaved[2 * k] = re[k];
            interleaved[2 * k + 1] = im[k];
        }
    }

    void clear (std::vector<float>& values) noexcept
    {
        std::fill (values.begin(), values.end(), 0.0f);
    }
}

//==================================================================================================
FilterConvolver::FilterConvolver (int partitionSizeToUse, int latencyToUse, int channelCountToUse)
    : partitionSize (partitionSizeToUse),
      latency (latencyToUse <= 0 ? 0 : std::max (latencyToUse, partitionSizeToUse)),
      channelCount (std::clamp (channelCountToUse, 1, maxChannels)),
      hasDirectHead (latency == 0),
      extraDelay (latency == 0 ? 0 : latency - partitionSizeToUse),
      numBins (partitionSizeToUse + 1),
      fft (2 * partitionSizeToUse),
      spectrum ((size_t) (2 * numBins)),
      sumRe ((size_t) numBins),
      sumIm ((size_t) numBins),
      timeSignal ((size_t) (2 * partitionSize))
{
    jassert (fft.isValid());

    for (auto& channel : channels)
    {
        channel.window.assign ((size_t) (2 * partitionSize), 0.0f);
        channel.frameOutput.assign ((size_t) partitionSize, 0.0f);
        channel.delay.assign ((size_t) extraDelay, 0.0f);
    }

    const float unitImpulse = 1.0f;
    load (&unitImpulse, 1);
}

void FilterConvolver::load (const float* filter, int length)
{
    const float unitImpulse = 1.0f;

    if (filter == nullptr || length <= 0)
    {
        filter = &unitImpulse;
        length = 1;
    }

    filterLength = length;

    // With a direct head, its taps are the first partition and the frequency-domain part convolves
    // the rest one partition late, which is exactly the partitioned path's own delay.
    const int headLength = hasDirectHead ? std::min (length, partitionSize) : 0;
    headReversed.assign (filter, filter + headLength);
    std::reverse (headReversed.begin(), headReversed.end());

    const float* const partitioned = filter + headLength;
    const int partitionedLength = length - headLength;
    numPartitions = (partitionedLength + partitionSize - 1) / partitionSize;

    filterRe.assign ((size_t) (numPartitions * numBins), 0.0f);
    filterIm.assign ((size_t) (numPartitions * numBins), 0.0f);

    for (int p = 0; p < numPartitions; ++p)
    {
        const int start = p * partitionSize;
        const int taps = std::min (partitionSize, partitionedLength - start);

        clear (timeSignal);
        std::copy (partitioned + start, partitioned + start + taps, timeSignal.begin());
        fft.forward (timeSignal.data(), spectrum.data());
        splitSpectrum (spectrum.data(), filterRe.data() + p * numBins, filterIm.data() + p * numBins, numBins);
    }

    // Only the channels in use keep input spectra.
    for (int c = 0; c < channelCount; ++c)
    {
        channels[c].spectraRe.assign ((size_t) (numPartitions * numBins), 0.0f);
        channels[c].spectraIm.assign ((size_t) (numPartitions * numBins), 0.0f);
    }

    reset();
}

//==================================================================================================
void FilterConvolver::reset() noexcept
{
    for (auto& channel : channels)
    {
        clear (channel.window);
        clear (channel.frameOutput);
        clear (channel.spectraRe);
        clear (channel.spectraIm);
        clear (channel.delay);
    }

    position = 0;
    newestSlot = 0;
    delayPosition = 0;
}

void FilterConvolver::process (float* const* data, int numChannels, int numSamples) noexcept
{
    numChannels = std::min (numChannels, channelCount);
    int done = 0;

    while (done < numSamples)
    {
        const int run = std::min (numSamples - done, partitionSize - position);

        for (int c = 0; c < channelCount; ++c)
        {
            auto& channel = channels[c];
            float* const window = channel.window.data();
            float* const samples = c < numChannels ? data[c] + done : nullptr;

            // The new input joins the window first: the direct head reads it at once.
            if (samples != nullptr)
                std::copy (samples, samples + run, window + partitionSize + position);
            else
                std::fill (window + partitionSize + position, window + partitionSize + position + run, 0.0f);

            if (samples == nullptr)
                continue;

            for (int i = 0; i < run; ++i)
            {
                float y = channel.frameOutput[(size_t) (position + i)];

                if (hasDirectHead)
                    y += directHead (window, partitionSize + position + i);

                if (extraDelay > 0)
                {
                    const int slot = (delayPosition + i) % extraDelay;
                    std::swap (y, channel.delay[(size_t) slot]);
                }

                samples[i] = y;
            }
        }

        position += run;
        done += run;

        if (extraDelay > 0)
            delayPosition = (delayPosition + run) % extraDelay;

        if (position == partitionSize)
        {
            if (numPartitions > 0)
                newestSlot = (newestSlot + numPartitions - 1) % numPartitions;

            for (int c = 0; c < channelCount; ++c)
                runPartition (channels[c]);

            position = 0;
        }
    }
}

float FilterConvolver::directHead (const float* window, int index) const noexcept
{
    // y = sum over k of h[k] x[index - k], with the taps stored last first.
    const int headLength = (int) headReversed.size();
    return dotProduct (headReversed.data(), window + index - headLength + 1, headLength);
}

void FilterConvolver::runPartition (Channel& channel) noexcept
{
    float* const window = channel.window.data();

    if (numPartitions > 0)
    {
        // Overlap-save: the spectrum of the last two partitions of input joins the ring, each
        // filter partition meets the input spectrum as many partitions old as its index, and the
        // second half of the inverse transform is the output of the partition just completed.
        fft.forward (window, spectrum.data());

        const auto newest = (size_t) (newestSlot * numBins);
        splitSpectrum (spectrum.data(), channel.spectraRe.data() + newest, channel.spectraIm.data() + newest, numBins);

        clear (sumRe);
        clear (sumIm);

        for (int p = 0, slot = newestSlot; p < numPartitions; ++p, slot = (slot + 1 == numPartitions ? 0 : slot + 1))
            multiplyAccumulate (channel.spectraRe.data() + slot * numBins, channel.spectraIm.data() + slot * numBins,
                                filterRe.data() + p * numBins, filterIm.data() + p * numBins,
                                sumRe.data(), sumIm.data(), numBins);

        interleaveSpectrum (sumRe.data(), sumIm.data(), spectrum.data(), numBins);
        fft.inverse (spectrum.data(), timeSignal.data());
        std::copy (timeSignal.begin() + partitionSize, timeSignal.end(), channel.frameOutput.begin());
    }

    std::copy (window + partitionSize, window + 2 * partitionSize, window);
}
