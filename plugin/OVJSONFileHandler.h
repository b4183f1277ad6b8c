#pragma once

#include <juce_core/juce_core.h>

/** Base of an object that keeps its values in one JSON file: it holds the file and declares how
    the values are loaded from it and saved to it.
*/
class OVJSONFileHandler
{
public:
    explicit OVJSONFileHandler (juce::File fileToUse) : file (std::move (fileToUse)) {}
    virtual ~OVJSONFileHandler() = default;

    /** Reads the values from the file; a missing or unreadable file leaves them as they are. */
    virtual void load() = 0;

    /** Writes the values to the file, replacing its content. */
    virtual juce::Result save() = 0;

    const juce::File& getFile() const noexcept { return file; }

protected:
    const juce::File file;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVJSONFileHandler)
};
