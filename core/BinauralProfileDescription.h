#pragma once

#include "core/ItemFolderName.h"

#include <juce_core/juce_core.h>

/** One binaural profile: the listener-dependent decoder data of the room renderer. */
struct BinauralProfileDescription
{
    juce::int64 ID = 0;
    juce::int64 binauralId = 0;         ///< the service's second identifier, carried unchanged
    juce::int64 Version = 0;
    juce::String Name;
    juce::String BinFileBaseName;       ///< "_44100.bin" / "_48000.bin" complete it
    juce::String zipFileLink;
    bool isDefaultProfile = false;
    bool isUserProfile = false;
    juce::String folderPath;

    /** The name of the folder the profile is installed in: ID "_" Name (see ItemFolderName). */
    juce::String getFolderName() const       { return ItemFolderName::make (ID, Name); }

    /** The profile's "Description.json" object: its 8 keyed fields, keys in ascending code-point
        order. The folder path is not written. */
    juce::var toVar() const;
};
