#pragma once

#include "core/HeadphoneCompensationDescription.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** An installed headphone compensation: its description and its filters for 44100 Hz and
    48000 Hz, shared like the responses of LoadedHeadphones. */
struct LoadedHeadphoneCompensation
{
    HeadphoneCompensationDescription description;
    std::shared_ptr<const juce::AudioBuffer<float>> filter44100;
    std::shared_ptr<const juce::AudioBuffer<float>> filter48000;
};
