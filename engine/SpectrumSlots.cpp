/*
 * Holds spectra in slots and runs the engine's complex multiply-accumulate. Every slot lives in
 * one shared buffer, and the slot pointers are cut from it once in the constructor, so rotating
 * the ring reorders pointers only. runPasses zeroes the destinations when not adding, then splits
 * them into groups of up to four and the terms into pairs, and calls one pass per group and pair.
 * The passes come from a table chosen once at load time: fused AVX2 passes when the processor has
 * AVX2 and FMA, plain loops otherwise.
 */
#include "engine/SpectrumSlots.h"

#include <algorithm>
#include <cstring>

#if defined (__GNUC__) && (defined (__x86_64__) || defined (__i386__))
 #include <immintrin.h>
 // Set only for GCC-compatible compilers on x86; elsewhere only the plain passes exist and
 // choosePasses always returns them.
 #define VS_SPECTRUM_SLOTS_AVX2 1
#endif

namespace
{
    /** Up to this many destinations share one pass over the first terms, and up to this many
        terms are added in one pass over the destinations. */
    constexpr int maximumGroup = 4;
    // A pass takes one or two terms because addProducts accepts at most a second pair (c, d).
    constexpr int maximumTerms = 2;

    using Pass = void (*) (float* const*, const float* const*, const float* const*, int, int) noexcept;

    /** destination += a × b (+ c × d), bin by bin, with no overlap between the spectra, so that
        the compiler vectorises it for the baseline instruction set. */
    void addProducts (float* __restrict destination, const float* __restrict a, const float* __restrict b,
                      const float* __restrict c, const float* __restrict d, int padded) noexcept
    {
        // A split spectrum keeps its real parts first and its imaginary parts `padded` floats
        // later.
        float* __restrict re = destination;
        float* __restrict im = destination + padded;
        for (int k = 0; k < padded; ++k)
        {
            const float aRe = a[k], aIm = a[padded + k], bRe = b[k], bIm = b[padded + k];
            // Complex product (aRe + i·aIm)(bRe + i·bIm); for example (1 + 2i)(3 + 4i) gives 3 − 8
            // = −5 real and 4 + 6 = 10 imaginary.
            float sumRe = re[k] + aRe * bRe - aIm * bIm;
            float sumIm = im[k] + aRe * bIm + aIm * bRe;
            // A one-term pass passes c and d as null, so only the first product is added.
            if (c != nullptr)
            {
                const float cRe = c[k], cIm = c[padded + k], dRe = d[k], dIm = d[padded + k];
                sumRe += cRe * dRe - cIm * dIm;
                sumIm += cRe * dIm + cIm * dRe;
            }
            re[k] = sumRe;
            im[k] = sumIm;
        }
    }

    /** One pass of `terms` (1 or 2) terms into `group` destinations; second[t * stride + g]
        belongs to destination g. The baseline flavour takes the destinations one by one. */
    template <int group, int terms>
    void passPlain (float* const* destinations, const float* const* first, const float* const* second, int stride,
                    int padded) noexcept
    {
        static_assert (terms == 1 || terms == 2);
        // The second term of destination g sits one stride (numDestinations) after its first term.
        for (int g = 0; g < group; ++g)
            addProducts (destinations[g], first[0], second[g], terms == 2 ? first[1] : nullptr,
                         terms == 2 ? second[stride + g] : nullptr, padded);
    }

