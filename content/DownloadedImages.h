#pragma once

#include <juce_core/juce_core.h>

/** The downloaded pictures as the item folders keep them: only pictures the checking decoder
    reads, ".jpeg" files named ".jpg", and each downloaded picture stored as the double-scale
    variant with a half-size plain copy beside it. */
class DownloadedImages
{
public:
    /** Prepares the pictures of an unpacked item folder: deletes those the checking decoder
        refuses, renames ".jpeg" files to ".jpg" (and the folder's descriptions name them so), and
        stores every ".jpg" picture as its double-scale variant with the plain copy beside it. */
    static void prepareItemFolder (const juce::File& itemFolder);

    /** Renames a downloaded picture to its double-scale variant and writes the plain variant
        beside it (writePlainVariant); plainName receives the plain variant's file name. */
    static bool storeAsDoubleScale (juce::File& file, juce::String& plainName);

    /** For a downloaded image whose file name carries a scale marker, writes the scale-1.0 variant
        beside it (replacing a file of that name); fileNameOut receives that variant's file name,
        the file's own name without "@<marker>" ("Tile Image@2x.jpg" gives "Tile Image.jpg").
        False when the file is no decodable image or its name has no valid type suffix or marker. */
    static bool writePlainVariant (const juce::File& file, juce::String& fileNameOut);

    /** Moves the file to "<name>@<scale marker><extension>" in its folder; on success file refers
        to the new name. */
    static bool moveToScaledVariant (juce::File& file, float scale);
};
