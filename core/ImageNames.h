#pragma once

#include <juce_core/juce_core.h>

/** The registry name of an image file: every "@" removed, then every "." and every " " replaced
    by "_" ("BigImage@2x.jpg" gives "BigImage2x_jpg"). Embedded resources are named the same way,
    so a file on disk and the resource made from it agree. */
juce::String imageNameToResourceName (const juce::String& fileName);

/** Rewrites an image file name of an item description into its registry form in place: every "."
    and then every " " becomes "_", "@" is kept ("TileImage.jpg" gives "TileImage_jpg"). */
void imageNameFromFileName (juce::String& name);
