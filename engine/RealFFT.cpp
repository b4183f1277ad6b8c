#include "engine/RealFFT.h"
#include "engine/RealFFTPasses.h"

#include <cmath>
#include <cstring>

namespace
{
    constexpr float twoPi = 6.2831855f;

    /** Moves the values of v to the first 64-byte boundary within it (v grows by up to a cache
        line), so that the vector loops never read or write across one; returns where they start. */
    float* startAtCacheLine (std::vector<float>& v)
    {
        constexpr size_t lineFloats = 64 / sizeof (float);
        const size_t count = v.size();
        v.resize (count + lineFloats);
        const auto misalignment = reinterpret_cast<uintptr_t> (v.data()) % 64;
        const size_t offset = misalignment == 0 ? 0 : (64 - misalignment) / sizeof (float);
        std::memmove (v.data() + offset, v.data(), count * sizeof (float));
        return v.data() + offset;
    }

    bool isSupportedSize (int n) noexcept
    {
        return n >= 4 && n <= RealFFT::maximumSize && (n & (n - 1)) == 0;
    }
}

//==============================================================================
bool RealFFTKernels::avx2Available() noexcept
{
   #if defined (__x86_64__) && defined (__GNUC__)
    // Asked once; the answer does not change while the program runs.
    static const bool available = []
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();
    return available;
   #else
    return false;
   #endif
}

void RealFFTKernels::forwardBaseline (const Layout& layout, const float* input, float* spectrum) noexcept
{
    forwardWith<Float4> (layout, input, spectrum);
}

void RealFFTKernels::inverseBaseline (const Layout& layout, const float* spectrum, float* output) noexcept
{
    inverseWith<Float4> (layout, spectrum, output);
}

void RealFFTKernels::forwardStepBaseline (const Layout& layout, const float* input, float* spectrum, size_t step) noexcept
{
    forwardStepWith<Float4> (layout, input, spectrum, step);
}

void RealFFTKernels::inverseStepBaseline (const Layout& layout, const float* spectrum, float* output, size_t step) noexcept
{
    inverseStepWith<Float4> (layout, spectrum, output, step);
}

//==============================================================================
RealFFT::RealFFT (int realSize, Instructions instructions)
{
    if (! isSupportedSize (realSize))
        return;

    size = (uint32_t) realSize;
    complexSize = size / 2;
    radix = (complexSize == 256 || complexSize == 1024) ? 4u : 2u;
    buildTables (instructions);
}

bool RealFFT::hasAvx2() noexcept
{
    return RealFFTKernels::avx2Available();
}

