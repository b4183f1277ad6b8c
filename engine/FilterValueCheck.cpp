/*
 * Checks filter values as they are loaded. Time-domain samples must be finite and no larger than
 * maximumSample in magnitude. Stored spectra must be finite and within the largest bin an N-point
 * transform of such samples can reach. Spectra are copied out of the render data in chunks into a
 * stack buffer and tested by squared magnitude. Room data are checked early blocks first, then
 * late spectra; other data that parse as decoder data are checked per ear; data that parse as
 * neither pass.
 */
#include "engine/FilterValueCheck.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** True when every stored complex value is finite and within the bound in magnitude. */
    bool spectraWithin (const uint8_t* values, size_t numComplex, double bound) noexcept
    {
        // A fixed chunk of 256 complex values (512 floats on the stack) means no allocation,
        // however large the data; for example, 600 values are read as 256, 256 and 88.
        constexpr size_t chunk = 256;
        float pairs[2 * chunk];
        const auto boundSquared = bound * bound;

        for (size_t done = 0; done < numComplex; done += chunk)
        {
            const auto count = std::min (chunk, numComplex - done);
            RenderDataBlock::copyComplex (values + done * RenderDataBlock::bytesPerComplex, pairs, count);

            for (size_t i = 0; i < count; ++i)
            {
                // The sum of squares is taken in double, so squaring a float near its largest
                // value stays finite. It is compared with the squared bound, so no square root is
                // needed.
                const auto re = (double) pairs[2 * i], im = (double) pairs[2 * i + 1];

                // Written so that a NaN fails the comparison.
                if (! (re * re + im * im <= boundSquared))
                    return false;
            }
        }

        return true;
    }
}

bool FilterValueCheck::holdsPlayableSamples (const float* samples, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        if (! (std::abs ((double) samples[i]) <= maximumSample))   // a NaN fails the comparison
            return false;

    return true;
}

bool FilterValueCheck::holdsPlayableSamples (const juce::AudioBuffer<float>& buffer) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        if (! holdsPlayableSamples (buffer.getReadPointer (channel), (size_t) std::max (0, buffer.getNumSamples())))
            return false;

    return true;
}

bool FilterValueCheck::holdsPlayableSpectra (const RenderDataBlock& block) noexcept
{
    // For an N-point early transform the bound is N × maximumSample.
    constexpr auto earlyBound = maximumSample * RenderDataBlock::earlyTransformSize;
    constexpr auto earlyBlock = (size_t) RenderDataBlock::earlyBins;

    RenderDataBlock::RoomData room;

    if (block.parseRoom (room))
    {
        // Every input's every early partition holds shChannels blocks of earlyBins values, checked
        // as one run.
        for (uint32_t input = 0; input < RenderDataBlock::inputCount; ++input)
            for (uint32_t partition = 0; partition < room.earlyPartitions; ++partition)
                if (! spectraWithin (room.getEarlyBlock (input, partition), room.shChannels * earlyBlock, earlyBound))
                    return false;

        // The late transform has 2P points.
        const auto lateBound = maximumSample * 2.0 * room.getLateHalfSize();

        for (uint32_t partition = 0; partition < room.latePartitions; ++partition)
            for (uint32_t ear = 0; ear < RenderDataBlock::earCount; ++ear)
                if (! spectraWithin (room.getLateSpectrum (partition, ear), room.lateBins, lateBound))
                    return false;

        // Data that parse as a room are never tried as decoder data.
        return true;
    }

    RenderDataBlock::DecoderData decoder;

    // Data that parse as neither a room nor a decoder fall through and pass.
    if (block.parseDecoder (decoder))
        for (uint32_t ear = 0; ear < RenderDataBlock::earCount; ++ear)
            if (! spectraWithin (decoder.getEarBlock (ear), decoder.shChannels * earlyBlock, earlyBound))
                return false;

    return true;
}
