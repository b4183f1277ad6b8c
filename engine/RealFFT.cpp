#include "engine/RealFFT.h"

#include <cmath>

namespace
{
    constexpr float twoPi = 6.2831855f;

    bool isSupportedSize (int n) noexcept
    {
        return n >= 4 && n <= RealFFT::maximumSize && (n & (n - 1)) == 0;
    }

    /** Forward split, bins 1 to m - 1: the spectrum of the real sequence from Z (natural order). */
    void splitSpectrum (const float* __restrict zRe, const float* __restrict zIm,
                        const float* __restrict sine, const float* __restrict cosine,
                        float* __restrict spectrum, size_t m) noexcept
    {
        for (size_t k = 1; k < m; ++k)
        {
            const float aRe = zRe[k], aIm = zIm[k], bRe = zRe[m - k], bIm = zIm[m - k];
            spectrum[2 * k]     = ((bRe - aRe) * sine[k] + (aRe + bRe) + (aIm + bIm) * cosine[k]) * 0.5f;
            spectrum[2 * k + 1] = ((bRe - aRe) * cosine[k] + (aIm - bIm) - (aIm + bIm) * sine[k]) * 0.5f;
        }
    }

    /** Inverse join, bins 1 to m - 1: Z from the half spectrum (given as separate real and
        imaginary parts), with its imaginary parts negated. */
    void joinSpectrum (const float* __restrict xRe, const float* __restrict xIm,
                       const float* __restrict sine, const float* __restrict cosine,
                       float* __restrict zRe, float* __restrict zIm, size_t m) noexcept
    {
        for (size_t k = 1; k < m; ++k)
        {
            const float aRe = xRe[k], aIm = xIm[k], bRe = xRe[m - k], bIm = xIm[m - k];
            zRe[k] = ((aRe + bRe) - (aRe - bRe) * sine[k] - (aIm + bIm) * cosine[k]) * 0.5f;
            zIm[k] = -(((aRe - bRe) * cosine[k] + (aIm - bIm) - (aIm + bIm) * sine[k]) * 0.5f);
        }
    }

