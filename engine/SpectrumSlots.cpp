#include "engine/SpectrumSlots.h"

#include <algorithm>
#include <cstring>

SpectrumSlots::SpectrumSlots (int numBins, int slotCount, int numChannels)
    : bins ((uint32_t) std::max (numBins, 0)),
      paddedBins ((bins + binStep - 1) / binStep * binStep),
      channels ((uint32_t) std::max (numChannels, 0)),
      storage ((size_t) std::max (slotCount, 0) * channels * 2 * paddedBins)
{
    const auto slotSize = (size_t) channels * getChannelStride();
    slots.resize ((size_t) std::max (slotCount, 0));
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = storage.data() + i * slotSize;
}

void SpectrumSlots::rotate() noexcept
{
    if (slots.size() > 1)
        std::rotate (slots.begin(), slots.end() - 1, slots.end());
}

void SpectrumSlots::clear() noexcept
{
    storage.clear();
}

void SpectrumSlots::clearSlot (int slot) noexcept
{
    std::memset (slots[(size_t) slot], 0, (size_t) channels * getChannelStride() * sizeof (float));
}

//==============================================================================
void SpectrumSlots::splitComplex (const float* interleaved, float* spectrum, int padded, int numBins) noexcept
{
    float* const re = spectrum;
    float* const im = spectrum + padded;
    for (int k = 0; k < numBins; ++k)
    {
        re[k] = interleaved[2 * k];
        im[k] = interleaved[2 * k + 1];
    }
}

void SpectrumSlots::splitStoredComplex (const uint8_t* stored, float* spectrum, int padded, int numBins) noexcept
{
    float* const re = spectrum;
    float* const im = spectrum + padded;
    for (int k = 0; k < numBins; ++k)
    {
        std::memcpy (re + k, stored + 8 * (size_t) k, sizeof (float));
        std::memcpy (im + k, stored + 8 * (size_t) k + 4, sizeof (float));
    }
}

void SpectrumSlots::interleaveComplex (const float* spectrum, float* interleaved, int padded, int numBins) noexcept
{
    const float* const re = spectrum;
    const float* const im = spectrum + padded;
    for (int k = 0; k < numBins; ++k)
    {
        interleaved[2 * k] = re[k];
        interleaved[2 * k + 1] = im[k];
    }
}

void SpectrumSlots::multiplyAccumulate (float* destination, const float* const* first, const float* const* second,
                                        int count, int padded, bool adding) noexcept
{
    // binStep bins at a time, their sums held in registers while every term is added.
    for (int k = 0; k < padded; k += binStep)
    {
        float* const accRe = destination + k;
        float* const accIm = destination + padded + k;

        float sumRe[binStep], sumIm[binStep];
        for (int i = 0; i < binStep; ++i)
        {
            sumRe[i] = adding ? accRe[i] : 0.0f;
            sumIm[i] = adding ? accIm[i] : 0.0f;
        }

        for (int t = 0; t < count; ++t)
        {
            const float* __restrict aRe = first[t] + k;
            const float* __restrict aIm = first[t] + padded + k;
            const float* __restrict bRe = second[t] + k;
            const float* __restrict bIm = second[t] + padded + k;

            for (int i = 0; i < binStep; ++i)
            {
                sumRe[i] += aRe[i] * bRe[i] - aIm[i] * bIm[i];
                sumIm[i] += aRe[i] * bIm[i] + aIm[i] * bRe[i];
            }
        }

        for (int i = 0; i < binStep; ++i)
        {
            accRe[i] = sumRe[i];
            accIm[i] = sumIm[i];
        }
    }
}
