#include "engine/FilterConvolver.h"
#include "engine/RealFFTKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined (__GNUC__) && defined (__x86_64__)
 #include <immintrin.h>
#endif

namespace
{
    using MultiplyAccumulate = void (*) (const float*, const float*, const float*, const float*, float*, float*, int) noexcept;

    /** sum += x h over n complex values held as separate real and imaginary parts: the one hot
        loop of the frequency-domain part. */
    void multiplyAccumulateBaseline (const float* __restrict xRe, const float* __restrict xIm,
                                     const float* __restrict hRe, const float* __restrict hIm,
                                     float* __restrict sumRe, float* __restrict sumIm, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            sumRe[i] += xRe[i] * hRe[i] - xIm[i] * hIm[i];
            sumIm[i] += xRe[i] * hIm[i] + xIm[i] * hRe[i];
        }
    }

   #if defined (__GNUC__) && defined (__x86_64__)
    /** The same with 256-bit vectors and fused multiply-adds, for processors that have them. */
    __attribute__ ((target ("avx2,fma")))
    void multiplyAccumulateAvx2 (const float* __restrict xRe, const float* __restrict xIm,
                                 const float* __restrict hRe, const float* __restrict hIm,
                                 float* __restrict sumRe, float* __restrict sumIm, int n) noexcept
    {
        int i = 0;
        for (; i + 8 <= n; i += 8)
        {
            const __m256 aRe = _mm256_loadu_ps (xRe + i), aIm = _mm256_loadu_ps (xIm + i);
            const __m256 bRe = _mm256_loadu_ps (hRe + i), bIm = _mm256_loadu_ps (hIm + i);
            __m256 re = _mm256_loadu_ps (sumRe + i), im = _mm256_loadu_ps (sumIm + i);
            re = _mm256_fnmadd_ps (aIm, bIm, _mm256_fmadd_ps (aRe, bRe, re));
            im = _mm256_fmadd_ps (aIm, bRe, _mm256_fmadd_ps (aRe, bIm, im));
            _mm256_storeu_ps (sumRe + i, re);
            _mm256_storeu_ps (sumIm + i, im);
        }

        multiplyAccumulateBaseline (xRe + i, xIm + i, hRe + i, hIm + i, sumRe + i, sumIm + i, n - i);
    }

    /** Two filters' sums from one input spectrum, read once: each sum as the loop above gives it. */
    __attribute__ ((target ("avx2,fma")))
    void multiplyAccumulatePairAvx2 (const float* __restrict xRe, const float* __restrict xIm,
                                     const float* const* h, float* const* sums, int n) noexcept
    {
        const float* __restrict h0Re = h[0]; const float* __restrict h0Im = h[1];
        const float* __restrict h1Re = h[2]; const float* __restrict h1Im = h[3];
        float* __restrict s0Re = sums[0]; float* __restrict s0Im = sums[1];
        float* __restrict s1Re = sums[2]; float* __restrict s1Im = sums[3];
        int i = 0;
        for (; i + 8 <= n; i += 8)
        {
            const __m256 aRe = _mm256_loadu_ps (xRe + i), aIm = _mm256_loadu_ps (xIm + i);
            const __m256 bRe = _mm256_loadu_ps (h0Re + i), bIm = _mm256_loadu_ps (h0Im + i);
            const __m256 cRe = _mm256_loadu_ps (h1Re + i), cIm = _mm256_loadu_ps (h1Im + i);
            __m256 re0 = _mm256_loadu_ps (s0Re + i), im0 = _mm256_loadu_ps (s0Im + i);
            __m256 re1 = _mm256_loadu_ps (s1Re + i), im1 = _mm256_loadu_ps (s1Im + i);
            re0 = _mm256_fnmadd_ps (aIm, bIm, _mm256_fmadd_ps (aRe, bRe, re0));
            im0 = _mm256_fmadd_ps (aIm, bRe, _mm256_fmadd_ps (aRe, bIm, im0));
            re1 = _mm256_fnmadd_ps (aIm, cIm, _mm256_fmadd_ps (aRe, cRe, re1));
            im1 = _mm256_fmadd_ps (aIm, cRe, _mm256_fmadd_ps (aRe, cIm, im1));
            _mm256_storeu_ps (s0Re + i, re0);
            _mm256_storeu_ps (s0Im + i, im0);
            _mm256_storeu_ps (s1Re + i, re1);
            _mm256_storeu_ps (s1Im + i, im1);
        }

        multiplyAccumulateBaseline (xRe + i, xIm + i, h0Re + i, h0Im + i, s0Re + i, s0Im + i, n - i);
        multiplyAccumulateBaseline (xRe + i, xIm + i, h1Re + i, h1Im + i, s1Re + i, s1Im + i, n - i);
    }
   #endif

    /** The pair without wide vectors: the single loop per filter. */
    void multiplyAccumulatePairBaseline (const float* xRe, const float* xIm, const float* const* h, float* const* sums, int n) noexcept
    {
        multiplyAccumulateBaseline (xRe, xIm, h[0], h[1], sums[0], sums[1], n);
        multiplyAccumulateBaseline (xRe, xIm, h[2], h[3], sums[2], sums[3], n);
    }

    /** Chosen once when the library loads, so that the audio thread only calls through it. */
    const MultiplyAccumulate multiplyAccumulate = []() -> MultiplyAccumulate
    {
       #if defined (__GNUC__) && defined (__x86_64__)
        if (RealFFTKernels::avx2Available())
            return multiplyAccumulateAvx2;
       #endif
        return multiplyAccumulateBaseline;
    }();

    using MultiplyAccumulatePair = void (*) (const float*, const float*, const float* const*, float* const*, int) noexcept;

    const MultiplyAccumulatePair multiplyAccumulatePair = []() -> MultiplyAccumulatePair
    {
       #if defined (__GNUC__) && defined (__x86_64__)
        if (RealFFTKernels::avx2Available())
            return multiplyAccumulatePairAvx2;
       #endif
        return multiplyAccumulatePairBaseline;
    }();

    /** Two channels through two filters each, over n bins (a multiple of 8) in the packed layout:
        per block of 8 bins, x holds channel c's real then imaginary parts at 16 c, h channel c's
        filter f's at 16 (2 c + f); sums holds the two filters' sums (real, imaginary), each bin's
        products added channel by channel. */
    void multiplyAccumulateQuadBaseline (const float* __restrict x, const float* __restrict h, float* const* sums, int n) noexcept
    {
        for (int block = 0; block < n; block += 8, x += 32, h += 64)
            for (int c = 0; c < 2; ++c)
                for (int f = 0; f < 2; ++f)
                {
                    const float* const xc = x + 16 * c;
                    const float* const hc = h + 16 * (2 * c + f);
                    float* const sumRe = sums[2 * f] + block;
                    float* const sumIm = sums[2 * f + 1] + block;
                    for (int lane = 0; lane < 8; ++lane)
                    {
                        sumRe[lane] += xc[lane] * hc[lane] - xc[8 + lane] * hc[8 + lane];
                        sumIm[lane] += xc[lane] * hc[8 + lane] + xc[8 + lane] * hc[lane];
                    }
                }
    }

   #if defined (__GNUC__) && defined (__x86_64__)
    /** The same with 256-bit vectors and fused multiply-adds: the data of a step is read in one
        stream of x and one of h. */
    __attribute__ ((target ("avx2,fma")))
    void multiplyAccumulateQuadAvx2 (const float* __restrict x, const float* __restrict h, float* const* sums, int n) noexcept
    {
        float* __restrict s0Re = sums[0]; float* __restrict s0Im = sums[1];
        float* __restrict s1Re = sums[2]; float* __restrict s1Im = sums[3];
        for (int i = 0; i < n; i += 8, x += 32, h += 64)
        {
            const __m256 aRe = _mm256_load_ps (x), aIm = _mm256_load_ps (x + 8);
            const __m256 bRe = _mm256_load_ps (x + 16), bIm = _mm256_load_ps (x + 24);
            __m256 re0 = _mm256_loadu_ps (s0Re + i), im0 = _mm256_loadu_ps (s0Im + i);
            __m256 re1 = _mm256_loadu_ps (s1Re + i), im1 = _mm256_loadu_ps (s1Im + i);

            __m256 hRe = _mm256_load_ps (h), hIm = _mm256_load_ps (h + 8);
            re0 = _mm256_fnmadd_ps (aIm, hIm, _mm256_fmadd_ps (aRe, hRe, re0));
            im0 = _mm256_fmadd_ps (aIm, hRe, _mm256_fmadd_ps (aRe, hIm, im0));
            hRe = _mm256_load_ps (h + 16); hIm = _mm256_load_ps (h + 24);
            re1 = _mm256_fnmadd_ps (aIm, hIm, _mm256_fmadd_ps (aRe, hRe, re1));
            im1 = _mm256_fmadd_ps (aIm, hRe, _mm256_fmadd_ps (aRe, hIm, im1));
            hRe = _mm256_load_ps (h + 32); hIm = _mm256_load_ps (h + 40);
            re0 = _mm256_fnmadd_ps (bIm, hIm, _mm256_fmadd_ps (bRe, hRe, re0));
            im0 = _mm256_fmadd_ps (bIm, hRe, _mm256_fmadd_ps (bRe, hIm, im0));
            hRe = _mm256_load_ps (h + 48); hIm = _mm256_load_ps (h + 56);
            re1 = _mm256_fnmadd_ps (bIm, hIm, _mm256_fmadd_ps (bRe, hRe, re1));
            im1 = _mm256_fmadd_ps (bIm, hRe, _mm256_fmadd_ps (bRe, hIm, im1));

            _mm256_storeu_ps (s0Re + i, re0);
            _mm256_storeu_ps (s0Im + i, im0);
            _mm256_storeu_ps (s1Re + i, re1);
            _mm256_storeu_ps (s1Im + i, im1);
        }
    }
   #endif

    using MultiplyAccumulateQuad = void (*) (const float*, const float*, float* const*, int) noexcept;

    const MultiplyAccumulateQuad multiplyAccumulateQuad = []() -> MultiplyAccumulateQuad
    {
       #if defined (__GNUC__) && defined (__x86_64__)
        if (RealFFTKernels::avx2Available())
            return multiplyAccumulateQuadAvx2;
       #endif
        return multiplyAccumulateQuadBaseline;
    }();

    /** The packed buffers start on a cache line, so that no vector of a block straddles two. */
    float* alignedStart (std::vector<float>& values) noexcept
    {
        return reinterpret_cast<float*> ((reinterpret_cast<uintptr_t> (values.data()) + 63) & ~(uintptr_t) 63);
    }

    /** Dot product in eight independent lanes, so that it vectorises without reordering rules. */
    float dotProduct (const float* __restrict a, const float* __restrict b, int n) noexcept
    {
        constexpr int lanes = 8;
        float partial[lanes] = {};
        int i = 0;

        for (; i + lanes <= n; i += lanes)
            for (int lane = 0; lane < lanes; ++lane)
                partial[lane] += a[i + lane] * b[i + lane];

        float sum = 0.0f;
        for (; i < n; ++i)
            sum += a[i] * b[i];

        for (const auto value : partial)
            sum += value;

        return sum;
    }

    void splitSpectrum (const float* interleaved, float* re, float* im, int numBins) noexcept
    {
        for (int k = 0; k < numBins; ++k)
        {
            re[k] = interleaved[2 * k];
            im[k] = interleaved[2 * k + 1];
        }
    }

    void interleaveSpectrum (const float* re, const float* im, float* interleaved, int numBins) noexcept
    {
        for (int k = 0; k < numBins; ++k)
        {
            interleaved[2 * k] = re[k];
            interleaved[2 * k + 1] = im[k];
        }
    }

    void clear (std::vector<float>& values) noexcept
    {
        std::fill (values.begin(), values.end(), 0.0f);
    }
}

