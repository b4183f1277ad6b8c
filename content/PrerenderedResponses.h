#pragma once

#include "core/SpaceContentDescription.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

/** The prerendered stereo responses of one room's playback system through one binaural profile:
    a copy of the room's description and, for orders 3 and 5 at 44100 and 48000 Hz, the response
    to the left and to the right input (channel 0 the left ear, 1 the right). Responses are shared
    and never change, so that a convolver loading them needs no lock. */
struct PrerenderedResponses
{
    /** Slots: order 3 at 44100 Hz (left input, right input), order 3 at 48000 Hz, then the same
        for order 5. Every order other than 5 uses the order-3 slots. */
    static constexpr int slotCount = 8;

    SpaceContentDescription description;
    std::array<std::shared_ptr<const juce::AudioBuffer<float>>, slotCount> responses; // null: not rendered

    /** The slot of the input's response (0 left, 1 right) for the order at the rate; -1 at a rate
        other than 44100 or 48000 Hz. */
    static int slotFor (int order, double sampleRate, int input) noexcept;

    /** The input's response for the order at the rate, or null (not rendered, or another rate). */
    std::shared_ptr<const juce::AudioBuffer<float>> find (int order, double sampleRate, int input) const;

    /** True when the left input's response for the order at the rate has at least one sample. */
    bool holds (int order, double sampleRate) const;
};
