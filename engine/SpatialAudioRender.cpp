#include "engine/SpatialAudioRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    /** Half the late transform: the block length itself when it is a power of two, else the next
        power of two above it. */
    int lateHalfSize (int lateBlockLength) noexcept
    {
        if ((lateBlockLength & (lateBlockLength - 1)) == 0)
            return lateBlockLength;
        return 1 << (int) std::ceil (std::log2 ((double) lateBlockLength));
    }
}

//==============================================================================
SpatialAudioRender::SpatialAudioRender (int shOrder, int frameLength, int inputs)
    : frameSize ((uint32_t) std::max (frameLength, 1)),
      order ((uint32_t) std::max (shOrder, 0)),
      channelCount ((order + 1) * (order + 1)),
      channelsInUse (channelCount),
      inputCount ((uint32_t) std::clamp (inputs, 1, laneCount)),
      rotation ((int) order)
{
    for (int lane = 0; lane < laneCount; ++lane)
    {
        inputFrames[lane] = AlignedFloatBuffer (frameSize);
        outputFrames[lane] = AlignedFloatBuffer (frameSize);
        sumFrames[lane] = AlignedFloatBuffer (frameSize);
    }

    // The smallest convolutions a room may have: a room's load sizes them for its own partitions
    // (on the loading thread), so an instance that never renders one never pays for a long room.
    configureConvolution ((int) RenderDataBlock::minimumEarlyPartitions, 1);

    const auto bins = early->getNumBins();
    earSpectra = std::make_unique<SpectrumSlots> (bins, 1, laneCount);
    for (int ear = 0; ear < laneCount; ++ear)
    {
        decoderFilters[ear] = std::make_unique<SpectrumSlots> (bins, 1, (int) channelCount);
        earRows.push_back (earSpectra->getSpectrum (0, ear));
    }

    // Decoding term s: the rotated field's channel s with each ear's filter for it.
    for (uint32_t channel = 0; channel < channelCount; ++channel)
        for (int ear = 0; ear < laneCount; ++ear)
            decoderRows.push_back (decoderFilters[ear]->getSpectrum (0, (int) channel));

    // Newest term of input l: its spectrum with the combined filter of each ear.
    newestDecoders = std::make_unique<SpectrumSlots> (bins, 1, laneCount * laneCount);
    for (int lane = 0; lane < laneCount; ++lane)
        for (int ear = 0; ear < laneCount; ++ear)
            newestDecoderRows.push_back (newestDecoders->getSpectrum (0, lane * laneCount + ear));
    newestRows.resize (laneCount);
}

SpatialAudioRender::~SpatialAudioRender() = default;

void SpatialAudioRender::configureConvolution (int earlyPartitions, int latePartitions)
{
    const auto transform = (int) (2 * frameSize + earlyMargin);
    const auto blocks = (transform + (int) frameSize - 1) / (int) frameSize;
    early = std::make_unique<PartitionedConvolution> (blocks, earlyPartitions, (int) frameSize, transform,
                                                      (int) channelsInUse, laneCount);

    olderTermsDone = 0;
    silence.forget();

    const auto lateBlock = std::max (earlyPartitions, 1) * (int) frameSize;
    late = std::make_unique<PartitionedConvolution> (2, latePartitions, lateBlock, 2 * lateHalfSize (lateBlock), 1, 1);

    // The rotated sound field that the decoder filters turn into the ear spectra.
    fieldRows.resize (channelsInUse);
    olderFieldRows.resize (channelsInUse);
    for (uint32_t channel = 0; channel < channelsInUse; ++channel)
    {
        fieldRows[channel] = early->getAccumulator (1).getSpectrum (0, (int) channel);
        olderFieldRows[channel] = early->getAccumulator (0).getSpectrum (0, (int) channel);
    }
}

