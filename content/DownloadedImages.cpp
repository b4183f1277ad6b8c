#include "content/DownloadedImages.h"

#include "content/ContentFolders.h"
#include "content/ContentImageDecoder.h"
#include "content/InstallFiles.h"
#include "core/Constants.h"
#include "core/ImageFileRegistry.h"
#include "core/ImageNames.h"
#include "core/Numeric.h"
#include "core/JsonFiles.h"
#include "core/JsonValues.h"

namespace
{
    /** The file name of a scale variant's plain twin: the name with its "@<marker>" taken out, so
        that "Tile Image@2x.jpg" gives "Tile Image.jpg" and "Tile.v2@2x.jpg" "Tile.v2.jpg". A name
        whose marker has no "@" ("Image2x.png") falls back on the registry's base name with its
        last "_" as the dot ("Image.png"). */
    juce::String plainFileName (const juce::File& file, const juce::String& baseName)
    {
        const auto stem = file.getFileNameWithoutExtension();
        const auto marker = stem.fromLastOccurrenceOf ("@", false, false);
        const auto isMarker = marker.isEmpty() || ImageFileRegistry::isScaleMarker (marker);

        if (stem.containsChar ('@') && isMarker)
            return stem.upToLastOccurrenceOf ("@", false, false) + file.getFileExtension();

        const auto lastUnderscore = baseName.lastIndexOfChar ('_');
        return baseName.substring (0, lastUnderscore) + "." + baseName.substring (lastUnderscore + 1);
    }

    /** Makes the object's image name under the key end in ".jpg" where it ends in ".jpeg" in any
        case; true when it did. */
    bool takeJpgName (const juce::var& object, const juce::Identifier& key)
    {
        auto* properties = object.getDynamicObject();

        if (properties == nullptr || ! properties->getProperty (key).isString())
            return false;

        const auto name = properties->getProperty (key).toString();

        if (! name.endsWithIgnoreCase (".jpeg"))
            return false;

        properties->setProperty (key, name.dropLastCharacters (5) + ".jpg");
        return true;
    }

    /** The item's descriptions name its ".jpeg" pictures by the ".jpg" names they are installed
        under: the tile, preview and big image of "Description.json" and the picture of every
        playback system it lists. Files that do not read are left alone. */
    void takeJpgNamesInDescriptions (const juce::File& itemFolder)
    {
        const auto descriptionFile = findContentFile (itemFolder, Constants::DescriptionJson.toString());
        juce::var description;

        if (descriptionFile == juce::File() || loadJSONFile (descriptionFile, description).failed())
            return;

        bool changed = false;

        for (const auto* key : { &Constants::TileImage, &Constants::PreviewDialogImage, &Constants::BigImage })
            changed = takeJpgName (description, *key) || changed;

        if (changed)
            saveJSONFile (descriptionFile, description);

        if (const auto* systems = JsonValues::getValue (description, Constants::PlaybackSystemsJSONs).getArray())
        {
            for (const auto& entry : *systems)
            {
                juce::File systemFile;
                juce::var system;

                if (resolveInsideFolder (itemFolder, JsonValues::getText (entry, Constants::Name), systemFile)
                    && loadJSONFile (systemFile, system).wasOk() && takeJpgName (system, Constants::ImageName))
                    saveJSONFile (systemFile, system);
            }
        }
    }
}

//==================================================================================================
void DownloadedImages::prepareItemFolder (const juce::File& itemFolder)
{
    // A picture that the checking decoder refuses is left out of the item, which then lacks it.
    for (const auto* pattern : { "*.png", "*.jpg", "*.jpeg" })
        for (const auto& file : InstallFiles::findFilesBelow (itemFolder, pattern))
            if (! ContentImageDecoder::loadFile (file).isValid())
                file.deleteFile();

    const auto jpegFiles = InstallFiles::findFilesBelow (itemFolder, "*.jpeg");

    for (auto file : jpegFiles)
        file.moveFileTo (file.getSiblingFile (file.getFileNameWithoutExtension() + ".jpg"));

    if (! jpegFiles.isEmpty())
        takeJpgNamesInDescriptions (itemFolder);

    // Each downloaded image is the double-scale one; a half-size copy takes its plain name.
    for (auto file : InstallFiles::findFilesBelow (itemFolder, "*.jpg"))
    {
        juce::String plainName;

        if (moveToScaledVariant (file, 2.0f))
            writePlainVariant (file, plainName);
    }
}

bool DownloadedImages::storeAsDoubleScale (juce::File& file, juce::String& plainName)
{
    moveToScaledVariant (file, 2.0f);
    return writePlainVariant (file, plainName);
}

bool DownloadedImages::writePlainVariant (const juce::File& file, juce::String& fileNameOut)
{
    if (! ImageFileRegistry::isSupportedImageFile (file))
        return false;

    const auto image = ContentImageDecoder::loadFile (file);

    if (! image.isValid())
        return false;

    juce::String base;
    float scale = 1.0f;

    if (! ImageFileRegistry::parseScaleSuffix (imageNameToResourceName (file.getFileName()), base, scale))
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

bool DownloadedImages::moveToScaledVariant (juce::File& file, float scale)
{
    const auto target = file.getSiblingFile (file.getFileNameWithoutExtension() + "@" + ImageFileRegistry::scaleSuffix (scale)
                                             + file.getFileExtension());

    if (! file.moveFileTo (target))
        return false;

    file = target;
    return true;
}
