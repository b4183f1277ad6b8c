#pragma once

#include <juce_graphics/juce_graphics.h>

/** The size and pixel format that a PNG or JPEG picture declares in its header, read without
    decoding it, and the check that a picture file from outside the program passes before it is
    registered: a readable header, a declared size the checking decoder accepts, a whole structure. */
struct ImageFileHeader
{
    juce::Image::PixelFormat format = juce::Image::RGB;
    int width = 0, height = 0;

    /** Reads the header of PNG or JPEG bytes; false for anything else, or a size of zero or over
        16384 on a side. */
    static bool read (const void* data, size_t size, ImageFileHeader& header);

    /** Reads the header of an image file as it is now: false when the file is no regular file
        within the checking decoder's size cap (devices and pipes report no size), cannot be read,
        has no readable header, or when the checking decoder refuses its declared size or its
        structure. The whole file is read, so that a picture whose chunks or segments run past its
        end, or that never ends, is refused now rather than when it is drawn. */
    static bool readCheckedFile (const juce::File& file, ImageFileHeader& header);

private:
    static bool readPng (const juce::uint8* data, int size, ImageFileHeader& header);
    static bool readJpeg (const juce::uint8* data, int size, ImageFileHeader& header);
};
