#pragma once

#include <cstddef>
#include <cstdint>

/** The vectorised passes of RealFFT, in one flavour per instruction set: the baseline one (four
    floats per vector) and, on x86-64, one for processors with AVX2 and FMA (eight floats per
    vector), compiled in its own source file and only called after the processor was asked. Both
    compute the same transform from the tables a RealFFT builds; the wide one also runs pairs of
    radix-2 stages as radix-4 butterflies and uses fused multiply-adds, so the two differ by
    rounding only. */
namespace RealFFTKernels
{
    /** One twiddled stage of the complex transform: its span and its twiddles, copied from the
        master table into loop order so that the butterfly loops run over plain arrays. */
    struct Stage
    {
        uint32_t span = 0;       // half span (radix 2) or quarter span (radix 4)
        size_t twiddleStart = 0; // index into the stage twiddles (re then im, per twiddle set)
        bool pair = false;       // radix 2: this stage and the next one (half the span) together
        bool triple = false;     // radix 2, wide flavour only: this stage and the next two together
        size_t fusedTwiddleStart = 0; // a pair as one radix-4 butterfly: W[ig], W[2ig], W[3ig];
                                      // a triple as one radix-8 butterfly: W[ig] to W[7ig]
    };

    /** The tables and work buffers of one transform of complex size m (at least 32, or 256 for
        radix 4). */
    struct Layout
    {
        size_t m = 0;
        bool radix4 = false;
        const Stage* stages = nullptr;
        size_t stageCount = 0;
        const float* stageTwiddles = nullptr;
        const float* tailTwiddleRe = nullptr;  // radix 2: W[i M/8], i < 4
        const float* tailTwiddleIm = nullptr;
        const int16_t* reorder = nullptr;
        const float* sine = nullptr;           // split table, as two arrays
        const float* cosine = nullptr;
        float* workRe = nullptr;               // the complex sequence being transformed, split
        float* workIm = nullptr;
        float* orderedRe = nullptr;            // Z in natural order, split
        float* orderedIm = nullptr;
    };

    using Forward = void (*) (const Layout&, const float* input, float* spectrum) noexcept;
    using Inverse = void (*) (const Layout&, const float* spectrum, float* output) noexcept;

    /** One step of a transform: steps 0 to stageCount, run in order, are the whole transform. */
    using ForwardStep = void (*) (const Layout&, const float* input, float* spectrum, size_t step) noexcept;
    using InverseStep = void (*) (const Layout&, const float* spectrum, float* output, size_t step) noexcept;

    /** Bins 1 to m - 1 of the half spectrum and Z[0]: the parts of RealFFT::forward and
        RealFFT::inverse after and before the complex transform. */
    void forwardBaseline (const Layout&, const float* input, float* spectrum) noexcept;
    void inverseBaseline (const Layout&, const float* spectrum, float* output) noexcept;
    void forwardStepBaseline (const Layout&, const float* input, float* spectrum, size_t step) noexcept;
    void inverseStepBaseline (const Layout&, const float* spectrum, float* output, size_t step) noexcept;

    /** True when this build has the AVX2 flavour and the processor runs it. */
    bool avx2Available() noexcept;

    /** The AVX2 and FMA flavour: call only when avx2Available(). */
    void forwardAvx2 (const Layout&, const float* input, float* spectrum) noexcept;
    void inverseAvx2 (const Layout&, const float* spectrum, float* output) noexcept;
    void forwardStepAvx2 (const Layout&, const float* input, float* spectrum, size_t step) noexcept;
    void inverseStepAvx2 (const Layout&, const float* spectrum, float* output, size_t step) noexcept;
}
