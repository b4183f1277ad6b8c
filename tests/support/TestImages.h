#pragma once

#include "ui/toolkit/OVImage.h"

#include <initializer_list>
#include <memory>

/** Images for the control tests: a raster registry entry that hands out OVImage handles, and film
    strips of solid-coloured frames. */
namespace TestImages
{
    /** One entry of scale -> image, with handles over it as the registry hands them out. */
    struct RasterEntry
    {
        OVImage::ScaleMap images;
        juce::ReadWriteLock lock;
        std::shared_ptr<OVImage> handle() { return std::make_shared<OVImage> (images, lock); }
    };

    /** A strip of frames width x frameHeight (logical) at the scale, frame i filled with colours[i]. */
    inline juce::Image strip (int width, int frameHeight, std::initializer_list<juce::uint32> colours, int scale)
    {
        juce::Image image (juce::Image::ARGB, width * scale, frameHeight * scale * (int) colours.size(), true);
        juce::Graphics g (image);
        int frame = 0;
        for (const auto colour : colours)
        {
            g.setColour (juce::Colour (colour));
            g.fillRect (0, frame++ * frameHeight * scale, width * scale, frameHeight * scale);
        }
        return image;
    }

    /** An entry holding the strip at 1x and 2x. */
    inline void fillBothScales (RasterEntry& entry, int width, int frameHeight, std::initializer_list<juce::uint32> colours)
    {
        entry.images[1.0f] = strip (width, frameHeight, colours, 1);
        entry.images[2.0f] = strip (width, frameHeight, colours, 2);
    }

    /** True when some pixel of the image has exactly the colour. */
    inline bool holdsColour (const juce::Image& image, juce::Colour colour)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) == colour)
                    return true;
        return false;
    }
}
