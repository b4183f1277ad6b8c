#include "plugin/PluginStateBlock.h"

#include "core/DecimalText.h"
#include "core/XmlText.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    constexpr size_t headerSize = 8;
    constexpr juce::uint32 magic = 0x21324356;     // "VC2!" read as a little-endian number

    /** True when the parameter tree can convert the value text to a float without undefined
        behaviour and without losing its meaning. */
    bool isUsableParameterValue (const juce::String& text)
    {
        if (! DecimalText::isSafeForTheFrameworksReader (text))
            return false;

        const auto value = DecimalText::parseDouble (text);
        return std::isfinite (value) && std::abs (value) <= (double) std::numeric_limits<float>::max();
    }

    /** Removes the value of every parameter entry that holds an unusable one: the parameter tree
        then gives that parameter its default. */
    void dropUnusableParameterValues (juce::XmlElement& state)
    {
        static const juce::Identifier value ("value");

        for (auto* tree : state.getChildIterator())
        {
            if (! (tree->getTagName().equalsIgnoreCase ("parameters") || tree->getTagName().equalsIgnoreCase ("privateParameters")))
                continue;

            for (auto* parameter : tree->getChildIterator())
                if (parameter->hasAttribute (value.toString()) && ! isUsableParameterValue (parameter->getStringAttribute (value)))
                    parameter->removeAttribute (value);
        }
    }
}

std::unique_ptr<juce::XmlElement> PluginStateBlock::read (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= headerSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};

    const auto declaredLength = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declaredLength <= 0)
        return {};

    const auto* text = bytes + headerSize;
    auto length = juce::jmin (sizeInBytes - headerSize, (size_t) declaredLength);

    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (size_t) (zero - text);

    auto state = XmlText::parse (text, length);

    if (state != nullptr)
        dropUnusableParameterValues (*state);

    return state;
}
