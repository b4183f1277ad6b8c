/*
 * Converts values taken from parsed JSON into plain C++ values, each with a fixed fallback. Each
 * getter looks up its key with getValue, which gives void for a non-object or a missing key, then
 * hands the result to the matching toX conversion. isScalar filters out objects, arrays and void,
 * so these read as 0, "" or false. Numbers outside the target type clamp to its limits instead of
 * being cast blindly.
 */
#include "core/JsonValues.h"

#include "core/DecimalText.h"

#include <cmath>
#include <limits>

namespace
{
    /** A scalar JSON value: a number, a boolean or a text. Objects, arrays and void are not. */
    bool isScalar (const juce::var& value) noexcept
    {
        // Void, objects and arrays fail every test here, so toText, toBool and getFloat give their
        // zero value for them.
        return value.isInt() || value.isInt64() || value.isDouble() || value.isBool() || value.isString();
    }

    /** Truncates towards zero and saturates at the limits of int64 (the framework's own
        conversion is undefined for values out of range). */
    juce::int64 saturatingTruncate (double value) noexcept
    {
        // NaN fails every comparison below and would reach the cast, so it is mapped to 0 first.
        if (std::isnan (value))
            return 0;

        constexpr auto minimum = std::numeric_limits<juce::int64>::min();
        constexpr auto maximum = std::numeric_limits<juce::int64>::max();

        // (double) minimum is exactly -2^63, but (double) maximum rounds up to 2^63, so the >=
        // test also catches 2^63 itself; for example 9.3e18 and +infinity give maximum and
        // -infinity gives minimum.
        if (value <= (double) minimum)
            return minimum;
        if (value >= (double) maximum)
            return maximum;

        // Only values strictly inside the range get here, and the cast truncates towards zero:
        // -2.7 gives -2.
        return (juce::int64) value;
    }
}

juce::var JsonValues::getValue (const juce::var& object, const juce::Identifier& key)
{
    // A value that holds no object, such as an array, a number or void, gives no dynamic object
    // and falls through to void.
    if (auto* dynamicObject = object.getDynamicObject())
        return dynamicObject->getProperty (key);

    return {};
}

bool JsonValues::hasKey (const juce::var& object, const juce::Identifier& key)
{
    auto* dynamicObject = object.getDynamicObject();
    return dynamicObject != nullptr && dynamicObject->hasProperty (key);
}

juce::int64 JsonValues::toInt64 (const juce::var& value)
{
    // Integer kinds convert exactly, with no clamping.
    if (value.isInt() || value.isInt64())
        return (juce::int64) value;
    if (value.isDouble())
        return saturatingTruncate ((double) value);
    if (value.isBool())
        return (bool) value ? 1 : 0;
    // A text is read by DecimalText::parseInt64 rather than the framework's conversion.
    if (value.isString())
        return DecimalText::parseInt64 (value.toString());
    // Void, objects and arrays give 0.
    return 0;
}

int JsonValues::toInt (const juce::var& value)
{
    // Clamps to the int range: 3000000000 gives 2147483647, and -3000000000 gives -2147483648.
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(),
                               toInt64 (value));
}

juce::String JsonValues::toText (const juce::var& value)
{
    return isScalar (value) ? value.toString() : juce::String();
}

bool JsonValues::toBool (const juce::var& value)
{
    if (value.isString())
    {
        // The framework's rule, with a leading integer read without overflow.
        const auto text = value.toString().trim();
        // Trimming first lets " yes " count; "2" and "TRUE" give true, while "0", "no" and "" give
        // false.
        return DecimalText::parseInt64 (text) != 0 || text.equalsIgnoreCase ("true") || text.equalsIgnoreCase ("yes");
    }

    // Other scalars use the var's own bool conversion; void, objects and arrays are false.
    return isScalar (value) && (bool) value;
}

int JsonValues::getInt (const juce::var& object, const juce::Identifier& key)
{
    return toInt (getValue (object, key));
}

juce::int64 JsonValues::getInt64 (const juce::var& object, const juce::Identifier& key)
{
    return toInt64 (getValue (object, key));
}

juce::int64 JsonValues::getIdentifier (const juce::var& object, const juce::Identifier& key)
{
    // Going through the text means a double such as 12.0 is turned into text and then read for its
    // leading integer.
    return DecimalText::parseInt64 (getText (object, key));
}

float JsonValues::getFloat (const juce::var& object, const juce::Identifier& key)
{
    const auto value = getValue (object, key);
    if (! isScalar (value))
        return 0.0f;

    // A text is read as its leading decimal number; other scalars are cast directly.
    const auto number = value.isString() ? DecimalText::parseDouble (value.toString()) : (double) value;
    if (std::isnan (number))
        return 0.0f;

    constexpr auto largest = (double) std::numeric_limits<float>::max();
    // Clamping to ±FLT_MAX keeps 1e300 or infinity from becoming a float infinity; they give the
    // largest float instead.
    return (float) juce::jlimit (-largest, largest, number);
}

juce::String JsonValues::getText (const juce::var& object, const juce::Identifier& key)
{
    return toText (getValue (object, key));
}

bool JsonValues::getBool (const juce::var& object, const juce::Identifier& key)
{
    return toBool (getValue (object, key));
}
