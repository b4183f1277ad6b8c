#include "ui/toolkit/MRImagesContainer.h"

#include "content/ContentImageDecoder.h"
#include "core/ImageFileRegistry.h"
#include "core/Numeric.h"
#include "core/XmlText.h"
#include "ui/toolkit/EmbeddedResources.h"
#include "ui/toolkit/LazyImagePixels.h"

#include <vector>

namespace
{
    juce::StringArray allEmbeddedNames()
    {
        juce::StringArray names;

        for (int i = 0; i < EmbeddedResources::embeddedResourceCount; ++i)
            names.add (EmbeddedResources::embeddedResourceNames[i]);

        return names;
    }
}

//==================================================================================================
MRImagesContainer::MRImagesContainer()
    : MRImagesContainer (allEmbeddedNames())
{
}

MRImagesContainer::MRImagesContainer (const juce::StringArray& embeddedNamesToLoad)
    : embeddedNames (embeddedNamesToLoad)
{
}

int MRImagesContainer::loadEmbeddedImages()
{
    if (embeddedNames.isEmpty())
        return 0;

    juce::StringArray pending;

    for (const auto& name : embeddedNames)
    {
        if (! name.endsWith ("_svg"))
        {
            pending.add (name);
            continue;
        }

        int size = 0;
        const auto* data = EmbeddedResources::getEmbeddedResource (name.toRawUTF8(), size);

        if (data != nullptr && size > 0)
            storeVectorImage (name, juce::Drawable::createFromImageData (data, (size_t) size));
    }

    for (const auto& name : pending)
    {
        juce::String base;
        float scale = 1.0f;

        if (! ImageFileRegistry::parseScaleSuffix (name, base, scale))
            continue;   // the fonts and anything else that is not an image

        const auto image = loadEmbeddedImage (name);

        if (image.isValid())
            storeRasterImage (base, scale, image);
    }

    return getNumImages();
}

bool MRImagesContainer::addImageGroups (const char* const* names, int count, int groupCount, int groupSize)
{
    if (names == nullptr || groupCount < 0 || groupSize < 0 || count < groupCount * groupSize || getNumImages() > 0)
        return false;

    for (int group = 0; group < groupCount; ++group)
    {
        juce::String groupName;
        OVImage::ScaleMap scales;

        for (int member = 0; member < groupSize; ++member)
        {
            const juce::String name (names[group * groupSize + member]);
            juce::String base;
            float scale = 1.0f;

            if (! ImageFileRegistry::parseScaleSuffix (name, base, scale))
                continue;

            if (groupName.isEmpty() && Numeric::approximatelyEqual (scale, 1.0f))
                groupName = base;

            const auto image = loadEmbeddedImage (name);

            if (image.isValid())
                scales[scale] = image;
        }

        if (groupName.isEmpty() || scales.empty())
            continue;

        const juce::ScopedWriteLock writing (mapsLock);
        rasterImages[groupName] = std::move (scales);
    }

    return true;
}

//==================================================================================================
std::shared_ptr<OVImage> MRImagesContainer::getImage (const juce::String& name)
{
    const juce::ScopedReadLock reading (mapsLock);

    if (const auto raster = rasterImages.find (name); raster != rasterImages.end())
        return std::make_shared<OVImage> (raster->second, mapsLock);

    if (const auto vector = vectorImages.find (name); vector != vectorImages.end())
        return std::make_shared<OVImage> (vector->second);

    return {};
}

std::shared_ptr<OVImage> MRImagesContainer::getImage (const ImageFileRegistry& files, const juce::String& name)
{
    const auto rasterFiles = files.findRasterFiles (name);

    if (rasterFiles.empty())
    {
        const auto vectorFile = files.findVectorFile (name);
        return vectorFile.serial != 0 ? getFileDrawable (name, vectorFile.file) : nullptr;
    }

    // The scales registered anew since the last look-up, decoded before the entry is touched, so
    // that the views never wait for a decoder.
    std::vector<std::pair<float, ImageFileRegistry::RegisteredFile>> changed;

    {
        const juce::ScopedReadLock reading (mapsLock);
        const auto entry = fileImages.find (name);

        // Serials start at 1: 0 is a scale not seen yet.
        const auto seenSerial = [&entry, this] (float scale) -> juce::uint64
        {
            if (entry == fileImages.end())
                return 0;

            const auto found = entry->second.serials.find (scale);
            return found != entry->second.serials.end() ? found->second : 0;
        };

        for (const auto& [scale, registered] : rasterFiles)
            if (seenSerial (scale) != registered.serial)
                changed.emplace_back (scale, registered);

        if (changed.empty())
            return entry->second.scales.empty() ? nullptr : std::make_shared<OVImage> (entry->second.scales, mapsLock);
    }

    std::vector<juce::Image> decoded;

    for (const auto& [scale, registered] : changed)
        decoded.push_back (loadImageFile (registered.file, false));

    const juce::ScopedWriteLock writing (mapsLock);
    auto& entry = fileImages[name];

    // A file that does not decode leaves the scale's earlier image in place.
    for (size_t i = 0; i < changed.size(); ++i)
    {
        const auto scale = changed[i].first;
        entry.serials[scale] = changed[i].second.serial;

        if (decoded[i].isValid())
        {
            entry.scales.erase (scale);
            entry.scales.emplace (scale, decoded[i]);
        }
    }

    return entry.scales.empty() ? nullptr : std::make_shared<OVImage> (entry.scales, mapsLock);
}

