#pragma once

#include <juce_core/juce_core.h>

/** Checks whether a path built from outside text (a description's file name, an archive entry)
    lies inside a folder, in time and memory linear in the path's length. The framework's own
    parent walk recurses once per path component and copies the path at every level, so a name
    made of hundreds of thousands of "a/" parts exhausts the memory of the host. */
class FolderContainment
{
public:
    /** The longest path, in bytes, that the file system can open (PATH_MAX); a longer name read
        from a file can name nothing and is refused before any path is built from it. */
    static constexpr int maximumPathBytes = 4096;

    /** True when the file's path lies strictly below the folder's path (the folder itself is not
        inside). Pure text, as the framework's check: links are not followed. */
    static bool liesInside (const juce::File& folder, const juce::File& file);

    /** The file that a relative name read from outside names below the folder, built as text in
        one pass: runs of separators and "." parts count as one separator. An empty File when the
        folder is empty, or the name is empty, absolute, longer than maximumPathBytes, has a ".."
        part or names the folder itself. (File::getChildFile would read a part such as "~" as the
        home folder and tidies separators at a cost that grows with the square of the name.) */
    static juce::File childBelow (const juce::File& folder, const juce::String& relativeName);

private:
    FolderContainment() = delete;
};