void RealFFT::buildTables (Instructions instructions)
{
    const auto m = complexSize;

    // Twiddles W[i] = e^(-j2πi/M): radix 4 reads up to W[3i], radix 2 up to W[i].
    twiddles.resize (radix == 4 ? 3 * m / 4 : m / 2);
    for (uint32_t i = 0; i < twiddles.size(); ++i)
    {
        const float angle = -twoPi * (float) i / (float) m;
        twiddles[i] = { std::cos (angle), std::sin (angle) };
    }

    splitSine.resize (m);
    splitCosine.resize (m);
    for (uint32_t i = 0; i < m; ++i)
    {
        const float angle = twoPi * (float) i / (float) size;
        splitSine[i] = std::sin (angle);
        splitCosine[i] = std::cos (angle);
    }

    // Reorder table: each pass appends copies of the entries so far, offset by the next digit.
    reorderTable.assign (m, 0);
    const uint32_t base = radix;
    for (uint32_t count = 1, step = m / base; count < m; count *= base, step /= base)
        for (uint32_t digit = 1; digit < base; ++digit)
            for (uint32_t i = 0; i < count; ++i)
                reorderTable[digit * count + i] = (int16_t) (digit * step + (uint32_t) reorderTable[i]);

    // Radix 4 runs four butterflies at a time from 256 points on; radix 2 from 32 points on,
    // where its last three stages cover at least four blocks of eight.
    vectorised = radix == 4 || m >= 32;

    // The twiddled stages, each with its own run of twiddles in loop order. In the four-wide
    // path radix 2 runs its stages of half span 8 and above two at a time, and the last three
    // stages together with the reordering; the butterflies within a value stay the same.
    const auto addTwiddles = [this] (uint32_t count, uint32_t step)
    {
        for (uint32_t i = 0; i < count; ++i)
            stageTwiddles.push_back (twiddles[i * step].re);
        for (uint32_t i = 0; i < count; ++i)
            stageTwiddles.push_back (twiddles[i * step].im);
    };

    if (vectorised && radix == 4)
    {
        for (uint32_t span = m / 4, groups = 1; span >= 4; span /= 4, groups *= 4)
        {
            stages.push_back ({ span, stageTwiddles.size(), false });
            for (uint32_t set = 1; set <= 3; ++set)
                addTwiddles (span, set * groups);
        }
    }
    else if (vectorised)
    {
        // The wide flavour's fused forms of several stages read W[k i g] for k up to 3 (a pair as
        // one radix-4 butterfly) or 7 (three stages as one radix-8 butterfly), beyond the master
        // table: computed the same way.
        const auto addFusedTwiddles = [this, m] (uint32_t sets, uint32_t count, uint32_t groups)
        {
            stages.back().fusedTwiddleStart = stageTwiddles.size();
            for (uint32_t set = 1; set <= sets; ++set)
            {
                for (int part = 0; part < 2; ++part)
                {
                    for (uint32_t i = 0; i < count; ++i)
                    {
                        const float angle = -twoPi * (float) (set * i * groups) / (float) m;
                        stageTwiddles.push_back (part == 0 ? std::cos (angle) : std::sin (angle));
                    }
                }
            }
        };

        // The wide flavour runs three stages per pass while their smallest half span holds whole
        // vectors of eight; the rest, like the baseline, in pairs.
        const bool wide = instructions != Instructions::baseline && RealFFTKernels::avx2Available();
        for (uint32_t span = m / 2, groups = 1; span >= 8; span /= 2, groups *= 2)
        {
            if (wide && span / 4 >= 8)
            {
                stages.push_back ({ span, stageTwiddles.size(), false, true });
                addFusedTwiddles (7, span / 4, groups);
                span /= 4;
                groups *= 4;
                continue;
            }

            const bool pair = span / 2 >= 8;
            stages.push_back ({ span, stageTwiddles.size(), pair });
            addTwiddles (span, groups);
            if (pair)
            {
                addTwiddles (span / 2, groups * 2);
                addFusedTwiddles (3, span / 2, groups);

                span /= 2;
                groups *= 2;
            }
        }

        for (uint32_t i = 0; i < 4; ++i)
        {
            tailTwiddleRe[i] = twiddles[i * (m / 8)].re;
            tailTwiddleIm[i] = twiddles[i * (m / 8)].im;
        }
    }

    workReal.assign (m, 0.0f);
    workImag.assign (m, 0.0f);
    orderedReal.assign (m, 0.0f);
    orderedImag.assign (m, 0.0f);

    layout.m = m;
    layout.radix4 = radix == 4;
    layout.stages = stages.data();
    layout.stageCount = stages.size();
    layout.stageTwiddles = startAtCacheLine (stageTwiddles);
    layout.tailTwiddleRe = tailTwiddleRe;
    layout.tailTwiddleIm = tailTwiddleIm;
    layout.reorder = reorderTable.data();
    layout.sine = startAtCacheLine (splitSine);
    layout.cosine = startAtCacheLine (splitCosine);
    layout.workRe = startAtCacheLine (workReal);
    layout.workIm = startAtCacheLine (workImag);
    layout.orderedRe = startAtCacheLine (orderedReal);
    layout.orderedIm = startAtCacheLine (orderedImag);

    usesAvx2 = vectorised && instructions != Instructions::baseline && RealFFTKernels::avx2Available();
    forwardPasses = usesAvx2 ? RealFFTKernels::forwardAvx2 : RealFFTKernels::forwardBaseline;
    inversePasses = usesAvx2 ? RealFFTKernels::inverseAvx2 : RealFFTKernels::inverseBaseline;
    forwardStepPasses = usesAvx2 ? RealFFTKernels::forwardStepAvx2 : RealFFTKernels::forwardStepBaseline;
    inverseStepPasses = usesAvx2 ? RealFFTKernels::inverseStepAvx2 : RealFFTKernels::inverseStepBaseline;
}