//==================================================================================================
FilterConvolver::FilterConvolver (int partitionSizeToUse, int latencyToUse, int channelCountToUse, int filterCountToUse,
                                  bool mixingToUse)
    : partitionSize (partitionSizeToUse),
      latency (latencyToUse <= 0 ? 0 : std::max (latencyToUse, partitionSizeToUse)),
      channelCount (std::clamp (channelCountToUse, 1, maxChannels)),
      filterCount (channelCount > 1 && ! mixingToUse ? 1 : std::clamp (filterCountToUse, 1, maxFilters)),
      mixing (mixingToUse),
      packed (mixing && channelCount == 2 && filterCount == 2),
      hasDirectHead (latency == 0),
      extraDelay (latency == 0 ? 0 : latency - partitionSizeToUse),
      spread (latency >= 2 * partitionSizeToUse),
      delayLength (spread ? extraDelay - partitionSizeToUse : extraDelay),
      numBins (partitionSizeToUse + 1),
      sumStride (packed ? paddedLength (numBins) : numBins),
      fft (2 * partitionSizeToUse),
      spectrum ((size_t) (2 * numBins)),
      sumRe ((size_t) (filterCount * sumStride)),
      sumIm ((size_t) (filterCount * sumStride)),
      timeSignal ((size_t) (2 * partitionSize))
{
    jassert (fft.isValid());
    jassert (filterCountToUse == filterCount);
    spreadDue = partitionSize / 16;

    // Weights of the spread work, in products of 64 bins: a transform of size N weighs about
    // N log2 (N) / 1024 of them, shared out over its steps (spread: its passes, each a step of its
    // own, so that no call carries a whole transform of a large partition). The products go in
    // runs of bins (see load), so that no step of the work is much larger than a transform.
    int sizeBits = 0;
    for (int size = 2 * partitionSize; size > 1; size /= 2)
        ++sizeBits;
    transformSteps = spread ? std::max (1, fft.getStepCount()) : 1;
    transformCost = std::max (1, (2 * partitionSize * sizeBits * 5 / 2048 + transformSteps - 1) / transformSteps);

    for (auto& channel : channels)
        channel.window.assign ((size_t) ((spread ? 4 : 2) * partitionSize), 0.0f);

    for (int o = 0; o < outputCount(); ++o)
    {
        outputs[o].frameOutput.assign ((size_t) partitionSize, 0.0f);
        if (spread)
            outputs[o].nextOutput.assign ((size_t) partitionSize, 0.0f);
        outputs[o].delay.assign ((size_t) delayLength, 0.0f);
    }

    const float unitImpulse = 1.0f;
    load (&unitImpulse, 1);
}

