#pragma once

#include "content/LoadedHeadphoneCompensation.h"
#include "content/LoadedHeadphones.h"
#include "core/HeadphoneCompensationBundleDescription.h"

#include <juce_core/juce_core.h>

#include <map>

/*  The description files of headphone emulations and headphone compensations (read leniently,
    key by key, like a room's): an emulation's "Description.json" with its validation and its two
    impulse-response files, a single compensation's "Description.json" with its two filter files,
    the compensation bundle's "CompensationsBundle.json" and a bundle archive's
    "compensations.json". The writers are the records' toVar.
*/

//==================================================================================================
/** The fields of a parsed headphone emulation "Description.json"; no folder path is set. */
HeadphonesContentDescription parseHeadphonesDescription (const juce::var& description);

/** Reads a headphone emulation's "Description.json": 0 with `result` filled (its folder path the
    file's folder), or -1 with `result` untouched when the file is missing, a folder, fails the
    JSON size and depth check or holds no JSON value. */
int readHeadphonesDescriptionFile (const juce::File& file, HeadphonesContentDescription& result);

/** Checks an emulation read from its folder: its tile and preview images must name existing
    files inside the folder, and so must its big image unless it is not installed (a preview).
    On success the tile and preview images, and for an installed emulation the big image, become
    image-registry names; on failure the record is left unchanged. */
bool validateHeadphonesDescription (HeadphonesContentDescription& headphones);

/** Reads the emulation's "<BinFileBaseName>_44100.wav" and "_48000.wav" from its folder into its
    two impulse responses. False without reading when either file is missing or would lie outside
    the folder; false too when either read fails (both are read; one that fails is left null). A
    response holding a value no measured response can have (FilterValueCheck) fails, and sets
    refusedValues (when given) to true. */
bool loadHeadphonesImpulseResponses (LoadedHeadphones& headphones, bool* refusedValues = nullptr);

//==================================================================================================
/** The fields of a parsed single compensation "Description.json" (or of one element of a
    bundle's "compensations"); no folder path is set. */
HeadphoneCompensationDescription parseCompensationDescription (const juce::var& description);

/** Reads a single compensation's "Description.json" as readHeadphonesDescriptionFile does. */
int readCompensationDescriptionFile (const juce::File& file, HeadphoneCompensationDescription& result);

/** Reads the compensation's two filter files as loadHeadphonesImpulseResponses does. */
bool loadCompensationImpulseResponses (LoadedHeadphoneCompensation& compensation, bool* refusedValues = nullptr);

//==================================================================================================
/** The fields of a parsed "CompensationsBundle.json": its "compensations" array, keyed by ID,
    where the first element of an identifier wins. Anything but an array there gives no
    compensations. */
HeadphoneCompensationBundleDescription parseCompensationBundleDescription (const juce::var& description);

/** Adds the entries of a parsed "compensations.json" (an array of objects with the keys "id",
    "version", "name", "brand" and "binFileBaseName") to the map; an identifier already in the map,
    from before or from an earlier element, keeps its entry. A value that is not an array adds
    nothing. */
void parseCompensationList (const juce::var& list, std::map<juce::int64, HeadphoneCompensationDescription>& into);