//==============================================================================
bool SpatialAudioRender::loadRenderData (const RenderDataBlock& room, const RenderDataBlock& profile)
{
    // Every check comes before anything is changed, so that a refused pair leaves no half-copied
    // filters behind.
    RenderDataBlock::RoomData roomData;
    RenderDataBlock::DecoderData decoderData;

    const bool valid = room.getData() != nullptr && profile.getData() != nullptr
                    && room.isCrcValid() && profile.isCrcValid()
                    && frameSize == RenderDataBlock::frameSize
                    && room.parseRoom (roomData) && profile.parseDecoder (decoderData)
                    && decoderData.shChannels >= channelCount;

    if (! valid)
    {
        reset();
        return false;
    }

    const auto inUse = std::min (roomData.shChannels, channelCount);
    clearFrames();
    silence.forget();   // the histories stay, with what the pending work below adds to them

    if (inUse != channelsInUse || (int) roomData.earlyPartitions != early->getNumPartitions()
        || (int) roomData.latePartitions != late->getNumPartitions())
    {
        channelsInUse = inUse;
        configureConvolution ((int) roomData.earlyPartitions, (int) roomData.latePartitions);
    }

    late->finishSummedWork();   // what is pending goes through the filters it started with
    copyRoomFilters (roomData);
    copyDecoderFilters (decoderData);
    combineNewestFilters();
    olderTermsDone = 0;   // what was accumulated went through the previous filters
    ready = true;
    return true;
}

void SpatialAudioRender::copyRoomFilters (const RenderDataBlock::RoomData& room) noexcept
{
    constexpr auto bins = RenderDataBlock::earlyBins;
    const auto channelBytes = (size_t) bins * RenderDataBlock::bytesPerComplex;

    for (uint32_t input = 0; input < RenderDataBlock::inputCount; ++input)
    {
        auto& filters = early->getFilters ((int) input);
        for (uint32_t partition = 0; partition < room.earlyPartitions; ++partition)
        {
            const auto* block = room.getEarlyBlock (input, partition);
            for (uint32_t channel = 0; channel < channelsInUse; ++channel)
                SpectrumSlots::splitStoredComplex (block + channel * channelBytes,
                                                   filters.getSpectrum ((int) partition, (int) channel),
                                                   filters.getPaddedBins(), (int) bins);
        }
    }

    jassert ((int) room.lateBins == late->getNumBins());
    for (uint32_t partition = 0; partition < room.latePartitions; ++partition)
    {
        for (uint32_t ear = 0; ear < RenderDataBlock::earCount; ++ear)
        {
            auto& filters = late->getFilters ((int) ear);
            SpectrumSlots::splitStoredComplex (room.getLateSpectrum (partition, ear),
                                               filters.getSpectrum ((int) partition, 0),
                                               filters.getPaddedBins(), (int) room.lateBins);
        }
    }
}

void SpatialAudioRender::copyDecoderFilters (const RenderDataBlock::DecoderData& decoder) noexcept
{
    constexpr auto bins = RenderDataBlock::earlyBins;
    const auto channelBytes = (size_t) bins * RenderDataBlock::bytesPerComplex;

    for (uint32_t ear = 0; ear < RenderDataBlock::earCount; ++ear)
    {
        auto& filters = *decoderFilters[ear];
        for (uint32_t channel = 0; channel < channelCount; ++channel)
            SpectrumSlots::splitStoredComplex (decoder.getEarBlock (ear) + channel * channelBytes,
                                               filters.getSpectrum (0, (int) channel),
                                               filters.getPaddedBins(), (int) bins);
    }
}

void SpatialAudioRender::combineNewestFilters() noexcept
{
    // Decoding is linear, so the newest partition's terms can skip the field: input l's spectrum
    // times Σ_s (its partition 0 filter for channel s × the ear's decoder filter for s).
    for (uint32_t lane = 0; lane < (uint32_t) laneCount; ++lane)
    {
        auto& filters = early->getFilters ((int) lane);
        newestFilterRows.resize (channelsInUse);
        for (uint32_t channel = 0; channel < channelsInUse; ++channel)
            newestFilterRows[channel] = filters.getSpectrum (0, (int) channel);

        SpectrumSlots::multiplyAccumulate (newestDecoderRows.data() + lane * laneCount, laneCount, newestFilterRows.data(),
                                           decoderRows.data(), (int) channelsInUse, newestDecoders->getPaddedBins(), false);
    }
}