    /** The last three radix-2 stages (spans 4 and 2 with twiddles w4[i] = W[i M/8] and
        W[0], W[M/4], then span 1) on each block of eight consecutive values. */
    void tailStages (float* __restrict re, float* __restrict im, const float* w4Re, const float* w4Im,
                     size_t m) noexcept
    {
        const float w0Re = w4Re[0], w0Im = w4Im[0], w1Re = w4Re[1], w1Im = w4Im[1];
        const float w2Re = w4Re[2], w2Im = w4Im[2], w3Re = w4Re[3], w3Im = w4Im[3];

        for (size_t block = 0; block < m; block += 8)
        {
            float* const r = re + block;
            float* const j = im + block;

            // span 4
            const float a0Re = r[0] + r[4], a0Im = j[0] + j[4], d0Re = r[0] - r[4], d0Im = j[0] - j[4];
            const float a1Re = r[1] + r[5], a1Im = j[1] + j[5], d1Re = r[1] - r[5], d1Im = j[1] - j[5];
            const float a2Re = r[2] + r[6], a2Im = j[2] + j[6], d2Re = r[2] - r[6], d2Im = j[2] - j[6];
            const float a3Re = r[3] + r[7], a3Im = j[3] + j[7], d3Re = r[3] - r[7], d3Im = j[3] - j[7];
            const float b0Re = d0Re * w0Re - d0Im * w0Im, b0Im = d0Re * w0Im + d0Im * w0Re;
            const float b1Re = d1Re * w1Re - d1Im * w1Im, b1Im = d1Re * w1Im + d1Im * w1Re;
            const float b2Re = d2Re * w2Re - d2Im * w2Im, b2Im = d2Re * w2Im + d2Im * w2Re;
            const float b3Re = d3Re * w3Re - d3Im * w3Im, b3Im = d3Re * w3Im + d3Im * w3Re;

            // span 2, twiddles W[0] and W[M/4] (= w4[0], w4[2]), on (a0..a3) and (b0..b3)
            const float e0Re = a0Re + a2Re, e0Im = a0Im + a2Im;
            const float e1Re = a1Re + a3Re, e1Im = a1Im + a3Im;
            const float f0Re = a0Re - a2Re, f0Im = a0Im - a2Im;
            const float f1Re = a1Re - a3Re, f1Im = a1Im - a3Im;
            const float e2Re = f0Re * w0Re - f0Im * w0Im, e2Im = f0Re * w0Im + f0Im * w0Re;
            const float e3Re = f1Re * w2Re - f1Im * w2Im, e3Im = f1Re * w2Im + f1Im * w2Re;
            const float g0Re = b0Re + b2Re, g0Im = b0Im + b2Im;
            const float g1Re = b1Re + b3Re, g1Im = b1Im + b3Im;
            const float h0Re = b0Re - b2Re, h0Im = b0Im - b2Im;
            const float h1Re = b1Re - b3Re, h1Im = b1Im - b3Im;
            const float g2Re = h0Re * w0Re - h0Im * w0Im, g2Im = h0Re * w0Im + h0Im * w0Re;
            const float g3Re = h1Re * w2Re - h1Im * w2Im, g3Im = h1Re * w2Im + h1Im * w2Re;

            // span 1
            r[0] = e0Re + e1Re; j[0] = e0Im + e1Im;
            r[1] = e0Re - e1Re; j[1] = e0Im - e1Im;
            r[2] = e2Re + e3Re; j[2] = e2Im + e3Im;
            r[3] = e2Re - e3Re; j[3] = e2Im - e3Im;
            r[4] = g0Re + g1Re; j[4] = g0Im + g1Im;
            r[5] = g0Re - g1Re; j[5] = g0Im - g1Im;
            r[6] = g2Re + g3Re; j[6] = g2Im + g3Im;
            r[7] = g2Re - g3Re; j[7] = g2Im - g3Im;
        }
    }

    // The butterfly loops take their arrays as separate restrict arguments, so that the compiler
    // knows they do not overlap and vectorises them.

    /** a, b = a + b, (a - b) w, for n consecutive values. */
    void radix2Butterflies (float* __restrict aRe, float* __restrict aIm,
                            float* __restrict bRe, float* __restrict bIm,
                            const float* __restrict wRe, const float* __restrict wIm, size_t n) noexcept
    {
        for (size_t i = 0; i < n; ++i)
        {
            const float dRe = aRe[i] - bRe[i];
            const float dIm = aIm[i] - bIm[i];
            aRe[i] += bRe[i];
            aIm[i] += bIm[i];
            bRe[i] = dRe * wRe[i] - dIm * wIm[i];
            bIm[i] = dRe * wIm[i] + dIm * wRe[i];
        }
    }

