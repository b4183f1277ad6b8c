/*
 * Loads a description file as JSON and hands it over only when it parsed to a value.
 */
#include "content/DescriptionValues.h"

#include "core/JsonFiles.h"

bool DescriptionValues::readFile (const juce::File& file, juce::var& description)
{
    juce::var parsed;

    if (loadJSONFile (file, parsed).failed() || parsed.isVoid())
        return false;

    description = std::move (parsed);
    return true;
}
