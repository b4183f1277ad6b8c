/*
 * Renders each loudspeaker input's binaural impulse response offline by pushing a unit impulse
 * through a real-time renderer per input. The renderer pair for an order is created on first use
 * and kept; each prerender resets both, loads the room and profile into each, sizes the two
 * buffers from the room's response length, then renders blocks of blockSize samples, left input
 * then right input per block.
 */
#include "engine/SpatialAudioPrerender.h"

#include <algorithm>
#include <limits>

//==============================================================================
SpatialAudioPrerender::SpatialAudioPrerender()
    : impulse (2, blockSize)
{
    impulse.clear();
}

SpatialAudioPrerender::~SpatialAudioPrerender() = default;

int SpatialAudioPrerender::getResponseLength (const RenderDataBlock& room) noexcept
{
    RenderDataBlock::RoomData data;
    if (! room.parseRoom (data))
        return 0;

    // Clamping into int64 makes an oversized length reach the range check as too long instead of
    // wrapping negative.
    return getResponseLength ((juce::int64) std::min<uint64_t> (data.getResponseLength(), (uint64_t) std::numeric_limits<juce::int64>::max()));
}

int SpatialAudioPrerender::getResponseLength (juce::int64 roomResponseLength) noexcept
{
    // Rejecting these first keeps the rounding below from overflowing. Example: 500 gives (1 + 1)
    // × 256 = 512, and 512 gives 768.
    if (roomResponseLength < 0 || roomResponseLength >= std::numeric_limits<int>::max())
        return 0;

    // Even a length that is a whole number of blocks gets one more block.
    const auto length = (roomResponseLength / blockSize + 1) * blockSize;
    return length <= std::numeric_limits<int>::max() ? (int) length : 0;
}

//==============================================================================
bool SpatialAudioPrerender::prerender (const RenderDataBlock& room, const RenderDataBlock& profile,
                                       juce::AudioBuffer<float>& leftInputResponse,
                                       juce::AudioBuffer<float>& rightInputResponse, int order,
                                       const ExitCheck& shouldExit)
{
    const auto exitRequested = [&shouldExit] { return shouldExit != nullptr && shouldExit(); };
    // Any order other than 5 uses the order-3 pair.
    const int rendererOrder = order == 5 ? 5 : 3;
    auto& renderers = rendererOrder == 5 ? order5Renderers : order3Renderers;

    // Each renderer hears a unit impulse on its own input only.
    for (auto& renderer : renderers)
    {
        if (renderer == nullptr)
            renderer = std::make_unique<SpatialAudioRender> (rendererOrder, frameSize, 2);

        renderer->reset();
    }

    if (! renderers[0]->loadRenderData (room, profile) || exitRequested())
        return false;

    if (! renderers[1]->loadRenderData (room, profile) || exitRequested())
        return false;

    const int length = getResponseLength (room);
    if (length == 0)
        return false;

    leftInputResponse.setSize (2, length);
    rightInputResponse.setSize (2, length);

    juce::AudioBuffer<float>* const responses[] = { &leftInputResponse, &rightInputResponse };

    for (int start = 0; start < length; start += blockSize)
    {
        // The first block needs no check, as one came right after the loads.
        if (start > 0 && exitRequested())
            return false;

        for (int input = 0; input < 2; ++input)
        {
            impulse.clear();
            // Only the first block carries the impulse; later blocks feed silence so the renderer
            // emits the tail.
            if (start == 0)
                impulse.setSample (input, 0, 1.0f);

            float* const output[] = { responses[input]->getWritePointer (0, start),
                                      responses[input]->getWritePointer (1, start) };
            // length is a multiple of blockSize, so every block fits the buffers.
            renderers[input]->process (impulse.getArrayOfReadPointers(), output, 2, blockSize);
        }
    }

    impulse.clear();
    return true;
}
