/*
 * Implements a two-lane, uniformly partitioned overlap-save convolver in the frequency domain. The
 * constructor allocates every buffer and builds fixed arrays of row pointers into the filter,
 * accumulator and history slots, so the multiply-accumulate calls only index into them. Callers
 * build convolutions from transformIntoHistory, convolveLanes or its split form (every unit of
 * accumulateOlderTerms, then addNewestTerms), and inverseTransform. processSummedFrame runs a late
 * tail itself: it copies output, stores input and leaves work pending. That work is run by
 * advanceSummedWork or by the next frame, as partition products spread over the block and a
 * completion split into transform passes.
 */
#include "engine/PartitionedConvolution.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Each size is clamped to at least 1, and the transform to at least 4, so zero or negative
// arguments still give nonempty buffers. historyRows holds laneCount × partitionCount rows, the
// full term count of convolveLanes.
PartitionedConvolution::PartitionedConvolution (int numBlocks, int numPartitions, int block, int transform,
                                                int channels, int historyLanes)
    : blockCount ((uint32_t) std::max (numBlocks, 1)),
      blockLength ((uint32_t) std::max (block, 1)),
      transformSize ((uint32_t) std::max (transform, 4)),
      partitionCount ((uint32_t) std::max (numPartitions, 1)),
      channelsPerSlot ((uint32_t) std::max (channels, 1)),
      fft ((int) transformSize),
      transformInput (transformSize),
      interleavedSpectrum (transformSize + 2),
      historyRows ((size_t) laneCount * partitionCount)
{
    const auto bins = getNumBins();
    for (int lane = 0; lane < laneCount; ++lane)
    {
        inputBuffers[lane] = AlignedFloatBuffer ((size_t) blockCount * transformSize / 2);
        transformOutputs[lane] = AlignedFloatBuffer (transformSize);
        accumulators[lane] = std::make_unique<SpectrumSlots> (bins, 1, (int) channelsPerSlot);
        filters[lane] = std::make_unique<SpectrumSlots> (bins, (int) partitionCount, (int) channelsPerSlot);
        // Only lanes below historyLanes get partitionCount history slots; the other lanes get
        // none.
        histories[lane] = std::make_unique<SpectrumSlots> (bins, lane < historyLanes ? (int) partitionCount : 0, 1);
    }

    for (int lane = 0; lane < laneCount; ++lane)
    {
        // laneAccumulators holds channel 0 of each lane's accumulator, the outputs of
        // accumulateSharedHistory. accumulatorRows[lane] holds every channel of that lane's
        // accumulator.
        laneAccumulators.push_back (accumulators[lane]->getSpectrum (0, 0));
        for (uint32_t channel = 0; channel < channelsPerSlot; ++channel)
            accumulatorRows[lane].push_back (accumulators[lane]->getSpectrum (0, (int) channel));
        // laneFilterRows is ordered by lane, then partition, then channel, so term t = lane ×
        // partitionCount + p starts at row t × channelsPerSlot. With 3 partitions and 2 channels,
        // lane 1, partition 2, channel 1 is row (3 + 2) × 2 + 1 = 11.
        for (uint32_t p = 0; p < partitionCount; ++p)
            for (uint32_t channel = 0; channel < channelsPerSlot; ++channel)
                laneFilterRows.push_back (filters[lane]->getSpectrum ((int) p, (int) channel));
    }
    // Ordered by partition first, with one row per lane (channel 0 only), so partition p's rows
    // start at p × laneCount.
    for (uint32_t p = 0; p < partitionCount; ++p)
        for (int lane = 0; lane < laneCount; ++lane)
            sharedHistoryFilterRows.push_back (filters[lane]->getSpectrum ((int) p, 0));

    // Older term t = lane × (partitions - 1) + p - 1; partition 0's term t = lane.
    for (uint32_t first = 0; first < channelsPerSlot; first += groupSize)
    {
        // Each group starts where the previous group ends. With 6 channels, 2 lanes and 3
        // partitions, the groups hold 4 and 2 channels, and the second starts at 2 × 2 × 4 = 16.
        olderGroupStart.push_back (olderFilterRows.size());
        const auto size = std::min (groupSize, channelsPerSlot - first);
        for (int lane = 0; lane < laneCount; ++lane)
            for (uint32_t p = 1; p < partitionCount; ++p)
                for (uint32_t channel = first; channel < first + size; ++channel)
                    olderFilterRows.push_back (filters[lane]->getSpectrum ((int) p, (int) channel));
    }
    for (int lane = 0; lane < laneCount; ++lane)
        for (uint32_t channel = 0; channel < channelsPerSlot; ++channel)
            newestFilterRows.push_back (filters[lane]->getSpectrum (0, (int) channel));
}

