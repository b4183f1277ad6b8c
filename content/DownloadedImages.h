#pragma once

#include <juce_core/juce_core.h>

/** The downloaded pictures as the item folders keep them: only pictures the checking decoder
    reads, ".jpeg" files named ".jpg", each downloaded picture without a double-scale partner
    stored as the double-scale variant with a half-size plain copy beside it, and no two pictures
    of an item under one name. Extensions count in any case. */
class DownloadedImages
{
public:
    /** Prepares the pictures of an unpacked item folder: deletes those the checking decoder
        refuses, renames ".jpeg" files to ".jpg" (and the folder's descriptions name them so), and
        stores every ".jpg" picture that has no "@2x" partner in its folder (and is none) as its
        double-scale variant with the plain copy beside it; pictures whose both scales came keep
        them as they are. Fails, renaming nothing, when a ".jpeg" file would take the name of
        another file ("T.jpeg" beside "T.jpg"), with the reason in words for the user. A file
        that could not be written (a full disk) fails it too, with writeFailure (emptied at the
        start) and the result's message naming the file and the system's reason; a picture
        written then never replaces a whole one with a part of itself. */
    static juce::Result prepareItemFolder (const juce::File& itemFolder, juce::String& writeFailure);

    /** Why the pictures of a prepared item folder of the kind would not show as its descriptions
        name them, in words for the user; empty when they would. Two files that the image registry
        would know under one name and scale ("Tile Image.jpg" and "Tile_Image.jpg": one would
        show in the other's place), or, for a room, a picture that one of its playback systems
        names missing (refused pictures are gone by then). */
    static juce::String findPictureFailure (int kind, const juce::File& itemFolder);

    /** Renames a downloaded picture to its double-scale variant and writes the plain variant
        beside it (writePlainVariant); plainName receives the plain variant's file name. */
    static bool storeAsDoubleScale (juce::File& file, juce::String& plainName);

    /** For a downloaded image whose file name carries a scale marker, writes the scale-1.0 variant
        beside it (replacing a file of that name); fileNameOut receives that variant's file name,
        the file's own name without "@<marker>" ("Tile Image@2x.jpg" gives "Tile Image.jpg"; a
        name without a marker is its own). False when the file is no decodable image or its name
        has no valid type suffix, and when the variant could not be written whole (a full disk):
        the file of its name is then as it was, and writeFailure (when given) names it and the
        system's reason. */
    static bool writePlainVariant (const juce::File& file, juce::String& fileNameOut, juce::String* writeFailure = nullptr);

    /** Moves the file to "<name>@<scale marker><extension>" in its folder; on success file refers
        to the new name. */
    static bool moveToScaledVariant (juce::File& file, float scale);
};
