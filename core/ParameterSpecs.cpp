/*
 * Scans the entries in order for one equal to the identifier; -1 when none matches.
 */
#include "core/ParameterSpecs.h"

int ParameterSpecs::indexOf (const juce::String& identifier) const
{
    for (size_t i = 0; i < size(); ++i)
        if ((*this)[i] == identifier)
            return (int) i;

    return -1;
}
