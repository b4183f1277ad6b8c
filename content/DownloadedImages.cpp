#include "content/DownloadedImages.h"

#include "content/ContentFolders.h"
#include "content/ContentImageDecoder.h"
#include "content/InstallFiles.h"
#include "content/SpaceDescriptionFiles.h"
#include "core/AtomicFileWriter.h"
#include "core/Constants.h"
#include "core/ImageFileRegistry.h"
#include "core/ImageNames.h"
#include "core/Numeric.h"
#include "core/JsonFiles.h"
#include "core/JsonValues.h"

#include <map>

namespace
{
    /** The file name of a scale variant's plain twin: the name with its "@<marker>" taken out, so
        that "Tile Image@2x.jpg" gives "Tile Image.jpg" and "Tile.v2@2x.jpg" "Tile.v2.jpg". A name
        without a marker ("Studio Complex.jpg") is its own. A name whose marker has no "@"
        ("Image2x.png") falls back on the registry's base name with its last "_" as the dot
        ("Image.png"). */
    juce::String plainFileName (const juce::File& file, const juce::String& baseName)
    {
        const auto stem = file.getFileNameWithoutExtension();
        const auto marker = stem.fromLastOccurrenceOf ("@", false, false);
        const auto isMarker = marker.isEmpty() || ImageFileRegistry::isScaleMarker (marker);

        if (stem.containsChar ('@') && isMarker)
            return stem.upToLastOccurrenceOf ("@", false, false) + file.getFileExtension();

        if (baseName == imageNameToResourceName (file.getFileName()))
            return file.getFileName();

        const auto lastUnderscore = baseName.lastIndexOfChar ('_');
        return baseName.substring (0, lastUnderscore) + "." + baseName.substring (lastUnderscore + 1);
    }

    /** The name a ".jpeg" picture is installed under: the same with ".jpg". */
    juce::File jpgNameOf (const juce::File& jpegFile)
    {
        return jpegFile.getSiblingFile (jpegFile.getFileNameWithoutExtension() + ".jpg");
    }

    /** Why renaming the ".jpeg" pictures would put one file in another's place: a file of the
        ".jpg" name exists ("T.jpeg" beside "T.jpg"), or two of them take one name ("T.jpeg" and
        "T.JPEG"). Empty when none would. */
    juce::String findJpgNameClash (const juce::File& itemFolder, const juce::Array<juce::File>& jpegFiles)
    {
        std::map<juce::String, juce::File> renamed;

        for (const auto& file : jpegFiles)
        {
            const auto target = jpgNameOf (file);
            const auto [earlier, added] = renamed.emplace (target.getFullPathName(), file);
            const auto other = ! added ? earlier->second : target.exists() ? target : juce::File();

            if (other != juce::File())
                return "the pictures \"" + other.getRelativePathFrom (itemFolder) + "\" and \"" + file.getRelativePathFrom (itemFolder)
                     + "\" would both be installed as \"" + target.getRelativePathFrom (itemFolder) + "\"";
        }

        return {};
    }

