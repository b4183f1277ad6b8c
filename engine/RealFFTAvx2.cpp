// The AVX2 and FMA flavour of RealFFT's vector loops. On x86-64 this one file is compiled for
// those instructions (see the build rules); its functions run only after avx2Available().

#include "engine/RealFFTKernels.h"

#if defined (__x86_64__)
 #if ! (defined (__AVX2__) && defined (__FMA__))
  #error "this file is built with -mavx2 -mfma on x86-64"
 #endif
 #include "engine/RealFFTPasses.h"

// Eight-wide forward transform with the same passes as the baseline; any stage or last-stage row
// whose span is not a multiple of eight falls back to four-wide loops inside those passes.
void RealFFTKernels::forwardAvx2 (const Layout& layout, const float* input, float* spectrum) noexcept
{
    forwardWith<Float8> (layout, input, spectrum);
}

void RealFFTKernels::inverseAvx2 (const Layout& layout, const float* spectrum, float* output) noexcept
{
    inverseWith<Float8> (layout, spectrum, output);
}

// Runs one step of the eight-wide forward transform; steps 0 to stageCount, run in order with the
// same arguments, give forwardAvx2's result, with the work buffers carrying the state between
// them.
void RealFFTKernels::forwardStepAvx2 (const Layout& layout, const float* input, float* spectrum, size_t step) noexcept
{
    forwardStepWith<Float8> (layout, input, spectrum, step);
}

// Step 0 joins the spectrum into the work buffers, and only the last step writes the output.
void RealFFTKernels::inverseStepAvx2 (const Layout& layout, const float* spectrum, float* output, size_t step) noexcept
{
    inverseStepWith<Float8> (layout, spectrum, output, step);
}

#else

// Elsewhere avx2Available() returns false, so RealFFT never picks these; they run the baseline
// loops.
void RealFFTKernels::forwardAvx2 (const Layout& layout, const float* input, float* spectrum) noexcept
{
    forwardBaseline (layout, input, spectrum);
}

void RealFFTKernels::inverseAvx2 (const Layout& layout, const float* spectrum, float* output) noexcept
{
    inverseBaseline (layout, spectrum, output);
}

void RealFFTKernels::forwardStepAvx2 (const Layout& layout, const float* input, float* spectrum, size_t step) noexcept
{
    forwardStepBaseline (layout, input, spectrum, step);
}

void RealFFTKernels::inverseStepAvx2 (const Layout& layout, const float* spectrum, float* output, size_t step) noexcept
{
    inverseStepBaseline (layout, spectrum, output, step);
}

#endif