    /** Two radix-2 stages in one pass: spans 2h (twiddles w1, 2h of them) and h (twiddles w2),
        on the h consecutive quadruples (i, i + h, i + 2h, i + 3h) of one group. */
    void radix2PairButterflies (float* __restrict x0Re, float* __restrict x0Im,
                                float* __restrict x1Re, float* __restrict x1Im,
                                float* __restrict x2Re, float* __restrict x2Im,
                                float* __restrict x3Re, float* __restrict x3Im,
                                const float* __restrict w1Re, const float* __restrict w1Im,
                                const float* __restrict w2Re, const float* __restrict w2Im, size_t h) noexcept
    {
        for (size_t i = 0; i < h; ++i)
        {
            // First stage: (x0, x2) with w1[i], (x1, x3) with w1[i + h].
            const float d0Re = x0Re[i] - x2Re[i], d0Im = x0Im[i] - x2Im[i];
            const float d1Re = x1Re[i] - x3Re[i], d1Im = x1Im[i] - x3Im[i];
            const float a0Re = x0Re[i] + x2Re[i], a0Im = x0Im[i] + x2Im[i];
            const float a1Re = x1Re[i] + x3Re[i], a1Im = x1Im[i] + x3Im[i];
            const float b0Re = d0Re * w1Re[i] - d0Im * w1Im[i];
            const float b0Im = d0Re * w1Im[i] + d0Im * w1Re[i];
            const float b1Re = d1Re * w1Re[i + h] - d1Im * w1Im[i + h];
            const float b1Im = d1Re * w1Im[i + h] + d1Im * w1Re[i + h];

            // Second stage: (a0, a1) and (b0, b1), both with w2[i].
            const float eRe = a0Re - a1Re, eIm = a0Im - a1Im;
            const float fRe = b0Re - b1Re, fIm = b0Im - b1Im;
            x0Re[i] = a0Re + a1Re;
            x0Im[i] = a0Im + a1Im;
            x1Re[i] = eRe * w2Re[i] - eIm * w2Im[i];
            x1Im[i] = eRe * w2Im[i] + eIm * w2Re[i];
            x2Re[i] = b0Re + b1Re;
            x2Im[i] = b0Im + b1Im;
            x3Re[i] = fRe * w2Re[i] - fIm * w2Im[i];
            x3Im[i] = fRe * w2Im[i] + fIm * w2Re[i];
        }
    }

    /** The radix-4 butterfly with twiddles on q consecutive quadruples (i, i + q, i + 2q, i + 3q). */
    void radix4Butterflies (float* __restrict x0Re, float* __restrict x0Im,
                            float* __restrict x1Re, float* __restrict x1Im,
                            float* __restrict x2Re, float* __restrict x2Im,
                            float* __restrict x3Re, float* __restrict x3Im,
                            const float* __restrict w1Re, const float* __restrict w1Im,
                            const float* __restrict w2Re, const float* __restrict w2Im,
                            const float* __restrict w3Re, const float* __restrict w3Im, size_t q) noexcept
    {
        for (size_t i = 0; i < q; ++i)
        {
            // a = x0 - x2, b = x1 - x3, p = x0 + x2, s = x1 + x3
            const float aRe = x0Re[i] - x2Re[i], aIm = x0Im[i] - x2Im[i];
            const float bRe = x1Re[i] - x3Re[i], bIm = x1Im[i] - x3Im[i];
            const float pRe = x0Re[i] + x2Re[i], pIm = x0Im[i] + x2Im[i];
            const float sRe = x1Re[i] + x3Re[i], sIm = x1Im[i] + x3Im[i];

            // y1 = (a - jb) w1, y2 = (p - s) w2, y3 = (a + jb) w3
            const float t1Re = aRe + bIm, t1Im = aIm - bRe;
            const float t2Re = pRe - sRe, t2Im = pIm - sIm;
            const float t3Re = aRe - bIm, t3Im = aIm + bRe;

            x0Re[i] = pRe + sRe;
            x0Im[i] = pIm + sIm;
            x1Re[i] = t1Re * w1Re[i] - t1Im * w1Im[i];
            x1Im[i] = t1Re * w1Im[i] + t1Im * w1Re[i];
            x2Re[i] = t2Re * w2Re[i] - t2Im * w2Im[i];
            x2Im[i] = t2Re * w2Im[i] + t2Im * w2Re[i];
            x3Re[i] = t3Re * w3Re[i] - t3Im * w3Im[i];
            x3Im[i] = t3Re * w3Im[i] + t3Im * w3Re[i];
        }
    }
}

//==============================================================================
RealFFT::RealFFT (int realSize)
{
    if (! isSupportedSize (realSize))
        return;

    size = (uint32_t) realSize;
    complexSize = size / 2;
    radix = (complexSize == 256 || complexSize == 1024) ? 4u : 2u;
    buildTables();
}

