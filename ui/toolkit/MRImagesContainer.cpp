#include "ui/toolkit/MRImagesContainer.h"

#include "content/ContentImageDecoder.h"
#include "core/ImageNames.h"
#include "core/Numeric.h"
#include "core/XmlText.h"
#include "ui/toolkit/EmbeddedResources.h"
#include "ui/toolkit/LazyImagePixels.h"

#include <algorithm>

namespace
{
    struct ScaleMarker
    {
        const char* text;
        float scale;
    };

    // The markers that name files of a scale, in the order in which names are tested for them.
    constexpr ScaleMarker parsedMarkers[] = { { "1x", 1.0f }, { "1.5x", 1.5f }, { "2x", 2.0f }, { "2.5x", 2.5f },
                                              { "3x", 3.0f }, { "3.5x", 3.5f }, { "4x", 4.0f } };

    constexpr ScaleMarker writtenMarkers[] = { { "0.5x", 0.5f }, { "", 1.0f }, { "1.5x", 1.5f }, { "2x", 2.0f },
                                               { "2.5x", 2.5f }, { "3x", 3.0f }, { "3.5x", 3.5f }, { "4x", 4.0f } };

    /** The file name of a scale variant's plain twin: the name with its "@<marker>" taken out, so
        that "Tile Image@2x.jpg" gives "Tile Image.jpg" and "Tile.v2@2x.jpg" "Tile.v2.jpg". A name
        whose marker has no "@" ("Image2x.png") falls back on the registry's base name with its
        last "_" as the dot ("Image.png"). */
    juce::String plainFileName (const juce::File& file, const juce::String& baseName)
    {
        const auto stem = file.getFileNameWithoutExtension();
        const auto marker = stem.fromLastOccurrenceOf ("@", false, false);
        const auto isMarker = marker.isEmpty()
                           || std::any_of (std::begin (parsedMarkers), std::end (parsedMarkers),
                                           [&marker] (const ScaleMarker& known) { return marker == known.text; });

        if (stem.containsChar ('@') && isMarker)
            return stem.upToLastOccurrenceOf ("@", false, false) + file.getFileExtension();

        const auto lastUnderscore = baseName.lastIndexOfChar ('_');
        return baseName.substring (0, lastUnderscore) + "." + baseName.substring (lastUnderscore + 1);
    }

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
    for (const auto& extension : extensions)
        typeSuffixes.add (imageNameToResourceName (extension));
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

        if (! parseScaleSuffix (name, base, scale))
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

            if (! parseScaleSuffix (name, base, scale))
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

    if (folder.isDirectory())
    {
        auto files = folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFullPathName() < b.getFullPathName(); });

        for (const auto& file : files)
        {
            if (! isSupportedImageFile (file))
                continue;

            const auto directlyInFolder = file.getParentDirectory().getFullPathName()
                                              .equalsIgnoreCase (folder.getFullPathName());
            addImageFile (file, directlyInFolder ? 1 : 2);
        }
    }

    const juce::ScopedWriteLock writing (mapsLock);

    for (auto entry = rasterImages.begin(); entry != rasterImages.end();)
        entry = entry->second.empty() ? rasterImages.erase (entry) : std::next (entry);

    return countImagesLocked();
}

void MRImagesContainer::addImageFile (const juce::File& file, int namingMode)
{
    if (! isSupportedImageFile (file))
        return;

    if (file.hasFileExtension (".svg"))
    {
        addSvgFile (file, namingMode);
        return;
    }

    juce::String base;
    float scale = 1.0f;

    if (! parseScaleSuffix (imageNameToResourceName (file.getFileName()), base, scale))
        return;

    // Decoded before the entry is touched, so that the views never wait for a decoder and no
    // entry is left without an image.
    const auto image = loadImageFile (file);

    if (image.isValid())
        storeRasterImage (makeImageName (file, base, namingMode), scale, image);
}

