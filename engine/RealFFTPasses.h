#pragma once

// The butterfly passes of RealFFT as templates over the vector width. Included only by the source
// files that instantiate them for one instruction set each; everything here has internal linkage,
// so that no function compiled for a wider instruction set can stand in for a baseline one. It uses
// no library templates for the same reason.

#include "engine/RealFFTKernels.h"

#include <cstring>

#if defined (__AVX2__)
 #include <immintrin.h>
#endif

// The eight-wide helpers are unused (and never called) where the baseline instantiates the passes.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
    using Float4 = float __attribute__ ((vector_size (16)));
    using Float8 = float __attribute__ ((vector_size (32)));

    template <typename V> constexpr size_t widthOf = sizeof (V) / sizeof (float);

    /** Natural row of the value at offset r of a block of eight after the last three radix-2
        stages: the three bits of r reversed. */
    constexpr size_t bitReversedRow[8] = { 0, 4, 2, 6, 1, 5, 3, 7 };

    template <typename V>
    inline V load (const float* p) noexcept
    {
        V v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    template <typename V>
    inline void store (float* p, V v) noexcept { std::memcpy (p, &v, sizeof (v)); }

    template <typename V>
    inline V broadcast (float x) noexcept
    {
        V v;
        for (size_t i = 0; i < widthOf<V>; ++i)
            v[i] = x;
        return v;
    }

    inline Float4 reversed (Float4 v) noexcept { return __builtin_shufflevector (v, v, 3, 2, 1, 0); }
    inline Float8 reversed (Float8 v) noexcept { return __builtin_shufflevector (v, v, 7, 6, 5, 4, 3, 2, 1, 0); }

    /** The even and the odd values of the interleaved values lo, hi. */
    inline Float4 evens (Float4 lo, Float4 hi) noexcept { return __builtin_shufflevector (lo, hi, 0, 2, 4, 6); }
    inline Float4 odds (Float4 lo, Float4 hi) noexcept { return __builtin_shufflevector (lo, hi, 1, 3, 5, 7); }
    inline Float8 evens (Float8 lo, Float8 hi) noexcept { return __builtin_shufflevector (lo, hi, 0, 2, 4, 6, 8, 10, 12, 14); }
    inline Float8 odds (Float8 lo, Float8 hi) noexcept { return __builtin_shufflevector (lo, hi, 1, 3, 5, 7, 9, 11, 13, 15); }

    /** Stores re[0], im[0], re[1], im[1], ... at p. */
    inline void storeInterleaved (float* p, Float4 re, Float4 im) noexcept
    {
        store (p, __builtin_shufflevector (re, im, 0, 4, 1, 5));
        store (p + 4, __builtin_shufflevector (re, im, 2, 6, 3, 7));
    }

    inline void storeInterleaved (float* p, Float8 re, Float8 im) noexcept
    {
        store (p, __builtin_shufflevector (re, im, 0, 8, 1, 9, 2, 10, 3, 11));
        store (p + 8, __builtin_shufflevector (re, im, 4, 12, 5, 13, 6, 14, 7, 15));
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

    inline Float8 concatenate (Float4 lo, Float4 hi) noexcept { return __builtin_shufflevector (lo, hi, 0, 1, 2, 3, 4, 5, 6, 7); }

    /** A vector of complex values. */
    template <typename V>
    struct Complex
    {
        V re, im;

        Complex operator+ (const Complex& other) const noexcept { return { re + other.re, im + other.im }; }
        Complex operator- (const Complex& other) const noexcept { return { re - other.re, im - other.im }; }

        /** The product with the twiddles (wRe + j wIm). */
        Complex times (V wRe, V wIm) const noexcept { return { re * wRe - im * wIm, re * wIm + im * wRe }; }
        /** (re + j im) - j (other) and (re + j im) + j (other). */
        Complex minusJ (const Complex& other) const noexcept { return { re + other.im, im - other.re }; }
        Complex plusJ (const Complex& other) const noexcept { return { re - other.im, im + other.re }; }
    };

    template <typename V>
    inline Complex<V> loadComplex (const float* re, const float* im, size_t i) noexcept { return { load<V> (re + i), load<V> (im + i) }; }

    template <typename V>
    inline void storeComplex (float* re, float* im, size_t i, const Complex<V>& v) noexcept
    {
        store (re + i, v.re);
        store (im + i, v.im);
    }

    /** The complex values at p (re, im, re, im, ...) as (real parts, imaginary parts), in order and
        in reverse order (lane j then holds the value width - 1 - j). Eight wide the even and odd
        values are picked within each half of the vectors, and the halves' quarters then put in
        order, which is fewer steps across the halves than picking across them at once. */
    template <typename V>
    inline Complex<V> loadInterleaved (const float* p) noexcept;
    template <typename V>
    inline Complex<V> loadInterleavedReversed (const float* p) noexcept;

    template <>
    inline Complex<Float4> loadInterleaved<Float4> (const float* p) noexcept
    {
        const Float4 lo = load<Float4> (p), hi = load<Float4> (p + 4);
        return { evens (lo, hi), odds (lo, hi) };
    }

    template <>
    inline Complex<Float4> loadInterleavedReversed<Float4> (const float* p) noexcept
    {
        const Float4 lo = load<Float4> (p), hi = load<Float4> (p + 4);
        return { __builtin_shufflevector (lo, hi, 6, 4, 2, 0), __builtin_shufflevector (lo, hi, 7, 5, 3, 1) };
    }

   #if defined (__AVX2__)
    template <>
    inline Complex<Float8> loadInterleaved<Float8> (const float* p) noexcept
    {
        const __m256 lo = _mm256_loadu_ps (p), hi = _mm256_loadu_ps (p + 8);
        // Values 0, 1, 4, 5 | 2, 3, 6, 7: the 64-bit quarters go in the order 0, 2, 1, 3.
        const __m256 re = _mm256_shuffle_ps (lo, hi, 0x88), im = _mm256_shuffle_ps (lo, hi, 0xdd);
        return { (Float8) _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (re), 0xd8)),
                 (Float8) _mm256_castpd_ps (_mm256_permute4x64_pd (_mm256_castps_pd (im), 0xd8)) };
    }

    template <>
    inline Complex<Float8> loadInterleavedReversed<Float8> (const float* p) noexcept
    {
        const __m256 lo = _mm256_loadu_ps (p), hi = _mm256_loadu_ps (p + 8);
        const __m256 re = _mm256_shuffle_ps (lo, hi, 0x88), im = _mm256_shuffle_ps (lo, hi, 0xdd);
        const __m256i order = _mm256_setr_epi32 (7, 6, 3, 2, 5, 4, 1, 0);
        return { (Float8) _mm256_permutevar8x32_ps (re, order), (Float8) _mm256_permutevar8x32_ps (im, order) };
    }
   #endif

    /** Reads the sequence being transformed from split arrays. */
    template <typename V>
    struct SplitSource
    {
        const float* re;
        const float* im;
        Complex<V> operator() (size_t i) const noexcept { return loadComplex<V> (re, im, i); }
    };

    /** Reads the sequence z[n] = x[2n] + j x[2n + 1] straight from the real input x. */
    template <typename V>
    struct InterleavedSource
    {
        const float* x;
        Complex<V> operator() (size_t i) const noexcept { return loadInterleaved<V> (x + 2 * i); }
    };

    /** Loads the complex values from [stored twiddles: re run, then im run] at index i. */
    template <typename V>
    inline Complex<V> loadTwiddles (const float* w, size_t count, size_t i) noexcept { return { load<V> (w + i), load<V> (w + count + i) }; }

    //==============================================================================
    // Twiddled stages on split (real, imaginary) arrays, one vector of butterflies at a time. The
    // twiddles of a stage are stored in loop order, all real parts and then all imaginary parts.
    // Each stage reads its input through a source (the split arrays, or the real input in the
    // first stage of a forward transform) and writes the split arrays.

    /** One radix-2 stage of half span n (a multiple of the width): a, b = a + b, (a - b) w. */
    template <typename V, template <typename> class Source>
    void radix2Stage (Source<V> source, float* re, float* im, size_t m, size_t n, const float* w) noexcept
    {
        for (size_t group = 0; group < m; group += 2 * n)
        {
            for (size_t i = group; i < group + n; i += widthOf<V>)
            {
                const auto a = source (i), b = source (i + n);
                const auto twiddle = loadTwiddles<V> (w, n, i - group);
                storeComplex (re, im, i, a + b);
                storeComplex (re, im, i + n, (a - b).times (twiddle.re, twiddle.im));
            }
        }
    }

    /** Two radix-2 stages in one pass: half spans 2h and h (h a multiple of the width), on the
        quadruples (i, i + h, i + 2h, i + 3h). The twiddles of the first stage (2h of them) are
        followed by those of the second (h). */
    template <typename V, template <typename> class Source>
    void radix2StagePair (Source<V> source, float* re, float* im, size_t m, size_t h, const float* w) noexcept
    {
        const float* const w2 = w + 4 * h;

        for (size_t group = 0; group < m; group += 4 * h)
        {
            for (size_t i = group; i < group + h; i += widthOf<V>)
            {
                const auto x0 = source (i), x1 = source (i + h), x2 = source (i + 2 * h), x3 = source (i + 3 * h);
                const auto t0 = loadTwiddles<V> (w, 2 * h, i - group), t1 = loadTwiddles<V> (w, 2 * h, i - group + h);
                const auto t2 = loadTwiddles<V> (w2, h, i - group);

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

    /** One radix-4 stage of quarter span q (a multiple of the width): x0..x3 at i, i + q, i + 2q,
        i + 3q become x0 + x1 + x2 + x3, ((x0 - x2) - j(x1 - x3)) w1, ((x0 + x2) - (x1 + x3)) w2
        and ((x0 - x2) + j(x1 - x3)) w3, stored at i, i + q, i + 2q and i + 3q.

        With asRadix2Pair the same butterfly stands for a pair of radix-2 stages (half spans 2q
        and q) with three twiddle products instead of four: the second value of the first stage
        carries W[M/4] = -j, so the pair's (b0 + b1) is ((x0 - x2) - j(x1 - x3)) W[ig] and its
        (b0 - b1) w2 is ((x0 - x2) + j(x1 - x3)) W[3ig]. The results then land where the pair puts
        them (the w1 and w2 results swap places) and differ from the pair's only by rounding. */
    template <typename V, bool asRadix2Pair, template <typename> class Source>
    void radix4Stage (Source<V> source, float* re, float* im, size_t m, size_t q, const float* w) noexcept
    {
        const size_t w1Place = asRadix2Pair ? 2 * q : q, w2Place = asRadix2Pair ? q : 2 * q;

        for (size_t group = 0; group < m; group += 4 * q)
        {
            for (size_t i = group; i < group + q; i += widthOf<V>)
            {
                const auto x0 = source (i), x1 = source (i + q), x2 = source (i + 2 * q), x3 = source (i + 3 * q);
                const auto t1 = loadTwiddles<V> (w, q, i - group);
                const auto t2 = loadTwiddles<V> (w + 2 * q, q, i - group);
                const auto t3 = loadTwiddles<V> (w + 4 * q, q, i - group);

                const auto a = x0 - x2, b = x1 - x3, p = x0 + x2, s = x1 + x3;
                storeComplex (re, im, i, p + s);
                storeComplex (re, im, i + w1Place, a.minusJ (b).times (t1.re, t1.im));
                storeComplex (re, im, i + w2Place, (p - s).times (t2.re, t2.im));
                storeComplex (re, im, i + 3 * q, a.plusJ (b).times (t3.re, t3.im));
            }
        }
    }

    /** The radix-4 stage of quarter span 4 eight wide: each vector holds the same four places of
        two neighbouring groups, which share their twiddles. */
    inline void radix4StageOfSpanFour (float* re, float* im, size_t m, const float* w) noexcept
    {
        const auto pairOf = [] (const float* p) { return concatenate (load<Float4> (p), load<Float4> (p + 16)); };
        Complex<Float8> t[3];
        for (size_t set = 0; set < 3; ++set)
        {
            const Float4 tRe = load<Float4> (w + 8 * set), tIm = load<Float4> (w + 8 * set + 4);
            t[set] = { concatenate (tRe, tRe), concatenate (tIm, tIm) };
        }

        for (size_t group = 0; group < m; group += 32)
        {
            Complex<Float8> x[4];
            for (size_t k = 0; k < 4; ++k)
                x[k] = { pairOf (re + group + 4 * k), pairOf (im + group + 4 * k) };

            const auto a = x[0] - x[2], b = x[1] - x[3], p = x[0] + x[2], s = x[1] + x[3];
            const Complex<Float8> results[4] = { p + s, a.minusJ (b).times (t[0].re, t[0].im),
                                                 (p - s).times (t[1].re, t[1].im), a.plusJ (b).times (t[2].re, t[2].im) };

            for (size_t k = 0; k < 4; ++k)
            {
                const auto& v = results[k];
                store (re + group + 4 * k, __builtin_shufflevector (v.re, v.re, 0, 1, 2, 3));
                store (re + group + 16 + 4 * k, __builtin_shufflevector (v.re, v.re, 4, 5, 6, 7));
                store (im + group + 4 * k, __builtin_shufflevector (v.im, v.im, 0, 1, 2, 3));
                store (im + group + 16 + 4 * k, __builtin_shufflevector (v.im, v.im, 4, 5, 6, 7));
            }
        }
    }

    /** Three radix-2 stages (half spans 4h, 2h and h, h a multiple of the width) in one pass, as
        radix-8 butterflies on x0..x7 at i + t h: bin k of their eight-point transform, times
        W[k i g] (g the groups of the first of the three stages), lands at i + r(k) h, r(k) being
        k with its three bits reversed, which is where the three stages put it; so the results
        differ from theirs by rounding only. The twiddles are stored for k = 1 to 7, each as h
        real parts and then h imaginary parts. */
    template <typename V, template <typename> class Source, size_t h>
    void radix8Stage (Source<V> source, float* re, float* im, size_t m, const float* w) noexcept
    {
        const V root = broadcast<V> (0.70710677f); // cos (π/4)
        for (size_t group = 0; group < m; group += 8 * h)
        {
            for (size_t i = group; i < group + h; i += widthOf<V>)
            {
                Complex<V> a[4], b[4];
                for (size_t t = 0; t < 4; ++t)
                {
                    const auto x = source (i + t * h), y = source (i + (t + 4) * h);
                    a[t] = x + y;
                    b[t] = x - y;
                }
                // b[t] W8^t, with W8 = e^(-jπ/4); then four-point transforms of a (the even bins)
                // and of b (the odd ones).
                b[1] = { (b[1].re + b[1].im) * root, (b[1].im - b[1].re) * root };
                b[2] = { b[2].im, -b[2].re };
                b[3] = { (b[3].im - b[3].re) * root, -(b[3].re + b[3].im) * root };

                const size_t offset = i - group;
                const auto put = [&] (size_t k, const Complex<V>& value)
                {
                    const auto t = loadTwiddles<V> (w + (k - 1) * 2 * h, h, offset);
                    storeComplex (re, im, i + bitReversedRow[k] * h, value.times (t.re, t.im));
                };
                const auto ap = a[0] + a[2], am = a[0] - a[2], as = a[1] + a[3], ad = a[1] - a[3];
                storeComplex (re, im, i, ap + as);
                put (2, am.minusJ (ad));
                put (4, ap - as);
                put (6, am.plusJ (ad));
                const auto bp = b[0] + b[2], bm = b[0] - b[2], bs = b[1] + b[3], bd = b[1] - b[3];
                put (1, bp + bs);
                put (3, bm.minusJ (bd));
                put (5, bp - bs);
                put (7, bm.plusJ (bd));
            }
        }
    }

    /** The radix-8 pass with its quarter span h known to the compiler, which then reaches every
        value and twiddle from one index and a fixed offset instead of keeping 22 pointers. */
    template <typename V, template <typename> class Source, size_t h = 8>
    void runRadix8Stage (const Source<V>& source, float* re, float* im, size_t m, size_t span, const float* w) noexcept
    {
        // The largest h: a quarter of the first half span of the largest complex size, 32768.
        if constexpr (h < 4096)
        {
            if (span != h)
            {
                runRadix8Stage<V, Source, 2 * h> (source, re, im, m, span, w);
                return;
            }
        }
        radix8Stage<V, Source, h> (source, re, im, m, w);
    }

    /** Runs one stage with vectors of V when its span allows, else four wide. The wide flavour
        runs pairs of radix-2 stages as radix-4 butterflies and triples as radix-8 ones. */
    template <typename V, template <typename> class Source>
    void runStage (const RealFFTKernels::Stage& stage, const float* twiddles, bool radix4, const Source<V>& source,
                   const Source<Float4>& narrowSource, float* re, float* im, size_t m) noexcept
    {
        const float* const w = twiddles + stage.twiddleStart;
        const size_t span = stage.pair ? stage.span / 2 : stage.span;

        if constexpr (widthOf<V> != 4)
        {
            if (stage.triple)
            {
                runRadix8Stage<V, Source> (source, re, im, m, stage.span / 4, twiddles + stage.fusedTwiddleStart);
                return;
            }

            if (radix4 && span == 4 && m % 32 == 0 && stage.span != m / 4)
            {
                radix4StageOfSpanFour (re, im, m, w);
                return;
            }

            if (span % widthOf<V> != 0)
            {
                runStage<Float4, Source> (stage, twiddles, radix4, narrowSource, narrowSource, re, im, m);
                return;
            }
        }

        if (radix4)
            radix4Stage<V, false, Source> (source, re, im, m, span, w);
        else if (stage.pair && widthOf<V> != 4)
            radix4Stage<V, true, Source> (source, re, im, m, span, twiddles + stage.fusedTwiddleStart);
        else if (stage.pair)
            radix2StagePair<V, Source> (source, re, im, m, span, w);
        else
            radix2Stage<V, Source> (source, re, im, m, span, w);
    }

    //==============================================================================
    // The last stages, fused with the reordering: blocks whose values end up side by side in
    // natural order are loaded and transposed, so that lane j holds block j; the butterflies then
    // run across the lanes and each result row is one contiguous store.

    /** Loads the four values from `offset` of each of the four blocks as the columns x[0..3]. */
    inline void loadColumns (const float* re, const float* im, const size_t* starts, size_t offset, Complex<Float4>* x) noexcept
    {
        for (int j = 0; j < 4; ++j)
        {
            x[j].re = load<Float4> (re + starts[j] + offset);
            x[j].im = load<Float4> (im + starts[j] + offset);
        }
        transpose (x[0].re, x[1].re, x[2].re, x[3].re);
        transpose (x[0].im, x[1].im, x[2].im, x[3].im);
    }

    /** Rows a, b, c, d become the columns, in each half of the vectors on its own. */
    inline void transposeHalves (Float8& a, Float8& b, Float8& c, Float8& d) noexcept
    {
        const Float8 ab01 = __builtin_shufflevector (a, b, 0, 8, 1, 9, 4, 12, 5, 13);
        const Float8 ab23 = __builtin_shufflevector (a, b, 2, 10, 3, 11, 6, 14, 7, 15);
        const Float8 cd01 = __builtin_shufflevector (c, d, 0, 8, 1, 9, 4, 12, 5, 13);
        const Float8 cd23 = __builtin_shufflevector (c, d, 2, 10, 3, 11, 6, 14, 7, 15);
        a = __builtin_shufflevector (ab01, cd01, 0, 1, 8, 9, 4, 5, 12, 13);
        b = __builtin_shufflevector (ab01, cd01, 2, 3, 10, 11, 6, 7, 14, 15);
        c = __builtin_shufflevector (ab23, cd23, 0, 1, 8, 9, 4, 5, 12, 13);
        d = __builtin_shufflevector (ab23, cd23, 2, 3, 10, 11, 6, 7, 14, 15);
    }

    /** The same for eight blocks: blocks j and j + 4 share a vector, one in each half, and the
        halves are transposed on their own, so that lane j again holds block j. */
    inline void loadColumns (const float* re, const float* im, const size_t* starts, size_t offset, Complex<Float8>* x) noexcept
    {
        for (int j = 0; j < 4; ++j)
        {
            x[j].re = concatenate (load<Float4> (re + starts[j] + offset), load<Float4> (re + starts[j + 4] + offset));
            x[j].im = concatenate (load<Float4> (im + starts[j] + offset), load<Float4> (im + starts[j + 4] + offset));
        }
        transposeHalves (x[0].re, x[1].re, x[2].re, x[3].re);
        transposeHalves (x[0].im, x[1].im, x[2].im, x[3].im);
    }

    /** Radix 2: the stages of half spans 4, 2 and 1 on blocks of eight, with w[r] = W[r M/8]
        (the product with W[0] = 1 is left out). Calls sink (natural row, values) for the eight
        result rows of every width of blocks; the value in lane j of row r belongs at
        r M/8 + c + laneColumn[j]. */
    template <typename V, typename Sink>
    void radix2TailStages (const float* re, const float* im, const int16_t* reorder, size_t m,
                           const float* wRe, const float* wIm, const size_t* laneColumn, Sink&& sink) noexcept
    {
        constexpr size_t width = widthOf<V>;
        const size_t rowLength = m / 8;
        const V w1Re = broadcast<V> (wRe[1]), w1Im = broadcast<V> (wIm[1]);
        const V w2Re = broadcast<V> (wRe[2]), w2Im = broadcast<V> (wIm[2]);
        const V w3Re = broadcast<V> (wRe[3]), w3Im = broadcast<V> (wIm[3]);

        for (size_t c = 0; c < rowLength; c += width)
        {
            size_t starts[width];
            for (size_t j = 0; j < width; ++j)
                starts[j] = (size_t) reorder[c + laneColumn[j]];

            Complex<V> x[8];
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

    /** Radix 4: the last stage on blocks of four, without twiddles. The value in lane j of result
        row r belongs at r M/4 + c + laneColumn[j]. */
    template <typename V, typename Sink>
    void radix4LastStage (const float* re, const float* im, const int16_t* reorder, size_t m,
                          const size_t* laneColumn, Sink&& sink) noexcept
    {
        constexpr size_t width = widthOf<V>;
        const size_t rowLength = m / 4;

        for (size_t c = 0; c < rowLength; c += width)
        {
            size_t starts[width];
            for (size_t j = 0; j < width; ++j)
                starts[j] = (size_t) reorder[c + laneColumn[j]];

            Complex<V> x[4];
            loadColumns (re, im, starts, 0, x);

            const auto a = x[0] - x[2], b = x[1] - x[3], p = x[0] + x[2], s = x[1] + x[3];
            sink (c, p + s);
            sink (c + rowLength, a.minusJ (b));
            sink (c + 2 * rowLength, p - s);
            sink (c + 3 * rowLength, a.plusJ (b));
        }
    }

    /** The columns lanes hold in the last stages: in order, or (pairedLanes, eight wide) in the
        order that interleave within the vector halves puts in order. */
    constexpr size_t columnsInOrder[8] = { 0, 1, 2, 3, 4, 5, 6, 7 };
    constexpr size_t columnsInPairedLanes[8] = { 0, 1, 4, 5, 2, 3, 6, 7 };

    /** Stores re[0], im[0], ... re[7], im[7] at p from vectors whose lanes hold the values in the
        order of columnsInPairedLanes. */
    inline void storeInterleavedPairedLanes (float* p, Float8 re, Float8 im) noexcept
    {
        store (p, __builtin_shufflevector (re, im, 0, 8, 1, 9, 4, 12, 5, 13));
        store (p + 8, __builtin_shufflevector (re, im, 2, 10, 3, 11, 6, 14, 7, 15));
    }

    /** The last stages with vectors of V when the rows are long enough, else four wide. */
    template <typename V, bool pairedLanes = false, typename MakeSink>
    void runLastStages (const RealFFTKernels::Layout& layout, MakeSink&& makeSink) noexcept
    {
        const size_t rowLength = layout.radix4 ? layout.m / 4 : layout.m / 8;

        if constexpr (widthOf<V> != 4)
        {
            if (rowLength % widthOf<V> != 0)
            {
                runLastStages<Float4, pairedLanes> (layout, makeSink);
                return;
            }
        }

        const size_t* const laneColumn = pairedLanes && widthOf<V> == 8 ? columnsInPairedLanes : columnsInOrder;
        auto sink = makeSink (V {});
        if (layout.radix4)
            radix4LastStage<V> (layout.workRe, layout.workIm, layout.reorder, layout.m, laneColumn, sink);
        else
            radix2TailStages<V> (layout.workRe, layout.workIm, layout.reorder, layout.m,
                                 layout.tailTwiddleRe, layout.tailTwiddleIm, laneColumn, sink);
    }

    //==============================================================================
    /** Bins k and m - k of the forward split from a = Z[k], b = Z[m - k] and the split table at k:
        with d = b - a (real parts), the sums sr, si and the difference di = a.im - b.im, both bins
        share P = d s + si c and Q = d c - si s. Returns them as (X[k], X[m - k]). */
    template <typename V>
    struct SplitPair { Complex<V> low, high; };

    template <typename V>
    inline SplitPair<V> splitPair (const Complex<V>& a, const Complex<V>& b, V s, V c, V half) noexcept
    {
        const V d = b.re - a.re, sr = a.re + b.re, si = a.im + b.im, di = a.im - b.im;
        const V p = d * s + si * c, q = d * c - si * s;
        return { { (sr + p) * half, (q + di) * half }, { (sr - p) * half, (q - di) * half } };
    }

    /** The inverse join of bins k and m - k: Z[k] and Z[m - k] from a = X[k], b = X[m - k], both
        scaled by 2 × half. */
    template <typename V>
    inline SplitPair<V> joinPair (const Complex<V>& a, const Complex<V>& b, V s, V c, V half) noexcept
    {
        const V d = a.re - b.re, sr = a.re + b.re, si = a.im + b.im, di = a.im - b.im;
        const V p = d * s + si * c, q = d * c - si * s;
        return { { (sr - p) * half, (q + di) * half }, { (sr + p) * half, (q - di) * half } };
    }

    /** The bin pairs (k, m - k) of one split or join pass that the vector loop leaves: from k to
        m/2 one at a time (bin m/2 pairs with itself; its low result is stored last). */
    template <typename Pair, typename Load, typename Store>
    inline void remainingPairs (size_t k, size_t m, const float* sine, const float* cosine, float half,
                                Load&& load1, Store&& store1, Pair&& pair) noexcept
    {
        for (; k <= m / 2; ++k)
        {
            Complex<float> a, b;
            load1 (k, a);
            load1 (m - k, b);
            const auto result = pair (a, b, sine[k], cosine[k], half);
            store1 (m - k, result.high);
            store1 (k, result.low);
        }
    }

    /** Forward split, bins 1 to m - 1: the spectrum of the real sequence from Z (natural order).
        Each step takes the bins k..k + width - 1 and their mirrors m - k - width + 1..m - k. */
    template <typename V>
    void splitSpectrum (const float* zRe, const float* zIm, const float* sine, const float* cosine,
                        float* spectrum, size_t m) noexcept
    {
        constexpr size_t width = widthOf<V>;
        const V half = broadcast<V> (0.5f);
        size_t k = 1;

        for (; k + width <= m / 2; k += width)
        {
            const size_t mirror = m - k - (width - 1);
            const Complex<V> a { load<V> (zRe + k), load<V> (zIm + k) };
            const Complex<V> b { reversed (load<V> (zRe + mirror)), reversed (load<V> (zIm + mirror)) };
            const auto result = splitPair (a, b, load<V> (sine + k), load<V> (cosine + k), half);
            storeInterleaved (spectrum + 2 * k, result.low.re, result.low.im);
            storeInterleaved (spectrum + 2 * mirror, reversed (result.high.re), reversed (result.high.im));
        }

        remainingPairs (k, m, sine, cosine, 0.5f,
                        [zRe, zIm] (size_t i, Complex<float>& v) { v = { zRe[i], zIm[i] }; },
                        [spectrum] (size_t i, const Complex<float>& v) { spectrum[2 * i] = v.re; spectrum[2 * i + 1] = v.im; },
                        [] (const Complex<float>& a, const Complex<float>& b, float s, float c, float h) { return splitPair (a, b, s, c, h); });
    }

    /** Inverse join, bins 1 to m - 1: Z from the interleaved half spectrum, scaled by 2 × half
        (0.5 × 2 gives Z itself). */
    template <typename V>
    void joinSpectrum (const float* spectrum, const float* sine, const float* cosine,
                       float* zRe, float* zIm, size_t m, float halfScale) noexcept
    {
        constexpr size_t width = widthOf<V>;
        const V half = broadcast<V> (halfScale);
        size_t k = 1;

        for (; k + width <= m / 2; k += width)
        {
            const size_t mirror = m - k - (width - 1);
            const auto a = loadInterleaved<V> (spectrum + 2 * k);
            const auto b = loadInterleavedReversed<V> (spectrum + 2 * mirror);
            const auto result = joinPair (a, b, load<V> (sine + k), load<V> (cosine + k), half);
            storeComplex (zRe, zIm, k, result.low);
            store (zRe + mirror, reversed (result.high.re));
            store (zIm + mirror, reversed (result.high.im));
        }

        remainingPairs (k, m, sine, cosine, halfScale,
                        [spectrum] (size_t i, Complex<float>& v) { v = { spectrum[2 * i], spectrum[2 * i + 1] }; },
                        [zRe, zIm] (size_t i, const Complex<float>& v) { zRe[i] = v.re; zIm[i] = v.im; },
                        [] (const Complex<float>& a, const Complex<float>& b, float s, float c, float h) { return joinPair (a, b, s, c, h); });
    }

    //==============================================================================
    /** Twiddled stage s; the first reads its input through the given sources (wide, narrow). */
    template <typename V, template <typename> class FirstSource>
    [[gnu::always_inline]] inline void runTwiddledStage (const RealFFTKernels::Layout& layout, size_t s, const FirstSource<V>& first,
                           const FirstSource<Float4>& firstNarrow) noexcept
    {
        float* const re = layout.workRe;
        float* const im = layout.workIm;
        const auto& stage = layout.stages[s];
        const float* const w = layout.stageTwiddles;

        if (s == 0)
            runStage<V, FirstSource> (stage, w, layout.radix4, first, firstNarrow, re, im, layout.m);
        else
            runStage<V, SplitSource> (stage, w, layout.radix4, SplitSource<V> { re, im },
                                      SplitSource<Float4> { re, im }, re, im, layout.m);
    }

    /** Step `step` of RealFFT::forward for complex sizes that take the vectorised path: steps 0 to
        stageCount - 1 are the twiddled stages (the first reads the input), the step after them the
        last stages and the split into the spectrum. The steps in order are the whole transform. */
    template <typename V>
    void forwardStepWith (const RealFFTKernels::Layout& layout, const float* input, float* spectrum, size_t step) noexcept
    {
        // Z = DFT of z[n] = x[2n] + j x[2n + 1], in natural order.
        if (step < layout.stageCount)
        {
            runTwiddledStage<V, InterleavedSource> (layout, step, InterleavedSource<V> { input }, InterleavedSource<Float4> { input });
            return;
        }

        const size_t m = layout.m;
        float* const zRe = layout.orderedRe;
        float* const zIm = layout.orderedIm;

        runLastStages<V> (layout, [zRe, zIm] (auto vector)
        {
            using W = decltype (vector);
            return [zRe, zIm] (size_t k, const Complex<W>& v)
            {
                store (zRe + k, v.re);
                store (zIm + k, v.im);
            };
        });

        spectrum[0] = zRe[0] + zIm[0];
        spectrum[1] = 0.0f;
        spectrum[2 * m] = zRe[0] - zIm[0];
        spectrum[2 * m + 1] = 0.0f;

        splitSpectrum<V> (zRe, zIm, layout.sine, layout.cosine, spectrum, m);
    }

    /** The start of RealFFT::inverse: Z rebuilt from the half spectrum into the work buffers. */
    template <typename V>
    [[gnu::always_inline]] inline void joinIntoWork (const RealFFTKernels::Layout& layout, const float* spectrum) noexcept
    {
        // Z goes in with its real and imaginary parts swapped, which turns the forward complex
        // transform into the inverse one (swapped back at the end). The scale 1/M of the inverse
        // is applied here already: a power of two, so the results are the same as scaling them.
        const size_t m = layout.m;
        const float halfScale = 0.5f / (float) m;
        const float dc = spectrum[0] + spectrum[1];
        layout.workIm[0] = (dc + spectrum[2 * m]) * halfScale;
        layout.workRe[0] = (dc - spectrum[2 * m]) * halfScale;
        joinSpectrum<V> (spectrum, layout.sine, layout.cosine, layout.workIm, layout.workRe, m, halfScale);
    }

    /** The end of RealFFT::inverse: the results, reordered and with their real and imaginary parts
        swapped back, are the samples x[2n] + j x[2n + 1]. */
    template <typename V>
    [[gnu::always_inline]] inline void inverseLastStages (const RealFFTKernels::Layout& layout, float* output) noexcept
    {
        // Eight wide the lanes hold their columns in the order that spares the interleaving the
        // steps across the vector halves.
        runLastStages<V, true> (layout, [output] (auto vector)
        {
            return [output] (size_t n, const auto& v)
            {
                if constexpr (widthOf<decltype (vector)> == 8)
                    storeInterleavedPairedLanes (output + 2 * n, v.im, v.re);
                else
                    storeInterleaved (output + 2 * n, v.im, v.re);
            };
        });
    }

    /** Step `step` of RealFFT::inverse for complex sizes that take the vectorised path: step 0
        joins the half spectrum and runs the first twiddled stage, the steps up to stageCount - 1
        the other stages, the step after them the last stages into the output. */
    template <typename V>
    void inverseStepWith (const RealFFTKernels::Layout& layout, const float* spectrum, float* output, size_t step) noexcept
    {
        if (step == 0)
            joinIntoWork<V> (layout, spectrum);

        if (step < layout.stageCount)
            runTwiddledStage<V, SplitSource> (layout, step, SplitSource<V> { layout.workRe, layout.workIm },
                                              SplitSource<Float4> { layout.workRe, layout.workIm });
        else
            inverseLastStages<V> (layout, output);
    }

    /** The twiddled stages; the first reads its input through the given sources (wide, narrow). */
    template <typename V, template <typename> class FirstSource>
    void runTwiddledStages (const RealFFTKernels::Layout& layout, const FirstSource<V>& first,
                            const FirstSource<Float4>& firstNarrow) noexcept
    {
        for (size_t s = 0; s < layout.stageCount; ++s)
            runTwiddledStage<V, FirstSource> (layout, s, first, firstNarrow);
    }

    /** RealFFT::forward for complex sizes that take the vectorised path: the same passes as its
        steps, in one run. */
    template <typename V>
    void forwardWith (const RealFFTKernels::Layout& layout, const float* input, float* spectrum) noexcept
    {
        runTwiddledStages<V, InterleavedSource> (layout, InterleavedSource<V> { input }, InterleavedSource<Float4> { input });
        forwardStepWith<V> (layout, input, spectrum, layout.stageCount);
    }

    /** RealFFT::inverse for complex sizes that take the vectorised path: the same passes as its
        steps, in one run. */
    template <typename V>
    void inverseWith (const RealFFTKernels::Layout& layout, const float* spectrum, float* output) noexcept
    {
        joinIntoWork<V> (layout, spectrum);
        runTwiddledStages<V, SplitSource> (layout, SplitSource<V> { layout.workRe, layout.workIm },
                                           SplitSource<Float4> { layout.workRe, layout.workIm });
        inverseLastStages<V> (layout, output);
    }
}
