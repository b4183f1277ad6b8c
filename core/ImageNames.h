#pragma once

#include <juce_core/juce_core.h>

/** The registry name of an image file: every "@" removed, then every "." and every " " replaced
    by "_" ("BigImage@2x.jpg" gives "BigImage2x_jpg"). Embedded resources are named the same way,
    so a file on disk and the resource made from it agree. */
juce::String imageNameToResourceName (const juce::String& fileName);
