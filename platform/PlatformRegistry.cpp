/*
 * Reads one scalar value by name from a JSON object in a registry file that VS_REGISTRY_FILE or
 * the XDG configuration search locates; reading and parsing are both capped at 64 KiB.
 */
#include "platform/PlatformRegistry.h"
#include "platform/PlatformFolders.h"
#include "core/BoundedFileReader.h"
#include "core/JsonText.h"

namespace
{
    constexpr juce::int64 maximumRegistrySize = 64 * 1024;
}

juce::File PlatformRegistry::getRegistryFile()
{
    const auto overridden = PlatformFolders::getEnvironment ("VS_REGISTRY_FILE");
    if (overridden.isNotEmpty() && juce::File::isAbsolutePath (overridden))
        return juce::File (overridden);

    auto dirs = PlatformFolders::getEnvironment ("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = "/etc/xdg";

    juce::File first;
    // Relative entries are skipped; the first entry whose file exists wins, else the first
    // absolute entry's path is returned though missing: with /a:/b and only /b holding the file,
    // /b is used; with neither, /a's.
    for (const auto& dir : juce::StringArray::fromTokens (dirs, ":", {}))
    {
        if (! juce::File::isAbsolutePath (dir))
            continue;

        const auto candidate = juce::File (dir).getChildFile ("ORVANE/Venue Simulacrum/registry.json");
        if (candidate.existsAsFile())
            return candidate;
        if (first == juce::File())
            first = candidate;
    }

    return first != juce::File() ? first : juce::File ("/etc/xdg/ORVANE/Venue Simulacrum/registry.json");
}

juce::String PlatformRegistry::readString (const juce::String& valueName)
{
    juce::String text;
    if (! BoundedFileReader::readText (getRegistryFile(), text, maximumRegistrySize))
        return {};

    juce::var parsed;
    if (JsonText::parse (text, parsed, (size_t) maximumRegistrySize, 8).failed())
        return {};

    if (auto* object = parsed.getDynamicObject())
    {
        const juce::Identifier key (valueName);
        if (object->hasProperty (key))
        {
            const auto& value = object->getProperty (key);
            // Arrays, objects and null give an empty text, as do a read or parse failure and a
            // top-level value that is not an object.
            if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
                return value.toString();
        }
    }

    return {};
}
