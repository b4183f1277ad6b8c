#pragma once

#include "engine/RealFFTKernels.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/** The engine's fast Fourier transform of real signals in single precision.

    Spectra are half spectra of interleaved complex values (real, imaginary): the bins 0 to N/2 of
    the unnormalised forward transform (kernel e^(-j2πkn/N)); the inverse scales by 1/N, so that
    inverse (forward (x)) gives x back. All tables and work buffers are made at construction.
*/
class RealFFT
{
public:
    //==============================================================================
    /** Largest real size: the reorder table holds 16-bit entries. */
    static constexpr int maximumSize = 65536;

    /** The vector loops a transform runs. */
    enum class Instructions
    {
        automatic, // the widest that the processor has
        baseline,  // four floats wide, for every processor
        avx2       // eight floats wide with fused multiply-adds; taken only when the processor has them
    };

    /** Prepares a transform of real size N, a power of two from 4 to 65536. Any other size gives
        an invalid transform whose calls fail. */
    explicit RealFFT (int realSize, Instructions instructions = Instructions::automatic);
    ~RealFFT() = default;

    //==============================================================================
    /** True when the size was supported. */
    bool isValid() const noexcept { return size > 0; }

    /** The real size N (0 when invalid). */
    int getSize() const noexcept { return (int) size; }

    /** Number of complex values of a half spectrum: N/2 + 1. */
    int getNumBins() const noexcept { return (int) (size / 2 + 1); }

    /** 4 when the complex size N/2 is 256 or 1024, else 2 (0 when invalid). */
    int getRadix() const noexcept { return (int) radix; }

    /** The vector loops this transform takes (baseline or avx2; small sizes run scalar loops
        and report baseline). */
    Instructions getInstructions() const noexcept { return usesAvx2 ? Instructions::avx2 : Instructions::baseline; }

    /** True when the processor can run the avx2 flavour (and this build has it). */
    static bool hasAvx2() noexcept;

    //==============================================================================
    /** Forward transform of N real samples into N/2 + 1 interleaved complex bins. The input is
        not changed. False (and nothing written) when the transform is invalid. */
    bool forward (const float* input, float* spectrum) noexcept;

    /** Inverse transform of N/2 + 1 interleaved complex bins into N real samples, scaled by 1/N.
        The imaginary part of the last bin is ignored, that of bin 0 is added to its real part.
        The input is not changed. False (and nothing written) when the transform is invalid. */
    bool inverse (const float* spectrum, float* output) noexcept;

    //==============================================================================
    /** Steps a transform can be cut into (its passes; 1 for the smallest sizes), so that a caller
        can spread one transform over several calls: forwardStep or inverseStep with the steps 0 to
        getStepCount() - 1 in order, with the same arguments, give exactly forward or inverse. The
        steps keep their state in this object's work buffers, so no other transform of this object
        may run between the steps of one; the forward transform reads the input in step 0 only,
        the inverse reads the spectrum in step 0 only, and both write their result in the last. */
    int getStepCount() const noexcept;

    bool forwardStep (const float* input, float* spectrum, int step) noexcept;
    bool inverseStep (const float* spectrum, float* output, int step) noexcept;

private:
    //==============================================================================
    struct Complex { float re, im; };
    using Stage = RealFFTKernels::Stage;

    void buildTables (Instructions);
    void runSmallTransform() noexcept;

    //==============================================================================
    std::vector<Complex> twiddles;      // W[i] = e^(-j2πi/M)
    std::vector<float> splitSine;       // split table S[i] = (sin(2πi/N), cos(2πi/N)), as two
    std::vector<float> splitCosine;     // arrays
    std::vector<int16_t> reorderTable;  // bit- or digit-reversal of 0 .. M-1
    uint32_t size = 0;
    uint32_t radix = 0;

    uint32_t complexSize = 0;
    bool vectorised = false;             // vector loops (all but the smallest sizes)
    std::vector<Stage> stages;           // the twiddled stages of the vector loops
    std::vector<float> stageTwiddles;
    float tailTwiddleRe[4] {}, tailTwiddleIm[4] {}; // radix 2: W[i M/8] for the stage of span 4
    std::vector<float> workReal, workImag;       // the complex sequence being transformed, split
    std::vector<float> orderedReal, orderedImag; // Z in natural order, split
    // The float arrays above hold their values from their first 64-byte boundary on: the layout
    // below points there, and every other use goes through it.
    RealFFTKernels::Layout layout;       // the tables and buffers above, for the vector loops
    RealFFTKernels::Forward forwardPasses = nullptr;
    RealFFTKernels::Inverse inversePasses = nullptr;
    RealFFTKernels::ForwardStep forwardStepPasses = nullptr;
    RealFFTKernels::InverseStep inverseStepPasses = nullptr;
    bool usesAvx2 = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealFFT)
};
