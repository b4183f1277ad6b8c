#include "core/VersionNumber.h"

#include <cstdlib>

namespace
{
    /** The C integer value of the text (leading blanks, optional sign, digits up to the first
        other character; 0 without digits), kept in its low eight bits. */
    std::uint8_t partValue (const juce::String& token)
    {
        const auto value = std::strtoll (token.toRawUTF8(), nullptr, 10);
        return static_cast<std::uint8_t> (static_cast<unsigned long long> (value) & 0xffu);
    }
}

VersionNumber::VersionNumber (const juce::String& text)
{
    parse (text);
}

VersionNumber& VersionNumber::parse (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, ".", "\"");

    if (tokens.size() == 3 || tokens.size() == 4)
    {
        major = partValue (tokens[0]);
        minor = partValue (tokens[1]);
        patch = partValue (tokens[2]);
        build = tokens.size() == 4 ? partValue (tokens[3]) : std::uint8_t (0);
    }

    packed = (std::uint32_t (major) << 24) | (std::uint32_t (minor) << 16) | (std::uint32_t (patch) << 8) | std::uint32_t (build);
    return *this;
}

juce::String VersionNumber::toString() const
{
    return juce::String ((int) major) + "." + juce::String ((int) minor) + "." + juce::String ((int) patch);
}