void MRImagesContainer::addSvgFile (const juce::File& file, int namingMode)
{
    const auto name = makeImageName (file, imageNameToResourceName (file.getFileName()), namingMode);
    // From outside the program: checked before the framework's parser sees it (devices and pipes,
    // which report no size, are never opened).
    const auto xml = file.getSize() > 0 ? XmlText::parseFile (file) : nullptr;

    if (xml == nullptr || ! xml->hasTagName ("svg"))
        return;

    storeVectorImage (name, juce::Drawable::createFromSVG (*xml));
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
juce::Image MRImagesContainer::loadImageFile (const juce::File& file) const
{
    // PNG and JPEG files are decoded when first drawn, as the embedded pictures are; a decoding
    // is made for the file as it is when registered.
    if (auto image = LazyImagePixels::fromFile (file); image.isValid())
        return image;

    // Keyed by the full path: two item folders may hold files of the same folder and file name.
    const auto hash = (file.getFullPathName() + "@juce_LoadedFromFile").hashCode64();
    const bool useCache = ! bypassImageCache;

    if (useCache)
        if (auto cached = juce::ImageCache::getFromHashCode (hash); cached.isValid())
            return cached;

    // Files come from outside the program: only the checking decoder reads them.
    auto image = ContentImageDecoder::loadFile (file);

    if (useCache && image.isValid())
        juce::ImageCache::addImageToCache (image, hash);

    return image;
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

//==================================================================================================
bool MRImagesContainer::addDownloadedImage (const juce::File& file, juce::String& fileNameOut) const
{
    if (! isSupportedImageFile (file))
        return false;

    const auto image = ContentImageDecoder::loadFile (file);

    if (! image.isValid())
        return false;

    juce::String base;
    float scale = 1.0f;

    if (! parseScaleSuffix (imageNameToResourceName (file.getFileName()), base, scale))
        return false;

    fileNameOut = plainFileName (file, base);

    if (Numeric::approximatelyEqual (scale, 1.0f))
        return true;

    // At least one pixel each way: the JPEG writer crashes on an empty image.
    const auto plain = image.rescaled (juce::jmax (1, (int) ((float) image.getWidth() * (1.0f / scale))),
                                       juce::jmax (1, (int) ((float) image.getHeight() * (1.0f / scale))),
                                       juce::Graphics::highResamplingQuality);
    auto* format = juce::ImageFileFormat::findImageFormatForFileExtension (file);

    if (! plain.isValid() || format == nullptr)
        return true;

    // Written beside the target and moved over it, so a failed write leaves the old file whole.
    const auto target = file.getSiblingFile (fileNameOut);
    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream stream (temporary.getFile(), 16384);

        if (! stream.openedOk() || ! format->writeImageToStream (plain, stream))
            return true;
    }

    temporary.overwriteTargetFileWithTemporary();
    return true;
}

bool MRImagesContainer::scaledVariantFile (juce::File& file, float scale) const
{
    const auto target = file.getSiblingFile (file.getFileNameWithoutExtension() + "@" + scaleSuffix (scale)
                                             + file.getFileExtension());

    if (! file.moveFileTo (target))
        return false;

    file = target;
    return true;
}

juce::String MRImagesContainer::makeImageName (const juce::File& file, const juce::String& name, int namingMode) const
{
    juce::String prefix;
    auto folder = file;

    for (int level = 0; level < namingMode; ++level)
    {
        folder = folder.getParentDirectory();
        prefix = folder.getFileName() + "_" + prefix;
    }

    // The records name their images the same way, folder names included ("8 Hall.v2").
    auto imageName = prefix + name;
    imageNameFromFileName (imageName);
    return imageName;
}

bool MRImagesContainer::isSupportedImageFile (const juce::File& file) const
{
    return file.existsAsFile() && file.hasFileExtension (extensions.joinIntoString (";"));
}

//==================================================================================================
bool MRImagesContainer::hasImageTypeSuffix (const juce::String& name, juce::String& suffixOut) const
{
    const auto lastUnderscore = name.lastIndexOfChar ('_');

    if (lastUnderscore < 0)
        return false;

    const auto ending = name.substring (lastUnderscore);

    if (! typeSuffixes.contains (ending))   // case-sensitive
        return false;

    suffixOut = ending;
    return true;
}

bool MRImagesContainer::parseScaleSuffix (const juce::String& name, juce::String& baseOut, float& scaleOut) const
{
    juce::String typeSuffix;

    if (! hasImageTypeSuffix (name, typeSuffix))
        return false;

    if (! name.contains ("x" + typeSuffix))
    {
        baseOut = name;
        scaleOut = 1.0f;
        return true;
    }

    for (const auto& marker : parsedMarkers)
    {
        const auto position = name.lastIndexOf (marker.text + typeSuffix);

        if (position >= 1)
        {
            baseOut = name.substring (0, position) + typeSuffix;
            scaleOut = marker.scale;
            return true;
        }
    }

    return false;
}

juce::String MRImagesContainer::scaleSuffix (float scale)
{
    for (const auto& marker : writtenMarkers)
        if (std::abs (scale - marker.scale) <= 0.01f)
            return marker.text;

    return {};
}
