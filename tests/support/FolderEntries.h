#pragma once

#include <juce_core/juce_core.h>

/** What a folder holds, for tests that check what an operation left in it. */
namespace FolderEntries
{
    /** The names of the entries directly in the folder, hidden ones and links included (a file
        left behind shows), in name order; none for a missing folder. */
    inline juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            names.add (entry.getFileName());
        names.sort (false);
        return names;
    }
}
