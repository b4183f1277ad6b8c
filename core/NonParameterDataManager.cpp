/*
 * Stores values in a map by index; setValue ignores indices outside 0 to 12, and getValue gives
 * void for an unset index.
 */
#include "core/NonParameterDataManager.h"

void NonParameterDataManager::setValue (int index, const juce::var& value)
{
    if (index >= 0 && index <= 12)
        values[index] = value;
}

juce::var NonParameterDataManager::getValue (int index)
{
    const auto found = values.find (index);
    return found != values.end() ? found->second : juce::var();
}