//==============================================================================
void SpatialAudioRender::process (const float* const* input, float* const* output, int numChannels,
                                  int numSamples) noexcept
{
    if (! ready)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            if (numSamples > 0 && input[channel] != output[channel])
                std::memcpy (output[channel], input[channel], (size_t) numSamples * sizeof (float));
        return;
    }

    // Silence through silent histories leaves them silent (a warm-up's, say); -0 counts as a
    // signal, as products with it can leave -0 where a clear leaves +0.
    const auto heard = [&]
    {
        for (int channel = 0; channel < std::min (numChannels, laneCount); ++channel)
            for (int i = 0; i < numSamples; ++i)
                if (input[channel][i] != 0.0f || std::signbit (input[channel][i]))
                    return true;
        return false;
    };

    if (! historiesSilent || heard())
    {
        historiesSilent = false;
        silence.forget();
    }

    // Runs of samples up to the end of the current frame; the output is the frame rendered one
    // frame earlier, read at the same place.
    for (int done = 0; done < numSamples;)
    {
        const auto count = std::min (numSamples - done, (int) (frameSize - position));
        const auto bytes = (size_t) count * sizeof (float);
        float* const frame0 = inputFrames[0].data() + position;
        float* const frame1 = inputFrames[1].data() + position;

        if (numChannels == 1)
        {
            std::memcpy (frame0, input[0] + done, bytes);
            std::memcpy (frame1, input[0] + done, bytes);
            std::memcpy (output[0] + done, outputFrames[0].data() + position, bytes);
        }
        else if (numChannels == 2)
        {
            if (inputCount == 1)
            {
                for (int i = 0; i < count; ++i)
                {
                    frame0[i] = (input[0][done + i] + input[1][done + i]) * 0.5f;
                    frame1[i] = 0.0f;
                }
            }
            else
            {
                std::memcpy (frame0, input[0] + done, bytes);
                std::memcpy (frame1, input[1] + done, bytes);
            }

            std::memcpy (output[0] + done, outputFrames[0].data() + position, bytes);
            std::memcpy (output[1] + done, outputFrames[1].data() + position, bytes);
        }

        position += (uint32_t) count;
        done += count;

        if (position == frameSize)
        {
            processFrame();
            position = 0;
        }
        else
        {
            advanceOlderTerms();
        }
    }
}

void SpatialAudioRender::advanceOlderTerms() noexcept
{
    // The early terms whose input is known a frame ahead keep pace with the frame's samples, so
    // that the call that completes the frame is left with the newest block's terms and what
    // follows from them.
    const auto units = early->getOlderTermUnits ((int) inputCount);
    const auto target = olderTermsDueAt (position);
    early->accumulateOlderTerms ((int) inputCount, 0, olderTermsDone, std::min (target, units));
    decodeOlderField (olderTermsDone - units, target - units);
    olderTermsDone = std::max (olderTermsDone, target);

    // The late tail's work left by the previous frame keeps the same pace.
    const auto lateSteps = (uint64_t) late->getSummedSteps();
    late->advanceSummedWork ((int) ((lateSteps * position + frameSize - 1) / frameSize));
}

int SpatialAudioRender::getDecodeSteps() const noexcept
{
    // Pairs of SH channels of the older terms' field, decoded once all of them are in; with a
    // turned or turning sound field the whole field is rotated and decoded when the frame is
    // complete.
    const bool atRest = ! drive.on && rotation.getYaw() == 0.0f && rotation.getPitch() == 0.0f && rotation.getRoll() == 0.0f;
    if (! atRest || early->getOlderTermUnits ((int) inputCount) == 0)
        return 0;
    return (int) (channelsInUse + 1) / 2;
}

