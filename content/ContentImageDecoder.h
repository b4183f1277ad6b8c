#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decodes the pictures that come from outside the program (downloaded tiles, previews and news
    pictures, the pictures of archives and item folders) with the system's PNG and JPEG libraries,
    behind limits: only those two formats, told apart by their signatures; the declared size is
    checked before anything is decoded, and files, pixels and the decoder's memory are capped.
    A failed decode ends cleanly with its reason. The decoders write straight into the image; the
    interface's own PNG pictures come here for that as well. */
class ContentImageDecoder
{
public:
    /** The formats accepted. */
    enum class Format { none, png, jpeg };

    /** Largest width or height accepted: the widest picture the interface draws is 1096 pixels,
        2192 at double scale; the rest is margin. */
    static constexpr int maximumSide = 4096;

    /** Most pixels accepted (4096 x 2048); the largest picture drawn has 2192 x 720. */
    static constexpr juce::int64 maximumPixels = juce::int64 (4096) * 2048;

    /** Largest file accepted (a 2192 x 720 picture takes at most 6.3 MB even uncompressed). */
    static constexpr juce::int64 maximumFileBytes = juce::int64 (16) * 1024 * 1024;

    /** Most memory one decode may hold, the decoded pixels included. */
    static constexpr size_t maximumDecodeBytes = size_t (96) * 1024 * 1024;

    /** Whether a picture of the declared size is accepted: no side zero or above maximumSide,
        at most maximumPixels. */
    static constexpr bool acceptsSize (juce::int64 width, juce::int64 height) noexcept
    {
        return width > 0 && height > 0 && width <= maximumSide && height <= maximumSide && width * height <= maximumPixels;
    }

    //==============================================================================================
    /** The format that the bytes' signature names; none for anything else (GIF among them). */
    static Format sniffFormat (const void* data, size_t size);

    /** Decodes the bytes, PNG or JPEG whatever a file name says. An invalid image when they are
        refused, with the reason in whyRefused. PNG pictures with transparency give ARGB images,
        every other picture an RGB image. The decode may hold at most memoryAllowance bytes. */
    static juce::Image decode (const void* data, size_t size, juce::String& whyRefused,
                               size_t memoryAllowance = maximumDecodeBytes);

    /** Decodes an existing file (not a folder, not empty, at most maximumFileBytes, which also
        keeps devices and pipes out: they report no size). */
    static juce::Image decodeFile (const juce::File& file, juce::String& whyRefused);

    /** Checks the bytes' structure without decoding a pixel: a PNG's chunks lie within the bytes,
        the header first and the end chunk last; a JPEG's segments lie within the bytes, it has at
        most as many scans as decode accepts, and it ends. A picture that passes may still fail to
        decode; one that fails would. */
    static bool checkStructure (const void* data, size_t size, juce::String& whyRefused);

    /** decodeFile that writes one log line for a file it refuses; a missing file is no refusal. */
    static juce::Image loadFile (const juce::File& file);

    /** Whether a picture file will draw: its declared size and structure pass (the check of the
        pictures decoded when first drawn), or else it decodes. One log line for a file refused
        (see loadFile). */
    static bool acceptsFile (const juce::File& file);

    /** The log line of a refused picture, named by its path or link. */
    static juce::String refusalLogLine (const juce::String& source, const juce::String& whyRefused);

private:
    ContentImageDecoder() = delete;
};
