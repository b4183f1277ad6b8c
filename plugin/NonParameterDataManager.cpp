#include "plugin/NonParameterDataManager.h"
#include "core/Constants.h"

static_assert (std::tuple_size_v<decltype (Constants::nonParameterKeys)> == NonParameterDataManager::numEntries);

NonParameterEntry NonParameterDataManager::getEntry (int index)
{
    // Taken unsigned, so that a negative index counts as out of range.
    if ((unsigned int) index >= (unsigned int) numEntries)
        return {};

    const auto& [key, type] = Constants::nonParameterKeys[(size_t) index];
    return { key, type };
}

void NonParameterDataManager::setDefaults()
{
    // Defaults by index: the four selected content ids, the two engine switches, the ambisonic
    // order and the rooms' and headphones' filter, sort order and sort direction.
    const std::array<juce::var, numEntries> defaults {
        0, 0, 0, 0,
        false, false,
        3,
        1, 1, false,
        1, 1, false
    };

    for (int i = 0; i < numEntries; ++i)
        setEntryValue (getEntry (i), defaults[(size_t) i]);
}