void SpatialAudioRender::decodeOlderField (int firstStep, int endStep) noexcept
{
    const auto first = std::max (firstStep, 0);
    const auto end = std::min (endStep, getDecodeSteps());
    for (int step = first; step < end; ++step)
    {
        const auto channel = 2 * step;
        SpectrumSlots::multiplyAccumulate (earRows.data(), laneCount, olderFieldRows.data() + channel,
                                           decoderRows.data() + (size_t) channel * laneCount,
                                           std::min (2, (int) channelsInUse - channel), earSpectra->getPaddedBins(), step > 0);
    }
}

void SpatialAudioRender::processFrame() noexcept
{
    if (drive.on)
        driveRotation();

    // The early input buffers keep the last transform's worth of input, newest frame last.
    const auto transform = (size_t) early->getTransformSize();
    const auto frameBytes = (size_t) frameSize * sizeof (float);
    for (int lane = 0; lane < laneCount; ++lane)
    {
        float* const buffer = early->getInputBuffer (lane);
        std::memmove (buffer, buffer + frameSize, (size_t) (early->getBlockCount() - 1) * frameBytes);
        std::memcpy (buffer + transform - frameSize, inputFrames[lane].data(), frameBytes);
    }

    // The late tail for this frame, rendered a late block ago, starts the sum.
    late->processSummedFrame (inputFrames[0].data(), inputFrames[1].data(), sumFrames[0].data(),
                              sumFrames[1].data(), (int) frameSize);

    processEarly();

    // Overlap-save: only the last frame of the early inverse transform is valid.
    for (int ear = 0; ear < laneCount; ++ear)
    {
        const float* const earlyPart = early->getTransformOutput (ear) + transform - frameSize;
        float* const sum = sumFrames[ear].data();
        for (uint32_t i = 0; i < frameSize; ++i)
            sum[i] += earlyPart[i];
        std::memcpy (outputFrames[ear].data(), sum, frameBytes);
    }
}

void SpatialAudioRender::processEarly() noexcept
{
    for (uint32_t lane = 0; lane < inputCount; ++lane)
        early->transformIntoHistory ((int) lane, early->getInputBuffer ((int) lane));

    // The SH sound field of every input through every early partition (the older partitions'
    // terms mostly added already while the frame came in).
    const auto units = early->getOlderTermUnits ((int) inputCount);
    const auto decodeSteps = getDecodeSteps();
    early->accumulateOlderTerms ((int) inputCount, 0, olderTermsDone, units);
    decodeOlderField (olderTermsDone - units, decodeSteps);
    olderTermsDone = 0;

    if (decodeSteps > 0)
    {
        // The field at rest: the older terms' field is decoded to the ears already (mostly while
        // the frame came in), and the newest terms go to the ears through the combined filters.
        for (uint32_t lane = 0; lane < inputCount; ++lane)
            newestRows[lane] = early->getHistory ((int) lane).getSpectrum (0, 0);
        SpectrumSlots::multiplyAccumulate (earRows.data(), laneCount, newestRows.data(), newestDecoderRows.data(),
                                           (int) inputCount, earSpectra->getPaddedBins(), true);
    }
    else
    {
        // The whole field, rotated, then decoded to each ear.
        early->addNewestTerms ((int) inputCount, 0);
        auto& field = early->getAccumulator (0);
        auto& rotated = early->getAccumulator (1);
        rotation.apply (field.getSpectrum (0, 0), rotated.getSpectrum (0, 0), (int) channelsInUse, field.getPaddedBins());
        SpectrumSlots::multiplyAccumulate (earRows.data(), laneCount, fieldRows.data(), decoderRows.data(),
                                           (int) channelsInUse, earSpectra->getPaddedBins(), false);
    }

    for (uint32_t lane = 0; lane < inputCount; ++lane)
        early->rotateHistory ((int) lane);
    for (int ear = 0; ear < laneCount; ++ear)
        early->inverseTransform (earRows[(size_t) ear], ear);
}

//==============================================================================
void SpatialAudioRender::clearFrames() noexcept
{
    for (int lane = 0; lane < laneCount; ++lane)
    {
        inputFrames[lane].clear();
        outputFrames[lane].clear();
        sumFrames[lane].clear();
    }
}

