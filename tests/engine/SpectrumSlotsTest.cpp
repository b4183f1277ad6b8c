/*
 * Tests SpectrumSlots, which holds one spectrum per slot and channel. Each spectrum keeps its real
 * parts in the first paddedBins floats and its imaginary parts in the next block. One test checks
 * that the bin count is padded to binStep, that spectra sit on 32-byte boundaries, and that rotate
 * shifts slot pointers rather than data. The other test compares both multiply-accumulate loops
 * with a complex-double reference over many sizes and modes.
 */
#include "engine/SpectrumSlots.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <string>
#include <vector>

namespace
{
    using Complex = std::complex<double>;

    // Writes only the first getNumBins entries of each real and imaginary half. Bins from numBins
    // to paddedBins keep what the constructor left, and the accumulate test expects those to be
    // zero.
    void fillRandom (SpectrumSlots& slots, std::mt19937& random)
    {
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        for (int slot = 0; slot < slots.getNumSlots(); ++slot)
            for (int channel = 0; channel < slots.getNumChannels(); ++channel)
            {
                float* spectrum = slots.getSpectrum (slot, channel);
                for (int k = 0; k < slots.getNumBins(); ++k)
                {
                    spectrum[k] = uniform (random);
                    spectrum[slots.getPaddedBins() + k] = uniform (random);
                }
            }
    }

    // Reads bin k as a complex number from the split layout, with the real part at k and the
    // imaginary part at padded + k.
    Complex binOf (const float* spectrum, int padded, int k)
    {
        return { spectrum[k], spectrum[padded + k] };
    }
}

TEST (SpectrumSlotsTest, RotationMovesTheLastSlotToTheFrontWithoutMovingData)
{
    // Uses 257 bins, 4 slots and 3 channels; the test requires the padded count to be a multiple
    // of binStep and no smaller than 257.
    SpectrumSlots slots (257, 4, 3);
    EXPECT_EQ (slots.getPaddedBins() % SpectrumSlots::binStep, 0);
    EXPECT_GE (slots.getPaddedBins(), 257);

    std::vector<float*> before;
    for (int slot = 0; slot < 4; ++slot)
    {
        before.push_back (slots.getSpectrum (slot, 0));
        // The channel-0 and channel-2 spectra of every slot must both start on a 32-byte boundary.
        EXPECT_EQ (reinterpret_cast<uintptr_t> (before.back()) % 32, 0u) << "slot " << slot;
        EXPECT_EQ (reinterpret_cast<uintptr_t> (slots.getSpectrum (slot, 2)) % 32, 0u);
    }

    // After one rotation slot 0 returns the old slot 3's pointer and each slot s returns the old
    // slot s-1's pointer, a cyclic shift with no copying.
    slots.rotate();
    EXPECT_EQ (slots.getSpectrum (0, 0), before[3]);
    for (int slot = 1; slot < 4; ++slot)
        EXPECT_EQ (slots.getSpectrum (slot, 0), before[(size_t) slot - 1]);
}

TEST (SpectrumSlotsTest, MultiplyAccumulateAddsEveryTermToEveryDestinationInBothLoopFlavours)
{
    // Destination counts around the group of four and term counts around pairs.
    std::mt19937 random (17);
    for (const int bins : { 257, 2049 })
        for (const int destinations : { 1, 2, 3, 4, 5, 9 })
            for (const int count : { 0, 1, 2, 3, 7 })
                for (const bool adding : { false, true })
                    for (const bool baseline : { false, true })
                    {
                        SCOPED_TRACE ("bins " + std::to_string (bins) + ", destinations " + std::to_string (destinations)
                                      + ", terms " + std::to_string (count) + (adding ? ", adding" : ", replacing")
                                      + (baseline ? ", baseline loops" : ", widest loops"));

                        // At least one slot is built even when there are zero terms. firstSet has
                        // one channel, and secondSet has one channel per destination.
                        SpectrumSlots firstSet (bins, std::max (count, 1), 1), secondSet (bins, std::max (count, 1), destinations),
                                      output (bins, 1, destinations);
                        fillRandom (firstSet, random);
                        fillRandom (secondSet, random);
                        fillRandom (output, random);
                        const auto padded = output.getPaddedBins();

                        std::vector<float*> rows;
                        std::vector<const float*> first, second;
                        for (int g = 0; g < destinations; ++g)
                            rows.push_back (output.getSpectrum (0, g));
                        for (int t = 0; t < count; ++t)
                        {
                            first.push_back (firstSet.getSpectrum (t, 0));
                            for (int g = 0; g < destinations; ++g)
                                second.push_back (secondSet.getSpectrum (t, g));
                        }

                        std::vector<std::vector<Complex>> expected ((size_t) destinations, std::vector<Complex> ((size_t) bins));
                        for (int g = 0; g < destinations; ++g)
                            for (int k = 0; k < bins; ++k)
                            {
                                // When adding, the reference starts from the row's current value,
                                // otherwise from zero, so replacing with zero terms must clear
                                // every bin.
                                Complex sum = adding ? binOf (rows[(size_t) g], padded, k) : Complex();
                                for (int t = 0; t < count; ++t)
                                    sum += binOf (first[(size_t) t], padded, k) * binOf (second[(size_t) (t * destinations + g)], padded, k);
                                expected[(size_t) g][(size_t) k] = sum;
                            }

                        (baseline ? SpectrumSlots::multiplyAccumulateBaseline : SpectrumSlots::multiplyAccumulate) (
                            rows.data(), destinations, first.data(), second.data(), count, padded, adding);

                        // Tracks the largest complex difference over all real bins, which must
                        // stay below 1e-5 against the double reference.
                        double error = 0.0;
                        for (int g = 0; g < destinations; ++g)
                        {
                            for (int k = 0; k < bins; ++k)
                                error = std::max (error, std::abs (binOf (rows[(size_t) g], padded, k) - expected[(size_t) g][(size_t) k]));
                            // Bins from bins up to padded must still read exactly zero in both
                            // halves after the call.
                            for (int k = bins; k < padded; ++k)
                                ASSERT_EQ (binOf (rows[(size_t) g], padded, k), Complex()) << "padding stays zero";
                        }
                        EXPECT_LT (error, 1.0e-5);
                    }
}
