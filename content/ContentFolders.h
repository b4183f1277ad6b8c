#pragma once

#include "core/ContentDescriptionVariant.h"

#include <juce_core/juce_core.h>

/*  Where installed content lives: the factory content folder that the installer records in the
    registry, and the user content folder inside the product's documents folder, into which
    downloads are installed. Each has one folder per kind, and each kind folder one folder per
    item. Also the checks that keep names read from descriptions, and deletions, inside their
    folders.
*/

/** The user content folder name of a kind: "Spaces", "Headphones", "Compensations",
    "BinauralProfiles" or "News"; empty for any other kind. */
juce::String getUserKindFolderName (eDCType kind);

/** The factory content folder name of a kind: "Spaces", "Headphones" or "BinauralProfiles" for
    those kinds, "Compensations" for every other kind. */
juce::String getFactoryKindFolderName (eDCType kind);

/** The kind's folder in the factory content folder named by the registry value "InstallFolder";
    an empty File when the value is missing, empty or not an absolute path. Creates nothing. */
juce::File getFactoryContentFolder (eDCType kind);

/** The kind's folder in the product's documents folder, created with its parents when missing;
    an empty File for a kind without a user folder (a playback system, the compensation bundle). */
juce::File getUserContentFolder (eDCType kind);

/** The favourites file of a kind: "Favourites/Spaces.xml" in the product's documents folder for
    rooms, "Favourites/Headphones.xml" for any other kind. Creates nothing. */
juce::File getFavouritesFile (eDCType kind);

/** The item folders of a kind folder: its direct sub-folders in name order, less hidden ones
    (names starting with "."), such as the installer's staging and parked folders, which are never
    items (nothing for a missing folder). */
juce::Array<juce::File> getItemFolders (const juce::File& kindFolder);

/** As getItemFolders, from one listing of the kind folder that also gives its hidden sub-folders,
    in name order, in `hidden`. */
juce::Array<juce::File> getItemFolders (const juce::File& kindFolder, juce::Array<juce::File>& hidden);

/** The first file directly in the folder, in name order, whose name matches the wildcard pattern
    ("Description.json", "*.json") in the same case, else the first that matches ignoring case;
    an empty File when none does. */
juce::File findContentFile (const juce::File& folder, const juce::String& pattern);

/** The file of the fixed name in the folder as findContentFile finds it, else the child of that
    name (which does not exist). */
juce::File getContentFile (const juce::File& folder, const juce::String& name);

/** Removes every direct sub-folder of the folder that holds no entry, or hidden entries only
    (names starting with "."): deleted recursively without following links, else as a single
    entry, else moved to the trash. Files lying directly in the folder are left alone. */
void removeHiddenOnlyItemFolders (const juce::File& folder);

/** Resolves a name read from a description against the item folder. False, with `result` left
    as it was, when the folder is empty or the name is empty, absolute, or has a ".." part, i.e.
    when it could name anything outside the folder, or is longer than any path can be. */
bool resolveInsideFolder (const juce::File& folder, const juce::String& name, juce::File& result);

/** The item folder that a record's folder path names; an empty File when the path is not absolute
    (a record that was not read from a folder). */
juce::File itemFolderOf (const juce::String& folderPath);

/** True when the name, read from a description, names an existing file (not a folder) inside
    the folder (see resolveInsideFolder). */
bool isFileInsideFolder (const juce::File& folder, const juce::String& name);

/** The two per-rate files of an item, base name + suffix44100 and base name + suffix48000,
    resolved inside the item folder of the folder path. False, with the files left as they were,
    when either would lie outside the folder or the folder path is not absolute. */
bool resolvePerRateFiles (const juce::String& folderPath, const juce::String& baseName,
                          const juce::String& suffix44100, const juce::String& suffix48000,
                          juce::File& file44100, juce::File& file48000);

/** The name under which the image registry knows the picture that a description names: name
    is read relative to nameFolder (the item folder, or the folder of a playback system's file
    inside it) and may lead into sub-folders; the result is the registry's name of that file when
    the item folder is registered ("7_Hall_Tile_Image_jpg", "7_Hall_Pics_Tile_jpg"), whether or
    not it exists. A name the registry takes no file under (no picture extension, an unknown scale
    marker, a path leading outside) keeps its text after the folder names, "." and " " as "_". */
juce::String itemImageRegistryName (const juce::File& itemFolder, const juce::File& nameFolder, const juce::String& name);

/** True when the folder is an item folder of the kind's user content folder: a direct
    sub-folder of it. Only such folders are ever deleted from disk by the content library. */
bool isUserItemFolder (eDCType kind, const juce::File& folder);

/** Deletes a user item folder of the kind recursively (without following links), moving it to
    the trash when that fails. Does nothing to any other folder. True when the folder is gone. */
bool removeUserItemFolder (eDCType kind, const juce::File& folder);
