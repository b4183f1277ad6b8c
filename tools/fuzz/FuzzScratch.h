#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>

/** The scratch folder of a fuzz target and the files it hands to the readers there. The product's
    folders must point into it (scripts/fuzz sets the environment as the tests do), so that no
    input ever reaches the real documents or content folders. */
class FuzzScratch
{
public:
    /** Stops the target unless every product folder is redirected; returns the scratch folder
        ($VS_FUZZ_SCRATCH), created when missing. */
    static juce::File checkIsolation()
    {
        for (const char* name : { "VS_FUZZ_SCRATCH", "VS_DOCUMENTS_DIR", "VS_DATA_DIR", "VS_CACHE_DIR", "VS_REGISTRY_FILE" })
        {
            if (std::getenv (name) == nullptr)
            {
                std::fprintf (stderr, "%s is not set: run the fuzz targets through scripts/fuzz\n", name);
                std::exit (2);
            }
        }

        const auto folder = get();
        folder.createDirectory();
        return folder;
    }

    static juce::File get()      { return juce::File (juce::String::fromUTF8 (std::getenv ("VS_FUZZ_SCRATCH"))); }

    /** Replaces the file's content with the bytes (creating its folder). */
    static const juce::File& write (const juce::File& file, const uint8_t* data, size_t size)
    {
        file.getParentDirectory().createDirectory();
        if (! file.replaceWithData (data, size))
            std::abort();   // the scratch folder must be writable, or nothing is tested
        return file;
    }

    static const juce::File& write (const juce::File& file, const std::vector<uint8_t>& bytes)
    {
        return write (file, bytes.data(), bytes.size());
    }

private:
    FuzzScratch() = delete;
};
