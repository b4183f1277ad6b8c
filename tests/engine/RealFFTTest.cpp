/*
 * Tests RealFFT, a power-of-two real transform whose forward pass writes N/2 + 1 interleaved
 * complex bins and whose inverse gives the signal back with no further scaling. Results are
 * checked against direct DFT fixtures, against the other vector flavour, and against known
 * answers: an impulse, a constant, a round trip and a circular convolution. availableInstructions
 * picks the flavours, so the AVX2 path runs only where the processor reports it. The forward
 * helper fills its output with -7 first, so any value the transform fails to write shows up as a
 * mismatch.
 */
#include "engine/RealFFT.h"
#include "tools/fixtures/DirectDft.h"
#include "tools/fixtures/NoiseSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    /** Largest difference, relative to the reference's largest magnitude. */
    double relativeError (const std::vector<float>& actual, const std::vector<float>& reference)
    {
        // Takes the worst absolute difference over the worst reference magnitude: if the reference
        // peaks at 4 and the worst difference is 0.002, the result is 5e-4. The loop runs over
        // reference's length, so actual must be at least that long.
        double difference = 0.0, scale = 0.0;
        for (size_t i = 0; i < reference.size(); ++i)
        {
            difference = std::max (difference, (double) std::abs (actual[i] - reference[i]));
            scale = std::max (scale, (double) std::abs (reference[i]));
        }
        // The 1e-30 floor keeps an all-zero reference from dividing by zero.
        return difference / std::max (scale, 1.0e-30);
    }

    /** The vector flavours this processor runs: always the baseline, and the wide one when the
        processor has it. */
    std::vector<RealFFT::Instructions> availableInstructions()
    {
        // The baseline always comes first, so every flavour loop runs at least once.
        std::vector<RealFFT::Instructions> flavours { RealFFT::Instructions::baseline };
        if (RealFFT::hasAvx2())
            flavours.push_back (RealFFT::Instructions::avx2);
        return flavours;
    }

    std::vector<float> forward (RealFFT& fft, const std::vector<float>& signal)
    {
        // N + 2 floats hold N/2 + 1 bins as real and imaginary pairs, for example 514 floats for N
        // = 512.
        std::vector<float> spectrum (2 * (size_t) fft.getNumBins(), -7.0f);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE (fft.forward (signal.data(), spectrum.data()));
        return spectrum;
    }
}

// The sizes are real sizes, and the radix is chosen for the complex half: 512 becomes 256 and 2048
// becomes 1024, so only those two expect radix 4. 4096 becomes 2048 and expects radix 2.
TEST (RealFFTTest, ChoosesRadixFourExactlyForComplexSizes256And1024)
{
    const std::pair<int, int> cases[] = { { 4, 2 }, { 8, 2 }, { 256, 2 }, { 512, 4 }, { 1024, 2 },
                                          { 2048, 4 }, { 4096, 2 }, { 65536, 2 } };
    for (const auto& [size, radix] : cases)
    {
        RealFFT fft (size);
        EXPECT_TRUE (fft.isValid()) << size;
        EXPECT_EQ (fft.getRadix(), radix) << size;
        EXPECT_EQ (fft.getNumBins(), size / 2 + 1) << size;
    }
}

// The signal seed is the size itself, so each size gets different noise but the same noise on
// every run.
TEST (RealFFTTest, MatchesDirectDftForEverySizeAndBothRadixPathsWithEveryVectorFlavour)
{
    for (const auto instructions : availableInstructions())
    {
        for (const int size : { 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192 })
        {
            RealFFT fft (size, instructions);
            const auto signal = fixtures::NoiseSignal::uniform ((size_t) size, (unsigned) size);
            const auto spectrum = forward (fft, signal);
            EXPECT_LT (relativeError (spectrum, fixtures::DirectDft::halfSpectrum (signal, size)), 2.0e-6)
                << size << " flavour " << (int) instructions;

            // Bins 0 and N/2 of a real signal are real.
            EXPECT_EQ (spectrum[1], 0.0f) << size;
            EXPECT_EQ (spectrum.back(), 0.0f) << size;

            std::vector<float> output ((size_t) size, -7.0f);
            ASSERT_TRUE (fft.inverse (spectrum.data(), output.data()));
            EXPECT_LT (relativeError (output, signal), 2.0e-6) << size << " flavour " << (int) instructions;
        }
    }
}

