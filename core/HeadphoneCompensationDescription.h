#pragma once

#include "core/ItemFolderName.h"

#include <juce_core/juce_core.h>

/** One headphone compensation: a correction filter for the listener's own headphones. */
struct HeadphoneCompensationDescription
{
    juce::int64 ID = 0;
    juce::int64 Version = 0;
    juce::String Name;
    juce::String Brand;
    juce::String BinFileBaseName;       ///< "_44100.wav" / "_48000.wav" complete it
    juce::String folderPath;            ///< empty for a compensation that comes from the bundle
    juce::String zipFileLink;

    /** The name of the folder the compensation is installed in: ID "_" Brand "_" Name (see
        ItemFolderName). */
    juce::String getFolderName() const       { return ItemFolderName::make (ID, Brand + "_" + Name); }

    /** The compensation's "Description.json" object: "BinFileBaseName", "Brand", "ID", "Name"
        and "Version", in that (code-point) order. The archive link and the folder are not written. */
    juce::var toVar() const;
};
