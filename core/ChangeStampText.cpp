#include "core/ChangeStampText.h"

#include "core/StrictUtf8.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{
    const std::string changedName = "changed", valueName = "value";

    void appendQuoted (std::string& text, const juce::String& value)
    {
        static constexpr char hex[] = "0123456789abcdef";
        text.push_back ('"');

        for (const auto* byte = value.toRawUTF8(); *byte != 0; ++byte)
        {
            const auto c = (unsigned char) *byte;

            if (c == '"' || c == '\\')
            {
                text.push_back ('\\');
                text.push_back ((char) c);
            }
            else if (c < 0x20)
            {
                text += "\\u00";
                text.push_back (hex[c >> 4]);
                text.push_back (hex[c & 15]);
            }
            else
                text.push_back ((char) c);
        }

        text.push_back ('"');
    }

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
        Reader (const char* begin, const char* end) : position (begin), end (end) {}

        bool take (char expected)
        {
            skipSpace();

            if (position == end || *position != expected)
                return false;

            ++position;
            return true;
        }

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
                const auto c = (unsigned char) *position++;

                if (c == '"')
                    return true;

                if (c < 0x20)
                    return false;

                if (c != '\\')
                {
                    text.push_back ((char) c);
                    continue;
                }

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

            const std::string literal (start, position);

            if (whole)
            {
                value = (juce::int64) std::strtoll (literal.c_str(), nullptr, 10);
                return true;    // strtoll saturates on overflow
            }

            const auto number = std::strtod (literal.c_str(), nullptr);
            constexpr auto limit = (double) std::numeric_limits<juce::int64>::max();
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
        "changed". */
    bool readEntry (Reader& reader, std::optional<ChangeStampText::Entry>& entry)
    {
        if (! reader.take ('{'))
            return false;

        std::optional<juce::int64> when;
        std::optional<juce::String> value;
        std::string name, text;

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
                else if (name == valueName && reader.isNext ('"'))
                {
                    if (! reader.readString (text))
                        return false;

                    value = juce::String::fromUTF8 (text.data(), (int) text.size());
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

        entry.reset();

        if (when.has_value())
            entry = ChangeStampText::Entry { *when, value };

        return true;
    }
}

//==================================================================================================
std::string ChangeStampText::write (const Entries& entries)
{
    std::string text;
    text.reserve (entries.size() * 64 + 4);
    text += "{";

    for (const auto& [key, entry] : entries)
    {
        text += text.size() == 1 ? "\n  " : ",\n  ";
        appendQuoted (text, key);
        text += ": {\"changed\": ";
        text += std::to_string (entry.when);
        text += ", \"value\": ";

        if (entry.value.has_value())
            appendQuoted (text, *entry.value);
        else
            text += "null";

        text += "}";
    }

    text += entries.empty() ? "}\n" : "\n}\n";
    return text;
}

std::optional<ChangeStampText::Entries> ChangeStampText::parse (const void* data, size_t size)
{
    const auto* begin = static_cast<const char*> (data);

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (begin))
    {
        begin += 3;
        size -= 3;
    }

    if (! StrictUtf8::isValidText (begin, size))
        return std::nullopt;

    Reader reader (begin, begin + size);
    Entries entries;
    std::string key;

    if (! reader.take ('{'))
        return std::nullopt;

    if (! reader.take ('}'))
    {
        do
        {
            if (! reader.readString (key) || ! reader.take (':'))
                return std::nullopt;

            if (reader.isNext ('{'))
            {
                std::optional<Entry> entry;

                if (! readEntry (reader, entry))
                    return std::nullopt;

                const auto name = juce::String::fromUTF8 (key.data(), (int) key.size());

                if (entry.has_value())
                    entries[name] = std::move (*entry);
                else
                    entries.erase (name);
            }
            else if (! reader.skipPlainValue())
                return std::nullopt;
        }
        while (reader.take (','));

        if (! reader.take ('}'))
            return std::nullopt;
    }

    if (! reader.isAtEnd())
        return std::nullopt;

    return entries;
}
