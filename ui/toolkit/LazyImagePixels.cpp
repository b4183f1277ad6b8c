#include "ui/toolkit/LazyImagePixels.h"

#include "content/ContentImageDecoder.h"
#include "ui/toolkit/EmbeddedResources.h"

#include <cstring>
#include <limits>
#include <map>
#include <set>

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

    /** The pictures of the process and their decodings by key. An entry expires with the last
        image over its picture, which frees the pixels. One lock guards both, and every image's
        own pixels. */
    struct SharedDecodings
    {
        std::mutex lock;
        std::map<juce::String, std::weak_ptr<juce::Image>> byKey;
        std::set<LazyImagePixels*> live;

        static SharedDecodings& get()
        {
            static SharedDecodings decodings;
            return decodings;
        }
    };
}

//==================================================================================================
juce::Image LazyImagePixels::fromEmbeddedResource (const juce::String& resourceName)
{
    int size = 0;
    const auto* data = EmbeddedResources::getEmbeddedResource (resourceName.toRawUTF8(), size);
    Header header;

    if (data == nullptr || size <= 0 || ! readHeader (data, (size_t) size, header))
        return {};

    return juce::Image (Ptr (new LazyImagePixels ("resource:" + resourceName, data, size, {}, header)));
}

juce::Image LazyImagePixels::fromFile (const juce::File& file)
{
    // Files come from outside the program: only regular files within the checking decoder's size
    // cap are opened (devices and pipes report no size), and only a picture whose declared size
    // it accepts is registered here; anything else is left to it, which refuses it.
    const auto fileSize = file.getSize();

    if (! file.existsAsFile() || fileSize <= 0 || fileSize > ContentImageDecoder::maximumFileBytes)
        return {};

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return {};

    // The whole file (within the cap), so that its structure is checked too: a picture whose
    // chunks or segments run past its end, or that never ends, is refused now rather than when
    // it is drawn.
    juce::MemoryBlock content;
    stream.readIntoMemoryBlock (content, (ssize_t) fileSize);
    Header header;
    juce::String whyRefused;

    if (! readHeader (content.getData(), content.getSize(), header)
        || ! ContentImageDecoder::acceptsSize (header.width, header.height)
        || ! ContentImageDecoder::checkStructure (content.getData(), content.getSize(), whyRefused))
        return {};

    // A file written again under the same name is another picture.
    const auto key = "file:" + file.getFullPathName() + "@" + juce::String (file.getLastModificationTime().toMilliseconds())
                     + "/" + juce::String (file.getSize());
    return juce::Image (Ptr (new LazyImagePixels (key, nullptr, 0, file, header)));
}

void LazyImagePixels::releaseDecodedPixels()
{
    auto& shared = SharedDecodings::get();
    const std::scoped_lock locked (shared.lock);

    for (auto* image : shared.live)
        image->pixels.reset();

    shared.byKey.clear();
}

int LazyImagePixels::countDecodedImages()
{
    auto& shared = SharedDecodings::get();
    const std::scoped_lock locked (shared.lock);
    int count = 0;

    for (const auto& [key, decoding] : shared.byKey)
        count += decoding.expired() ? 0 : 1;

    return count;
}

LazyImagePixels::LazyImagePixels (const juce::String& pictureKey, const char* bytes, int byteCount, const juce::File& imageFile,
                                  const Header& header)
    : juce::ImagePixelData (header.format, header.width, header.height),
      key (pictureKey), data (bytes), size (byteCount), file (imageFile)
{
    auto& shared = SharedDecodings::get();
    const std::scoped_lock locked (shared.lock);
    shared.live.insert (this);
}

LazyImagePixels::~LazyImagePixels()
{
    auto& shared = SharedDecodings::get();
    const std::scoped_lock locked (shared.lock);
    shared.live.erase (this);
    pixels.reset();
}

//==================================================================================================
std::unique_ptr<juce::LowLevelGraphicsContext> LazyImagePixels::createLowLevelContext()
{
    return decoded().getPixelData()->createLowLevelContext();
}

juce::ImagePixelData::Ptr LazyImagePixels::clone()
{
    return decoded().getPixelData()->clone();
}

std::unique_ptr<juce::ImageType> LazyImagePixels::createType() const
{
    return std::make_unique<juce::SoftwareImageType>();
}

void LazyImagePixels::initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                                            juce::Image::BitmapData::ReadWriteMode mode)
{
    decoded().getPixelData()->initialiseBitmapData (bitmap, x, y, mode);
}

//==================================================================================================
juce::Image& LazyImagePixels::decoded()
{
    auto& shared = SharedDecodings::get();
    const std::scoped_lock locked (shared.lock);

    if (pixels != nullptr)
        return *pixels;

    // Another image over the same picture may have decoded it already: an editor that opens
    // while another one is open shares its pictures.
    auto& entry = shared.byKey[key];
    pixels = entry.lock();

    if (pixels == nullptr)
    {
        pixels = std::make_shared<juce::Image> (decode());
        entry = pixels;
    }

    return *pixels;
}

juce::Image LazyImagePixels::decode() const
{
    // The program's own pictures go to the framework's loader, files only to the checking decoder.
    auto image = data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : ContentImageDecoder::loadFile (file);

    // The header promised the size and format that the views have laid themselves out with: a
    // body that does not decode to them is drawn as far as it went, or left transparent.
    if (image.isValid() && image.getFormat() != pixelFormat)
        image = image.convertedToFormat (pixelFormat);

    if (image.isValid() && image.getWidth() == width && image.getHeight() == height)
        return image;

    juce::Image fitted (pixelFormat, width, height, true, juce::SoftwareImageType());

    if (image.isValid())
    {
        juce::Graphics g (fitted);
        g.drawImageAt (image, 0, 0);
    }

    return fitted;
}

//==================================================================================================
bool LazyImagePixels::readHeader (const void* bytes, size_t byteCount, Header& header)
{
    const auto count = (int) juce::jmin (byteCount, (size_t) std::numeric_limits<int>::max());
    return readPngHeader (static_cast<const juce::uint8*> (bytes), count, header)
        || readJpegHeader (static_cast<const juce::uint8*> (bytes), count, header);
}

bool LazyImagePixels::readPngHeader (const juce::uint8* bytes, int byteCount, Header& header)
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

bool LazyImagePixels::readJpegHeader (const juce::uint8* bytes, int byteCount, Header& header)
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
