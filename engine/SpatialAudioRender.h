#pragma once

#include "engine/AlignedFloatBuffer.h"
#include "engine/PartitionedConvolution.h"
#include "engine/RenderDataBlock.h"
#include "engine/SoundFieldRotation.h"
#include "engine/SpectrumSlots.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

/** Renders a stereo (two-loudspeaker) input binaurally through one room and one binaural profile:
    each input is convolved with the room's early response in the spherical-harmonic (SH) domain,
    the SH sound field passes the rotation stage and is decoded to the two ears, and a binaural
    late tail driven by the sum of the inputs is added. Works on frames of 192 samples, so the
    output lags the input by one frame once render data are loaded; until then it passes through.
*/
class SpatialAudioRender
{
public:
    //==============================================================================
    /** A renderer of SH order N (3 or 5) for frames of frameSize samples (192) and 1 or 2 inputs,
        sized for the smallest room (2 early partitions, 1 late) until data
        are loaded. */
    SpatialAudioRender (int order, int frameSize, int inputCount);
    ~SpatialAudioRender();

    int getOrder() const noexcept { return (int) order; }
    int getFrameSize() const noexcept { return (int) frameSize; }
    int getChannelCount() const noexcept { return (int) channelCount; }
    int getChannelsInUse() const noexcept { return (int) channelsInUse; }
    int getEarlyPartitions() const noexcept { return early->getNumPartitions(); }
    int getLatePartitions() const noexcept { return late->getNumPartitions(); }
    bool isReady() const noexcept { return ready; }

    //==============================================================================
    /** Checks a room's and a profile's render data against this renderer and copies their filters.
        Fails (and leaves the renderer reset, not ready) when a block is missing or its checksum is
        wrong, when either is not the expected kind of render data or its counts do not fit (frame
        192, 257 early bins, 2 inputs and ears, at least 2 early partitions), or when the profile
        has fewer SH channels than this order needs. The convolutions are rebuilt when the SH
        channels in use or a partition count change, else they keep their histories. Allocates;
        never call it on a renderer the audio thread is using. */
    bool loadRenderData (const RenderDataBlock& room, const RenderDataBlock& profile);

    /** Rebuilds both convolutions for the partition counts (and the SH channels in use). */
    void configureConvolution (int earlyPartitions, int latePartitions);

    //==============================================================================
    /** Renders numSamples samples of 1 or 2 channels (the buffers may be the same). Not ready: the
        input is copied through unchanged. Ready: one channel feeds both inputs and only output 0
        is written; any other channel count reads and writes nothing. No allocation, lock or
        system call. */
    void process (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept;

    /** Zeroes the input, output and sum frames; readiness, filters and histories stay. */
    void clearBuffers() noexcept;

    /** Zeroes the frames and both convolutions' histories: the renderer plays on from silence at
        its place in the frame; readiness and filters stay. No allocation. */
    void clearHistories() noexcept;

    /** As clearHistories(), rewriting the histories only when the renderer has rendered a
        signal since they were last silenced. */
    void restartHistories() noexcept;

    /** Returns up to `budget` floats of the histories to silence (the budget shrinks by what is
        cleared), from where the last share stopped; true once all are silent, as after
        clearHistories() (and restartHistories() then only resets the counters). Never while
        process runs. */
    bool silenceShare (size_t& budget) noexcept;

    /** Not ready; both convolutions cleared (filters kept) and the frames zeroed. */
    void reset() noexcept;

    /** Runs up to numSamples of the input (silence, say) through a ready renderer as the next call
        would, without completing the frame, so that the memory and code of that call are in this
        thread's caches; the renderer then plays on exactly as it would have (the work of the
        frame that the run did is done early). The outputs receive what process would write.
        No allocation; never while process runs. */
    void warmUp (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept;

    //==============================================================================
    /** The rotation drive's parameters (yaw, pitch, roll, in degrees). The drive itself is off, so
        the rotation stage keeps its angles at 0. */
    void setRotationOffset (float yaw, float pitch, float roll) noexcept;
    void setRotationSpeed (float yaw, float pitch, float roll) noexcept;
    void setRotationStep (float yaw, float pitch, float roll) noexcept;

private:
    //==============================================================================
    static constexpr int laneCount = 2;
    static constexpr int earlyMargin = 128;

    void processFrame() noexcept;
    void processEarly() noexcept;
    void advanceOlderTerms() noexcept;
    int getDecodeSteps() const noexcept;
    void decodeOlderField (int firstStep, int endStep) noexcept;
    void combineNewestFilters() noexcept;
    void driveRotation() noexcept;
    void clearFrames() noexcept;
    void listHistories (StepwiseSilence& silence) noexcept;
    void restartCounters() noexcept;
    int olderTermsDueAt (uint32_t place) const noexcept;
    void copyRoomFilters (const RenderDataBlock::RoomData& room) noexcept;
    void copyDecoderFilters (const RenderDataBlock::DecoderData& decoder) noexcept;

    //==============================================================================
    AlignedFloatBuffer inputFrames[laneCount], outputFrames[laneCount], sumFrames[laneCount];
    uint32_t frameSize, order, channelCount, channelsInUse, inputCount;
    uint32_t position = 0;
    int olderTermsDone = 0;   // units of the next frame's older early terms, then of their decoding, done

    std::unique_ptr<PartitionedConvolution> early, late;
    SoundFieldRotation rotation;
    std::unique_ptr<SpectrumSlots> decoderFilters[laneCount];
    std::unique_ptr<SpectrumSlots> earSpectra;
    // Partition 0's filter of each input through each ear's decoder filters (rotation at rest).
    std::unique_ptr<SpectrumSlots> newestDecoders;
    std::vector<float*> earRows, newestDecoderRows;
    std::vector<const float*> fieldRows, olderFieldRows, decoderRows, newestRows, newestFilterRows;

    struct RotationDrive
    {
        float angles[3] {}, offsets[3] {}, speeds[3] {}, steps[3] {};
        bool on = false;
        int32_t frameCounter = 1;
    };
    RotationDrive drive;

    bool ready = false;
    bool historiesSilent = true;   // nothing but silence rendered since the histories were last silenced
    StepwiseSilence silence;       // how far silenceShare has gone

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpatialAudioRender)
};
