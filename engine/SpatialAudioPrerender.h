#pragma once

#include "engine/RenderDataBlock.h"
#include "engine/SpatialAudioRender.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

/** Renders a room through a binaural profile offline into two stereo impulse responses, one per
    loudspeaker input, so that a still sound field can be played by plain convolution; runs on the
    caller's thread with the real-time renderer (one per input) and stops early when asked to. */
class SpatialAudioPrerender
{
public:
    //==============================================================================
    /** Asked after each renderer load and before every block after the first; true stops the
        prerender. */
    using ExitCheck = std::function<bool()>;

    /** Samples rendered per step, so the exit check is asked at least this often. */
    static constexpr int blockSize = 256;

    /** Holds no renderers yet: the pair of an order (frames of 192 samples, two inputs each) is
        built by the first prerender of that order and kept. */
    SpatialAudioPrerender();
    ~SpatialAudioPrerender();

    //==============================================================================
    /** Samples of the responses for a room: its response length (Pl + 1) × Pe × F rounded down
        to a multiple of blockSize, plus one block; 0 when the block is not room data (or the length
        does not fit an audio buffer). */
    static int getResponseLength (const RenderDataBlock& room) noexcept;

    /** The same for a room's response length in samples, known without its render data. */
    static int getResponseLength (juce::int64 roomResponseLength) noexcept;

    /** Renders the room's responses to a unit impulse on the left and on the right input into
        the two buffers (2 channels, left and right ear, getResponseLength samples each), with
        the renderer's frame of delay and no gain. Order 5 uses the order-5 renderers, any other
        value the order-3 ones. False, with the buffers not to be used, when the blocks are
        refused (missing, checksum, sizes, a profile with too few channels) or when shouldExit
        answers true. Allocates; one prerender at a time. */
    bool prerender (const RenderDataBlock& room, const RenderDataBlock& profile,
                    juce::AudioBuffer<float>& leftInputResponse, juce::AudioBuffer<float>& rightInputResponse,
                    int order, const ExitCheck& shouldExit);

private:
    //==============================================================================
    static constexpr int frameSize = (int) RenderDataBlock::frameSize;

    std::unique_ptr<SpatialAudioRender> order3Renderers[2], order5Renderers[2];
    juce::AudioBuffer<float> impulse;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpatialAudioPrerender)
};
