#pragma once

#include "core/ItemFolderName.h"

#include <juce_core/juce_core.h>

/** One headphone emulation: an installed item (DescriptionType 0) or a catalogue preview
    (DescriptionType 1), with the base name of its impulse-response files. */
struct HeadphonesContentDescription
{
    juce::int64 ID = 0;
    int Version = 0;
    int DescriptionType = 0;            ///< 0 installed, 1 catalogue preview
    juce::int64 Sort = 0;
    bool autoDownload = false;
    int Category = 0;
    juce::String Name;
    juce::String Tooltip;
    juce::String TileImage;
    juce::String BigImage;
    juce::String CapturedBy;
    juce::String PreviewDialogImage;
    juce::String PreviewDialogText;
    juce::String BinFileBaseName;       ///< "_44100.wav" / "_48000.wav" complete it
    bool isFavourite = false;
    bool isNew = false;
    juce::String folderPath;

    /** True for a catalogue preview (DescriptionType 1). */
    bool isPreview() const noexcept          { return DescriptionType == 1; }

    /** The name of the folder the emulation is installed in: ID "_" Name (see ItemFolderName). */
    juce::String getFolderName() const       { return ItemFolderName::make (ID, Name); }

    /** The emulation's "Description.json" object: the 14 keyed fields, keys in ascending
        code-point order. The folder path and the marks are not written. */
    juce::var toVar() const;
};
