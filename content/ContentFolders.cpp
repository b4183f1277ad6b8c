/*
 * Maps content kinds to user folders under the product's documents folder and to factory folders
 * under the install folder from the registry. Listings are sorted by name, so results do not
 * follow the file system's listing order. Names read from descriptions are resolved through
 * FolderContainment and accepted only when they stay inside their folder. removeUserItemFolder
 * deletes only what isUserItemFolder accepts. removeHiddenOnlyItemFolders clears sub-folders that
 * hold nothing or hidden entries only.
 */
#include "content/ContentFolders.h"

#include "core/Constants.h"
#include "core/FolderContainment.h"
#include "core/ImageFileRegistry.h"
#include "platform/PlatformFolders.h"
#include "platform/PlatformRegistry.h"

namespace
{
    /** The kind's user folder, without creating it; an empty File for a kind without one. */
    juce::File userContentFolderPath (eDCType kind)
    {
        // An empty name means the kind has no user folder; callers test the result against
        // juce::File().
        const auto name = getUserKindFolderName (kind);
        if (name.isEmpty())
            return {};

        return PlatformFolders::getProductDocumentsFolder().getChildFile (name);
    }

    juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToLookFor)
    {
        auto children = folder.findChildFiles (whatToLookFor, false, "*", juce::File::FollowSymlinks::no);
        children.sort();
        return children;
    }

    bool holdsOnlyHiddenEntries (const juce::File& itemFolder)
    {
        // An empty folder also returns true, so empty item folders are removed as well.
        for (const auto& entry : sortedChildren (itemFolder, juce::File::findFilesAndDirectories))
            if (! entry.isHidden())
                return false;

        return true;
    }
}

juce::String getUserKindFolderName (eDCType kind)
{
    switch (kind)
    {
        case dcSpace:                 return Constants::Spaces.toString();
        case dcHeadphones:            return Constants::Headphones.toString();
        case dcHeadphoneCompensation: return Constants::Compensations.toString();
        case dcBinauralProfile:       return Constants::BinauralProfiles.toString();
        case dcNews:                  return Constants::News.toString();
        case dcNone:
        case dcPlaybackSystem:
        case dcHeadphoneCompensationBundle:
        default:                      return {};
    }
}

juce::String getFactoryKindFolderName (eDCType kind)
{
    switch (kind)
    {
        case dcSpace:           return Constants::Spaces.toString();
        case dcHeadphones:      return Constants::Headphones.toString();
        case dcBinauralProfile: return Constants::BinauralProfiles.toString();
        // Every kind not listed, the compensation bundle among them, maps to the compensations
        // folder.
        default:                return Constants::Compensations.toString();
    }
}

juce::File getFactoryContentFolder (eDCType kind)
{
    const auto installFolder = PlatformRegistry::readString (Constants::InstallFolder.toString());

    // A relative value is rejected, so the folder never depends on the working directory.
    if (installFolder.isEmpty() || ! juce::File::isAbsolutePath (installFolder))
        return {};

    return juce::File (installFolder).getChildFile (getFactoryKindFolderName (kind));
}

