#pragma once

#include "content/OrbisonicDCLoader.h"
#include "tools/fuzz/FuzzScratch.h"

#include <filesystem>
#include <functional>

/** The body of the targets that feed one file of a content folder to the content library: the
    input replaces that file, and a new library loads the folder through the operation the product
    uses for it, so that nothing is carried from one input to the next. */
class ItemFolderFuzz
{
public:
    using Load = std::function<void (OrbisonicDCLoader& library, const juce::File& folder)>;

    ItemFolderFuzz (const std::filesystem::path& folderToUse, const juce::String& fileName, Load loadToUse)
        : folder (juce::String (folderToUse.string())), file (folder.getChildFile (fileName)), load (std::move (loadToUse))
    {
    }

    int run (const uint8_t* data, size_t size) const
    {
        FuzzScratch::write (file, data, size);
        OrbisonicDCLoader library (nullptr);
        load (library, folder);
        return 0;
    }

    /** The scratch folder as a path for the fixture writers. */
    static std::filesystem::path scratchPath (const juce::String& child)
    {
        return FuzzScratch::checkIsolation().getChildFile (child).getFullPathName().toStdString();
    }

private:
    const juce::File folder, file;
    const Load load;
};