TEST (RealFFTTest, WideFlavourMatchesTheBaselineOnRandomInputs)
{
    // Skipped rather than failed, so machines without the wide path still pass.
    if (! RealFFT::hasAvx2())
        GTEST_SKIP() << "the processor has no AVX2 and FMA";

    for (const int size : { 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 65536 })
    {
        RealFFT baseline (size, RealFFT::Instructions::baseline), wide (size, RealFFT::Instructions::avx2);
        EXPECT_EQ (baseline.getInstructions(), RealFFT::Instructions::baseline);
        // Below 64 points the wide flavour falls back to the baseline and reports it: 32 gives
        // baseline, 64 gives avx2.
        EXPECT_EQ (wide.getInstructions(), size >= 64 ? RealFFT::Instructions::avx2 : RealFFT::Instructions::baseline)
            << size;

        for (unsigned seed = 1; seed <= 3; ++seed)
        {
            const auto signal = fixtures::NoiseSignal::uniform ((size_t) size, seed * 31u + (unsigned) size);
            const auto spectrum = forward (baseline, signal);
            // The tolerance is 1e-6, tighter than the 2e-6 used against the direct DFT, because
            // both flavours should round almost alike.
            EXPECT_LT (relativeError (forward (wide, signal), spectrum), 1.0e-6) << size;

            // Any half spectrum, not only one of a real signal.
            const auto anySpectrum = fixtures::NoiseSignal::uniform ((size_t) size + 2, seed + (unsigned) size);
            std::vector<float> expected ((size_t) size), actual ((size_t) size, -7.0f);
            ASSERT_TRUE (baseline.inverse (anySpectrum.data(), expected.data()));
            ASSERT_TRUE (wide.inverse (anySpectrum.data(), actual.data()));
            EXPECT_LT (relativeError (actual, expected), 1.0e-6) << size;
        }
    }
}

TEST (RealFFTTest, ImpulseGivesFlatSpectrumAndConstantGivesOnlyBinZero)
{
    for (const int size : { 512, 1024, 2048, 4096 })
    {
        RealFFT fft (size);
        std::vector<float> impulse ((size_t) size, 0.0f);
        impulse[0] = 1.0f;
        const auto flat = forward (fft, impulse);
        for (int k = 0; k <= size / 2; ++k)
        {
            // An impulse at n = 0 gives 1 + 0i in every bin, which also shows the forward
            // transform applies no 1/N scaling.
            EXPECT_NEAR (flat[2 * (size_t) k], 1.0f, 1.0e-6f) << size << " bin " << k;
            EXPECT_NEAR (flat[2 * (size_t) k + 1], 0.0f, 1.0e-6f) << size << " bin " << k;
        }

        const auto constant = forward (fft, std::vector<float> ((size_t) size, 1.0f));
        // A constant of 1 sums to N in bin 0; the tolerance grows with N, for example ±0.004096 at
        // 4096.
        EXPECT_NEAR (constant[0], (float) size, 1.0e-6f * size);
        for (size_t i = 1; i < constant.size(); ++i)
            EXPECT_NEAR (constant[i], 0.0f, 1.0e-4f) << size << " value " << i;
    }
}

TEST (RealFFTTest, InverseOfForwardGivesTheSignalBack)
{
    // Both the smallest accepted size, 4, and a large one, 16384, round-trip.
    for (const int size : { 4, 64, 512, 1024, 2048, 4096, 16384 })
    {
        RealFFT fft (size);
        const auto signal = fixtures::NoiseSignal::uniform ((size_t) size, 99u + (unsigned) size);
        const auto spectrum = forward (fft, signal);
        std::vector<float> output ((size_t) size, -7.0f);
        ASSERT_TRUE (fft.inverse (spectrum.data(), output.data()));
        EXPECT_LT (relativeError (output, signal), 2.0e-6) << size;
    }
}

