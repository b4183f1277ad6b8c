#pragma once

#include "core/BinauralProfileDescription.h"

#include <juce_core/juce_core.h>

#include <memory>

/** An installed binaural profile: its description and the bytes of its render data files for
    44100 Hz ("_44100.bin") and 48000 Hz ("_48000.bin"), shared so that a renderer reading them
    keeps them alive after the profile leaves the library. */
struct LoadedBinauralProfile
{
    BinauralProfileDescription description;
    std::shared_ptr<const juce::MemoryBlock> data44100;
    std::shared_ptr<const juce::MemoryBlock> data48000;
};