void FilterConvolver::load (const float* filter, int length)
{
    load (&filter, 1, length);
}

void FilterConvolver::load (const float* const* filtersToUse, int count, int length)
{
    const float unitImpulse = 1.0f;
    const float* const unitFilters[] = { &unitImpulse };

    if (filtersToUse == nullptr || count <= 0 || length <= 0 || filtersToUse[0] == nullptr)
    {
        filtersToUse = unitFilters;
        count = 1;
        length = 1;
    }

    filterLength = length;

    // With a direct head, its taps are the first partition and the frequency-domain part convolves
    // the rest one partition late, which is exactly the partitioned path's own delay.
    const int headLength = hasDirectHead ? std::min (length, partitionSize) : 0;
    const int partitionedLength = length - headLength;
    numPartitions = (partitionedLength + partitionSize - 1) / partitionSize;

    // Spread: the products go in runs of bins, a step per run and partition for every filter,
    // about 1024 products in all, so that no step of the work is much larger than a transform
    // step.
    binRuns = spread ? std::max (1, numBins * filterCount * (mixing ? channelCount : 1) / 1024) : 1;

    // Packed: the four filters and the two channels' ring, each with room to start on a cache line.
    const auto packedSize = [this] (int members) { return (size_t) (paddedLength (numBins) * numPartitions * 2 * members + 16); };
    packedFilters.assign (packed ? packedSize (4) : 0, 0.0f);
    packedSpectra.assign (packed ? packedSize (2) : 0, 0.0f);

    for (int f = 0; f < filterSetCount(); ++f)
    {
        const float* const filter = filtersToUse[std::min (f, count - 1)];
        auto& target = filters[f];
        target.headReversed.assign (filter, filter + headLength);
        std::reverse (target.headReversed.begin(), target.headReversed.end());

        const float* const partitioned = filter + headLength;
        target.re.assign (packed ? 0 : (size_t) (numPartitions * numBins), 0.0f);
        target.im.assign (packed ? 0 : (size_t) (numPartitions * numBins), 0.0f);

        for (int p = 0; p < numPartitions; ++p)
        {
            const int start = p * partitionSize;
            const int taps = std::min (partitionSize, partitionedLength - start);

            clear (timeSignal);
            std::copy (partitioned + start, partitioned + start + taps, timeSignal.begin());
            fft.forward (timeSignal.data(), spectrum.data());
            if (packed)
                packSpectrum (spectrum.data(), alignedStart (packedFilters), 4, f, p, numPartitions);
            else
                splitSpectrum (spectrum.data(), target.re.data() + p * numBins, target.im.data() + p * numBins, numBins);
        }
    }

    costTotal = 0;
    for (int step = 0; step < totalSteps(); ++step)
        costTotal += stepCost (locateStep (step).second);

    // Only the channels in use keep input spectra (packed: all in one buffer).
    for (int c = 0; c < channelCount; ++c)
    {
        channels[c].spectraRe.assign (packed ? 0 : (size_t) (numPartitions * numBins), 0.0f);
        channels[c].spectraIm.assign (packed ? 0 : (size_t) (numPartitions * numBins), 0.0f);
    }

    reset();
}

