#pragma once

#include <juce_core/juce_core.h>

/** Checked reading of parsed JSON values, key by key, for everything read from a file: a missing
    key, a null or a non-object gives the zero value (0, "", false), other JSON types are converted
    ("0042" gives 42, 12.0 gives 12), out-of-range numbers saturate (the framework's own
    conversions are undefined there), and an object or array read into a field gives its zero
    value (the framework would turn it into a text holding a memory address). */
class JsonValues
{
public:
    /** The key's value, or void when the value is not an object or lacks the key. */
    static juce::var getValue (const juce::var& object, const juce::Identifier& key);

    /** True when the value is an object holding the key (with any value, null included). */
    static bool hasKey (const juce::var& object, const juce::Identifier& key);

    /** A 32-bit integer (text: its leading decimal integer; a floating number is truncated). */
    static int getInt (const juce::var& object, const juce::Identifier& key);

    /** A 64-bit integer, converted as getInt. */
    static juce::int64 getInt64 (const juce::var& object, const juce::Identifier& key);

    /** A 64-bit identifier taken from the value's text: its leading decimal integer (leading
        blanks, an optional sign, the digits), so 12, "12" and 12.0 all give 12 and "abc" gives 0. */
    static juce::int64 getIdentifier (const juce::var& object, const juce::Identifier& key);

    /** A floating number stored as a 32-bit float (text: its leading decimal number, "1.5" gives
        1.5); not-a-number gives 0, and values beyond the float range saturate. */
    static float getFloat (const juce::var& object, const juce::Identifier& key);

    /** A text (a number or a boolean gives its text form). */
    static juce::String getText (const juce::var& object, const juce::Identifier& key);

    /** A boolean (a number is true when not 0; a text when its leading integer is not 0 or it
        reads "true" or "yes" in any case). */
    static bool getBool (const juce::var& object, const juce::Identifier& key);

    /** The same conversions for a value already taken out of its object. */
    static juce::int64 toInt64 (const juce::var& value);
    static int toInt (const juce::var& value);
    static juce::String toText (const juce::var& value);
    static bool toBool (const juce::var& value);

private:
    JsonValues() = delete;
};
