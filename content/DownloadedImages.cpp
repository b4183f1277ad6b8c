#include "content/DownloadedImages.h"

#include "content/ContentFolders.h"
#include "content/ContentImageDecoder.h"
#include "content/InstallFiles.h"
#include "core/Constants.h"
#include "core/JsonFiles.h"
#include "core/JsonValues.h"
#include "ui/toolkit/MRImagesContainer.h"

namespace
{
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
DownloadedImages::DownloadedImages()
    : names (std::make_unique<MRImagesContainer> (juce::StringArray()))
{
}

DownloadedImages::~DownloadedImages() = default;

void DownloadedImages::prepareItemFolder (const juce::File& itemFolder) const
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

        if (names->scaledVariantFile (file, 2.0f))
            names->addDownloadedImage (file, plainName);
    }
}

bool DownloadedImages::storeAsDoubleScale (juce::File& file, juce::String& plainName) const
{
    names->scaledVariantFile (file, 2.0f);
    return names->addDownloadedImage (file, plainName);
}
