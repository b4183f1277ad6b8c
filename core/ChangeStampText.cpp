/*
 * Turns a record's list of keyed entries into JSON text and back, each in one pass over the bytes.
 * write() estimates the length first, then appends each key through appendQuoted and its times and
 * value as fixed literal pieces. parse() checks the bytes with StrictUtf8 and walks them with one
 * Reader, handing each key's object to readEntry, which makes an Entry of it or, when it lacks a
 * time, nothing. Keys without a time are remembered with their place, so that after sortByKey a
 * later untimed copy of a key still cancels an earlier timed one. Each public Reader method skips
 * white space before its token, so callers only need to follow the grammar's order.
 */
#include "core/ChangeStampText.h"

#include "core/StrictUtf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{
    // The member names readEntry matches; write() spells the same names inside its literal pieces,
    // so a change here must be made there too.
    const std::string changedName = "changed", microsecondsName = "changedMicroseconds", valueName = "value";

    /** Milliseconds, rounded down, of a time in microseconds. */
    juce::int64 millisecondsOf (juce::int64 microseconds)
    {
        // Division that rounds toward minus infinity rather than toward zero: 2500 gives 2, while
        // -1500 gives -1 from the division, minus 1 for the negative remainder, so -2.
        return microseconds / 1000 - (microseconds % 1000 < 0 ? 1 : 0);
    }

    void appendQuoted (std::string& text, const std::string& value)
    {
        static constexpr char hex[] = "0123456789abcdef";
        text.push_back ('"');

        // Runs of plain characters go in whole.
        const auto* run = value.data();
        const auto* const end = value.data() + value.size();

        for (const auto* byte = run; byte != end; ++byte)
        {
            const auto c = (unsigned char) *byte;

            if (c != '"' && c != '\\' && c >= 0x20)
                continue;

            // The plain bytes before the one being escaped go in first, and the run starts again
            // after it.
            text.append (run, byte);
            run = byte + 1;

            if (c == '"' || c == '\\')
            {
                text.push_back ('\\');
                text.push_back ((char) c);
            }
            else
            {
                text += "\\u00";
                text.push_back (hex[c >> 4]);
                text.push_back (hex[c & 15]);
            }
        }

        // Whatever plain run is left after the last escape.
        text.append (run, end);
        text.push_back ('"');
    }

    // Takes a code below 0x110000; readString only passes codes from four hex digits or from a
    // checked pair of halves, which stay within that range.
    void appendUtf8 (std::string& text, uint32_t code)
    {
        if (code < 0x80)
            text.push_back ((char) code);
        else if (code < 0x800)
        {
            text.push_back ((char) (0xc0 | (code >> 6)));
            text.push_back ((char) (0x80 | (code & 0x3f)));
        }
        else if (code < 0x10000)
        {
            text.push_back ((char) (0xe0 | (code >> 12)));
            text.push_back ((char) (0x80 | ((code >> 6) & 0x3f)));
            text.push_back ((char) (0x80 | (code & 0x3f)));
        }
        else
        {
            text.push_back ((char) (0xf0 | (code >> 18)));
            text.push_back ((char) (0x80 | ((code >> 12) & 0x3f)));
            text.push_back ((char) (0x80 | ((code >> 6) & 0x3f)));
            text.push_back ((char) (0x80 | (code & 0x3f)));
        }
    }

    /** Walks the text of a record once, front to back. Every step answers false where the text is
        not what it takes. */
    class Reader
    {
    public:
        // The position only moves forward; a failed step may leave it partway through a token, so
        // a false answer ends the whole read.
        Reader (const char* begin, const char* end) : position (begin), end (end) {}

        bool take (char expected)
        {
            skipSpace();

            if (position == end || *position != expected)
                return false;

            ++position;
            return true;
        }

        // Looks at the next token without taking it (only white space is taken).
        bool isNext (char expected)
        {
            skipSpace();
            return position != end && *position == expected;
        }

        bool isAtEnd()
        {
            skipSpace();
            return position == end;
        }

        /** A string literal, as the UTF-8 text it stands for (the escapes of the framework's writer,
            "\a" among them, taken too). A zero character is refused: the framework's texts end there. */
        bool readString (std::string& text)
        {
            if (! take ('"'))
                return false;

            text.clear();

            while (position != end)
            {
                // A run of plain characters goes in whole.
                const auto* run = position;

                // No white space is skipped inside a literal; spaces are part of the text.
                while (position != end && *position != '"' && *position != '\\' && (unsigned char) *position >= 0x20)
                    ++position;

                text.append (run, position);

                // The text ended before the closing quote.
                if (position == end)
                    return false;

                const auto c = (unsigned char) *position++;

                if (c == '"')
                    return true;

                // At this point c is either a backslash or a raw control byte, and a raw control
                // byte inside a literal is refused.
                if (c < 0x20)
                    return false;

                // A backslash as the very last byte.
                if (position == end)
                    return false;

                switch (*position++)
                {
                    case '"':  text.push_back ('"'); break;
                    case '\\': text.push_back ('\\'); break;
                    case '/':  text.push_back ('/'); break;
                    case 'a':  text.push_back ('\a'); break;
                    case 'b':  text.push_back ('\b'); break;
                    case 'f':  text.push_back ('\f'); break;
                    case 'n':  text.push_back ('\n'); break;
                    case 'r':  text.push_back ('\r'); break;
                    case 't':  text.push_back ('\t'); break;

                    case 'u':
                    {
                        uint32_t code = 0;

                        if (! readHex (code) || code == 0 || (code >= 0xdc00 && code < 0xe000))
                            return false;

                        // A character beyond the first plane comes as two escapes, high half first.
                        if (code >= 0xd800 && code < 0xdc00)
                        {
                            uint32_t low = 0;

                            // The low half has to follow at once, with no space between the two
                            // escapes.
                            if (end - position < 2 || position[0] != '\\' || position[1] != 'u')
                                return false;

                            position += 2;

                            if (! readHex (low) || low < 0xdc00 || low >= 0xe000)
                                return false;

                            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                        }

                        appendUtf8 (text, code);
                        break;
                    }

                    default:
                        return false;
                }
            }

            return false;
        }

        /** A number literal of JSON's grammar, as a whole number of milliseconds (a fraction is cut
            off; one beyond the 64-bit range saturates). */
        bool readNumber (juce::int64& value)
        {
            // The literal is checked against the grammar first and only converted afterwards, so
            // start..position is exactly the number's text.
            skipSpace();
            const auto* start = position;

            if (position != end && *position == '-')
                ++position;

            const auto digits = [this]
            {
                const auto* first = position;

                while (position != end && *position >= '0' && *position <= '9')
                    ++position;

                return position != first;
            };

            // At least one digit must follow the optional minus, so "-" and "+1" are refused.
            if (! digits())
                return false;

            bool whole = true;

            if (position != end && *position == '.')
            {
                ++position;
                whole = false;

                if (! digits())
                    return false;
            }

            if (position != end && (*position == 'e' || *position == 'E'))
            {
                ++position;
                whole = false;

                if (position != end && (*position == '+' || *position == '-'))
                    ++position;

                if (! digits())
                    return false;
            }

            if (whole)
            {
                // Saturating, as for a number beyond the 64-bit range.
                if (std::from_chars (start, position, value).ec == std::errc::result_out_of_range)
                    value = *start == '-' ? std::numeric_limits<juce::int64>::min() : std::numeric_limits<juce::int64>::max();

                return true;
            }

            // A copy, because strtod needs a text that ends in a zero byte.
            const std::string literal (start, position);
            const auto number = std::strtod (literal.c_str(), nullptr);
            constexpr auto limit = (double) std::numeric_limits<juce::int64>::max();
            // Truncates toward zero and saturates: "1.9e3" gives 1900, "-1.5" gives -1 and "1e30"
            // gives the largest int64.
            value = std::isnan (number) ? 0
                  : number >= limit ? std::numeric_limits<juce::int64>::max()
                  : number <= -limit ? std::numeric_limits<juce::int64>::min()
                  : (juce::int64) number;
            return true;
        }

        bool readWord (const char* word)
        {
            skipSpace();

            for (; *word != 0; ++word, ++position)
                if (position == end || *position != *word)
                    return false;

            return true;
        }

        /** A string, a number, true, false or null, passed over. */
        bool skipPlainValue()
        {
            skipSpace();

            if (position == end)
                return false;

            std::string ignoredText;
            juce::int64 ignoredNumber = 0;

            // Anything else, an object or array among them, goes to readNumber, which fails on it,
            // so a nested object or array refuses the whole record.
            switch (*position)
            {
                case '"': return readString (ignoredText);
                case 't': return readWord ("true");
                case 'f': return readWord ("false");
                case 'n': return readWord ("null");
                default:  return readNumber (ignoredNumber);
            }
        }

    private:
        void skipSpace()
        {
            while (position != end && (*position == ' ' || *position == '\t' || *position == '\n' || *position == '\r'))
                ++position;
        }

        bool readHex (uint32_t& code)
        {
            // Exactly four hex digits are needed.
            if (end - position < 4)
                return false;

            code = 0;

            for (int i = 0; i < 4; ++i)
            {
                const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *position++);

                if (digit < 0)
                    return false;

                code = (code << 4) | (uint32_t) digit;
            }

            return true;
        }

        const char* position;
        const char* const end;
    };

    /** One key's object; false when the text is not one. `entry` is set only when it holds
        "changed". `name` and `text` are room for the members' names and texts, kept from one
        key to the next. */
    bool readEntry (Reader& reader, std::optional<ChangeStampText::Entry>& entry, std::string& name, std::string& text)
    {
        // Reads the members one after another, so a member named twice keeps the last value given.
        if (! reader.take ('{'))
            return false;

        std::optional<juce::int64> when, microseconds;
        std::optional<std::string> value;

        // An empty object is accepted, and it gives no entry.
        if (! reader.take ('}'))
        {
            do
            {
                if (! reader.readString (name) || ! reader.take (':'))
                    return false;

                if (name == changedName)
                {
                    juce::int64 number = 0;

                    if (! reader.readNumber (number))
                        return false;

                    when = number;
                }
                else if (name == microsecondsName)
                {
                    juce::int64 number = 0;

                    if (! reader.readNumber (number))
                        return false;

                    microseconds = number;
                }
                else if (name == valueName && reader.isNext ('"'))
                {
                    if (! reader.readString (text))
                        return false;

                    value = text;
                }
                else if (name == valueName && reader.isNext ('n'))
                {
                    if (! reader.readWord ("null"))
                        return false;

                    value.reset();
                }
                else if (! reader.skipPlainValue())
                    return false;
            }
            while (reader.take (','));

            if (! reader.take ('}'))
                return false;
        }

        // Reset here because the caller's optional is reused from one key to the next.
        entry.reset();

        // The microseconds count only beside the milliseconds they refine: a record that another
        // version or a hand changed gives its milliseconds alone.
        if (when.has_value())
            entry = ChangeStampText::Entry { microseconds.has_value() && millisecondsOf (*microseconds) == *when
                                                 ? *microseconds
                                                 : juce::jlimit (std::numeric_limits<juce::int64>::min() / 1000,
                                                                 std::numeric_limits<juce::int64>::max() / 1000, *when) * 1000,
                                             value };

        // Example: changed 1700 with changedMicroseconds 1700250 gives 1700250; changed 1701 with
        // the same microseconds gives 1701000. The clamp keeps the multiplication by 1000 within
        // range.
        return true;
    }
}

