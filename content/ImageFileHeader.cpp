#include "content/ImageFileHeader.h"

#include "content/ContentImageDecoder.h"

#include <cstring>
#include <limits>

namespace
{
    // Far above any interface picture; a header that claims more is taken for a broken one.
    constexpr int largestSide = 16384;

    juce::uint32 bigEndian32 (const juce::uint8* bytes)
    {
        return ((juce::uint32) bytes[0] << 24) | ((juce::uint32) bytes[1] << 16) | ((juce::uint32) bytes[2] << 8) | bytes[3];
    }

    int bigEndian16 (const juce::uint8* bytes)
    {
        return (bytes[0] << 8) | bytes[1];
    }

    bool plausibleSize (juce::uint32 width, juce::uint32 height)
    {
        return width > 0 && height > 0 && width <= (juce::uint32) largestSide && height <= (juce::uint32) largestSide;
    }
}

//==================================================================================================
bool ImageFileHeader::readCheckedFile (const juce::File& file, ImageFileHeader& header)
{
    // Files come from outside the program: only regular files within the checking decoder's size
    // cap are opened (devices and pipes report no size).
    const auto fileSize = file.getSize();

    if (! file.existsAsFile() || fileSize <= 0 || fileSize > ContentImageDecoder::maximumFileBytes)
        return false;

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return false;

    juce::MemoryBlock content;
    stream.readIntoMemoryBlock (content, (ssize_t) fileSize);
    juce::String whyRefused;

    return read (content.getData(), content.getSize(), header)
        && ContentImageDecoder::acceptsSize (header.width, header.height)
        && ContentImageDecoder::checkStructure (content.getData(), content.getSize(), whyRefused);
}

bool ImageFileHeader::read (const void* bytes, size_t byteCount, ImageFileHeader& header)
{
    const auto count = (int) juce::jmin (byteCount, (size_t) std::numeric_limits<int>::max());
    return readPng (static_cast<const juce::uint8*> (bytes), count, header)
        || readJpeg (static_cast<const juce::uint8*> (bytes), count, header);
}

bool ImageFileHeader::readPng (const juce::uint8* bytes, int byteCount, ImageFileHeader& header)
{
    static constexpr juce::uint8 signature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

    // The signature, then the header chunk: length, "IHDR", width, height, depth, colour type.
    if (byteCount < 33 || std::memcmp (bytes, signature, sizeof (signature)) != 0 || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return false;

    const auto width = bigEndian32 (bytes + 16), height = bigEndian32 (bytes + 20);
    const auto colourType = bytes[25];

    if (! plausibleSize (width, height))
        return false;

    // The decoder gives an image with alpha for a colour type with alpha or a transparency chunk,
    // which comes before the first data chunk.
    auto hasAlpha = (colourType & 4) != 0;

    for (juce::int64 chunk = 8; ! hasAlpha && chunk + 8 <= byteCount;)
    {
        const auto* type = bytes + chunk + 4;

        if (std::memcmp (type, "IDAT", 4) == 0)
            break;

        hasAlpha = std::memcmp (type, "tRNS", 4) == 0;
        chunk += 12 + (juce::int64) bigEndian32 (bytes + chunk);
    }

    header = { hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) width, (int) height };
    return true;
}

bool ImageFileHeader::readJpeg (const juce::uint8* bytes, int byteCount, ImageFileHeader& header)
{
    if (byteCount < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return false;

    // Segments follow the start marker, each a marker and (but for the bare ones) a length; the
    // frame header, any start-of-frame marker, holds precision, height and width.
    for (int position = 2; position + 4 <= byteCount;)
    {
        if (bytes[position] != 0xff)
            return false;

        const auto marker = bytes[position + 1];

        if (marker == 0xff)
        {
            ++position;     // fill byte
            continue;
        }

        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
        {
            position += 2;
            continue;
        }

        if (marker == 0xd9 || marker == 0xda)
            return false;   // the image data begins before any frame header

        const auto length = bigEndian16 (bytes + position + 2);
        const auto isFrameHeader = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;

        if (isFrameHeader)
        {
            if (position + 9 > byteCount)
                return false;

            const auto height = (juce::uint32) bigEndian16 (bytes + position + 5);
            const auto width = (juce::uint32) bigEndian16 (bytes + position + 7);

            if (! plausibleSize (width, height))
                return false;

            header = { juce::Image::RGB, (int) width, (int) height };
            return true;
        }

        if (length < 2)
            return false;

        position += 2 + length;
    }

    return false;
}