void RealFFT::buildTables()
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

    // Stages with twiddles, each with its own run of twiddles in loop order. Radix 2 runs its
    // stages of span 8 and above two at a time, and its last three stages (spans 4, 2, 1) in one
    // pass over blocks of eight; the butterflies and their order within a value stay the same.
    const auto addTwiddles = [this] (uint32_t count, uint32_t step)
    {
        for (uint32_t i = 0; i < count; ++i)
            stageTwiddles.push_back (twiddles[i * step].re);
        for (uint32_t i = 0; i < count; ++i)
            stageTwiddles.push_back (twiddles[i * step].im);
    };

    if (radix == 4)
    {
        for (uint32_t span = m / 4, groups = 1; span >= 4; span /= 4, groups *= 4)
        {
            stages.push_back ({ span, groups, stageTwiddles.size(), false });
            for (uint32_t set = 1; set <= 3; ++set)
                addTwiddles (span, set * groups);
        }
    }
    else
    {
        const uint32_t lowestSpan = m >= 8 ? 8 : 2;
        for (uint32_t span = m / 2, groups = 1; span >= lowestSpan; span /= 2, groups *= 2)
        {
            const bool pair = span / 2 >= lowestSpan;
            stages.push_back ({ span, groups, stageTwiddles.size(), pair });
            addTwiddles (span, groups);
            if (pair)
            {
                span /= 2;
                groups *= 2;
                addTwiddles (span, groups);
            }
        }

        if (m >= 8)
        {
            for (uint32_t i = 0; i < 4; ++i)
            {
                tailTwiddles.re[i] = twiddles[i * (m / 8)].re;
                tailTwiddles.im[i] = twiddles[i * (m / 8)].im;
            }
        }
    }

    workReal.assign (m, 0.0f);
    workImag.assign (m, 0.0f);
    orderedReal.assign (m + 1, 0.0f);
    orderedImag.assign (m + 1, 0.0f);
}

//==============================================================================
bool RealFFT::forward (const float* input, float* spectrum) noexcept
{
    if (! isValid())
        return false;

    const auto m = complexSize;
    float* const re = workReal.data();
    float* const im = workImag.data();

    // z[n] = x[2n] + j x[2n + 1]
    for (size_t n = 0; n < m; ++n)
    {
        re[n] = input[2 * n];
        im[n] = input[2 * n + 1];
    }

    runComplexTransform();

    // Bring Z = DFT(z) into natural order (Z[k] lies at position t[k]), then split it into the
    // spectrum of the real sequence.
    const int16_t* const t = reorderTable.data();
    float* const __restrict zRe = orderedReal.data();
    float* const __restrict zIm = orderedImag.data();
    for (size_t k = 0; k < m; ++k)
    {
        zRe[k] = re[(size_t) t[k]];
        zIm[k] = im[(size_t) t[k]];
    }

    spectrum[0] = zRe[0] + zIm[0];
    spectrum[1] = 0.0f;
    spectrum[2 * m] = zRe[0] - zIm[0];
    spectrum[2 * m + 1] = 0.0f;

    splitSpectrum (zRe, zIm, splitSine.data(), splitCosine.data(), spectrum, m);
    return true;
}

bool RealFFT::inverse (const float* spectrum, float* output) noexcept
{
    if (! isValid())
        return false;

    const auto m = complexSize;
    float* const re = workReal.data();
    float* const im = workImag.data();
    // Rebuild Z from the half spectrum; the imaginary parts are negated at once, which turns the
    // forward complex transform below into the inverse one.
    const float dc = spectrum[0] + spectrum[1];
    re[0] = (dc + spectrum[2 * m]) * 0.5f;
    im[0] = -((dc - spectrum[2 * m]) * 0.5f);

    float* const __restrict xRe = orderedReal.data();
    float* const __restrict xIm = orderedImag.data();
    for (size_t k = 0; k <= m; ++k)
    {
        xRe[k] = spectrum[2 * k];
        xIm[k] = spectrum[2 * k + 1];
    }
    joinSpectrum (xRe, xIm, splitSine.data(), splitCosine.data(), re, im, m);

    runComplexTransform();

    const int16_t* const t = reorderTable.data();
    const float scale = 1.0f / (float) m;

    for (size_t n = 0; n < m; ++n)
    {
        const auto position = (size_t) t[n];
        output[2 * n]     = re[position] * scale;
        output[2 * n + 1] = im[position] * -scale;
    }

    return true;
}

