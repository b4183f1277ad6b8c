#pragma once

#include "core/SpaceContentDescription.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

/** The prerendered responses of one room's playback system through one binaural profile: the
    room's description and, per order (3, 5) and rate (44.1, 48 kHz), the stereo response to each
    input (channel 0 the left ear). Responses are shared and never change once stored. */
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