//==================================================================================================
void FilterConvolver::reset() noexcept
{
    StepwiseSilence::clearAll ([this] (StepwiseSilence& whole) { listHistories (whole); });
    heardSignal = false;
    returnToStart();
}

void FilterConvolver::restart() noexcept
{
    if (heardSignal)
        reset();
    else
        returnToStart();
}

bool FilterConvolver::silenceShare (size_t& budget) noexcept
{
    if (! heardSignal)
        return true;

    if (! silence.step (budget, [this] (StepwiseSilence& step) { listHistories (step); }))
        return false;

    // Every buffer is silent: the work in progress (of what is silent now) is dropped, as by a reset.
    heardSignal = false;
    returnToStart();
    return true;
}

void FilterConvolver::listHistories (StepwiseSilence& target) noexcept
{
    for (auto& channel : channels)
    {
        target.add (channel.window);
        target.add (channel.spectraRe);
        target.add (channel.spectraIm);
    }

    target.add (packedSpectra);

    for (auto& output : outputs)
    {
        target.add (output.frameOutput);
        target.add (output.nextOutput);
        target.add (output.delay);
    }
}

void FilterConvolver::returnToStart() noexcept
{
    // The window and the output are silent, so a partition may start part of the way in.
    position = spread ? 0 : partitionOffset;
    newestSlot = 0;
    delayPosition = 0;
    currentWindow = 0;
    workNewestSlot = 0;
    workStep = workSteps = 0;
    workCostDone = workCostTotal = 0;
    transformsDeferred = deferredThisCall = deferredLastCall = false;
}

