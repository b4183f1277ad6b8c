#include "core/FolderContainment.h"

bool FolderContainment::liesInside (const juce::File& folder, const juce::File& file)
{
    const auto& folderPath = folder.getFullPathName();
    const auto& filePath = file.getFullPathName();

    if (folderPath.isEmpty())
        return false;

    // The root is the only folder whose path ends with the separator.
    const auto separator = juce::File::getSeparatorChar();
    const auto prefixLength = folderPath.endsWithChar (separator) ? folderPath.length() : folderPath.length() + 1;

    return filePath.length() > prefixLength
        && filePath.startsWith (folderPath)
        && (folderPath.endsWithChar (separator) || filePath[folderPath.length()] == separator);
}
