#pragma once

#include "engine/AlignedFloatBuffer.h"
#include "engine/StepwiseSilence.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/** A ring of equally sized spectrum slots (input histories, filter partitions, accumulators):
    `slotCount` slots of `channels` spectra of `bins` complex values each, all zero when built.
    Rotation moves the last slot to the front by moving slot pointers, never the data.

    Each spectrum is kept split for the vector loops: its real parts, then its imaginary parts,
    each padded with zeros to a multiple of 8 values (`getPaddedBins`), so that every spectrum
    starts on a 32-byte boundary and loops run over whole vectors.
*/
class SpectrumSlots
{
public:
    //==============================================================================
    /** Values per vector-loop step; the padded bin count is a multiple of it. */
    static constexpr int binStep = 8;

    SpectrumSlots (int bins, int slotCount, int channels);
    ~SpectrumSlots() = default;

    int getNumBins() const noexcept { return (int) bins; }
    int getNumSlots() const noexcept { return (int) slots.size(); }
    int getNumChannels() const noexcept { return (int) channels; }
    int getPaddedBins() const noexcept { return (int) paddedBins; }

    /** Floats from one spectrum to the next channel's: real and imaginary parts, padded. */
    size_t getChannelStride() const noexcept { return 2 * paddedBins; }

    //==============================================================================
    /** The channel's spectrum in the slot: getPaddedBins() real parts, then as many imaginary parts. */
    float* getSpectrum (int slot, int channel) noexcept { return slots[(size_t) slot] + (size_t) channel * getChannelStride(); }
    const float* getSpectrum (int slot, int channel) const noexcept { return slots[(size_t) slot] + (size_t) channel * getChannelStride(); }

    /** Moves the last slot to the front; every other slot moves up by one. */
    void rotate() noexcept;

    /** Zeroes every slot. */
    void clear() noexcept;

    /** Zeroes one slot (all its channels). */
    void clearSlot (int slot) noexcept;

    /** Names every slot's values for a silence made in steps (what clear() zeroes). */
    void listValues (StepwiseSilence& silence) noexcept    { silence.add (storage.data(), storage.size()); }

    //==============================================================================
    /** Stores `bins` interleaved complex values (real, imaginary) as a split spectrum. */
    static void splitComplex (const float* interleaved, float* spectrum, int paddedBins, int bins) noexcept;

    /** Reads `bins` complex values stored as little-endian float pairs (possibly unaligned). */
    static void splitStoredComplex (const uint8_t* stored, float* spectrum, int paddedBins, int bins) noexcept;

    /** Writes the first `bins` values of a split spectrum as interleaved complex values. */
    static void interleaveComplex (const float* spectrum, float* interleaved, int paddedBins, int bins) noexcept;

    /** The one complex multiply-accumulate loop of the engine. For each destination g below
        numDestinations, bin by bin:
            destination g = (destination g when adding, else 0) + Σ first[t] × second[t × numDestinations + g]
        over t < count, for split spectra of paddedBins bins (a multiple of binStep). The first terms
        are shared by all destinations and read once for every four of them. */
    static void multiplyAccumulate (float* const* destinations, int numDestinations, const float* const* first,
                                    const float* const* second, int count, int paddedBins, bool adding) noexcept;

    /** The same with the loops for the baseline instruction set only (multiplyAccumulate takes
        wider vectors when the processor has them); for comparing the two. */
    static void multiplyAccumulateBaseline (float* const* destinations, int numDestinations, const float* const* first,
                                            const float* const* second, int count, int paddedBins, bool adding) noexcept;

private:
    uint32_t bins = 0, paddedBins = 0, channels = 0;
    AlignedFloatBuffer storage;
    std::vector<float*> slots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumSlots)
};