   #if VS_SPECTRUM_SLOTS_AVX2
    /** The same pass with 256-bit vectors and fused multiply-adds, for processors that have them:
        the first terms of eight bins are loaded once and used for every destination. */
    template <int group, int terms>
    __attribute__ ((target ("avx2,fma")))
    void passAvx2 (float* const* destinations, const float* const* first, const float* const* second, int stride,
                   int padded) noexcept
    {
        float* d[group];
        const float* a[terms];
        const float* b[terms][group];
        for (int t = 0; t < terms; ++t)
        {
            a[t] = first[t];
            for (int g = 0; g < group; ++g)
                b[t][g] = second[t * stride + g];
        }
        for (int g = 0; g < group; ++g)
            d[g] = destinations[g];

        // No tail loop is needed because `padded` is a multiple of binStep (8), one 256-bit vector
        // of floats.
        for (int k = 0; k < padded; k += 8)
        {
            __m256 aRe[terms], aIm[terms];
            for (int t = 0; t < terms; ++t)
            {
                aRe[t] = _mm256_loadu_ps (a[t] + k);
                aIm[t] = _mm256_loadu_ps (a[t] + padded + k);
            }

            for (int g = 0; g < group; ++g)
            {
                __m256 re = _mm256_loadu_ps (d[g] + k), im = _mm256_loadu_ps (d[g] + padded + k);
                for (int t = 0; t < terms; ++t)
                {
                    const __m256 bRe = _mm256_loadu_ps (b[t][g] + k), bIm = _mm256_loadu_ps (b[t][g] + padded + k);
                    re = _mm256_fmadd_ps (aRe[t], bRe, re);
                    // The fused steps round once per operation rather than per multiply and add,
                    // so results can differ slightly from the plain loop in the last bits.
                    re = _mm256_fnmadd_ps (aIm[t], bIm, re);
                    im = _mm256_fmadd_ps (aRe[t], bIm, im);
                    im = _mm256_fmadd_ps (aIm[t], bRe, im);
                }
                _mm256_storeu_ps (d[g] + k, re);
                _mm256_storeu_ps (d[g] + padded + k, im);
            }
        }
    }
   #endif

    /** The passes for every group size and term count up to the maxima. */
    struct PassTable
    {
        Pass passes[maximumGroup][maximumTerms];
    };

    // Row group − 1 holds the one-term pass in column 0 and the two-term pass in column 1.
    template <template <int, int> class Instance, int group>
    constexpr void fillRow (PassTable& table) noexcept
    {
        table.passes[group - 1][0] = Instance<group, 1>::run;
        table.passes[group - 1][1] = Instance<group, 2>::run;
    }

    template <template <int, int> class Instance>
    constexpr PassTable makeTable() noexcept
    {
        // The four fillRow calls below cover exactly these maxima; changing either constant needs
        // matching rows.
        static_assert (maximumGroup == 4 && maximumTerms == 2);
        PassTable table {};
        fillRow<Instance, 1> (table);
        fillRow<Instance, 2> (table);
        fillRow<Instance, 3> (table);
        fillRow<Instance, 4> (table);
        return table;
    }

    // Function templates cannot be template template arguments, so each flavour is wrapped in a
    // class template exposing `run`.
    template <int group, int terms> struct PlainInstance { static constexpr Pass run = passPlain<group, terms>; };
   #if VS_SPECTRUM_SLOTS_AVX2
    template <int group, int terms> struct Avx2Instance { static constexpr Pass run = passAvx2<group, terms>; };
   #endif

    PassTable choosePasses() noexcept
    {
       #if VS_SPECTRUM_SLOTS_AVX2
        // Needed because this runs during static initialisation, before the CPU feature data would
        // otherwise be set up.
        __builtin_cpu_init();
        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            return makeTable<Avx2Instance>();
       #endif
        return makeTable<PlainInstance>();
    }

    /** Chosen once when the library loads, so that the audio thread only calls through it. */
    const PassTable passTable = choosePasses();

    void runPasses (const PassTable& table, float* const* destinations, int numDestinations, const float* const* first,
                    const float* const* second, int count, int padded, bool adding) noexcept
    {
        // Zeroes the whole 2 × padded floats of each destination, padding included, so the passes
        // can always add.
        if (! adding)
            for (int g = 0; g < numDestinations; ++g)
                std::memset (destinations[g], 0, 2 * (size_t) padded * sizeof (float));

        for (int start = 0; start < numDestinations; start += maximumGroup)
        {
            const auto group = std::min (maximumGroup, numDestinations - start);
            for (int t = 0; t < count; t += maximumTerms)
            {
                const auto terms = std::min (maximumTerms, count - t);
                // Example with 6 destinations and 3 terms: groups start at 0 (4 wide) and 4 (2
                // wide), term passes at t = 0 (2 terms) and t = 2 (1 term); for start 4, t 2 the
                // pass gets second + 16, which is second[2 × 6 + 4].
                table.passes[group - 1][terms - 1] (destinations + start, first + t,
                                                    second + (size_t) t * (size_t) numDestinations + (size_t) start,
                                                    numDestinations, padded);
            }
        }
    }
}