//==============================================================================
bool RealFFT::forward (const float* input, float* spectrum) noexcept
{
    if (! isValid())
        return false;

    if (vectorised)
    {
        forwardPasses (layout, input, spectrum);
        return true;
    }

    const size_t m = complexSize;
    float* const re = layout.workRe;
    float* const im = layout.workIm;
    float* const zRe = layout.orderedRe;
    float* const zIm = layout.orderedIm;

    // Z = DFT of z[n] = x[2n] + j x[2n + 1], in natural order.
    for (size_t n = 0; n < m; ++n)
    {
        re[n] = input[2 * n];
        im[n] = input[2 * n + 1];
    }

    runSmallTransform();
    for (size_t k = 0; k < m; ++k)
    {
        zRe[k] = re[(size_t) reorderTable[k]];
        zIm[k] = im[(size_t) reorderTable[k]];
    }

    spectrum[0] = zRe[0] + zIm[0];
    spectrum[1] = 0.0f;
    spectrum[2 * m] = zRe[0] - zIm[0];
    spectrum[2 * m + 1] = 0.0f;

    for (size_t k = 1; k < m; ++k)
    {
        const float aRe = zRe[k], aIm = zIm[k], bRe = zRe[m - k], bIm = zIm[m - k];
        const float s = layout.sine[k], c = layout.cosine[k];
        spectrum[2 * k]     = ((bRe - aRe) * s + (aRe + bRe) + (aIm + bIm) * c) * 0.5f;
        spectrum[2 * k + 1] = ((bRe - aRe) * c + (aIm - bIm) - (aIm + bIm) * s) * 0.5f;
    }

    return true;
}

bool RealFFT::inverse (const float* spectrum, float* output) noexcept
{
    if (! isValid())
        return false;

    if (vectorised)
    {
        inversePasses (layout, spectrum, output);
        return true;
    }

    const size_t m = complexSize;
    float* const re = layout.workRe;
    float* const im = layout.workIm;

    // Rebuild Z from the half spectrum; the imaginary parts are negated at once, which turns the
    // forward complex transform below into the inverse one.
    const float dc = spectrum[0] + spectrum[1];
    re[0] = (dc + spectrum[2 * m]) * 0.5f;
    im[0] = -((dc - spectrum[2 * m]) * 0.5f);

    for (size_t k = 1; k < m; ++k)
    {
        const float aRe = spectrum[2 * k], aIm = spectrum[2 * k + 1];
        const float bRe = spectrum[2 * (m - k)], bIm = spectrum[2 * (m - k) + 1];
        const float s = layout.sine[k], c = layout.cosine[k];
        re[k] = ((aRe + bRe) - (aRe - bRe) * s - (aIm + bIm) * c) * 0.5f;
        im[k] = -(((aRe - bRe) * c + (aIm - bIm) - (aIm + bIm) * s) * 0.5f);
    }

    // The results, reordered and scaled by 1/M (the imaginary parts by -1/M), are the samples
    // x[2n] + j x[2n + 1].
    runSmallTransform();

    const float scale = 1.0f / (float) m;
    for (size_t n = 0; n < m; ++n)
    {
        const auto position = (size_t) reorderTable[n];
        output[2 * n]     = re[position] * scale;
        output[2 * n + 1] = im[position] * -scale;
    }

    return true;
}

//==============================================================================
int RealFFT::getStepCount() const noexcept
{
    if (! isValid())
        return 0;

    return vectorised ? (int) stages.size() + 1 : 1;
}

bool RealFFT::forwardStep (const float* input, float* spectrum, int step) noexcept
{
    if (! isValid() || step < 0 || step >= getStepCount())
        return false;

    if (! vectorised)
        return forward (input, spectrum);

    forwardStepPasses (layout, input, spectrum, (size_t) step);
    return true;
}

bool RealFFT::inverseStep (const float* spectrum, float* output, int step) noexcept
{
    if (! isValid() || step < 0 || step >= getStepCount())
        return false;

    if (! vectorised)
        return inverse (spectrum, output);

    inverseStepPasses (layout, spectrum, output, (size_t) step);
    return true;
}

//==============================================================================
void RealFFT::runSmallTransform() noexcept
{
    // Radix 2 below 32 points, one butterfly at a time.
    float* const re = layout.workRe;
    float* const im = layout.workIm;
    const size_t m = complexSize;

    for (size_t n = m / 2, groups = 1; n >= 2; n /= 2, groups *= 2)
    {
        for (size_t group = 0; group < m; group += 2 * n)
        {
            for (size_t i = 0; i < n; ++i)
            {
                const auto w = twiddles[i * groups];
                const size_t a = group + i, b = a + n;
                const float dRe = re[a] - re[b], dIm = im[a] - im[b];
                re[a] += re[b];
                im[a] += im[b];
                re[b] = dRe * w.re - dIm * w.im;
                im[b] = dRe * w.im + dIm * w.re;
            }
        }
    }

    for (size_t i = 0; i < m; i += 2)
    {
        const float aRe = re[i], aIm = im[i], bRe = re[i + 1], bIm = im[i + 1];
        re[i] = aRe + bRe;
        im[i] = aIm + bIm;
        re[i + 1] = aRe - bRe;
        im[i + 1] = aIm - bIm;
    }
}
