#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The render data of one playback system of a room read so far: the bytes of its 48000 Hz and
    44100 Hz files, each null until read. Shared so that a renderer reading them keeps them alive
    after the room leaves the library. */
struct LoadedDataPair
{
    std::shared_ptr<const juce::MemoryBlock> data48000;
    std::shared_ptr<const juce::MemoryBlock> data44100;
};
