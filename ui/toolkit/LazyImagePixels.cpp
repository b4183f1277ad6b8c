#include "ui/toolkit/LazyImagePixels.h"

#include "content/ContentImageDecoder.h"
#include "content/ImageFileHeader.h"
#include "ui/toolkit/EmbeddedResources.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace
{
    /** The pictures of the process and their decodings by key. An entry expires with the last
        image over its picture, which frees the pixels. Pictures are decoded outside the lock, one
        thread per picture at a time: the keys of those under way are listed, and the end of each
        is announced. One lock guards the lists, and every image's own pixels. */
    struct SharedDecodings
    {
        std::mutex lock;
        std::condition_variable decodingEnded;
        std::map<juce::String, std::weak_ptr<juce::Image>> byKey;
        std::set<juce::String> underWay;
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

void LazyImagePixels::decodeNow (const juce::Image& image)
{
    if (auto* lazy = dynamic_cast<LazyImagePixels*> (image.getPixelData()))
        lazy->decoded();
}

void LazyImagePixels::releaseDecodedPixels()
{
    auto& shared = SharedDecodings::get();
    std::unique_lock locked (shared.lock);

    // A decoding that another thread finishes after this would keep its picture.
    shared.decodingEnded.wait (locked, [&shared] { return shared.underWay.empty(); });

    for (auto* image : shared.live)
        image->pixels.reset();

    shared.byKey.clear();
}

bool LazyImagePixels::isDecoded (const juce::Image& image)
{
    auto* lazy = dynamic_cast<LazyImagePixels*> (image.getPixelData());

    if (lazy == nullptr)
        return true;

    auto& shared = SharedDecodings::get();
    const std::scoped_lock locked (shared.lock);
    const auto entry = shared.byKey.find (lazy->key);
    return lazy->pixels != nullptr || (entry != shared.byKey.end() && ! entry->second.expired());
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
    std::unique_lock locked (shared.lock);

    while (pixels == nullptr)
    {
        // Another image over the same picture may have decoded it already (an editor that opens
        // while another one is open shares its pictures), or be decoding it on another thread
        // (ahead of the first frame): that decoding is waited for rather than done twice.
        if (auto existing = shared.byKey[key].lock())
        {
            pixels = std::move (existing);
            break;
        }

        if (shared.underWay.count (key) != 0)
        {
            shared.decodingEnded.wait (locked);
            continue;
        }

        // Decoded without the lock, so that other pictures can be drawn or decoded meanwhile.
        shared.underWay.insert (key);
        locked.unlock();
        std::shared_ptr<juce::Image> image;

        try
        {
            image = std::make_shared<juce::Image> (decode());
        }
        catch (...)
        {
            locked.lock();
            shared.underWay.erase (key);
            shared.decodingEnded.notify_all();
            throw;
        }

        locked.lock();
        shared.underWay.erase (key);
        shared.byKey[key] = image;
        pixels = std::move (image);
        shared.decodingEnded.notify_all();
    }

    return *pixels;
}

juce::Image LazyImagePixels::decode() const
{
    // Files go only to the checking decoder. The program's own PNG pictures go there as well: it
    // writes straight into the image, where the framework's loader fills a buffer of its own first,
    // and gives the same pixels. The program's own JPEG picture goes to the framework's loader,
    // whose pixels the interface was drawn with.
    juce::Image image;

    if (data == nullptr)
    {
        image = ContentImageDecoder::loadFile (file);
    }
    else if (ContentImageDecoder::sniffFormat (data, (size_t) size) == ContentImageDecoder::Format::png)
    {
        juce::String whyRefused;
        image = ContentImageDecoder::decode (data, (size_t) size, whyRefused);
        jassert (image.isValid());
    }
    else
    {
        image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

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
