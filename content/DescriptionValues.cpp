#include "content/DescriptionValues.h"

#include "core/DecimalText.h"
#include "core/JsonFiles.h"

#include <cmath>
#include <limits>

namespace
{
    /** A scalar JSON value: a number, a boolean or a text. Objects, arrays and void are not. */
    bool isScalar (const juce::var& value) noexcept
    {
        return value.isInt() || value.isInt64() || value.isDouble() || value.isBool() || value.isString();
    }

    /** Truncates towards zero and saturates at the limits of int64 (the framework's own
        conversion is undefined for values out of range). */
    juce::int64 saturatingTruncate (double value) noexcept
    {
        if (std::isnan (value))
            return 0;

        constexpr auto minimum = std::numeric_limits<juce::int64>::min();
        constexpr auto maximum = std::numeric_limits<juce::int64>::max();

        if (value <= (double) minimum)
            return minimum;
        if (value >= (double) maximum)
            return maximum;

        return (juce::int64) value;
    }

    juce::int64 toInt64 (const juce::var& value)
    {
        if (value.isInt() || value.isInt64())
            return (juce::int64) value;
        if (value.isDouble())
            return saturatingTruncate ((double) value);
        if (value.isBool())
            return (bool) value ? 1 : 0;
        if (value.isString())
            return DecimalText::parseInt64 (value.toString());
        return 0;
    }
}

bool DescriptionValues::readFile (const juce::File& file, juce::var& description)
{
    juce::var parsed;

    if (loadJSONFile (file, parsed).failed() || parsed.isVoid())
        return false;

    description = std::move (parsed);
    return true;
}

juce::var DescriptionValues::getValue (const juce::var& description, const juce::Identifier& key)
{
    if (auto* object = description.getDynamicObject())
        return object->getProperty (key);

    return {};
}

int DescriptionValues::getInt (const juce::var& description, const juce::Identifier& key)
{
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(),
                               toInt64 (getValue (description, key)));
}

juce::int64 DescriptionValues::getInt64 (const juce::var& description, const juce::Identifier& key)
{
    return toInt64 (getValue (description, key));
}

juce::int64 DescriptionValues::getIdentifier (const juce::var& description, const juce::Identifier& key)
{
    return DecimalText::parseInt64 (getText (description, key));
}

float DescriptionValues::getFloat (const juce::var& description, const juce::Identifier& key)
{
    const auto value = getValue (description, key);
    if (! isScalar (value))
        return 0.0f;

    const auto number = (double) value;
    if (std::isnan (number))
        return 0.0f;

    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-largest, largest, number);
}

juce::String DescriptionValues::getText (const juce::var& description, const juce::Identifier& key)
{
    const auto value = getValue (description, key);
    return isScalar (value) ? value.toString() : juce::String();
}

bool DescriptionValues::getBool (const juce::var& description, const juce::Identifier& key)
{
    const auto value = getValue (description, key);

    if (value.isString())
    {
        // The framework's rule, with a leading integer read without overflow.
        const auto text = value.toString().trim();
        return DecimalText::parseInt64 (text) != 0 || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
    }

    return isScalar (value) && (bool) value;
}
