#pragma once

#include "core/HeadphonesContentDescription.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** An installed headphone emulation: its description and its stereo impulse responses for
    44100 Hz and 48000 Hz (both null for a catalogue preview). The responses are shared, so that
    the convolution that uses them keeps them alive after the item leaves the library. */
struct LoadedHeadphones
{
    HeadphonesContentDescription description;
    std::shared_ptr<const juce::AudioBuffer<float>> impulseResponse44100;
    std::shared_ptr<const juce::AudioBuffer<float>> impulseResponse48000;
};