//==================================================================================================
std::string ChangeStampText::write (const Entries& entries)
{
    std::string text;
    write (entries, text);
    return text;
}

// The estimate is 8 bytes plus, for each key, 96 bytes plus the key's and value's lengths; escapes
// can push the text past it, and then the string simply grows.
void ChangeStampText::write (const Entries& entries, std::string& text)
{
    // The whole text is made in one piece of memory, the text's own where it is large enough.
    size_t length = 8;

    for (const auto& [key, entry] : entries)
        length += 96 + key.size() + (entry.value.has_value() ? entry.value->size() : 0);

    text.clear();
    text.reserve (length);
    text += "{";

    const auto appendNumber = [&text] (juce::int64 number)
    {
        // 24 bytes hold any int64, whose longest form is 20 characters with the sign.
        char digits[24];
        const auto end = std::to_chars (digits, digits + sizeof (digits), number).ptr;
        text.append (digits, end);
    };

    for (const auto& [key, entry] : entries)
    {
        // A size of 1 means only "{" has been written so far, so the first key gets no comma
        // before it.
        text += text.size() == 1 ? "\n  " : ",\n  ";
        appendQuoted (text, key);
        text += ": {\"changed\": ";
        // Both times come from the one stored value: a when of 1700250 is written as changed 1700
        // and changedMicroseconds 1700250, so readEntry takes the microseconds back.
        appendNumber (millisecondsOf (entry.when));
        text += ", \"changedMicroseconds\": ";
        appendNumber (entry.when);
        text += ", \"value\": ";

        if (entry.value.has_value())
            appendQuoted (text, *entry.value);
        else
            text += "null";

        text += "}";
    }

    // An empty list is written as "{}" and a newline.
    text += entries.empty() ? "}\n" : "\n}\n";
}

