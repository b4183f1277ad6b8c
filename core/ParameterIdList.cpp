/*
 * Linear search of the identifier list; the first match wins, and -1 means absent.
 */
#include "core/ParameterIdList.h"

int ParameterIdList::indexOf (const juce::String& identifier) const
{
    for (size_t i = 0; i < size(); ++i)
        if ((*this)[i] == identifier)
            return (int) i;

    return -1;
}