//==============================================================================
void RealFFT::runComplexTransform() noexcept
{
    if (radix == 4)
    {
        for (const auto& stage : stages)
            radix4Stage (stage);
        radix4LastStage();
    }
    else
    {
        for (const auto& stage : stages)
            radix2Stage (stage);

        if (complexSize >= 8)
            radix2TailStages();
        else
            radix2LastStage();
    }
}

void RealFFT::radix2Stage (const Stage& stage) noexcept
{
    const size_t n = stage.span;
    const float* const w = stageTwiddles.data() + stage.twiddleStart;

    for (size_t group = 0; group < stage.groups; ++group)
    {
        float* const re = workReal.data() + group * 2 * n;
        float* const im = workImag.data() + group * 2 * n;

        if (stage.pair)
        {
            const size_t h = n / 2;
            radix2PairButterflies (re, im, re + h, im + h, re + n, im + n, re + n + h, im + n + h,
                                   w, w + n, w + 2 * n, w + 2 * n + h, h);
        }
        else
        {
            radix2Butterflies (re, im, re + n, im + n, w, w + n, n);
        }
    }
}

void RealFFT::radix2TailStages() noexcept
{
    tailStages (workReal.data(), workImag.data(), tailTwiddles.re, tailTwiddles.im, complexSize);
}

void RealFFT::radix2LastStage() noexcept
{
    float* const __restrict re = workReal.data();
    float* const __restrict im = workImag.data();

    for (size_t i = 0; i < complexSize; i += 2)
    {
        const float aRe = re[i], aIm = im[i], bRe = re[i + 1], bIm = im[i + 1];
        re[i] = aRe + bRe;
        im[i] = aIm + bIm;
        re[i + 1] = aRe - bRe;
        im[i + 1] = aIm - bIm;
    }
}

void RealFFT::radix4Stage (const Stage& stage) noexcept
{
    const size_t q = stage.span;
    const float* const w = stageTwiddles.data() + stage.twiddleStart;

    for (size_t group = 0; group < stage.groups; ++group)
    {
        float* const re = workReal.data() + group * 4 * q;
        float* const im = workImag.data() + group * 4 * q;
        radix4Butterflies (re, im, re + q, im + q, re + 2 * q, im + 2 * q, re + 3 * q, im + 3 * q,
                           w, w + q, w + 2 * q, w + 3 * q, w + 4 * q, w + 5 * q, q);
    }
}

void RealFFT::radix4LastStage() noexcept
{
    float* const __restrict re = workReal.data();
    float* const __restrict im = workImag.data();

    for (size_t i = 0; i < complexSize; i += 4)
    {
        const float aRe = re[i] - re[i + 2], aIm = im[i] - im[i + 2];
        const float bRe = re[i + 1] - re[i + 3], bIm = im[i + 1] - im[i + 3];
        const float pRe = re[i] + re[i + 2], pIm = im[i] + im[i + 2];
        const float qRe = re[i + 1] + re[i + 3], qIm = im[i + 1] + im[i + 3];

        re[i] = pRe + qRe;
        im[i] = pIm + qIm;
        re[i + 1] = aRe + bIm;
        im[i + 1] = aIm - bRe;
        re[i + 2] = pRe - qRe;
        im[i + 2] = pIm - qIm;
        re[i + 3] = aRe - bIm;
        im[i + 3] = aIm + bRe;
    }
}
