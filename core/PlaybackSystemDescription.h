#pragma once

#include <juce_core/juce_core.h>

/** One playback system (a loudspeaker set-up) of a room, with the base name of its render-data
    files ("_44100.bin" / "_48000.bin" complete it). */
struct PlaybackSystemDescription
{
    juce::int64 ID = 0;
    juce::String Name;
    juce::String ImageName;         ///< its file's folder name "_" the file's image name; a registry name once validated
    juce::String BinFileBaseName;
    juce::String folderPath;        ///< the folder of its playback-system file (the room folder or a sub-folder)
};
