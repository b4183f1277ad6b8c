#include "core/FolderContainment.h"

#include <string>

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

juce::File FolderContainment::childBelow (const juce::File& folder, const juce::String& relativeName)
{
    const auto separator = (char) juce::File::getSeparatorChar();

    if (folder == juce::File() || relativeName.isEmpty() || juce::File::isAbsolutePath (relativeName)
        || relativeName.getNumBytesAsUTF8() > (size_t) maximumPathBytes)
        return {};

    // Worked on as UTF-8 bytes: the separator is a single byte that no other character holds.
    const std::string name (relativeName.toRawUTF8());
    std::string path (folder.getFullPathName().toRawUTF8());
    const auto folderLength = path.size();
    path.reserve (folderLength + name.size() + 1);

    for (size_t start = 0; start <= name.size();)
    {
        auto end = name.find (separator, start);

        if (end == std::string::npos)
            end = name.size();

        const auto length = end - start;

        if (length == 2 && name.compare (start, 2, "..") == 0)
            return {};

        if (length > 0 && ! (length == 1 && name[start] == '.'))
        {
            if (path.empty() || path.back() != separator)
                path += separator;

            path.append (name, start, length);
        }

        start = end + 1;
    }

    if (path.size() == folderLength)
        return {};

    return juce::File (juce::String::fromUTF8 (path.data(), (int) path.size()));
}
