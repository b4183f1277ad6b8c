#pragma once

#include <juce_graphics/juce_graphics.h>

/** Image files for the registry and download tests, written with the framework's encoders. */
namespace TestImageFiles
{
    /** Writes a width x height picture filled with the colour (JPEG for ".jpg" and ".jpeg", PNG
        otherwise), creating the folder; returns the file. */
    inline juce::File writeImage (const juce::File& file, int width, int height, juce::Colour colour = juce::Colours::red)
    {
        file.getParentDirectory().createDirectory();
        juce::Image image (juce::Image::ARGB, width, height, false);
        image.clear (image.getBounds(), colour);

        juce::FileOutputStream stream (file);
        stream.setPosition (0);
        stream.truncate();

        if (file.hasFileExtension (".jpg;.jpeg"))
            juce::JPEGImageFormat().writeImageToStream (image, stream);
        else
            juce::PNGImageFormat().writeImageToStream (image, stream);

        return file;
    }
}
