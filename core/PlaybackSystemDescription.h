#pragma once

#include <juce_core/juce_core.h>

/** One playback system (a loudspeaker set-up) of a room, with the base name of its render-data
    files ("_44100.bin" / "_48000.bin" complete it). */
struct PlaybackSystemDescription
{
    juce::int64 ID = 0;
    juce::String Name;
    juce::String ImageName;         ///< the room folder's name, "_" and the file's image name
    juce::String BinFileBaseName;
    juce::String folderPath;        ///< the room's item folder, which holds the playback system's file
};