    /** True for a picture whose name marks a scale other than 1 ("Tile@2x.jpg"), and for one
        whose double-scale partner came with it ("Tile.jpg" beside "Tile@2x.jpg", also "Tile.JPG"
        beside "Tile@2x.jpg"): both are kept as they came. */
    bool isScaleVariantOrHasPartner (const juce::File& file, const juce::Array<juce::File>& pictures)
    {
        juce::String base;
        float scale = 1.0f;

        if (! ImageFileRegistry::parseScaleSuffix (imageNameToResourceName (file.getFileName()), base, scale))
            return false;

        if (! Numeric::approximatelyEqual (scale, 1.0f))
            return true;

        for (const auto& other : pictures)
        {
            juce::String otherBase;
            float otherScale = 1.0f;

            if (other.getParentDirectory() == file.getParentDirectory()
                && ImageFileRegistry::parseScaleSuffix (imageNameToResourceName (other.getFileName()), otherBase, otherScale)
                && ImageFileRegistry::isSameImageBase (otherBase, base) && Numeric::approximatelyEqual (otherScale, 2.0f))
                return true;
        }

        return false;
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

    /** Saves the JSON file; on failure, false with the file and the reason in `failure`. */
    bool save (const juce::File& file, const juce::var& value, juce::String& failure)
    {
        if (const auto written = saveJSONFile (file, value); written.failed())
        {
            failure = "Could not write " + file.getFullPathName() + ": " + written.getErrorMessage();
            return false;
        }

        return true;
    }

    /** The item's descriptions name its ".jpeg" pictures by the ".jpg" names they are installed
        under: the tile, preview and big image of "Description.json" and the picture of every
        playback system it lists. Files that do not read are left alone; false, with the file and
        the reason in `failure`, when one could not be written. */
    bool takeJpgNamesInDescriptions (const juce::File& itemFolder, juce::String& failure)
    {
        const auto descriptionFile = findContentFile (itemFolder, Constants::DescriptionJson.toString());
        juce::var description;

        if (descriptionFile == juce::File() || loadJSONFile (descriptionFile, description).failed())
            return true;

        bool changed = false;

        for (const auto* key : { &Constants::TileImage, &Constants::PreviewDialogImage, &Constants::BigImage })
            changed = takeJpgName (description, *key) || changed;

        if (changed && ! save (descriptionFile, description, failure))
            return false;

        if (const auto* systems = JsonValues::getValue (description, Constants::PlaybackSystemsJSONs).getArray())
        {
            for (const auto& entry : *systems)
            {
                juce::File systemFile;
                juce::var system;

                if (resolveInsideFolder (itemFolder, JsonValues::getText (entry, Constants::Name), systemFile)
                    && loadJSONFile (systemFile, system).wasOk() && takeJpgName (system, Constants::ImageName)
                    && ! save (systemFile, system, failure))
                    return false;
            }
        }

        return true;
    }
}

//==================================================================================================
juce::Result DownloadedImages::prepareItemFolder (const juce::File& itemFolder, juce::String& writeFailure)
{
    writeFailure = {};
    const auto failedToWrite = [&writeFailure] { return juce::Result::fail (writeFailure); };

    // A picture that the checking decoder refuses is left out of the item, which then lacks it.
    for (const auto* pattern : { "*.png", "*.jpg", "*.jpeg" })
        for (const auto& file : InstallFiles::findFilesBelow (itemFolder, pattern))
            if (! ContentImageDecoder::loadFile (file).isValid())
                file.deleteFile();

    const auto jpegFiles = InstallFiles::findFilesBelow (itemFolder, "*.jpeg");

    if (const auto clash = findJpgNameClash (itemFolder, jpegFiles); clash.isNotEmpty())
        return juce::Result::fail (clash);

    for (const auto& file : jpegFiles)
        file.moveFileTo (jpgNameOf (file));

    if (! jpegFiles.isEmpty() && ! takeJpgNamesInDescriptions (itemFolder, writeFailure))
        return failedToWrite();

    // A downloaded picture without its double-scale partner is the double-scale one; a half-size
    // copy takes its plain name.
    const auto jpgFiles = InstallFiles::findFilesBelow (itemFolder, "*.jpg");

    for (auto file : jpgFiles)
    {
        if (isScaleVariantOrHasPartner (file, jpgFiles))
            continue;

        juce::String plainName;

        if (moveToScaledVariant (file, 2.0f) && ! writePlainVariant (file, plainName, &writeFailure) && writeFailure.isNotEmpty())
            return failedToWrite();
    }

    return juce::Result::ok();
}

juce::String DownloadedImages::findPictureFailure (int kind, const juce::File& itemFolder)
{
    // Every picture under the name and scale the registry would give it (the names of the
    // folders in between are the same for all of them).
    std::map<juce::String, juce::File> named;
    juce::String failure;

    ImageFileRegistry::forEachImageFile (itemFolder, [&] (const juce::File& file, int namingMode)
    {
        juce::String name;
        float scale = 1.0f;

        if (failure.isNotEmpty() || ! ImageFileRegistry::nameImageFile (file, namingMode, name, scale))
            return;

        const auto [entry, added] = named.emplace (name + "@" + juce::String (scale), file);

        if (! added)
            failure = "the pictures \"" + entry->second.getRelativePathFrom (itemFolder) + "\" and \""
                    + file.getRelativePathFrom (itemFolder) + "\" would go by the same name";
    });

    if (failure.isNotEmpty() || kind != dcSpace)
        return failure;

    // The pictures of the room's playback systems, which the room's own checks leave out.
    const auto descriptionFile = findContentFile (itemFolder, Constants::DescriptionJson.toString());
    SpaceContentDescription room;

    if (descriptionFile == juce::File() || readSpaceDescriptionFile (descriptionFile, room) != 0)
        return {};      // the room's own checks say why

    for (const auto& [position, system] : room.playbackSystems)
    {
        const auto name = playbackSystemImageFileName (system);

        if (name.isNotEmpty() && ! isFileInsideFolder (itemFolderOf (system.folderPath), name))
            return "the picture \"" + name + "\" that the playback system \"" + system.Name + "\" names is missing";
    }

    return {};
}

bool DownloadedImages::storeAsDoubleScale (juce::File& file, juce::String& plainName)
{
    moveToScaledVariant (file, 2.0f);
    return writePlainVariant (file, plainName);
}

bool DownloadedImages::writePlainVariant (const juce::File& file, juce::String& fileNameOut, juce::String* writeFailure)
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

    // At least one pixel each way: the JPEG writer crashes on an empty image. Drawn into a cleared
    // image (the framework's rescale leaves an image without alpha uncleared, and the edges' pixels
    // would take up whatever the memory held), so that the same picture always gives the same bytes.
    const auto width = juce::jmax (1, (int) ((float) image.getWidth() * (1.0f / scale)));
    const auto height = juce::jmax (1, (int) ((float) image.getHeight() * (1.0f / scale)));
    juce::Image plain (image.getFormat(), width, height, true);

    {
        juce::Graphics graphics (plain);
        graphics.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        graphics.drawImageTransformed (image, juce::AffineTransform::scale ((float) width / (float) image.getWidth(),
                                                                           (float) height / (float) image.getHeight()));
    }
    auto* format = juce::ImageFileFormat::findImageFormatForFileExtension (file);

    if (! plain.isValid() || format == nullptr)
        return true;

    // Encoded whole, then written beside the target and renamed over it, so a failed write (a
    // full disk) leaves the old file whole.
    juce::MemoryOutputStream encoded;

    if (! format->writeImageToStream (plain, encoded))
        return true;

    const auto target = file.getSiblingFile (fileNameOut);

    if (const auto written = AtomicFileWriter::write (target, encoded.getData(), encoded.getDataSize()); ! written.wasWritten())
    {
        if (writeFailure != nullptr)
            *writeFailure = "Could not write the file " + target.getFullPathName() + ": " + written.systemError;

        return false;
    }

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