void SpatialAudioRender::clearBuffers() noexcept
{
    clearFrames();
}

void SpatialAudioRender::clearHistories() noexcept
{
    StepwiseSilence::clearAll ([this] (StepwiseSilence& whole) { listHistories (whole); });
    restartCounters();
    historiesSilent = true;
    silence.forget();
}

void SpatialAudioRender::restartHistories() noexcept
{
    if (historiesSilent)
        restartCounters();
    else
        clearHistories();
}

bool SpatialAudioRender::silenceShare (size_t& budget) noexcept
{
    if (historiesSilent)
        return true;

    if (! silence.step (budget, [this] (StepwiseSilence& step) { listHistories (step); }))
        return false;

    // Silent as after clearHistories(): the work in progress (of what is silent now) is dropped.
    historiesSilent = true;
    restartCounters();
    return true;
}

void SpatialAudioRender::listHistories (StepwiseSilence& target) noexcept
{
    for (int lane = 0; lane < laneCount; ++lane)
    {
        target.add (inputFrames[lane].data(), inputFrames[lane].size());
        target.add (outputFrames[lane].data(), outputFrames[lane].size());
        target.add (sumFrames[lane].data(), sumFrames[lane].size());
    }

    early->listHistories (target);
    late->listHistories (target);
    earSpectra->listValues (target);
}

void SpatialAudioRender::restartCounters() noexcept
{
    early->returnToStart();
    late->returnToStart();

    // The frame's older terms come from the histories, which are silent now, and so are the
    // field they add up to and its decoding to the ears: what is due of that work up to this
    // place in the frame is done, so that the next call need not catch up on it.
    olderTermsDone = olderTermsDueAt (position);
}

int SpatialAudioRender::olderTermsDueAt (uint32_t place) const noexcept
{
    const auto total = early->getOlderTermUnits ((int) inputCount) + getDecodeSteps();
    return (int) (((uint64_t) total * place + frameSize - 1) / frameSize);
}

void SpatialAudioRender::reset() noexcept
{
    ready = false;
    clearHistories();
}

void SpatialAudioRender::warmUp (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept
{
    // Within the frame the run writes input that the next calls write again before the frame
    // completes, and the rest is work the next calls would do with the same result: the older
    // early terms and their decoding (from histories that move only when a frame completes) and
    // the late tail's pending steps. Only the place in the frame goes back.
    const auto length = std::min (numSamples, (int) (frameSize - position) - 1);
    if (! ready || length <= 0)
        return;

    const auto place = position;
    process (input, output, numChannels, length);
    position = place;
}

//==============================================================================
void SpatialAudioRender::setRotationOffset (float yaw, float pitch, float roll) noexcept
{
    drive.offsets[0] = yaw;
    drive.offsets[1] = pitch;
    drive.offsets[2] = roll;
}

void SpatialAudioRender::setRotationSpeed (float yaw, float pitch, float roll) noexcept
{
    drive.speeds[0] = yaw;
    drive.speeds[1] = pitch;
    drive.speeds[2] = roll;
}

void SpatialAudioRender::setRotationStep (float yaw, float pitch, float roll) noexcept
{
    drive.steps[0] = yaw;
    drive.steps[1] = pitch;
    drive.steps[2] = roll;
}

void SpatialAudioRender::driveRotation() noexcept
{
    for (int axis = 0; axis < 3; ++axis)
    {
        auto angle = std::fmod ((float) drive.frameCounter * drive.speeds[axis] + drive.offsets[axis], 360.0f);
        if (angle < -180.0f)
            angle += 360.0f;
        else if (angle >= 180.0f)
            angle -= 360.0f;

        if (drive.steps[axis] != 0.0f)
            angle = std::round (angle / drive.steps[axis]) * drive.steps[axis];

        drive.angles[axis] = angle;
    }

    ++drive.frameCounter;
    rotation.setAngles (drive.angles[0], drive.angles[1], drive.angles[2]);
}