juce::File getUserContentFolder (eDCType kind)
{
    const auto folder = userContentFolderPath (kind);

    // A kind without a folder gets the empty File back with no attempt to create anything.
    if (folder != juce::File() && ! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::File getFavouritesFile (eDCType kind)
{
    const auto& fileName = kind == dcSpace ? Constants::SpacesXml : Constants::HeadphonesXml;

    return PlatformFolders::getProductDocumentsFolder()
               .getChildFile (Constants::Favourites.toString())
               .getChildFile (fileName.toString());
}

juce::Array<juce::File> getItemFolders (const juce::File& kindFolder)
{
    juce::Array<juce::File> hidden;
    return getItemFolders (kindFolder, hidden);
}

juce::Array<juce::File> getItemFolders (const juce::File& kindFolder, juce::Array<juce::File>& hidden)
{
    // Cleared first, so `hidden` holds only this listing, even when the folder is missing.
    hidden.clear();

    if (! kindFolder.isDirectory())
        return {};

    juce::Array<juce::File> items;

    for (const auto& folder : sortedChildren (kindFolder, juce::File::findDirectories))
        (folder.getFileName().startsWith (".") ? hidden : items).add (folder);

    return items;
}

juce::File findContentFile (const juce::File& folder, const juce::String& pattern)
{
    if (! folder.isDirectory())
        return {};

    const auto files = sortedChildren (folder, juce::File::findFiles);

    // An exact-case match anywhere wins over an earlier case-blind one: with files "a.JSON" and
    // "b.json" and the pattern "*.json", the result is b.json.
    for (const auto ignoreCase : { false, true })
        for (const auto& file : files)
            if (file.getFileName().matchesWildcard (pattern, ignoreCase))
                return file;

    return {};
}

juce::File getContentFile (const juce::File& folder, const juce::String& name)
{
    if (const auto found = findContentFile (folder, name); found != juce::File())
        return found;

    // The fallback still gives callers a path in the folder to test or write.
    return folder.getChildFile (name);
}

void removeHiddenOnlyItemFolders (const juce::File& folder)
{
    for (const auto& itemFolder : sortedChildren (folder, juce::File::findDirectories))
    {
        // Skips entries that are no longer folders since the listing was taken.
        if (! itemFolder.isDirectory() || ! holdsOnlyHiddenEntries (itemFolder))
            continue;

        // deleteRecursively (false) does not follow links; deleteFile handles what that leaves;
        // the trash is the last resort.
        if (! itemFolder.deleteRecursively (false) && ! itemFolder.deleteFile())
            itemFolder.moveToTrash();
    }
}

bool resolveInsideFolder (const juce::File& folder, const juce::String& name, juce::File& result)
{
    // Built as text in one pass: a name of thousands of separators costs no more than its length.
    const auto resolved = FolderContainment::childBelow (folder, name);
    // Both the resolution and the containment test must succeed before `result` is touched.
    if (resolved == juce::File() || ! FolderContainment::liesInside (folder, resolved))
        return false;

    result = resolved;
    return true;
}

juce::File itemFolderOf (const juce::String& folderPath)
{
    // A relative or empty path gives the empty File, which resolveInsideFolder then refuses.
    return juce::File::isAbsolutePath (folderPath) ? juce::File (folderPath) : juce::File();
}

bool isFileInsideFolder (const juce::File& folder, const juce::String& name)
{
    juce::File file;
    return resolveInsideFolder (folder, name, file) && file.existsAsFile();
}

bool resolvePerRateFiles (const juce::String& folderPath, const juce::String& baseName,
                          const juce::String& suffix44100, const juce::String& suffix48000,
                          juce::File& file44100, juce::File& file48000)
{
    const auto folder = itemFolderOf (folderPath);
    juce::File resolved44100, resolved48000;

    // Both files are resolved into locals first, so a failure on the second leaves both
    // out-parameters untouched.
    if (! resolveInsideFolder (folder, baseName + suffix44100, resolved44100)
        || ! resolveInsideFolder (folder, baseName + suffix48000, resolved48000))
        return false;

    file44100 = resolved44100;
    file48000 = resolved48000;
    return true;
}

juce::String itemImageRegistryName (const juce::File& itemFolder, const juce::File& nameFolder, const juce::String& name)
{
    juce::File file;
    juce::String registryName;
    float scale = 1.0f;

    // Only a positive naming mode and a successful naming give the registry's name.
    if (resolveInsideFolder (nameFolder, name, file))
        if (const auto namingMode = ImageFileRegistry::namingModeBelow (itemFolder, file);
            namingMode > 0 && ImageFileRegistry::nameImagePath (file, namingMode, registryName, scale))
            return registryName;

    // Never registered: the name is only kept recognisable.
    const auto placeholder = nameFolder.getChildFile ("_");
    // A child of nameFolder gives makeImageName the folder part; jmax keeps the mode at least 1
    // even when the item folder is not registered.
    return ImageFileRegistry::makeImageName (placeholder, name, juce::jmax (1, ImageFileRegistry::namingModeBelow (itemFolder, placeholder)));
}

bool isUserItemFolder (eDCType kind, const juce::File& folder)
{
    // Uses the path without creating it, so the check creates no folder.
    const auto kindFolder = userContentFolderPath (kind);

    // The parent must be the kind folder itself: deeper folders and the kind folder are both
    // refused.
    return kindFolder != juce::File()
        && folder != juce::File()
        && folder.getParentDirectory() == kindFolder
        && folder != kindFolder;
}

bool removeUserItemFolder (eDCType kind, const juce::File& folder)
{
    if (! isUserItemFolder (kind, folder))
        return false;

    if (folder.deleteRecursively (false))
        return true;

    // The folder counts as gone only when the move to the trash succeeds.
    return folder.moveToTrash();
}
