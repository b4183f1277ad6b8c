#pragma once

#include "engine/AlignedFloatBuffer.h"
#include "engine/RealFFT.h"
#include "engine/SpectrumSlots.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

/** One uniformly partitioned overlap-save convolver with two lanes: per lane an input buffer, a
    transform output, an accumulator, a filter set of `partitionCount` slots and (for the lanes in
    use) an input-spectrum history, plus the real FFT of the transform size. It provides the steps
    the renderer composes its early and late convolutions from, and runs a whole late tail driven
    by the sum of both lanes. Everything is allocated when built; nothing while audio runs.
*/
class PartitionedConvolution
{
public:
    //==============================================================================
    static constexpr int laneCount = 2;

    /** blockCount blocks of transformSize / 2 samples make each lane's input buffer; the filters
        hold channelsPerSlot spectra per partition; historyLanes (1 or 2) lanes keep input spectra. */
    PartitionedConvolution (int blockCount, int partitionCount, int blockLength, int transformSize,
                            int channelsPerSlot, int historyLanes);
    ~PartitionedConvolution() = default;

    int getBlockCount() const noexcept { return (int) blockCount; }
    int getBlockLength() const noexcept { return (int) blockLength; }
    int getTransformSize() const noexcept { return (int) transformSize; }
    int getHalfTransformSize() const noexcept { return (int) transformSize / 2; }
    int getNumBins() const noexcept { return (int) transformSize / 2 + 1; }
    int getNumPartitions() const noexcept { return (int) partitionCount; }
    int getChannelsPerSlot() const noexcept { return (int) channelsPerSlot; }

    /** Samples of the current block already taken. */
    int getPosition() const noexcept { return (int) position; }

    //==============================================================================
    /** Back to silence: position 0, input buffers, transform outputs, accumulators and histories
        zeroed; the filters stay. */
    void clear() noexcept;

    /** Names every buffer that clear() zeroes, for a silence made in steps. */
    void listHistories (StepwiseSilence& silence) noexcept;

    /** The rest of clear() once the buffers listHistories() names are silent: position 0 and no
        pending work. */
    void returnToStart() noexcept;

    float* getInputBuffer (int lane) noexcept { return inputBuffers[(size_t) lane].data(); }
    const float* getTransformOutput (int lane) const noexcept { return transformOutputs[(size_t) lane].data(); }
    SpectrumSlots& getFilters (int lane) noexcept { return *filters[(size_t) lane]; }
    const SpectrumSlots& getFilters (int lane) const noexcept { return *filters[(size_t) lane]; }
    SpectrumSlots& getHistory (int lane) noexcept { return *histories[(size_t) lane]; }
    SpectrumSlots& getAccumulator (int lane) noexcept { return *accumulators[(size_t) lane]; }

    //==============================================================================
    /** Forward transform of the first transformSize samples of `input` into slot 0 of the lane's
        history. */
    void transformIntoHistory (int historyLane, const float* input) noexcept;

    /** For every channel s: accumulator [s] = Σ history l slot p × filters l slot p [s] over the
        lanes l below numLanes and all partitions p: the whole convolution of the newest block. */
    void convolveLanes (int numLanes, int accumulatorLane) noexcept;

    /** convolveLanes in two parts, so that the first can be spread over the calls of a block:
        the terms of the partitions p ≥ 1 (whose history is known a block ahead) in units of up to
        four channels and two terms, then those of partition 0 once the newest block has been
        transformed. The units of the older terms for numLanes lanes: */
    int getOlderTermUnits (int numLanes) const noexcept;

    /** Units [firstUnit, endUnit) of the older terms into the accumulator lane; unit 0 of each
        group of channels starts it from zero. */
    void accumulateOlderTerms (int numLanes, int accumulatorLane, int firstUnit, int endUnit) noexcept;

    /** Adds the terms of partition 0 (after all units of the older terms). */
    void addNewestTerms (int numLanes, int accumulatorLane) noexcept;

    /** For each lane e: accumulator e += Σ history 0 slot p × filters e slot p over the partitions
        p from firstPartition to endPartition - 1 (one channel per slot): one input, a filter per
        output lane. */
    void accumulateSharedHistory (int firstPartition, int endPartition) noexcept;

    /** Inverse transform of a split spectrum of getNumBins() bins (padded like the slots) into the
        lane's transform output. */
    void inverseTransform (const float* spectrum, int outputLane) noexcept;

    /** Moves the lane's history on by one block: the oldest slot becomes slot 0. */
    void rotateHistory (int historyLane) noexcept { histories[(size_t) historyLane]->rotate(); }

    //==============================================================================
    /** One frame of a late tail whose input is the sum of the two input frames and whose filter
        sets are per output lane (one channel per slot, one history lane):

        - outputs [e] receive the frameSize samples of the lane's transform output from
          transformSize / 2 + position: the tail for this frame's place in the block;
        - the input frames are written at transformSize / 2 + position (at position 0 the buffers
          first move down by one block) and the position advances;
        - when the block is complete: forward transform of the summed buffers into the history,
          partition 0 completes each lane's accumulated sum, which is transformed back; the history
          rotates and the next block's accumulation starts at partition 1;
        - otherwise the next ceil (partitions / (frames per block - 1)) partitions are accumulated,
          so that the products of a block are spread over the frames between its transforms.

        Those last two are left pending: none of them is needed before the next frame's outputs,
        so the caller may run them in steps (advanceSummedWork) while the next frame comes in;
        whatever is left runs at the start of the next call, before its outputs are read.

        frameSize must divide the block length. */
    void processSummedFrame (const float* input0, const float* input1, float* output0, float* output1,
                             int frameSize) noexcept;

    /** The steps of the work the last processSummedFrame left pending (done ones included). */
    int getSummedSteps() const noexcept { return summedSteps; }

    /** Runs the pending steps up to endStep (of getSummedSteps()); each step is either a part of
        a block's completion (a pass of the forward transform; partition 0's products; a pass of
        either lane's inverse transform) or up to two partitions' products. */
    void advanceSummedWork (int endStep) noexcept;

    /** Runs every pending step. */
    void finishSummedWork() noexcept { advanceSummedWork (summedSteps); }

private:
    //==============================================================================
    void runSummedStep() noexcept;
    int getCompletionSteps() const noexcept { return (laneCount + 1) * fft.getStepCount() + 1; }

    static constexpr uint32_t groupSize = 4;

    uint32_t blockCount, blockLength, transformSize, partitionCount, channelsPerSlot;
    uint32_t position = 0;
    int nextPartition = 1;
    // Pending work of the summed tail: a block's completion (getCompletionSteps()) or the partitions
    // [nextPartition, chunkEnd) in pairs.
    bool completionPending = false;
    int chunkEnd = 0, summedSteps = 0, summedStepsDone = 0;

    RealFFT fft;
    AlignedFloatBuffer inputBuffers[laneCount], transformOutputs[laneCount];
    AlignedFloatBuffer transformInput, interleavedSpectrum;
    std::unique_ptr<SpectrumSlots> accumulators[laneCount], histories[laneCount], filters[laneCount];
    // Rows for the multiply-accumulate loop: fixed ones made when built, history rows per call.
    std::vector<float*> accumulatorRows[laneCount], laneAccumulators;
    std::vector<const float*> laneFilterRows, sharedHistoryFilterRows, historyRows;
    // Filter rows of the split form: per group of up to four channels the older terms' rows
    // (term-major, a row per channel of the group), and partition 0's rows (term-major).
    std::vector<const float*> olderFilterRows, newestFilterRows;
    std::vector<size_t> olderGroupStart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PartitionedConvolution)
};
