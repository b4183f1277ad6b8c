#pragma once

#include "core/SpaceContentDescription.h"

#include <juce_core/juce_core.h>

/*  A room's description files: its "Description.json" (read leniently, key by key) and the
    playback-system files it lists under "PlaybackSystemsJSONs", and the validation a room folder
    passes before the content library accepts it. The room's writer is
    SpaceContentDescription::toVar.
*/

/** The room fields of a parsed "Description.json" (DescriptionValues rules); the selected
    playback system starts as the default one. No playback systems and no folder path are set. */
SpaceContentDescription parseSpaceDescription (const juce::var& description);

/** The fields of a parsed playback-system file; no folder path is set. */
PlaybackSystemDescription parsePlaybackSystemDescription (const juce::var& description);

/** Reads a room's "Description.json" and the playback-system files it lists. Returns 0 with
    `result` filled (its folder path the file's folder), or -1, with `result` untouched, when the
    file is missing, is a folder, fails the JSON size and depth check, or holds no JSON value.
    A listed file that cannot be read, or whose name or render-data base name leads outside the
    room's folder, is left out with the content load message
    "Could not parse playback system json file: " and its path; the others take the positions
    1, 2, 3 ... in list order, each with its image name prefixed by its own folder's name. */
int readSpaceDescriptionFile (const juce::File& file, SpaceContentDescription& result);

/** Reads one playback-system file: 0 with `result` filled (its folder path the file's folder),
    or -1 with `result` untouched, as readSpaceDescriptionFile. */
int readPlaybackSystemFile (const juce::File& file, PlaybackSystemDescription& result);

/** Checks a room read from its folder: an installed room needs a playback system, and its tile
    and preview images must name existing files inside its folder. On success the image fields
    of the room and its playback systems become the names under which the image registry knows
    those files (itemImageRegistryName): item folder name "_" file name for pictures directly in
    it ("." and " " replaced by "_"), with the names of the sub-folders in between for deeper
    ones, a playback system's picture lying in the folder of its file. On failure the room is
    left unchanged. */
bool validateSpaceDescription (SpaceContentDescription& room);

/** The picture file name that a playback system read with its room names ("ImageName", relative
    to the folder of its file), without the folder name that reading put in front. */
juce::String playbackSystemImageFileName (const PlaybackSystemDescription& system);

/** name becomes folderName + "_" + name. */
void prefixWithFolderName (juce::String& name, const juce::String& folderName);