TEST (RealFFTTest, InverseMatchesDirectInverseAndFoldsBinZeroImaginaryIntoReal)
{
    for (const int size : { 512, 4096 })
    {
        RealFFT fft (size);
        auto spectrum = fixtures::NoiseSignal::uniform ((size_t) (size + 2), 7u);
        // The imaginary parts of bins 0 and N/2 are zeroed so the direct inverse, which may treat
        // them differently, gives a comparable reference.
        spectrum[1] = 0.0f;
        spectrum.back() = 0.0f;
        std::vector<float> output ((size_t) size);
        ASSERT_TRUE (fft.inverse (spectrum.data(), output.data()));
        const auto reference = fixtures::DirectDft::inverseHalfSpectrum (spectrum, size);
        EXPECT_LT (relativeError (output, reference), 2.0e-6) << size;

        // Bin 0's imaginary part counts as real; bin N/2's is ignored.
        auto shifted = spectrum;
        // Moves 0.25 from bin 0's real part into its imaginary part (r - 0.25 + 0.25 = r), and
        // puts 3 into bin N/2's imaginary part. The output must not change.
        shifted[0] -= 0.25f;
        shifted[1] = 0.25f;
        shifted.back() = 3.0f;
        std::vector<float> shiftedOutput ((size_t) size);
        ASSERT_TRUE (fft.inverse (shifted.data(), shiftedOutput.data()));
        EXPECT_LT (relativeError (shiftedOutput, output), 2.0e-6) << size;
    }
}

TEST (RealFFTTest, ProductOfSpectraGivesCircularConvolutionWithoutExtraScale)
{
    for (const int size : { 512, 1024, 2048, 4096 })
    {
        RealFFT fft (size);
        const auto a = fixtures::NoiseSignal::uniform ((size_t) size, 1u);
        const auto b = fixtures::NoiseSignal::uniform ((size_t) size, 2u);
        const auto spectrumA = forward (fft, a);
        const auto spectrumB = forward (fft, b);

        std::vector<float> product (spectrumA.size());
        for (size_t k = 0; k < product.size(); k += 2)
        {
            // Complex product per bin: (a + bi)(c + di) = (ac - bd) + (ad + bc)i.
            product[k] = spectrumA[k] * spectrumB[k] - spectrumA[k + 1] * spectrumB[k + 1];
            product[k + 1] = spectrumA[k] * spectrumB[k + 1] + spectrumA[k + 1] * spectrumB[k];
        }
        std::vector<float> convolution ((size_t) size);
        // The inverse of the product is the plain circular convolution, since the forward pass is
        // unscaled and the inverse divides by N once.
        ASSERT_TRUE (fft.inverse (product.data(), convolution.data()));

        std::vector<float> reference ((size_t) size);
        for (int n = 0; n < size; ++n)
        {
            double sum = 0.0;
            for (int m = 0; m < size; ++m)
                sum += (double) a[(size_t) m] * b[(size_t) ((n - m + size) % size)];
            reference[(size_t) n] = (float) sum;
        }
        // The tolerance is looser, at 1e-5, because each output sums N float products.
        EXPECT_LT (relativeError (convolution, reference), 1.0e-5) << size;
    }
}

TEST (RealFFTTest, UnsupportedSizesFailWithoutWriting)
{
    // Covers a negative size, zero, sizes too small, non-powers of two (3, 6, 100), and 131072,
    // which is above the 65536 accepted earlier.
    for (const int size : { -4, 0, 1, 2, 3, 6, 100, 131072 })
    {
        RealFFT fft (size);
        EXPECT_FALSE (fft.isValid()) << size;
        // Eight floats are enough, since a rejected transform must touch neither buffer; output[0]
        // keeping its 5 shows nothing was written.
        float input[8] = {}, output[8] = { 5, 5, 5, 5, 5, 5, 5, 5 };
        EXPECT_FALSE (fft.forward (input, output));
        EXPECT_FALSE (fft.inverse (input, output));
        EXPECT_EQ (output[0], 5.0f);
    }
}

