#include "ui/toolkit/LazyImagePixels.h"

#include "content/ContentImageDecoder.h"
#include "content/ImageFileHeader.h"
#include "ui/toolkit/EmbeddedResources.h"

#include <map>
#include <set>

namespace
{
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
    ImageFileHeader header;

    if (data == nullptr || size <= 0 || ! ImageFileHeader::read (data, (size_t) size, header))
        return {};

    return juce::Image (Ptr (new LazyImagePixels ("resource:" + resourceName, data, size, {}, header)));
}

juce::Image LazyImagePixels::fromFile (const juce::File& file)
{
    // Files come from outside the program: only a picture whose declared size and structure the
    // checking decoder accepts is registered here; anything else is left to it, which refuses it.
    ImageFileHeader header;

    if (! ImageFileHeader::readCheckedFile (file, header))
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
                                  const ImageFileHeader& header)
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
