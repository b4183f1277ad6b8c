/*
 * Keeps image files found under item folders in two maps guarded by mapsLock: raster files by
 * registry name and then display scale, and SVG files by name alone. addImagesFromFolder walks a
 * folder in path order through forEachImageFile and passes each file, with its naming mode, to
 * addImageFile. addImageFile names the file through nameImagePath, which strips any scale marker
 * and pairs a scale variant with its plain partner. Every registration takes a serial from one
 * atomic counter. folderLock is held for a whole folder walk, while mapsLock is taken once per
 * file, so readers can look names up between two registrations.
 */
#include "core/ImageFileRegistry.h"

#include "core/FolderContainment.h"
#include "core/ImageNames.h"
#include "core/XmlText.h"

#include <algorithm>
#include <atomic>

namespace
{
    // A marker text and the display scale that it stands for.
    struct ScaleMarker
    {
        const char* text;
        float scale;
    };

    // The markers that name files of a scale, in the order in which names are tested for them.
    constexpr ScaleMarker parsedMarkers[] = { { "1x", 1.0f }, { "1.5x", 1.5f }, { "2x", 2.0f }, { "2.5x", 2.5f },
                                              { "3x", 3.0f }, { "3.5x", 3.5f }, { "4x", 4.0f } };

    // Used only by scaleSuffix: 1.0 is written with no marker, and "0.5x" is written here but is
    // not one of the parsed markers, so isScaleMarker refuses it.
    constexpr ScaleMarker writtenMarkers[] = { { "0.5x", 0.5f }, { "", 1.0f }, { "1.5x", 1.5f }, { "2x", 2.0f },
                                               { "2.5x", 2.5f }, { "3x", 3.0f }, { "3.5x", 3.5f }, { "4x", 4.0f } };

    // Joined with ";" to form the extension list that File::hasFileExtension takes; it matches in
    // any case.
    const juce::StringArray& extensions()
    {
        static const juce::StringArray accepted { ".png", ".svg", ".jpg", ".jpeg" };
        return accepted;
    }

    // The resource form of each extension (".png" gives "_png"), built once on first use.
    const juce::StringArray& typeSuffixes()
    {
        static const juce::StringArray suffixes = []
        {
            juce::StringArray made;
            for (const auto& extension : extensions())
                made.add (imageNameToResourceName (extension));
            return made;
        }();

        return suffixes;
    }

    // Pre-increment makes 1 the first serial, so 0 never names a registration and can mark "none"
    // in findVectorFile.
    juce::uint64 nextSerial()
    {
        static std::atomic<juce::uint64> serial { 0 };
        return ++serial;
    }
}

//==================================================================================================
ImageFileRegistry::ImageFileRegistry (RasterCheck acceptRasterFileToUse)
    : acceptRasterFile (std::move (acceptRasterFileToUse))
{
}

int ImageFileRegistry::addImagesFromFolder (const juce::File& folder)
{
    // Holding folderLock for the whole walk keeps two folder runs from interleaving their
    // replacements; the map lock is still taken per file.
    const juce::ScopedLock serialised (folderLock);
    // The count covers every name registered so far, including those from earlier folders, not
    // just the ones from this folder.
    forEachImageFile (folder, [this] (const juce::File& file, int namingMode) { addImageFile (file, namingMode); });
    return getNumImages();
}

void ImageFileRegistry::addImageFile (const juce::File& file, int namingMode)
{
    juce::String name;
    float scale = 1.0f;

    // Unsupported files and names without a type suffix are never registered.
    if (! nameImageFile (file, namingMode, name, scale))
        return;

    if (file.hasFileExtension (".svg"))
    {
        // From outside the program: checked before the framework's parser sees it (devices and
        // pipes, which report no size, are never opened).
        const auto xml = file.getSize() > 0 ? XmlText::parseFile (file) : nullptr;

        // A file that does not parse, or whose root element is not "svg", is skipped.
        if (xml == nullptr || ! xml->hasTagName ("svg"))
            return;

        const juce::ScopedLock locked (mapsLock);
        // The argument is built before try_emplace runs, so a serial is used up even when the name
        // is already taken.
        vectorFiles.try_emplace (name, RegisteredFile { file, nextSerial() });   // the first registration wins
        return;
    }

    // The check runs before mapsLock is taken, so a slow check does not block readers.
    if (acceptRasterFile != nullptr && ! acceptRasterFile (file))
        return;

    const juce::ScopedLock locked (mapsLock);
    // A later file with the same name and scale replaces the earlier one and gets a new serial;
    // within one walk, the last file in path order wins.
    rasterFiles[name][scale] = RegisteredFile { file, nextSerial() };
}

