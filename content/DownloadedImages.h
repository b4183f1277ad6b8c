#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class MRImagesContainer;

/** The downloaded pictures as the item folders keep them: only pictures the checking decoder
    reads, ".jpeg" files named ".jpg", and each downloaded picture stored as the double-scale
    variant with a half-size plain copy beside it. */
class DownloadedImages
{
public:
    DownloadedImages();
    ~DownloadedImages();

    /** Prepares the pictures of an unpacked item folder: deletes those the checking decoder
        refuses, renames ".jpeg" files to ".jpg" (and the folder's descriptions name them so), and
        stores every ".jpg" picture as its double-scale variant with the plain copy beside it. */
    void prepareItemFolder (const juce::File& itemFolder) const;

    /** Renames a downloaded picture to its double-scale variant and writes the plain variant
        beside it; plainName receives the plain variant's file name. False when the plain variant
        could not be made (see MRImagesContainer::addDownloadedImage). */
    bool storeAsDoubleScale (juce::File& file, juce::String& plainName) const;

private:
    const std::unique_ptr<MRImagesContainer> names;

    JUCE_DECLARE_NON_COPYABLE (DownloadedImages)
};