void PartitionedConvolution::clear() noexcept
{
    // The filters are not listed, so they survive a clear.
    StepwiseSilence::clearAll ([this] (StepwiseSilence& whole) { listHistories (whole); });
    returnToStart();
}

void PartitionedConvolution::listHistories (StepwiseSilence& silence) noexcept
{
    silence.add (transformInput.data(), transformInput.size());
    silence.add (interleavedSpectrum.data(), interleavedSpectrum.size());

    for (int lane = 0; lane < laneCount; ++lane)
    {
        silence.add (inputBuffers[lane].data(), inputBuffers[lane].size());
        silence.add (transformOutputs[lane].data(), transformOutputs[lane].size());
        accumulators[lane]->listValues (silence);
        histories[lane]->listValues (silence);
    }
}

void PartitionedConvolution::returnToStart() noexcept
{
    // Pending summed work would only add products of what is silent now.
    completionPending = false;
    summedSteps = summedStepsDone = 0;
    position = 0;
}

//==============================================================================
void PartitionedConvolution::transformIntoHistory (int historyLane, const float* input) noexcept
{
    // Only slot 0 is overwritten, by way of the interleavedSpectrum scratch, which splitComplex
    // unpacks into the slot's padded layout.
    auto& history = *histories[(size_t) historyLane];
    fft.forward (input, interleavedSpectrum.data());
    SpectrumSlots::splitComplex (interleavedSpectrum.data(), history.getSpectrum (0, 0), history.getPaddedBins(), getNumBins());
}

void PartitionedConvolution::convolveLanes (int numLanes, int accumulatorLane) noexcept
{
    const auto lanes = std::clamp (numLanes, 0, laneCount);
    // Lane l's slot p goes to row l × partitionCount + p, matching laneFilterRows. A numLanes of 0
    // or less gives zero terms.
    for (int lane = 0; lane < lanes; ++lane)
        for (uint32_t p = 0; p < partitionCount; ++p)
            historyRows[(size_t) lane * partitionCount + p] = histories[(size_t) lane]->getSpectrum ((int) p, 0);

    // Term t = lane × partitions + p; its filter rows for the channels follow each other.
    auto& accumulator = *accumulators[(size_t) accumulatorLane];
    // The false flag makes each channel's sum start afresh instead of adding, so no prior clear is
    // needed.
    SpectrumSlots::multiplyAccumulate (accumulatorRows[(size_t) accumulatorLane].data(), (int) channelsPerSlot,
                                       historyRows.data(), laneFilterRows.data(), lanes * (int) partitionCount,
                                       accumulator.getPaddedBins(), false);
}

int PartitionedConvolution::getOlderTermUnits (int numLanes) const noexcept
{
    const auto terms = std::clamp (numLanes, 0, laneCount) * ((int) partitionCount - 1);
    // Terms go two per unit, and a group's last unit holds one when the count is odd. With 2
    // lanes, 4 partitions and 6 channels there are 6 older terms, 3 pairs and 2 groups, so 6
    // units.
    return (int) olderGroupStart.size() * ((terms + 1) / 2);
}

