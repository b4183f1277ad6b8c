#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

/** The text of a record of changes (see ChangeStampFile): one JSON object whose members are the
    keys, each an object {"changed": <milliseconds>, "changedMicroseconds": <the same time in
    microseconds>, "value": <text or null>}; versions that know only the milliseconds read and
    write "changed" alone. Written and read in one pass over the text, however many keys it holds
    (the favourites' record names thousands), without the framework's JSON objects, whose members
    are found by a walk along a list. Reads what the framework's JSON writer gives for the same
    values too, so records of every version read alike.
*/
class ChangeStampText
{
public:
    struct Entry
    {
        juce::int64 when = 0;                 ///< microseconds of the system clock
        std::optional<std::string> value;     ///< UTF-8; nothing: the key has no value (a favourite removed)

        bool operator== (const Entry&) const = default;
    };

    /** The order of keys in a record: shorter first, then by their bytes. Numbers (the favourites'
        identifiers) come in their own order, so a list made from them is in order already. */
    struct KeyOrder
    {
        bool operator() (const std::string& first, const std::string& second) const noexcept
        {
            return first.size() != second.size() ? first.size() < second.size() : first < second;
        }
    };

    /** Key (UTF-8) and entry, in KeyOrder, each key once: a list in one piece of memory, for
        records of thousands of keys. */
    using Entries = std::vector<std::pair<std::string, Entry>>;

    /** Sorts a list of keyed items by key, keeping the last item of a key given twice. Costs one
        walk for a list in order already. */
    template <typename Item>
    static void sortByKey (std::vector<Item>& items)
    {
        const auto before = [] (const Item& first, const Item& second) { return KeyOrder() (first.first, second.first); };

        if (! std::is_sorted (items.begin(), items.end(), before))
            std::stable_sort (items.begin(), items.end(), before);

        // Of equal keys the last one stays.
        const auto kept = std::unique (items.rbegin(), items.rend(), [] (const Item& first, const Item& second) { return first.first == second.first; });
        items.erase (items.begin(), kept.base());
    }

    /** Where the key is, or would go, in a list of keyed items sorted by key. */
    template <typename Items>
    static auto lowerBound (Items& items, const std::string& key)
    {
        return std::lower_bound (items.begin(), items.end(), key, [] (const auto& item, const std::string& wanted) { return KeyOrder() (item.first, wanted); });
    }

    /** The item of the key in a list sorted by key, or null. */
    template <typename Item>
    static const Item* find (const std::vector<Item>& items, const std::string& key)
    {
        const auto found = lowerBound (items, key);
        return found != items.end() && found->first == key ? &*found : nullptr;
    }

    /** The record's text (UTF-8), keys in their order (KeyOrder), one a line. */
    static std::string write (const Entries& entries);

    /** As write(), into the given text (replacing it; its memory is used where it is enough). */
    static void write (const Entries& entries, std::string& text);

    /** The entries of a record's text (UTF-8 bytes), or nothing when it is not such a record: not
        UTF-8, not a JSON object of such objects, or anything after it but white space. A member
        other than "changed" and "value" is passed over when it is a plain value; a member that is
        not an object, or lacks "changed", is left out. Of a key named twice the last one counts. */
    static std::optional<Entries> parse (const void* data, size_t size);

    /** As parse(), into the given list (replacing it; its memory is used where it is enough);
        false, with the list empty, when the text is not a record. */
    static bool parse (const void* data, size_t size, Entries& entries);

private:
    ChangeStampText() = delete;
};