void FilterConvolver::setPartitionOffset (int samples) noexcept
{
    partitionOffset = std::clamp (samples, 0, partitionSize - 1);
}

void FilterConvolver::setSpreadOffset (int samples, int dueBeforeEnd) noexcept
{
    spreadOffset = std::clamp (samples, 0, partitionSize / 2);
    spreadDue = std::clamp (dueBeforeEnd, partitionSize / 16, partitionSize / 4);
}

void FilterConvolver::process (float* const* data, int numChannels, int numSamples) noexcept
{
    jassert (filterCount == 1);
    process (data, data, numChannels, numSamples);
}

void FilterConvolver::process (const float* const* inputs, float* const* outputData, int numChannels, int numSamples) noexcept
{
    silence.forget();
    numChannels = std::min (numChannels, channelCount);
    int done = 0;

    while (done < numSamples)
    {
        const int run = std::min (numSamples - done, partitionSize - position);
        const int windowStart = currentWindow * 2 * partitionSize;

        for (int c = 0; c < channelCount; ++c)
        {
            float* const window = channels[c].window.data() + windowStart;
            const float* const samples = c < numChannels ? inputs[c] + done : nullptr;

            // The new input joins the window first: the direct head reads it at once, and the
            // first output may be the input's own buffer.
            if (samples != nullptr)
            {
                std::copy (samples, samples + run, window + partitionSize + position);

                // -0 counts as signal: products with it can leave -0 where a reset leaves +0.
                if (! heardSignal)
                    heardSignal = std::any_of (samples, samples + run, [] (float sample) { return sample != 0.0f || std::signbit (sample); });
            }
            else
                std::fill (window + partitionSize + position, window + partitionSize + position + run, 0.0f);

            if (samples != nullptr && ! mixing)
                for (int f = 0; f < filterCount; ++f)
                    emitOutput (c, f, outputData[c * filterCount + f] + done, run, windowStart);
        }

        // Mixing: every channel's input has joined its window before any output is written, so
        // an output may be any input's buffer.
        if (mixing && numChannels > 0)
            for (int f = 0; f < filterCount; ++f)
                emitOutput (-1, f, outputData[f] + done, run, windowStart);

        position += run;
        done += run;

        if (delayLength > 0)
            delayPosition = (delayPosition + run) % delayLength;

        if (spread)
            advanceSpreadWork (position);

        if (position == partitionSize)
        {
            if (numPartitions > 0)
                newestSlot = (newestSlot + numPartitions - 1) % numPartitions;

            if (spread)
            {
                // The work of the previous partition is complete: its output plays next, and the
                // partition just completed becomes the work, while the input goes on in the other
                // half of the window.
                for (int o = 0; o < outputCount(); ++o)
                    std::swap (outputs[o].frameOutput, outputs[o].nextOutput);

                for (int c = 0; c < channelCount; ++c)
                {
                    auto& channel = channels[c];
                    float* const completed = channel.window.data() + windowStart;
                    float* const next = channel.window.data() + (1 - currentWindow) * 2 * partitionSize;
                    std::copy (completed + partitionSize, completed + 2 * partitionSize, next);
                }

                currentWindow = 1 - currentWindow;
                startSpreadWork();
            }
            else
            {
                workNewestSlot = newestSlot;
                for (int c = 0; c < channelCount; ++c)
                    runPartition (c);
            }

            position = 0;
        }
    }

    transformsDeferred = false;
    deferredLastCall = deferredThisCall;
    deferredThisCall = false;
}

