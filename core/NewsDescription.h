#pragma once

#include <juce_core/juce_core.h>

/** One news item. A new record counts as read; one read from a file without "WasRead" does not. */
struct NewsDescription
{
    juce::int64 ID = 0;
    juce::String Title;
    juce::String Text;
    juce::String Subtitle;
    juce::String ImgName;               ///< web address in a catalogue answer, local file name once installed
    juce::String Link;
    juce::String LinkText;
    bool WasRead = true;

    /** The news item's file object: its 8 fields, keys in ascending code-point order. */
    juce::var toVar() const;
};
