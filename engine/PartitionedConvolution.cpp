#include "engine/PartitionedConvolution.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
      firstTerms ((size_t) laneCount * partitionCount),
      secondTerms ((size_t) laneCount * partitionCount),
      filterTerms ((size_t) laneCount * partitionCount)
{
    const auto bins = getNumBins();
    for (int lane = 0; lane < laneCount; ++lane)
    {
        inputBuffers[lane] = AlignedFloatBuffer ((size_t) blockCount * transformSize / 2);
        transformOutputs[lane] = AlignedFloatBuffer (transformSize);
        accumulators[lane] = std::make_unique<SpectrumSlots> (bins, 1, (int) channelsPerSlot);
        filters[lane] = std::make_unique<SpectrumSlots> (bins, (int) partitionCount, (int) channelsPerSlot);
        histories[lane] = std::make_unique<SpectrumSlots> (bins, lane < historyLanes ? (int) partitionCount : 0, 1);
    }
}

void PartitionedConvolution::clear() noexcept
{
    position = 0;
    transformInput.clear();
    interleavedSpectrum.clear();
    for (int lane = 0; lane < laneCount; ++lane)
    {
        inputBuffers[lane].clear();
        transformOutputs[lane].clear();
        accumulators[lane]->clear();
        histories[lane]->clear();
    }
}

//==============================================================================
void PartitionedConvolution::transformIntoHistory (int historyLane, const float* input) noexcept
{
    auto& history = *histories[(size_t) historyLane];
    fft.forward (input, interleavedSpectrum.data());
    SpectrumSlots::splitComplex (interleavedSpectrum.data(), history.getSpectrum (0, 0), history.getPaddedBins(), getNumBins());
}

void PartitionedConvolution::multiplyAccumulate (int historyLane, int filterLane, int accumulatorLane,
                                                 int firstPartition, int endPartition) noexcept
{
    const auto count = endPartition - firstPartition;
    if (count <= 0)
        return;

    for (int t = 0; t < count; ++t)
    {
        firstTerms[(size_t) t] = histories[(size_t) historyLane]->getSpectrum (firstPartition + t, 0);
        filterTerms[(size_t) t] = filters[(size_t) filterLane]->getSpectrum (firstPartition + t, 0);
    }
    accumulateTerms (accumulatorLane, count, true);
}

void PartitionedConvolution::convolveLanes (int numLanes, int accumulatorLane) noexcept
{
    int count = 0;
    for (int lane = 0; lane < std::min (numLanes, (int) laneCount); ++lane)
    {
        for (uint32_t p = 0; p < partitionCount; ++p, ++count)
        {
            firstTerms[(size_t) count] = histories[(size_t) lane]->getSpectrum ((int) p, 0);
            filterTerms[(size_t) count] = filters[(size_t) lane]->getSpectrum ((int) p, 0);
        }
    }
    accumulateTerms (accumulatorLane, count, false);
}

void PartitionedConvolution::accumulateTerms (int accumulatorLane, int count, bool adding) noexcept
{
    // The history terms are shared by every channel; the filter terms move on by one channel.
    auto& accumulator = *accumulators[(size_t) accumulatorLane];
    const auto stride = accumulator.getChannelStride();

    for (uint32_t channel = 0; channel < channelsPerSlot; ++channel)
    {
        for (int t = 0; t < count; ++t)
            secondTerms[(size_t) t] = filterTerms[(size_t) t] + channel * stride;

        SpectrumSlots::multiplyAccumulate (accumulator.getSpectrum (0, (int) channel), firstTerms.data(),
                                           secondTerms.data(), count, accumulator.getPaddedBins(), adding);
    }
}

void PartitionedConvolution::inverseTransform (const float* spectrum, int outputLane) noexcept
{
    SpectrumSlots::interleaveComplex (spectrum, interleavedSpectrum.data(), accumulators[0]->getPaddedBins(), getNumBins());
    fft.inverse (interleavedSpectrum.data(), transformOutputs[(size_t) outputLane].data());
}

//==============================================================================
void PartitionedConvolution::processSummedFrame (const float* input0, const float* input1, float* output0,
                                                 float* output1, int frameSize) noexcept
{
    const auto half = (size_t) transformSize / 2;
    const auto count = (size_t) frameSize;
    const float* const inputs[laneCount] = { input0, input1 };
    float* const outputs[laneCount] = { output0, output1 };

    for (int lane = 0; lane < laneCount; ++lane)
    {
        std::memcpy (outputs[lane], transformOutputs[lane].data() + half + position, count * sizeof (float));

        // At the start of a block the last half-transform of input moves to the front; the
        // block is written after it, and the rest of the buffer stays zero.
        float* const buffer = inputBuffers[lane].data();
        if (position == 0)
            std::memmove (buffer, buffer + blockLength, half * sizeof (float));
        std::memcpy (buffer + half + position, inputs[lane], count * sizeof (float));
    }

    position += (uint32_t) frameSize;

    if (position >= blockLength)
    {
        completeSummedBlock();
        return;
    }

    if (nextPartition < 0)
        return;

    const auto framesBetween = std::max ((int) (blockLength / (uint32_t) frameSize) - 1, 1);
    const auto perFrame = (int) std::ceil ((float) partitionCount / (float) framesBetween);
    const auto end = std::min (nextPartition + perFrame, (int) partitionCount);

    for (int lane = 0; lane < laneCount; ++lane)
        multiplyAccumulate (0, lane, lane, nextPartition, end);

    nextPartition = end >= (int) partitionCount ? -1 : end;
}

void PartitionedConvolution::completeSummedBlock() noexcept
{
    position = 0;

    const auto* const buffer0 = inputBuffers[0].data();
    const auto* const buffer1 = inputBuffers[1].data();
    float* const sum = transformInput.data();
    for (uint32_t i = 0; i < transformSize; ++i)
        sum[i] = buffer0[i] + buffer1[i];
    transformIntoHistory (0, sum);

    for (int lane = 0; lane < laneCount; ++lane)
    {
        multiplyAccumulate (0, lane, lane, 0, 1);
        inverseTransform (accumulators[lane]->getSpectrum (0, 0), lane);
        accumulators[lane]->clear();
    }

    histories[0]->rotate();
    nextPartition = 1;
}
