/*
 * Builds an item's folder name by cleaning and capping its name part, joining it to the
 * identifier, and then replacing dots and spaces.
 */
#include "core/ItemFolderName.h"

namespace
{
    // Refuses C0 controls, DEL and the C1 controls, along with the listed separator and wildcard
    // characters.
    bool isRefusedInFolderNames (juce::juce_wchar c) noexcept
    {
        if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            return true;

        return juce::String ("/\\:*?\"<>|").containsChar (c);
    }
}

juce::String ItemFolderName::make (juce::int64 id, const juce::String& namePart)
{
    juce::String safePart;
    safePart.preallocateBytes (namePart.getNumBytesAsUTF8());

    int length = 0;
    // The length counts characters rather than bytes, so the cut never splits a multi-byte
    // character.
    for (auto p = namePart.getCharPointer(); ! p.isEmpty() && length < maximumNamePartLength; ++p, ++length)
        safePart += isRefusedInFolderNames (*p) ? juce::juce_wchar ('_') : *p;

    return (juce::String (id) + "_" + safePart).replaceCharacter ('.', '_').replaceCharacter (' ', '_');
}
