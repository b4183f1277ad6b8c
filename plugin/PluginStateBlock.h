#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Reads the host's state block: the framework's binary XML form ("VC2!", a 32-bit little-endian
    text length, the UTF-8 XML text), with the text checked by XmlText before it is parsed, and
    parameter values the parameters could not take (not a number, infinite, beyond the float
    range, an exponent that overflows the framework's reader) dropped so that those parameters take their defaults.
*/
class PluginStateBlock
{
public:
    /** The state's root element; null when the block is not in that form, its text is refused
        (not UTF-8, too large, too deep, outside plain XML) or does not parse. Like the
        framework's reader it takes the declared length (at most the bytes there are) and the text
        up to its first zero byte. */
    static std::unique_ptr<juce::XmlElement> read (const void* data, size_t sizeInBytes);

private:
    PluginStateBlock() = delete;
};