TEST (RealFFTTest, StepsInOrderGiveExactlyTheWholeTransform)
{
    for (const auto instructions : availableInstructions())
    {
        for (const int size : { 8, 64, 512, 2048, 4096, 8192 })
        {
            RealFFT fft (size, instructions);
            // Every transform has at least one step, and sizes of 512 and up need at least three.
            const int steps = fft.getStepCount();
            EXPECT_GE (steps, 1) << size;
            if (size >= 512)
                EXPECT_GE (steps, 3) << size;

            const auto signal = fixtures::NoiseSignal::uniform ((size_t) size, (unsigned) size + 11);
            const auto whole = forward (fft, signal);

            std::vector<float> stepped (whole.size(), -7.0f);
            for (int step = 0; step < steps; ++step)
                ASSERT_TRUE (fft.forwardStep (signal.data(), stepped.data(), step));
            // EXPECT_EQ on vectors compares exactly, so running the steps in order must give the
            // whole transform's result bit for bit.
            EXPECT_EQ (stepped, whole) << size << " flavour " << (int) instructions;

            // The two outputs start with different fill values (-7 and -5), so an element a step
            // leaves unwritten cannot match by accident.
            std::vector<float> output ((size_t) size, -7.0f), steppedOutput ((size_t) size, -5.0f);
            ASSERT_TRUE (fft.inverse (whole.data(), output.data()));
            for (int step = 0; step < steps; ++step)
                ASSERT_TRUE (fft.inverseStep (whole.data(), steppedOutput.data(), step));
            EXPECT_EQ (steppedOutput, output) << size << " flavour " << (int) instructions;

            // Steps outside the transform do nothing.
            EXPECT_FALSE (fft.forwardStep (signal.data(), stepped.data(), steps));
            EXPECT_FALSE (fft.inverseStep (whole.data(), steppedOutput.data(), -1));
        }
    }
}

TEST (RealFFTTest, GivesTheSameResultsForBuffersAtAnyOffset)
{
    // The callers' buffers need no alignment: every offset of input and output gives the same
    // values, bit for bit, in both flavours.
    for (const auto instructions : availableInstructions())
    {
        for (const int size : { 64, 512, 4096 })
        {
            RealFFT fft (size, instructions);
            const auto signal = fixtures::NoiseSignal::uniform ((size_t) size, 5u + (unsigned) size);
            const auto spectrum = forward (fft, signal);
            std::vector<float> output ((size_t) size);
            ASSERT_TRUE (fft.inverse (spectrum.data(), output.data()));

            for (size_t offset = 1; offset < 8; ++offset)
            {
                // in holds either the signal or the N + 2 spectrum at offsets 1 to 7 floats, which
                // is why it needs 2 × offset + 2 spare floats.
                std::vector<float> in (signal.size() + 2 * offset + 2), out (spectrum.size() + offset);
                std::copy (signal.begin(), signal.end(), in.begin() + (ptrdiff_t) offset);
                ASSERT_TRUE (fft.forward (in.data() + offset, out.data() + offset));
                // std::equal compares exactly: an unaligned buffer must give the same bits as the
                // aligned one.
                EXPECT_TRUE (std::equal (spectrum.begin(), spectrum.end(), out.begin() + (ptrdiff_t) offset))
                    << size << " offset " << offset << " flavour " << (int) instructions;

                std::copy (spectrum.begin(), spectrum.end(), in.begin() + (ptrdiff_t) offset);
                ASSERT_TRUE (fft.inverse (in.data() + offset, out.data() + offset));
                EXPECT_TRUE (std::equal (output.begin(), output.end(), out.begin() + (ptrdiff_t) offset))
                    << size << " offset " << offset << " flavour " << (int) instructions;
            }
        }
    }
}