void FilterConvolver::emitOutput (int channel, int f, float* target, int run, int windowStart) noexcept
{
    // channel: the channel of the output, or -1 for a mixed output (every channel's head).
    auto& output = outputs[outputIndex (std::max (0, channel), f)];
    std::copy (output.frameOutput.begin() + position, output.frameOutput.begin() + position + run, target);

    if (hasDirectHead)
        for (int c = std::max (0, channel); c < (channel < 0 ? channelCount : channel + 1); ++c)
        {
            const float* const window = channels[c].window.data() + windowStart;
            const auto& filter = filters[filterIndex (c, f)];
            for (int i = 0; i < run; ++i)
                target[i] += directHead (filter, window, partitionSize + position + i);
        }

    // The delay ring gives its oldest samples and keeps the new ones, in the pieces between its
    // wrap-arounds.
    for (int i = 0, slot = delayPosition; i < run && delayLength > 0;)
    {
        const int piece = std::min (run - i, delayLength - slot);
        std::swap_ranges (target + i, target + i + piece, output.delay.begin() + slot);
        i += piece;
        slot = slot + piece == delayLength ? 0 : slot + piece;
    }
}

float FilterConvolver::directHead (const Filter& filter, const float* window, int index) const noexcept
{
    // y = sum over k of h[k] x[index - k], with the taps stored last first.
    const int headLength = (int) filter.headReversed.size();
    return dotProduct (filter.headReversed.data(), window + index - headLength + 1, headLength);
}

void FilterConvolver::runPartition (int channel) noexcept
{
    float* const window = channels[channel].window.data();

    for (int step = 0; step < stepsOfChannel (channel); ++step)
        runChannelStep (channel, step, window, false);

    std::copy (window + partitionSize, window + 2 * partitionSize, window);
}