std::shared_ptr<OVImage> MRImagesContainer::getFileDrawable (const juce::String& name, const juce::File& file)
{
    {
        const juce::ScopedReadLock reading (mapsLock);

        if (const auto entry = fileImages.find (name); entry != fileImages.end() && entry->second.drawable != nullptr)
            return std::make_shared<OVImage> (entry->second.drawable);
    }

    std::shared_ptr<juce::Drawable> drawable = loadSvgFile (file);

    const juce::ScopedWriteLock writing (mapsLock);
    auto& entry = fileImages[name];

    if (entry.drawable == nullptr)
        entry.drawable = std::move (drawable);   // the first drawing stays

    return entry.drawable != nullptr ? std::make_shared<OVImage> (entry.drawable) : nullptr;
}

int MRImagesContainer::getNumImages() const
{
    const juce::ScopedReadLock reading (mapsLock);
    return countImagesLocked();
}

int MRImagesContainer::countImagesLocked() const
{
    return (int) (rasterImages.size() + vectorImages.size());
}

//==================================================================================================
int MRImagesContainer::addImagesFromFolder (const juce::File& folder)
{
    const juce::ScopedLock serialised (lock);
    ImageFileRegistry::forEachImageFile (folder, [this] (const juce::File& file, int namingMode) { addImageFile (file, namingMode); });

    const juce::ScopedWriteLock writing (mapsLock);

    for (auto entry = rasterImages.begin(); entry != rasterImages.end();)
        entry = entry->second.empty() ? rasterImages.erase (entry) : std::next (entry);

    return countImagesLocked();
}

void MRImagesContainer::addImageFile (const juce::File& file, int namingMode)
{
    juce::String name;
    float scale = 1.0f;

    if (! ImageFileRegistry::nameImageFile (file, namingMode, name, scale))
        return;

    if (file.hasFileExtension (".svg"))
    {
        storeVectorImage (name, loadSvgFile (file));
        return;
    }

    // Decoded before the entry is touched, so that the views never wait for a decoder and no
    // entry is left without an image.
    const auto image = loadImageFile (file, ! bypassImageCache);

    if (image.isValid())
        storeRasterImage (name, scale, image);
}

void MRImagesContainer::storeRasterImage (const juce::String& name, float scale, const juce::Image& image)
{
    const juce::ScopedWriteLock writing (mapsLock);
    auto& scales = rasterImages[name];
    scales.erase (scale);
    scales.emplace (scale, image);
}

void MRImagesContainer::storeVectorImage (const juce::String& name, std::unique_ptr<juce::Drawable> drawable)
{
    if (drawable == nullptr)
        return;

    const juce::ScopedWriteLock writing (mapsLock);
    vectorImages.try_emplace (name, std::move (drawable));   // the first registration wins
}

//==================================================================================================
juce::Image MRImagesContainer::loadImageFile (const juce::File& file, bool useCache)
{
    // PNG and JPEG files are decoded when first drawn, as the embedded pictures are; a decoding
    // is made for the file as it is when registered.
    if (auto image = LazyImagePixels::fromFile (file); image.isValid())
        return image;

    // Keyed by the full path: two item folders may hold files of the same folder and file name.
    const auto hash = (file.getFullPathName() + "@juce_LoadedFromFile").hashCode64();

    if (useCache)
        if (auto cached = juce::ImageCache::getFromHashCode (hash); cached.isValid())
            return cached;

    // Files come from outside the program: only the checking decoder reads them.
    auto image = ContentImageDecoder::loadFile (file);

    if (useCache && image.isValid())
        juce::ImageCache::addImageToCache (image, hash);

    return image;
}

std::unique_ptr<juce::Drawable> MRImagesContainer::loadSvgFile (const juce::File& file)
{
    // From outside the program: checked before the framework's parser sees it (devices and pipes,
    // which report no size, are never opened).
    const auto xml = file.getSize() > 0 ? XmlText::parseFile (file) : nullptr;

    if (xml == nullptr || ! xml->hasTagName ("svg"))
        return {};

    return juce::Drawable::createFromSVG (*xml);
}

juce::Image MRImagesContainer::loadEmbeddedImage (const juce::String& resourceName)
{
    // PNG and JPEG pictures are decoded when first drawn, and only at the scale drawn: an editor
    // opens without decoding the artwork of every page at both scales.
    if (auto image = LazyImagePixels::fromEmbeddedResource (resourceName); image.isValid())
        return image;

    int size = 0;
    const auto* data = EmbeddedResources::getEmbeddedResource (resourceName.toRawUTF8(), size);

    if (data == nullptr || size < 5)
        return {};

    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}
