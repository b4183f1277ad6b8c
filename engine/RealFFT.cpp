#include "engine/RealFFT.h"

#include <cmath>
#include <cstring>

namespace
{
    constexpr float twoPi = 6.2831855f;

    /** Natural row of the value at offset r of a block of eight after the last three radix-2
        stages: the three bits of r reversed. */
    constexpr size_t bitReversedRow[8] = { 0, 4, 2, 6, 1, 5, 3, 7 };

    bool isSupportedSize (int n) noexcept
    {
        return n >= 4 && n <= RealFFT::maximumSize && (n & (n - 1)) == 0;
    }

    //==============================================================================
    // Four floats handled together. The compiler maps them onto the target's vector registers
    // (SSE2 on x86-64, NEON on ARM) or onto plain scalar code elsewhere.
    using Float4 = float __attribute__ ((vector_size (16)));

    inline Float4 load (const float* p) noexcept
    {
        Float4 v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    inline void store (float* p, Float4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }
    inline Float4 broadcast (float x) noexcept { return Float4 { x, x, x, x }; }
    inline Float4 reversed (Float4 v) noexcept { return __builtin_shufflevector (v, v, 3, 2, 1, 0); }

    /** The even and the odd values of the eight interleaved values lo, hi. */
    inline Float4 evens (Float4 lo, Float4 hi) noexcept { return __builtin_shufflevector (lo, hi, 0, 2, 4, 6); }
    inline Float4 odds (Float4 lo, Float4 hi) noexcept { return __builtin_shufflevector (lo, hi, 1, 3, 5, 7); }

    /** Stores re[0], im[0], re[1], im[1], ... at p. */
    inline void storeInterleaved (float* p, Float4 re, Float4 im) noexcept
    {
        store (p, __builtin_shufflevector (re, im, 0, 4, 1, 5));
        store (p + 4, __builtin_shufflevector (re, im, 2, 6, 3, 7));
    }

    /** Rows a, b, c, d become the columns. */
    inline void transpose (Float4& a, Float4& b, Float4& c, Float4& d) noexcept
    {
        const Float4 ab01 = __builtin_shufflevector (a, b, 0, 4, 1, 5);
        const Float4 ab23 = __builtin_shufflevector (a, b, 2, 6, 3, 7);
        const Float4 cd01 = __builtin_shufflevector (c, d, 0, 4, 1, 5);
        const Float4 cd23 = __builtin_shufflevector (c, d, 2, 6, 3, 7);
        a = __builtin_shufflevector (ab01, cd01, 0, 1, 4, 5);
        b = __builtin_shufflevector (ab01, cd01, 2, 3, 6, 7);
        c = __builtin_shufflevector (ab23, cd23, 0, 1, 4, 5);
        d = __builtin_shufflevector (ab23, cd23, 2, 3, 6, 7);
    }

    /** Four complex values. */
    struct Complex4
    {
        Float4 re, im;

        Complex4 operator+ (const Complex4& other) const noexcept { return { re + other.re, im + other.im }; }
        Complex4 operator- (const Complex4& other) const noexcept { return { re - other.re, im - other.im }; }

        /** The product with the twiddles (wRe + j wIm). */
        Complex4 times (Float4 wRe, Float4 wIm) const noexcept { return { re * wRe - im * wIm, re * wIm + im * wRe }; }
        /** (re + j im) - j (other) and (re + j im) + j (other). */
        Complex4 minusJ (const Complex4& other) const noexcept { return { re + other.im, im - other.re }; }
        Complex4 plusJ (const Complex4& other) const noexcept { return { re - other.im, im + other.re }; }
    };

    inline Complex4 loadComplex (const float* re, const float* im, size_t i) noexcept { return { load (re + i), load (im + i) }; }

    inline void storeComplex (float* re, float* im, size_t i, const Complex4& v) noexcept
    {
        store (re + i, v.re);
        store (im + i, v.im);
    }

    /** Reads the sequence being transformed from split arrays. */
    struct SplitSource
    {
        const float* re;
        const float* im;
        Complex4 operator() (size_t i) const noexcept { return loadComplex (re, im, i); }
    };

    /** Reads the sequence z[n] = x[2n] + j x[2n + 1] straight from the real input x. */
    struct InterleavedSource
    {
        const float* x;
        Complex4 operator() (size_t i) const noexcept
        {
            const Float4 lo = load (x + 2 * i), hi = load (x + 2 * i + 4);
            return { evens (lo, hi), odds (lo, hi) };
        }
    };

    /** Loads the four complex values from [stored twiddles: re run, then im run] at index i. */
    inline Complex4 loadTwiddles (const float* w, size_t count, size_t i) noexcept { return { load (w + i), load (w + count + i) }; }

    //==============================================================================
    // Twiddled stages on split (real, imaginary) arrays, four butterflies at a time. The
    // twiddles of a stage are stored in loop order, all real parts and then all imaginary parts.
    // Each stage reads its input through a source (the split arrays, or the real input in the
    // first stage of a forward transform) and writes the split arrays.

    /** One radix-2 stage of half span n (a multiple of 4): a, b = a + b, (a - b) w. */
    template <typename Source>
    void radix2Stage (Source source, float* re, float* im, size_t m, size_t n, const float* w) noexcept
    {
        for (size_t group = 0; group < m; group += 2 * n)
        {
            for (size_t i = group; i < group + n; i += 4)
            {
                const auto a = source (i), b = source (i + n);
                const auto twiddle = loadTwiddles (w, n, i - group);
                storeComplex (re, im, i, a + b);
                storeComplex (re, im, i + n, (a - b).times (twiddle.re, twiddle.im));
            }
        }
    }

    /** Two radix-2 stages in one pass: half spans 2h and h (h a multiple of 4), on the
        quadruples (i, i + h, i + 2h, i + 3h). The twiddles of the first stage (2h of them) are
        followed by those of the second (h). */
    template <typename Source>
    void radix2StagePair (Source source, float* re, float* im, size_t m, size_t h, const float* w) noexcept
    {
        const float* const w2 = w + 4 * h;

        for (size_t group = 0; group < m; group += 4 * h)
        {
            for (size_t i = group; i < group + h; i += 4)
            {
                const auto x0 = source (i), x1 = source (i + h), x2 = source (i + 2 * h), x3 = source (i + 3 * h);
                const auto t0 = loadTwiddles (w, 2 * h, i - group), t1 = loadTwiddles (w, 2 * h, i - group + h);
                const auto t2 = loadTwiddles (w2, h, i - group);

                // First stage: (x0, x2) with w1[i], (x1, x3) with w1[i + h].
                const auto a0 = x0 + x2, a1 = x1 + x3;
                const auto b0 = (x0 - x2).times (t0.re, t0.im), b1 = (x1 - x3).times (t1.re, t1.im);

                // Second stage: (a0, a1) and (b0, b1), both with w2[i].
                storeComplex (re, im, i, a0 + a1);
                storeComplex (re, im, i + h, (a0 - a1).times (t2.re, t2.im));
                storeComplex (re, im, i + 2 * h, b0 + b1);
                storeComplex (re, im, i + 3 * h, (b0 - b1).times (t2.re, t2.im));
            }
        }
    }

    /** One radix-4 stage of quarter span q (a multiple of 4): x0..x3 at i, i + q, i + 2q, i + 3q
        become x0 + x1 + x2 + x3, ((x0 - x2) - j(x1 - x3)) w1, ((x0 + x2) - (x1 + x3)) w2 and
        ((x0 - x2) + j(x1 - x3)) w3. */
    template <typename Source>
    void radix4Stage (Source source, float* re, float* im, size_t m, size_t q, const float* w) noexcept
    {
        for (size_t group = 0; group < m; group += 4 * q)
        {
            for (size_t i = group; i < group + q; i += 4)
            {
                const auto x0 = source (i), x1 = source (i + q), x2 = source (i + 2 * q), x3 = source (i + 3 * q);
                const auto t1 = loadTwiddles (w, q, i - group);
                const auto t2 = loadTwiddles (w + 2 * q, q, i - group);
                const auto t3 = loadTwiddles (w + 4 * q, q, i - group);

                const auto a = x0 - x2, b = x1 - x3, p = x0 + x2, s = x1 + x3;
                storeComplex (re, im, i, p + s);
                storeComplex (re, im, i + q, a.minusJ (b).times (t1.re, t1.im));
                storeComplex (re, im, i + 2 * q, (p - s).times (t2.re, t2.im));
                storeComplex (re, im, i + 3 * q, a.plusJ (b).times (t3.re, t3.im));
            }
        }
    }

    //==============================================================================
    // The last stages, fused with the reordering: four blocks whose values end up side by side
    // in natural order are loaded and transposed, so that lane j holds block j; the butterflies
    // then run across the lanes and each result row is one contiguous store.

    /** Loads the four values at each of the four block starts as the columns x[0..3]. */
    inline void loadColumns (const float* re, const float* im, const size_t* starts, size_t offset, Complex4* x) noexcept
    {
        for (int j = 0; j < 4; ++j)
        {
            x[j].re = load (re + starts[j] + offset);
            x[j].im = load (im + starts[j] + offset);
        }
        transpose (x[0].re, x[1].re, x[2].re, x[3].re);
        transpose (x[0].im, x[1].im, x[2].im, x[3].im);
    }

    /** Radix 2: the stages of half spans 4, 2 and 1 on blocks of eight, with w[r] = W[r M/8]
        (the product with W[0] = 1 is left out). Calls sink (natural row, values) for the eight
        result rows of every four blocks; the values of row r belong at r M/8 + c. */
    template <typename Sink>
    void radix2TailStages (const float* re, const float* im, const int16_t* reorder, size_t m,
                           const float (&wRe)[4], const float (&wIm)[4], Sink&& sink) noexcept
    {
        const size_t rowLength = m / 8;
        const Float4 w1Re = broadcast (wRe[1]), w1Im = broadcast (wIm[1]);
        const Float4 w2Re = broadcast (wRe[2]), w2Im = broadcast (wIm[2]);
        const Float4 w3Re = broadcast (wRe[3]), w3Im = broadcast (wIm[3]);

        for (size_t c = 0; c < rowLength; c += 4)
        {
            const size_t starts[4] = { (size_t) reorder[c], (size_t) reorder[c + 1],
                                       (size_t) reorder[c + 2], (size_t) reorder[c + 3] };
            Complex4 x[8];
            loadColumns (re, im, starts, 0, x);
            loadColumns (re, im, starts, 4, x + 4);

            // half span 4
            const auto a0 = x[0] + x[4], a1 = x[1] + x[5], a2 = x[2] + x[6], a3 = x[3] + x[7];
            const auto b0 = x[0] - x[4];
            const auto b1 = (x[1] - x[5]).times (w1Re, w1Im);
            const auto b2 = (x[2] - x[6]).times (w2Re, w2Im);
            const auto b3 = (x[3] - x[7]).times (w3Re, w3Im);

            // half span 2, twiddles W[0] and W[M/4]
            const auto e0 = a0 + a2, e1 = a1 + a3, e2 = a0 - a2, e3 = (a1 - a3).times (w2Re, w2Im);
            const auto g0 = b0 + b2, g1 = b1 + b3, g2 = b0 - b2, g3 = (b1 - b3).times (w2Re, w2Im);

            // half span 1
            sink (c + bitReversedRow[0] * rowLength, e0 + e1);
            sink (c + bitReversedRow[1] * rowLength, e0 - e1);
            sink (c + bitReversedRow[2] * rowLength, e2 + e3);
            sink (c + bitReversedRow[3] * rowLength, e2 - e3);
            sink (c + bitReversedRow[4] * rowLength, g0 + g1);
            sink (c + bitReversedRow[5] * rowLength, g0 - g1);
            sink (c + bitReversedRow[6] * rowLength, g2 + g3);
            sink (c + bitReversedRow[7] * rowLength, g2 - g3);
        }
    }

    /** Radix 4: the last stage on blocks of four, without twiddles. The values of result row r
        belong at r M/4 + c. */
    template <typename Sink>
    void radix4LastStage (const float* re, const float* im, const int16_t* reorder, size_t m, Sink&& sink) noexcept
    {
        const size_t rowLength = m / 4;

        for (size_t c = 0; c < rowLength; c += 4)
        {
            const size_t starts[4] = { (size_t) reorder[c], (size_t) reorder[c + 1],
                                       (size_t) reorder[c + 2], (size_t) reorder[c + 3] };
            Complex4 x[4];
            loadColumns (re, im, starts, 0, x);

            const auto a = x[0] - x[2], b = x[1] - x[3], p = x[0] + x[2], s = x[1] + x[3];
            sink (c, p + s);
            sink (c + rowLength, a.minusJ (b));
            sink (c + 2 * rowLength, p - s);
            sink (c + 3 * rowLength, a.plusJ (b));
        }
    }

    /** Runs the twiddled stages on the split arrays; the first stage reads its input through
        the given source. */
    template <typename Stages, typename FirstSource>
    void runTwiddledStages (const Stages& stages, const float* twiddles, bool radix4,
                            float* re, float* im, size_t m, FirstSource firstSource) noexcept
    {
        const auto runStage = [&] (const auto& stage, auto source)
        {
            const float* const w = twiddles + stage.twiddleStart;

            if (radix4)
                radix4Stage (source, re, im, m, stage.span, w);
            else if (stage.pair)
                radix2StagePair (source, re, im, m, stage.span / 2, w);
            else
                radix2Stage (source, re, im, m, stage.span, w);
        };

        runStage (stages.front(), firstSource);
        for (size_t s = 1; s < stages.size(); ++s)
            runStage (stages[s], SplitSource { re, im });
    }

    //==============================================================================
    /** Forward split, bins 1 to m - 1: the spectrum of the real sequence from Z (natural order). */
    void splitSpectrum (const float* zRe, const float* zIm, const float* sine, const float* cosine,
                        float* spectrum, size_t m) noexcept
    {
        const Float4 half = broadcast (0.5f);
        size_t k = 1;

        for (; k + 4 <= m; k += 4)
        {
            const Float4 aRe = load (zRe + k), aIm = load (zIm + k);
            const Float4 bRe = reversed (load (zRe + m - k - 3)), bIm = reversed (load (zIm + m - k - 3));
            const Float4 s = load (sine + k), c = load (cosine + k);
            const Float4 re = ((bRe - aRe) * s + (aRe + bRe) + (aIm + bIm) * c) * half;
            const Float4 im = ((bRe - aRe) * c + (aIm - bIm) - (aIm + bIm) * s) * half;
            storeInterleaved (spectrum + 2 * k, re, im);
        }

        for (; k < m; ++k)
        {
            const float aRe = zRe[k], aIm = zIm[k], bRe = zRe[m - k], bIm = zIm[m - k];
            spectrum[2 * k]     = ((bRe - aRe) * sine[k] + (aRe + bRe) + (aIm + bIm) * cosine[k]) * 0.5f;
            spectrum[2 * k + 1] = ((bRe - aRe) * cosine[k] + (aIm - bIm) - (aIm + bIm) * sine[k]) * 0.5f;
        }
    }

    /** Inverse join, bins 1 to m - 1: Z from the interleaved half spectrum, with its imaginary
        parts negated. */
    void joinSpectrum (const float* spectrum, const float* sine, const float* cosine,
                       float* zRe, float* zIm, size_t m) noexcept
    {
        const Float4 half = broadcast (0.5f);
        size_t k = 1;

        for (; k + 4 <= m; k += 4)
        {
            const float* const a = spectrum + 2 * k;
            const float* const b = spectrum + 2 * (m - k - 3);
            const Float4 aRe = evens (load (a), load (a + 4)), aIm = odds (load (a), load (a + 4));
            const Float4 bRe = reversed (evens (load (b), load (b + 4)));
            const Float4 bIm = reversed (odds (load (b), load (b + 4)));
            const Float4 s = load (sine + k), c = load (cosine + k);
            store (zRe + k, ((aRe + bRe) - (aRe - bRe) * s - (aIm + bIm) * c) * half);
            store (zIm + k, -(((aRe - bRe) * c + (aIm - bIm) - (aIm + bIm) * s) * half));
        }

        for (; k < m; ++k)
        {
            const float aRe = spectrum[2 * k], aIm = spectrum[2 * k + 1];
            const float bRe = spectrum[2 * (m - k)], bIm = spectrum[2 * (m - k) + 1];
            zRe[k] = ((aRe + bRe) - (aRe - bRe) * sine[k] - (aIm + bIm) * cosine[k]) * 0.5f;
            zIm[k] = -(((aRe - bRe) * cosine[k] + (aIm - bIm) - (aIm + bIm) * sine[k]) * 0.5f);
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
        for (uint32_t span = m / 2, groups = 1; span >= 8; span /= 2, groups *= 2)
        {
            const bool pair = span / 2 >= 8;
            stages.push_back ({ span, stageTwiddles.size(), pair });
            addTwiddles (span, groups);
            if (pair)
            {
                span /= 2;
                groups *= 2;
                addTwiddles (span, groups);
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
}

//==============================================================================
bool RealFFT::forward (const float* input, float* spectrum) noexcept
{
    if (! isValid())
        return false;

    const size_t m = complexSize;
    float* const re = workReal.data();
    float* const im = workImag.data();
    float* const zRe = orderedReal.data();
    float* const zIm = orderedImag.data();

    // Z = DFT of z[n] = x[2n] + j x[2n + 1], in natural order.
    if (vectorised)
    {
        runTwiddledStages (stages, stageTwiddles.data(), radix == 4, re, im, m, InterleavedSource { input });
        const auto toOrdered = [zRe, zIm] (size_t k, const Complex4& v)
        {
            store (zRe + k, v.re);
            store (zIm + k, v.im);
        };

        if (radix == 4)
            radix4LastStage (re, im, reorderTable.data(), m, toOrdered);
        else
            radix2TailStages (re, im, reorderTable.data(), m, tailTwiddleRe, tailTwiddleIm, toOrdered);
    }
    else
    {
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

    const size_t m = complexSize;
    float* const re = workReal.data();
    float* const im = workImag.data();

    // Rebuild Z from the half spectrum; the imaginary parts are negated at once, which turns the
    // forward complex transform below into the inverse one.
    const float dc = spectrum[0] + spectrum[1];
    re[0] = (dc + spectrum[2 * m]) * 0.5f;
    im[0] = -((dc - spectrum[2 * m]) * 0.5f);
    joinSpectrum (spectrum, splitSine.data(), splitCosine.data(), re, im, m);

    // The results, reordered and scaled by 1/M (the imaginary parts by -1/M), are the samples
    // x[2n] + j x[2n + 1].
    const float scale = 1.0f / (float) m;

    if (vectorised)
    {
        runTwiddledStages (stages, stageTwiddles.data(), radix == 4, re, im, m, SplitSource { re, im });

        const Float4 scaleRe = broadcast (scale), scaleIm = broadcast (-scale);
        const auto toOutput = [output, scaleRe, scaleIm] (size_t n, const Complex4& v)
        {
            storeInterleaved (output + 2 * n, v.re * scaleRe, v.im * scaleIm);
        };

        if (radix == 4)
            radix4LastStage (re, im, reorderTable.data(), m, toOutput);
        else
            radix2TailStages (re, im, reorderTable.data(), m, tailTwiddleRe, tailTwiddleIm, toOutput);
    }
    else
    {
        runSmallTransform();

        for (size_t n = 0; n < m; ++n)
        {
            const auto position = (size_t) reorderTable[n];
            output[2 * n]     = re[position] * scale;
            output[2 * n + 1] = im[position] * -scale;
        }
    }

    return true;
}

//==============================================================================
void RealFFT::runSmallTransform() noexcept
{
    // Radix 2 below 32 points, one butterfly at a time.
    float* const re = workReal.data();
    float* const im = workImag.data();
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
