#pragma once

#include <juce_core/juce_core.h>

/** The name of the folder in which a content item is installed: its identifier, "_" and its name
    part, made safe as a single folder name on every file system. */
class ItemFolderName
{
public:
    /** Longest name part kept, in characters. */
    static constexpr int maximumNamePartLength = 120;

    /** The decimal identifier, "_" and the name part, where the name part has every character
        that a file system refuses in a name ("/ \ : * ? \" < > |" and control characters)
        replaced by "_" and is cut to maximumNamePartLength characters; then every "." and " " of
        the whole name is replaced by "_". A room 42 named "Studio A.1" gives "42_Studio_A_1". */
    static juce::String make (juce::int64 id, const juce::String& namePart);

private:
    ItemFolderName() = delete;
};
