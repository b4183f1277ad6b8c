#pragma once

#include <juce_core/juce_core.h>

/** Read-only machine-wide product settings ("InstallFolder" and the like).

    Values live in a JSON object, one key per value name, in
    ORVANE/Venue Simulacrum/registry.json of the XDG configuration folders ($XDG_CONFIG_DIRS,
    default /etc/xdg); VS_REGISTRY_FILE names the file directly. A missing file or key is a
    missing value.
*/
class PlatformRegistry
{
public:
    /** The text stored under the value name, or an empty text when there is none. */
    static juce::String readString (const juce::String& valueName);

    /** The registry file in use, whether it exists or not. */
    static juce::File getRegistryFile();

private:
    PlatformRegistry() = delete;
};
