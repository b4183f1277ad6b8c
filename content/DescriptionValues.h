#pragma once

#include "core/JsonValues.h"

/** Lenient reading of description files: the file itself here, its keys with the checked
    conversions of JsonValues (a missing key, a null or a non-object gives the zero value, other
    JSON types are converted, out-of-range numbers saturate, an object or array read into a field
    gives its zero value). */
class DescriptionValues : public JsonValues
{
public:
    /** Reads a description file into `description`: false, with `description` untouched, when the
        file is missing or a folder, fails the JSON check, does not parse, or holds no value (an
        empty file, JSON null). */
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

private:
    DescriptionValues() = delete;
};
