#pragma once

#include <juce_graphics/juce_graphics.h>

/** What the picture sheets of the tools share: their colours, the checkerboard that shows where
    a picture is transparent, and writing a PNG file. */
struct SheetDrawing
{
    static inline const juce::Colour sheetColour { 0xff2a2b2e }, checkColour { 0xff323337 }, labelColour { 0xffd9d9d9 };

    static void drawChecks (juce::Graphics& g, juce::Rectangle<int> area)
    {
        constexpr int cell = 8;
        g.setColour (checkColour);

        for (int y = area.getY(); y < area.getBottom(); y += cell)
            for (int x = area.getX() + (((y - area.getY()) / cell) % 2) * cell; x < area.getRight(); x += 2 * cell)
                g.fillRect (juce::Rectangle<int> (x, y, cell, cell).getIntersection (area));
    }

    /** Replaces the file with the image as PNG; false when it cannot be written. */
    static bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        return stream.openedOk() && png.writeImageToStream (image, stream);
    }
};
