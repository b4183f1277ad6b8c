#pragma once

#include <juce_core/juce_core.h>

/** Lenient reading of description files, key by key: a missing key, a null or a non-object gives
    the zero value (0, "", false), other JSON types are converted ("0042" gives 42, 12.0 gives 12),
    out-of-range numbers saturate, and an object or array read into a field gives its zero value. */
class DescriptionValues
{
public:
    /** Reads a description file into `description`: false, with `description` untouched, when the
        file is missing or a folder, fails the JSON size and depth check, does not parse, or
        holds no value (an empty file, JSON null). */
    static bool readFile (const juce::File& file, juce::var& description);

    /** Reads a description file into a record with the kind's value parser: 0 with `result`
        filled and its folder path set to the file's folder, or -1, with `result` untouched, when
        readFile fails. */
    template <typename Record, typename Parser>
    static int readRecordFile (const juce::File& file, Record& result, Parser&& parse)
    {
        juce::var description;
        if (! readFile (file, description))
            return -1;

        auto record = parse (description);
        record.folderPath = file.getParentDirectory().getFullPathName();

        result = std::move (record);
        return 0;
    }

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
