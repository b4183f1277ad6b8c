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

/** Removes every direct sub-folder of the folder that holds no entry, or hidden entries only
    (names starting with "."): deleted recursively without following links, else as a single
    entry, else moved to the trash. Files lying directly in the folder are left alone. */
void removeHiddenOnlyItemFolders (const juce::File& folder);

/** Resolves a name read from a description against the item folder. False, with `result` left
    as it was, when the folder is empty or the name is empty, absolute, or has a ".." part, i.e.
    when it could name anything outside the folder. */
bool resolveInsideFolder (const juce::File& folder, const juce::String& name, juce::File& result);

/** True when the folder is an item folder of the kind's user content folder: a direct
    sub-folder of it. Only such folders are ever deleted from disk by the content library. */
bool isUserItemFolder (eDCType kind, const juce::File& folder);

/** Deletes a user item folder of the kind recursively (without following links), moving it to
    the trash when that fails. Does nothing to any other folder. True when the folder is gone. */
bool removeUserItemFolder (eDCType kind, const juce::File& folder);
