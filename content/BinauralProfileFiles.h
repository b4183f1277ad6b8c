#pragma once

#include "content/LoadedBinauralProfile.h"

#include <juce_core/juce_core.h>

#include <memory>

/*  A binaural profile's files: its "Description.json" (read leniently, key by key, like a room's)
    and its two render data files, which a profile folder must hold, whole and with the right
    checksum, before the content library accepts it. The writer is BinauralProfileDescription::toVar.
*/

/** The fields of a parsed binaural profile "Description.json"; no folder path is set. */
BinauralProfileDescription parseBinauralProfileDescription (const juce::var& description);

/** Reads a profile's "Description.json": 0 with `result` filled (its folder path the file's
    folder), or -1 with `result` untouched when the file is missing, a folder, fails the JSON size
    and depth check or holds no JSON value. */
int readBinauralProfileDescriptionFile (const juce::File& file, BinauralProfileDescription& result);

/** Largest render data file read (the largest block the renderer takes is far smaller). */
constexpr juce::int64 maximumRenderDataFileSize = juce::int64 (1) << 30;

/** The whole content of a render data file, or null when it is not an existing regular file, is
    larger than maximumRenderDataFileSize or cannot be read. */
std::shared_ptr<const juce::MemoryBlock> readRenderDataFile (const juce::File& file);

/** Valid render data: not empty, and long enough for the header and the payload it declares
    (checked first) with the payload's checksum right. */
bool isValidRenderData (const juce::MemoryBlock& block);

/** True when the spectra of valid render data hold only values that a measured response can have
    (FilterValueCheck); data that do not parse as room or decoder data pass. */
bool holdsPlayableRenderData (const juce::MemoryBlock& block);

/** Reads the profile's "<BinFileBaseName>_44100.bin" and "_48000.bin" whole into its two data
    blocks. True when both are present inside its folder and both are valid render data: long
    enough for their header and the payload it declares, with the payload's checksum right, and
    holding only values a measured response can have (when they do not, refusedValues, when given,
    is set to true). The blocks keep what was read also when the result is false. */
bool loadBinauralProfileRenderData (LoadedBinauralProfile& profile, bool* refusedValues = nullptr);