int ImageFileRegistry::getNumImages() const
{
    const juce::ScopedLock locked (mapsLock);
    // A name that has both raster and SVG files is counted twice.
    return (int) (rasterFiles.size() + vectorFiles.size());
}

ImageFileRegistry::ScaleFiles ImageFileRegistry::findRasterFiles (const juce::String& name) const
{
    const juce::ScopedLock locked (mapsLock);
    const auto entry = rasterFiles.find (name);
    // Returns a copy made under the lock, so the caller may use it after the lock is released.
    return entry != rasterFiles.end() ? entry->second : ScaleFiles();
}

ImageFileRegistry::RegisteredFile ImageFileRegistry::findVectorFile (const juce::String& name) const
{
    const juce::ScopedLock locked (mapsLock);
    const auto entry = vectorFiles.find (name);
    return entry != vectorFiles.end() ? entry->second : RegisteredFile();
}

//==================================================================================================
void ImageFileRegistry::forEachImageFile (const juce::File& folder, const std::function<void (const juce::File&, int)>& visit)
{
    if (! folder.isDirectory())
        return;

    // Searches recursively for files only and does not follow links to folders.
    auto files = folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
    // Sorting makes the visiting order, and so which file wins a shared name, the same whatever
    // order the file system lists in.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName() < b.getFullPathName(); });

    for (const auto& file : files)
    {
        // Checks the file again, because one removed after the listing was made is then skipped.
        if (! isSupportedImageFile (file))
            continue;

        visit (file, namingModeBelow (folder, file));
    }
}

// For folder "/A/Room" and file "/A/Room/img/x.png", the text below is "/img/x.png", which holds 2
// separators, giving mode 2 and the prefix "Room_img_".
int ImageFileRegistry::namingModeBelow (const juce::File& folder, const juce::File& file)
{
    if (! FolderContainment::liesInside (folder, file))
        return 0;

    // Counted in the text: both paths are whole, so every separator after the folder's path
    // starts one more level.
    const auto below = file.getFullPathName().substring (folder.getFullPathName().length());
    int separators = 0;

    for (auto pointer = below.getCharPointer(); ! pointer.isEmpty(); ++pointer)
        separators += *pointer == juce::File::getSeparatorChar() ? 1 : 0;

    // jmax keeps the mode at 1 when the folder's path already ends with a separator (for a root
    // folder, "x.png" holds none).
    return juce::jmax (1, separators);
}

// Adds the existence check to nameImagePath.
bool ImageFileRegistry::nameImageFile (const juce::File& file, int namingMode, juce::String& nameOut, float& scaleOut)
{
    return isSupportedImageFile (file) && nameImagePath (file, namingMode, nameOut, scaleOut);
}

bool ImageFileRegistry::nameImagePath (const juce::File& file, int namingMode, juce::String& nameOut, float& scaleOut)
{
    if (! file.hasFileExtension (extensions().joinIntoString (";")))
        return false;

    if (file.hasFileExtension (".svg"))
    {
        nameOut = makeImageName (file, imageNameToResourceName (file.getFileName()), namingMode);
        scaleOut = 1.0f;
        return true;
    }

    juce::String base;
    float scale = 1.0f;

    if (! parseScaleSuffix (imageNameToResourceName (file.getFileName()), base, scale))
        return false;

    // Only scale variants look for a partner; a plain picture keeps its own base name.
    if (scale != 1.0f)
        base = partnerBaseName (file, base);

    nameOut = makeImageName (file, base, namingMode);
    scaleOut = scale;
    return true;
}

