#pragma once

#include <juce_core/juce_core.h>

/** Lenient reading of one key of a parsed description file into a record field. A missing key,
    a JSON null, or a description that is not an object gives the field's zero value (0, empty
    text, false); a value of another JSON type is converted, never rejected: "0042" read as a
    number gives 42, 12.0 read as an integer gives 12, 7 read as text gives "7". Numbers out of a
    field's range saturate at its limits; an object or an array gives the zero value. */
class DescriptionValues
{
public:
    /** Reads a description file into `description`: false, with `description` untouched, when the
        file is missing or a folder, fails the JSON size and depth check, does not parse, or
        holds no value (an empty file, JSON null). */
    static bool readFile (const juce::File& file, juce::var& description);

    /** The key's value, or void when the description is not an object or lacks the key. */
    static juce::var getValue (const juce::var& description, const juce::Identifier& key);

    /** A 32-bit integer (text: its leading decimal integer; a floating number is truncated). */
    static int getInt (const juce::var& description, const juce::Identifier& key);

    /** A 64-bit integer, converted as getInt. */
    static juce::int64 getInt64 (const juce::var& description, const juce::Identifier& key);

    /** A 64-bit identifier taken from the value's text: its leading decimal integer (leading
        blanks, an optional sign, the digits), so 12, "12" and 12.0 all give 12 and "abc" gives 0. */
    static juce::int64 getIdentifier (const juce::var& description, const juce::Identifier& key);

    /** A floating number stored as a 32-bit float (text: its leading decimal number, "1.5" gives 1.5). */
    static float getFloat (const juce::var& description, const juce::Identifier& key);

    /** A text (a number or a boolean gives its text form). */
    static juce::String getText (const juce::var& description, const juce::Identifier& key);

    /** A boolean (a number is true when not 0; a text when its leading integer is not 0 or it
        reads "true" or "yes" in any case). */
    static bool getBool (const juce::var& description, const juce::Identifier& key);

private:
    DescriptionValues() = delete;
};