std::optional<ChangeStampText::Entries> ChangeStampText::parse (const void* data, size_t size)
{
    Entries entries;

    if (! parse (data, size, entries))
        return std::nullopt;

    return entries;
}

// Every failure goes through refuse, so a false answer always leaves the list empty, however far
// the read had got.
bool ChangeStampText::parse (const void* data, size_t size, Entries& entries)
{
    entries.clear();
    const auto* begin = static_cast<const char*> (data);

    // A UTF-8 byte order mark of three bytes is passed over before the text is checked.
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (begin))
    {
        begin += 3;
        size -= 3;
    }

    const auto refuse = [&entries]
    {
        entries.clear();
        return false;
    };

    if (! StrictUtf8::isValidText (begin, size))
        return refuse();

    // The entries go straight into the list (whose memory a caller that reads records again and
    // again keeps). A key without a time is put aside, with the number of keys read before it:
    // it matters only where the key is named twice.
    Reader reader (begin, begin + size);
    std::vector<std::pair<std::string, size_t>> untimed;
    // The key and name/text strings are declared once here so their memory is reused for every
    // key.
    entries.reserve (size / 64 + 1);   // a key's line takes about a hundred bytes
    std::string key, name, text;

    if (! reader.take ('{'))
        return refuse();

    if (! reader.take ('}'))
    {
        do
        {
            if (! reader.readString (key) || ! reader.take (':'))
                return refuse();

            // A key whose value is not an object is passed over when it is a plain value, and
            // refused otherwise.
            if (reader.isNext ('{'))
            {
                std::optional<Entry> entry;

                if (! readEntry (reader, entry, name, text))
                    return refuse();

                if (entry.has_value())
                    entries.emplace_back (key, std::move (*entry));
                else
                    untimed.emplace_back (key, entries.size());
            }
            else if (! reader.skipPlainValue())
                return refuse();
        }
        while (reader.take (','));

        if (! reader.take ('}'))
            return refuse();
    }

    // Only white space may follow the closing brace.
    if (! reader.isAtEnd())
        return refuse();

    // Written in key order, as a rule; of a key named twice the last one counts, and one without
    // a time names nothing.
    if (untimed.empty())
    {
        // With no untimed keys, sortByKey alone settles duplicates, the last timed one winning.
        sortByKey (entries);
        return true;
    }

    std::vector<std::pair<std::string, std::optional<Entry>>> read;
    read.reserve (entries.size() + untimed.size());
    auto next = untimed.begin();

    // Puts the untimed keys back among the timed ones in the order they were read. Example: "a"
    // timed, then "a" untimed (stored with 1) gives [a:entry, a:none]; after sortByKey only a:none
    // stays, and the step below drops it, so "a" ends up absent.
    for (size_t index = 0; index <= entries.size(); ++index)
    {
        for (; next != untimed.end() && next->second == index; ++next)
            read.emplace_back (std::move (next->first), std::nullopt);

        if (index < entries.size())
            read.emplace_back (std::move (entries[index].first), std::move (entries[index].second));
    }

    sortByKey (read);
    entries.clear();

    for (auto& [readKey, entry] : read)
        if (entry.has_value())
            entries.emplace_back (std::move (readKey), std::move (*entry));

    return true;
}