juce::String ImageFileRegistry::partnerBaseName (const juce::File& file, const juce::String& base)
{
    juce::String partnerBase;

    // Only the file's own folder is searched. The candidates are plain pictures at scale 1.0, with
    // or without a "1x" marker.
    for (const auto& sibling : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
    {
        juce::String siblingBase;
        float siblingScale = 1.0f;

        if (sibling.hasFileExtension (".svg") || ! isSupportedImageFile (sibling)
            || ! parseScaleSuffix (imageNameToResourceName (sibling.getFileName()), siblingBase, siblingScale) || siblingScale != 1.0f)
            continue;

        // A partner with exactly the same base takes precedence over any that differs only in
        // case.
        if (siblingBase == base)
            return base;

        // The first in name order of several, so that every listing gives the same.
        if (isSameImageBase (siblingBase, base) && (partnerBase.isEmpty() || siblingBase < partnerBase))
            partnerBase = siblingBase;
    }

    return partnerBase.isNotEmpty() ? partnerBase : base;
}

bool ImageFileRegistry::isSameImageBase (const juce::String& base, const juce::String& otherBase)
{
    juce::String suffix, otherSuffix;

    // Only the type suffixes are compared without regard to case; the stems must match exactly, so
    // "T_JPG" pairs with "T_jpg" but not with "t_jpg".
    return hasImageTypeSuffix (base, suffix) && hasImageTypeSuffix (otherBase, otherSuffix)
        && suffix.equalsIgnoreCase (otherSuffix)
        && base.dropLastCharacters (suffix.length()) == otherBase.dropLastCharacters (otherSuffix.length());
}

juce::String ImageFileRegistry::makeImageName (const juce::File& file, const juce::String& name, int namingMode)
{
    juce::String prefix;
    auto folder = file;

    // Each pass goes up one level and puts that folder's name in front, so the outermost folder
    // ends up first.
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

// existsAsFile is false for folders.
bool ImageFileRegistry::isSupportedImageFile (const juce::File& file)
{
    return file.existsAsFile() && file.hasFileExtension (extensions().joinIntoString (";"));
}

//==================================================================================================
bool ImageFileRegistry::hasImageTypeSuffix (const juce::String& name, juce::String& suffixOut)
{
    // Only the text after the last "_" counts, so "Tile_png_x" has no type suffix.
    const auto lastUnderscore = name.lastIndexOfChar ('_');

    if (lastUnderscore < 0)
        return false;

    const auto ending = name.substring (lastUnderscore);

    // Any case ("Tile.PNG"), kept as written: the name stays the one its file and its
    // description give.
    if (! typeSuffixes().contains (ending, true))
        return false;

    suffixOut = ending;
    return true;
}

bool ImageFileRegistry::parseScaleSuffix (const juce::String& name, juce::String& baseOut, float& scaleOut)
{
    juce::String typeSuffix;

    if (! hasImageTypeSuffix (name, typeSuffix))
        return false;

    // The markers are tried in array order and the first match wins. "Image_12x_png" holds no
    // "1x_png", so "2x_png" matches and gives "Image_1_png".
    for (const auto& marker : parsedMarkers)
    {
        const auto position = name.lastIndexOf (marker.text + typeSuffix);

        // Requiring at least one character before the marker keeps "2x_png" as its own base at
        // 1.0.
        if (position >= 1)
        {
            // The type suffix is kept as written, so its case survives into the base name.
            baseOut = name.substring (0, position) + typeSuffix;
            scaleOut = marker.scale;
            return true;
        }
    }

    // No marker: the name is the plain picture's, also when an "x" ends it ("Max_png",
    // "Box_PNG"), which then belongs to the name.
    baseOut = name;
    scaleOut = 1.0f;
    return true;
}

bool ImageFileRegistry::isScaleMarker (const juce::String& text)
{
    // The comparison is exact and case-sensitive: "2X" is not a marker.
    return std::any_of (std::begin (parsedMarkers), std::end (parsedMarkers),
                        [&text] (const ScaleMarker& known) { return text == known.text; });
}

juce::String ImageFileRegistry::scaleSuffix (float scale)
{
    // The 0.01 tolerance maps 2.004 to "2x"; a scale with no marker, such as 5.0, gives the empty
    // text.
    for (const auto& marker : writtenMarkers)
        if (std::abs (scale - marker.scale) <= 0.01f)
            return marker.text;

    return {};
}
