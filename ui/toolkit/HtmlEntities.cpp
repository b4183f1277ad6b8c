/*
 * Decodes entities in one left-to-right pass, matching against a table whose rows hold three
 * spellings and, in the fourth slot, the character those spellings stand for.
 */
#include "ui/toolkit/HtmlEntities.h"

#include "core/Constants.h"

juce::String replaceHtmlEntities (const juce::String& text)
{
    // Text with no '&' cannot hold an entity and is returned as it is.
    if (! text.containsChar ('&'))
        return text;

    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const juce::String* character = nullptr;
        int length = 0;

        if (*p == '&')
        {
            // The first row with a matching spelling wins; within a row, the spellings are tried
            // in order.
            for (const auto& row : Constants::htmlEntityTable)
            {
                for (int spelling = 0; spelling < 3 && character == nullptr; ++spelling)
                {
                    if (p.compareUpTo (row[(size_t) spelling].getCharPointer(), row[(size_t) spelling].length()) == 0)
                    {
                        character = &row[3];
                        length = row[(size_t) spelling].length();
                    }
                }

                if (character != nullptr)
                    break;
            }
        }

        if (character != nullptr)
        {
            result += *character;
            p += length;
        }
        else
        {
            // An '&' that starts no known spelling is copied as one character, like any other.
            result += *p;
            ++p;
        }
    }

    return result;
}
