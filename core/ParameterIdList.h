#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The ordered identifier list of one parameter tree; a parameter's index is its position. */
class ParameterIdList : public std::vector<juce::String>
{
public:
    using std::vector<juce::String>::vector;

    /** Position of the first entry equal to the identifier; -1 when there is none. */
    int indexOf (const juce::String& identifier) const;

    /** The identifier at the position; empty when the list is shorter (a view then binds to nothing). */
    juce::String idAt (size_t index) const      { return index < size() ? (*this)[index] : juce::String(); }
};