void FilterConvolver::runChannelStep (int channelIndex, int step, const float* window, bool toNextOutput) noexcept
{
    // Overlap-save: the spectrum of the last two partitions of input joins the ring, each filter
    // partition meets the input spectrum as many partitions old as its index, and the second half
    // of the inverse transform is the output of the partition just completed.
    auto& channel = channels[channelIndex];

    if (step < transformSteps)
    {
        if (transformSteps == 1)
            fft.forward (window, spectrum.data());
        else
            fft.forwardStep (window, spectrum.data(), step);

        if (step + 1 == transformSteps)
        {
            const auto newest = (size_t) (workNewestSlot * numBins);
            if (packed)
                packSpectrum (spectrum.data(), alignedStart (packedSpectra), 2, channelIndex, workNewestSlot, numPartitions);
            else
                splitSpectrum (spectrum.data(), channel.spectraRe.data() + newest, channel.spectraIm.data() + newest, numBins);
        }
        return;
    }

    const int products = binRuns * numPartitions;
    if (step < transformSteps + products)
    {
        runProducts (channelIndex, (step - transformSteps) / numPartitions, (step - transformSteps) % numPartitions);
        return;
    }

    const int filterIndex = (step - transformSteps - products) / transformSteps;
    const int inverseStep = (step - transformSteps - products) % transformSteps;
    if (inverseStep == 0)
        interleaveSpectrum (sumRe.data() + filterIndex * sumStride, sumIm.data() + filterIndex * sumStride, spectrum.data(), numBins);

    if (transformSteps == 1)
        fft.inverse (spectrum.data(), timeSignal.data());
    else
        fft.inverseStep (spectrum.data(), timeSignal.data(), inverseStep);

    if (inverseStep + 1 == transformSteps)
    {
        auto& output = outputs[outputIndex (channelIndex, filterIndex)];
        std::copy (timeSignal.begin() + partitionSize, timeSignal.end(),
                   (toNextOutput ? output.nextOutput : output.frameOutput).begin());
    }
}

void FilterConvolver::runProducts (int channelIndex, int run, int p) noexcept
{
    if (! mixing)
    {
        runChannelProducts (channelIndex, run, p, p == 0);
        return;
    }

    // Mixing: every channel's products join the same sums, the first partition of the first
    // channel starting them. Two channels through two filters take all four products of a bin
    // from one read of both input spectra, the sums staying in registers.
    if (packed)
    {
        const auto [first, end] = binRun (run);
        const int length = paddedLength (end - first);
        const int slot = (workNewestSlot + p) % numPartitions;

        if (p == 0)
            for (int f = 0; f < filterCount; ++f)
            {
                std::fill_n (sumRe.begin() + f * sumStride + first, length, 0.0f);
                std::fill_n (sumIm.begin() + f * sumStride + first, length, 0.0f);
            }

        const float* const x = alignedStart (packedSpectra) + packedOffset (first, length, slot, numPartitions, 2);
        const float* const h = alignedStart (packedFilters) + packedOffset (first, length, p, numPartitions, 4);
        float* const sums[] = { sumRe.data() + first, sumIm.data() + first,
                                sumRe.data() + sumStride + first, sumIm.data() + sumStride + first };
        multiplyAccumulateQuad (x, h, sums, length);
        return;
    }

    for (int c = 0; c < channelCount; ++c)
        runChannelProducts (c, run, p, p == 0 && c == 0);
}

void FilterConvolver::runChannelProducts (int channelIndex, int run, int p, bool startSums) noexcept
{
    // Bins of one run: every filter's product with the input spectrum p partitions old joins its
    // sum (the first partition starts the sums), so each bin is summed from the newest partition
    // to the oldest. A run's sums stay in the nearest cache while the partitions stream past,
    // and both filters take their products from one read of the input spectrum. Mixing: the
    // channels after the first add to the first one's sums.
    const auto& channel = channels[channelIndex];
    const auto [first, end] = binRun (run);
    const int n = end - first;

    if (startSums)
        for (int f = 0; f < filterCount; ++f)
        {
            std::fill (sumRe.begin() + f * sumStride + first, sumRe.begin() + f * sumStride + end, 0.0f);
            std::fill (sumIm.begin() + f * sumStride + first, sumIm.begin() + f * sumStride + end, 0.0f);
        }

    const int slot = (workNewestSlot + p) % numPartitions;
    const float* const xRe = channel.spectraRe.data() + slot * numBins + first;
    const float* const xIm = channel.spectraIm.data() + slot * numBins + first;
    const int offset = p * numBins + first;

    const auto& h0 = filters[filterIndex (channelIndex, 0)];
    if (filterCount == 2)
    {
        const auto& h1 = filters[filterIndex (channelIndex, 1)];
        const float* const h[] = { h0.re.data() + offset, h0.im.data() + offset,
                                   h1.re.data() + offset, h1.im.data() + offset };
        float* const sums[] = { sumRe.data() + first, sumIm.data() + first,
                                sumRe.data() + sumStride + first, sumIm.data() + sumStride + first };
        multiplyAccumulatePair (xRe, xIm, h, sums, n);
    }
    else
    {
        multiplyAccumulate (xRe, xIm, h0.re.data() + offset, h0.im.data() + offset,
                            sumRe.data() + first, sumIm.data() + first, n);
    }
}

