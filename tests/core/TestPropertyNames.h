#pragma once

#include <juce_core/juce_core.h>

/** The property names of a JSON object in their order (none for any other value). */
inline juce::StringArray propertyNames (const juce::var& object)
{
    juce::StringArray names;
    if (auto* dynamicObject = object.getDynamicObject())
        for (const auto& property : dynamicObject->getProperties())
            names.add (property.name.toString());
    return names;
}
