#include "core/JsonText.h"

bool JsonText::isWithinLimits (const juce::String& text, size_t maximumSize, int maximumDepth)
{
    if (text.getNumBytesAsUTF8() > maximumSize)
        return false;

    int depth = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)          escaped = false;
            else if (c == '\\')   escaped = true;
            else if (c == '"')    inString = false;
            continue;
        }

        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            if (++depth > maximumDepth)
                return false;
        }
        else if (c == '}' || c == ']')
            --depth;
    }

    return true;
}

juce::Result JsonText::parse (const juce::String& text, juce::var& result, size_t maximumSize, int maximumDepth)
{
    result = juce::var();

    if (text.getNumBytesAsUTF8() > maximumSize)
        return juce::Result::fail ("JSON text is too large");

    if (! isWithinLimits (text, maximumSize, maximumDepth))
        return juce::Result::fail ("JSON text is nested too deeply");

    juce::var parsed;
    auto outcome = juce::JSON::parse (text, parsed);
    if (outcome.failed())
        return outcome;

    result = std::move (parsed);
    return juce::Result::ok();
}

juce::String JsonText::toText (const juce::var& value, bool allOnOneLine, int maximumDecimalPlaces)
{
    juce::MemoryOutputStream stream;
    juce::JSON::writeToStream (stream, value, allOnOneLine, maximumDecimalPlaces);
    return stream.toString();
}