//==================================================================================================
std::pair<int, int> FilterConvolver::locateStep (int step) const noexcept
{
    // The channel a step of the partition's work belongs to, and the step within that channel's.
    const int perChannel = mixing ? forwardSteps() : stepsPerChannel();
    const int channel = std::min (channelCount - 1, step / std::max (1, perChannel));
    return { channel, step - channel * perChannel };
}

std::pair<int, int> FilterConvolver::binRun (int run) const noexcept
{
    // Runs start on multiples of 8 bins; the last one takes the rest.
    const int first = (run * numBins / binRuns) & ~7;
    const int end = run + 1 == binRuns ? numBins : ((run + 1) * numBins / binRuns) & ~7;
    return { first, end };
}

void FilterConvolver::packSpectrum (const float* interleaved, float* target, int members, int member, int slot, int slots) const noexcept
{
    // One spectrum (of a filter partition, or of a channel's input for a ring slot) into the
    // packed layout of `members` spectra per block of 8 bins, as its member `member`.
    for (int run = 0; run < binRuns; ++run)
    {
        const auto [first, end] = binRun (run);
        const int length = paddedLength (end - first);
        float* const runStart = target + packedOffset (first, length, slot, slots, members);

        for (int k = first; k < end; k += 8)
        {
            float* const block = runStart + (size_t) ((k - first) * 2 * members + 16 * member);
            const float* const source = interleaved + 2 * k;
            if (k + 8 <= end)
            {
                for (int lane = 0; lane < 8; ++lane)
                {
                    block[lane] = source[2 * lane];
                    block[8 + lane] = source[2 * lane + 1];
                }
            }
            else
            {
                for (int lane = 0; lane < end - k; ++lane)
                {
                    block[lane] = source[2 * lane];
                    block[8 + lane] = source[2 * lane + 1];
                }
            }
        }
    }
}

int FilterConvolver::stepCost (int step) const noexcept
{
    if (isTransformStep (step))
        return transformCost;

    const auto [first, end] = binRun ((step - transformSteps) / std::max (1, numPartitions));
    return (mixing ? channelCount : 1) * filterCount * std::max (1, (end - first) / 64);
}

void FilterConvolver::startSpreadWork() noexcept
{
    workNewestSlot = newestSlot;
    workStep = 0;
    workSteps = totalSteps();
    workCostDone = 0;
    workCostTotal = costTotal;
}

void FilterConvolver::advanceSpreadWork (int samplesIntoPartition) noexcept
{
    if (workStep >= workSteps)
        return;

    // The work done keeps up with the samples received since the offset, and is complete when the
    // partition is: a step starts once the cost before it falls behind that share.
    // The work is due before the partition ends (by a sixteenth of a partition at least), so
    // that its last steps do not meet the end of the partition (where the next one starts) in
    // one call.
    int target = workCostTotal;
    if (samplesIntoPartition < partitionSize)
    {
        const auto span = (int64_t) (partitionSize - spreadDue - spreadOffset);
        const auto elapsed = (int64_t) std::clamp (samplesIntoPartition - spreadOffset, 0, (int) span);
        target = (int) ((elapsed * workCostTotal + span - 1) / span);
    }

    while (workStep < workSteps && workCostDone < target)
    {
        const auto [channel, step] = locateStep (workStep);
        if (transformsDeferred && ! deferredLastCall && samplesIntoPartition < partitionSize
             && isTransformStep (step))
        {
            deferredThisCall = true;
            break;
        }

        runChannelStep (channel, step, channels[channel].window.data() + (1 - currentWindow) * 2 * partitionSize, true);
        workCostDone += stepCost (step);
        ++workStep;
    }
}