// Rounds the bin count up to a whole number of vector steps (257 bins give 264); negative counts
// become 0 and give empty storage.
SpectrumSlots::SpectrumSlots (int numBins, int slotCount, int numChannels)
    : bins ((uint32_t) std::max (numBins, 0)),
      paddedBins ((bins + binStep - 1) / binStep * binStep),
      channels ((uint32_t) std::max (numChannels, 0)),
      storage ((size_t) std::max (slotCount, 0) * channels * 2 * paddedBins)
{
    const auto slotSize = (size_t) channels * getChannelStride();
    slots.resize ((size_t) std::max (slotCount, 0));
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = storage.data() + i * slotSize;
}

// Using end() − 1 as the new first element moves the last slot's pointer to the front and shifts
// the rest up by one.
void SpectrumSlots::rotate() noexcept
{
    if (slots.size() > 1)
        std::rotate (slots.begin(), slots.end() - 1, slots.end());
}

void SpectrumSlots::clear() noexcept
{
    // Clears the shared buffer directly, so every slot is zeroed whatever order the pointers are
    // in.
    storage.clear();
}

void SpectrumSlots::clearSlot (int slot) noexcept
{
    // Zeroes all channels of the slot, padding included; `slot` must be below getNumSlots().
    std::memset (slots[(size_t) slot], 0, (size_t) channels * getChannelStride() * sizeof (float));
}

//==============================================================================
void SpectrumSlots::splitComplex (const float* interleaved, float* spectrum, int padded, int numBins) noexcept
{
    float* const re = spectrum;
    float* const im = spectrum + padded;
    for (int k = 0; k < numBins; ++k)
    {
        re[k] = interleaved[2 * k];
        im[k] = interleaved[2 * k + 1];
    }
}

void SpectrumSlots::splitStoredComplex (const uint8_t* stored, float* spectrum, int padded, int numBins) noexcept
{
    float* const re = spectrum;
    float* const im = spectrum + padded;
    for (int k = 0; k < numBins; ++k)
    {
        // Each stored bin takes 8 bytes, the real part first and the imaginary part 4 bytes later;
        // memcpy reads them without assuming alignment.
        std::memcpy (re + k, stored + 8 * (size_t) k, sizeof (float));
        std::memcpy (im + k, stored + 8 * (size_t) k + 4, sizeof (float));
    }
}

void SpectrumSlots::interleaveComplex (const float* spectrum, float* interleaved, int padded, int numBins) noexcept
{
    const float* const re = spectrum;
    const float* const im = spectrum + padded;
    for (int k = 0; k < numBins; ++k)
    {
        // Only the first numBins values are written; the padding is not copied out.
        interleaved[2 * k] = re[k];
        interleaved[2 * k + 1] = im[k];
    }
}

void SpectrumSlots::multiplyAccumulate (float* const* destinations, int numDestinations, const float* const* first,
                                        const float* const* second, int count, int padded, bool adding) noexcept
{
    // Goes through the table chosen at load, so no feature test runs on the audio thread.
    runPasses (passTable, destinations, numDestinations, first, second, count, padded, adding);
}

void SpectrumSlots::multiplyAccumulateBaseline (float* const* destinations, int numDestinations, const float* const* first,
                                                const float* const* second, int count, int padded, bool adding) noexcept
{
    // Built at compile time from the plain passes only, whatever the processor supports.
    static constexpr auto baseline = makeTable<PlainInstance>();
    runPasses (baseline, destinations, numDestinations, first, second, count, padded, adding);
}