void PartitionedConvolution::accumulateOlderTerms (int numLanes, int accumulatorLane, int firstUnit, int endUnit) noexcept
{
    const auto lanes = std::clamp (numLanes, 0, laneCount);
    const auto older = (int) partitionCount - 1;
    const auto terms = lanes * older;
    const auto pairs = (terms + 1) / 2;
    if (pairs == 0 || firstUnit >= endUnit)
        return;

    for (int lane = 0; lane < lanes; ++lane)
        for (int p = 1; p <= older; ++p)
            historyRows[(size_t) (lane * older + p - 1)] = histories[(size_t) lane]->getSpectrum (p, 0);

    auto& accumulator = *accumulators[(size_t) accumulatorLane];
    for (int unit = firstUnit; unit < endUnit; ++unit)
    {
        // Units run group by group, unit u being pair u mod pairs of group u / pairs. Running them
        // in increasing order does each group's pair 0, which overwrites, before its pairs that
        // add.
        const auto group = (size_t) (unit / pairs);
        const auto pair = unit % pairs;
        const auto first = (uint32_t) group * groupSize;
        const auto size = (int) std::min (groupSize, channelsPerSlot - first);
        // With 5 terms, pair 2 takes min (2, 5 - 4) = 1 term.
        const auto count = std::min (2, terms - 2 * pair);

        // A group's filter rows are ordered by term, with size rows per term, so pair k starts 2k
        // × size rows past the group's start.
        SpectrumSlots::multiplyAccumulate (accumulatorRows[(size_t) accumulatorLane].data() + first, size,
                                           historyRows.data() + 2 * pair,
                                           olderFilterRows.data() + olderGroupStart[group] + (size_t) (2 * pair * size),
                                           count, accumulator.getPaddedBins(), pair > 0);
    }
}

void PartitionedConvolution::addNewestTerms (int numLanes, int accumulatorLane) noexcept
{
    const auto lanes = std::clamp (numLanes, 0, laneCount);
    for (int lane = 0; lane < lanes; ++lane)
        historyRows[(size_t) lane] = histories[(size_t) lane]->getSpectrum (0, 0);

    auto& accumulator = *accumulators[(size_t) accumulatorLane];
    // With a single partition there are no older terms, so the false flag starts the sum afresh.
    // Otherwise this adds onto the older terms' sum.
    SpectrumSlots::multiplyAccumulate (accumulatorRows[(size_t) accumulatorLane].data(), (int) channelsPerSlot,
                                       historyRows.data(), newestFilterRows.data(), lanes,
                                       accumulator.getPaddedBins(), partitionCount > 1);
}

void PartitionedConvolution::accumulateSharedHistory (int firstPartition, int endPartition) noexcept
{
    const auto count = endPartition - firstPartition;
    if (count <= 0)
        return;

    for (int t = 0; t < count; ++t)
        historyRows[(size_t) t] = histories[0]->getSpectrum (firstPartition + t, 0);

    SpectrumSlots::multiplyAccumulate (laneAccumulators.data(), laneCount, historyRows.data(),
                                       sharedHistoryFilterRows.data() + (size_t) firstPartition * laneCount, count,
                                       accumulators[0]->getPaddedBins(), true);
}

void PartitionedConvolution::inverseTransform (const float* spectrum, int outputLane) noexcept
{
    // Accumulator 0's padding is taken as the spectrum's layout. interleavedSpectrum is the same
    // scratch that the stepped forward transform in runSummedStep keeps its partial result in.
    SpectrumSlots::interleaveComplex (spectrum, interleavedSpectrum.data(), accumulators[0]->getPaddedBins(), getNumBins());
    fft.inverse (interleavedSpectrum.data(), transformOutputs[(size_t) outputLane].data());
}

