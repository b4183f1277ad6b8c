#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>

/** The text of a record of changes (see ChangeStampFile): one JSON object whose members are the
    keys, each an object {"changed": <milliseconds>, "value": <text or null>}. Written and read in
    one pass over the text, however many keys it holds (the favourites' record names thousands),
    without the framework's JSON objects, whose members are found by a walk along a list. Reads
    what the framework's JSON writer gives for the same values too, so records of every version
    read alike.
*/
class ChangeStampText
{
public:
    struct Entry
    {
        juce::int64 when = 0;
        std::optional<juce::String> value;    ///< nothing: the key has no value (a favourite removed)

        bool operator== (const Entry&) const = default;
    };

    using Entries = std::map<juce::String, Entry>;

    /** The record's text (UTF-8), keys in their order, one a line. */
    static std::string write (const Entries& entries);

    /** The entries of a record's text (UTF-8 bytes), or nothing when it is not such a record: not
        UTF-8, not a JSON object of such objects, or anything after it but white space. A member
        other than "changed" and "value" is passed over when it is a plain value; a member that is
        not an object, or lacks "changed", is left out. Of a key named twice the last one counts. */
    static std::optional<Entries> parse (const void* data, size_t size);

private:
    ChangeStampText() = delete;
};
