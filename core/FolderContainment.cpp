#include "core/FolderContainment.h"

bool FolderContainment::liesInside (const juce::File& folder, const juce::File& file)
{
    auto prefix = folder.getFullPathName();
    if (prefix.isEmpty())
        return false;

    // Every path below the folder starts with the folder's path and a separator (the root's path
    // ends with it already).
    if (! prefix.endsWithChar (juce::File::getSeparatorChar()))
        prefix << juce::File::getSeparatorChar();

    const auto& path = file.getFullPathName();
    return path.length() > prefix.length() && path.startsWith (prefix);
}