//==============================================================================
void PartitionedConvolution::processSummedFrame (const float* input0, const float* input1, float* output0,
                                                 float* output1, int frameSize) noexcept
{
    // Work left pending runs first, so a finished block's inverse transforms are in
    // transformOutputs before this frame copies from them.
    finishSummedWork();

    const auto half = (size_t) transformSize / 2;
    const auto count = (size_t) frameSize;
    const float* const inputs[laneCount] = { input0, input1 };
    float* const outputs[laneCount] = { output0, output1 };

    for (int lane = 0; lane < laneCount; ++lane)
    {
        // In overlap-save only the second half of each inverse transform is valid output; it is
        // read in step with the input position.
        std::memcpy (outputs[lane], transformOutputs[lane].data() + half + position, count * sizeof (float));

        // At the start of a block the last half-transform of input moves to the front; the
        // block is written after it, and the rest of the buffer stays zero.
        float* const buffer = inputBuffers[lane].data();
        if (position == 0)
            std::memmove (buffer, buffer + blockLength, half * sizeof (float));
        // With transformSize 1024, block length 512 and frameSize 128, frames land at 512, 640,
        // 768 and 896, after the memmove put the previous block in front.
        std::memcpy (buffer + half + position, inputs[lane], count * sizeof (float));
    }

    position += (uint32_t) frameSize;
    // A new frame's pending steps count from zero; advanceSummedWork resumes from summedStepsDone.
    summedStepsDone = 0;

    if (position >= blockLength)
    {
        // The block's input is summed now, before the next frame moves the buffers.
        position = 0;
        const auto* const buffer0 = inputBuffers[0].data();
        const auto* const buffer1 = inputBuffers[1].data();
        float* const sum = transformInput.data();
        for (uint32_t i = 0; i < transformSize; ++i)
            sum[i] = buffer0[i] + buffer1[i];

        completionPending = true;
        // If fft.getStepCount() were 3, a completion would take (2 + 1) × 3 + 1 = 10 steps.
        summedSteps = getCompletionSteps();
        return;
    }

    if (nextPartition < 0)
    {
        summedSteps = 0;
        return;
    }

    // One frame per block carries the completion, so the others share partitions 1 and up. With
    // block 512, frames of 128 and 10 partitions, 3 frames take ceil (10 / 3) = 4 each: [1, 5),
    // [5, 9), [9, 10).
    const auto framesBetween = std::max ((int) (blockLength / (uint32_t) frameSize) - 1, 1);
    const auto perFrame = (int) std::ceil ((float) partitionCount / (float) framesBetween);
    chunkEnd = std::min (nextPartition + perFrame, (int) partitionCount);
    // Two partitions per step, rounded up, so [9, 10) is one step.
    summedSteps = (chunkEnd - nextPartition + 1) / 2;
}

void PartitionedConvolution::advanceSummedWork (int endStep) noexcept
{
    // summedStepsDone only grows, so no step runs twice, and an endStep past summedSteps is
    // clamped.
    for (const auto end = std::min (endStep, summedSteps); summedStepsDone < end; ++summedStepsDone)
        runSummedStep();
}

void PartitionedConvolution::runSummedStep() noexcept
{
    if (! completionPending)
    {
        // Pairs of partitions from the start of the chunk, as one call over the chunk takes them.
        const auto end = std::min (nextPartition + 2, chunkEnd);
        accumulateSharedHistory (nextPartition, end);
        // After the last partition, -1 makes the block's remaining frames schedule nothing until
        // its completion.
        nextPartition = end >= (int) partitionCount ? -1 : end;
        return;
    }

    // The block's completion, a transform pass at a time: the forward transform of the summed
    // input into the history, partition 0's products, then each lane's inverse transform.
    const auto passes = fft.getStepCount();
    const auto step = summedStepsDone;
    if (step < passes)
    {
        fft.forwardStep (transformInput.data(), interleavedSpectrum.data(), step);
        // Only the last pass leaves a finished spectrum, so the split into history slot 0 waits
        // for it.
        if (step + 1 == passes)
        {
            auto& history = *histories[0];
            SpectrumSlots::splitComplex (interleavedSpectrum.data(), history.getSpectrum (0, 0),
                                         history.getPaddedBins(), getNumBins());
        }
        return;
    }

    if (step == passes)
    {
        // Partition 0 pairs the just-transformed input with each lane's slot-0 filter. This
        // completes the sums that partitions 1 and up built during the block.
        accumulateSharedHistory (0, 1);
        return;
    }

    // The steps after partition 0 go lane by lane. With 3 passes, steps 4 to 6 are lane 0 and
    // steps 7 to 9 are lane 1, since (7 - 3 - 1) / 3 = 1.
    const auto lane = (step - passes - 1) / passes;
    const auto pass = (step - passes - 1) % passes;
    // Each lane is interleaved on its first pass, so lane 1 reuses interleavedSpectrum only after
    // lane 0's passes end.
    if (pass == 0)
        SpectrumSlots::interleaveComplex (accumulators[(size_t) lane]->getSpectrum (0, 0), interleavedSpectrum.data(),
                                          accumulators[0]->getPaddedBins(), getNumBins());
    fft.inverseStep (interleavedSpectrum.data(), transformOutputs[(size_t) lane].data(), pass);

    if (lane + 1 == laneCount && pass + 1 == passes)
    {
        // The accumulators restart from zero for the next block. The rotation makes the oldest
        // slot slot 0, ready for the next forward transform, and accumulation resumes at partition
        // 1.
        for (int l = 0; l < laneCount; ++l)
            accumulators[l]->clear();
        histories[0]->rotate();
        nextPartition = 1;
        completionPending = false;
    }
}
