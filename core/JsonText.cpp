#include "core/JsonText.h"

#include "core/StrictUtf8.h"

#include <limits>
#include <vector>

namespace
{
    using Verdict = JsonText::Verdict;
    using CharPointer = juce::String::CharPointerType;

    /** Walks JSON text step by step as the framework's parser does (same character reads, same
        white-space rule, same order of tests), but with an explicit stack instead of recursion.
        Only positions are followed; no value is built. */
    class GrammarWalk
    {
    public:
        GrammarWalk (const juce::String& text, int maximumDepthToUse)
            : p (text.getCharPointer()), maximumDepth (maximumDepthToUse) {}

        Verdict run (JsonText::TopLevel topLevel)
        {
            skipWhitespace();

            if (topLevel == JsonText::TopLevel::objectOrArray)
            {
                if (matchIf ('{'))      { if (! open (true))  return verdict; }
                else if (matchIf ('[')) { if (! open (false)) return verdict; }
                else                    return isEOF() ? Verdict::ok : Verdict::syntaxError;
            }
            else if (! value())
            {
                return verdict;
            }

            while (! containers.empty())
                if (! (containers.back() ? continueObject() : continueArray()))
                    return verdict;

            return Verdict::ok;
        }

    private:
        CharPointer p;
        const int maximumDepth;
        std::vector<bool> containers;       // true for an object; one entry per open level
        bool justOpened = false;            // the innermost container has just been opened
        Verdict verdict = Verdict::ok;

        bool fail (Verdict why)             { verdict = why; return false; }

        void skipWhitespace()               { p = p.findEndOfWhitespace(); }
        juce::juce_wchar readChar()         { return p.getAndAdvance(); }
        juce::juce_wchar peekChar() const   { return *p; }
        bool isEOF() const                  { return peekChar() == 0; }

        bool matchIf (char c)
        {
            if (peekChar() != (juce::juce_wchar) c)
                return false;

            ++p;
            return true;
        }

        bool matchString (const char* t)
        {
            while (*t != 0)
                if (! matchIf (*t++))
                    return false;

            return true;
        }

        bool open (bool isObject)
        {
            if ((int) containers.size() >= maximumDepth)
                return fail (Verdict::tooDeep);

            containers.push_back (isObject);
            justOpened = true;
            return true;
        }

        void close()
        {
            containers.pop_back();
            justOpened = false;
        }

        /** One round of the array loop: the first element (or "]") after "[", or the "," or "]"
            after an element, and the element that follows a ",". */
        bool continueArray()
        {
            if (! justOpened)
            {
                skipWhitespace();
                if (matchIf (']'))  { close(); return true; }
                if (! matchIf (',')) return fail (Verdict::syntaxError);
            }

            justOpened = false;
            skipWhitespace();

            if (matchIf (']'))  { close(); return true; }
            if (isEOF())        return fail (Verdict::syntaxError);

            return value();
        }

        /** One round of the object loop: a property name, ":" and its value, or the closing "}". */
        bool continueObject()
        {
            if (! justOpened)
            {
                skipWhitespace();
                if (matchIf ('}'))  { close(); return true; }
                if (! matchIf (',')) return fail (Verdict::syntaxError);
            }

            justOpened = false;
            skipWhitespace();
            const auto c = readChar();

            if (c == '}')   { close(); return true; }
            if (c != '"')   return fail (Verdict::syntaxError);

            bool empty = false;
            if (! string ('"', empty))
                return false;

            if (empty)      // the parser refuses an empty property name
                return fail (Verdict::syntaxError);

            skipWhitespace();
            if (readChar() != ':')
                return fail (Verdict::syntaxError);

            return value();
        }

        /** Any value; an object or array is opened and left to the loops. */
        bool value()
        {
            skipWhitespace();
            const auto originalLocation = p;

            switch (readChar())
            {
                case '{':   return open (true);
                case '[':   return open (false);
                case '"':   { bool empty; return string ('"', empty); }
                case '\'':  { bool empty; return string ('\'', empty); }

                case '-':
                    skipWhitespace();
                    return number();

                case '0': case '1': case '2': case '3': case '4':
                case '5': case '6': case '7': case '8': case '9':
                    p = originalLocation;
                    return number();

                case 't':   if (matchString ("rue"))  return true; break;
                case 'f':   if (matchString ("alse")) return true; break;
                case 'n':   if (matchString ("ull"))  return true; break;

                default:    break;
            }

            return fail (Verdict::syntaxError);
        }

        bool string (juce::juce_wchar quote, bool& empty)
        {
            empty = true;

            for (;;)
            {
                auto c = readChar();

                if (c == quote)
                    return true;

                if (c == '\\')
                {
                    c = readChar();

                    if (c == 'u')
                    {
                        c = 0;

                        for (int i = 4; --i >= 0;)
                        {
                            const auto digitValue = juce::CharacterFunctions::getHexDigitValue (readChar());

                            if (digitValue < 0)
                                return fail (Verdict::syntaxError);

                            c = (juce::juce_wchar) ((c << 4) + (juce::juce_wchar) digitValue);
                        }
                    }
                    else if (c == 'a' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't')
                    {
                        c = 1;  // any character but zero
                    }
                }

                if (c == 0)
                    return fail (Verdict::syntaxError);

                empty = false;
            }
        }

        /** A number whose first character is under the read position. The parser accumulates the
            leading digits in an int64 without an overflow check, and hands a number with a "." or
            an exponent to the framework's decimal reader, which accumulates the exponent in an
            int; both are kept in range here. */
        bool number()
        {
            const auto start = p;

            if (! isAsciiDigit (peekChar()))    // the parser would take any character here, even the end
                return fail (Verdict::notFollowed);

            constexpr auto largest = std::numeric_limits<juce::int64>::max();
            juce::int64 value = 0;

            for (;;)
            {
                const auto lastPos = p;
                const auto c = readChar();

                if (isAsciiDigit (c))
                {
                    const auto digit = (juce::int64) (c - '0');

                    if (value > (largest - digit) / 10)
                        return fail (Verdict::numberOutOfRange);

                    value = value * 10 + digit;
                    continue;
                }

                if (c == 'e' || c == 'E' || c == '.')
                {
                    p = start;
                    return decimal();
                }

                if (juce::CharacterFunctions::isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
                {
                    p = lastPos;
                    return true;
                }

                return fail (Verdict::syntaxError);
            }
        }

        /** Moves over a decimal number as the framework's decimal reader does. */
        bool decimal()
        {
            const auto extent = DecimalText::scanDecimal (p);
            p = extent.end;

            if (extent.significantExponentDigits > JsonText::maximumExponentDigits)
                return fail (Verdict::numberOutOfRange);

            return true;
        }

        static bool isAsciiDigit (juce::juce_wchar c) noexcept    { return c >= '0' && c <= '9'; }
    };

    juce::String describe (Verdict verdict)
    {
        switch (verdict)
        {
            case Verdict::tooLarge:           return "JSON text is too large";
            case Verdict::tooDeep:            return "JSON text is nested too deeply";
            case Verdict::numberOutOfRange:   return "JSON text holds a number out of range";
            case Verdict::notFollowed:        return "JSON text holds a malformed number";
            case Verdict::syntaxError:        return "JSON text is malformed";
            case Verdict::ok:                 break;
        }

        return {};
    }
}

JsonText::Verdict JsonText::check (const juce::String& text, size_t maximumSize, int maximumDepth, TopLevel topLevel)
{
    if (text.getNumBytesAsUTF8() > maximumSize)
        return Verdict::tooLarge;

    return GrammarWalk (text, maximumDepth).run (topLevel);
}

bool JsonText::isWithinLimits (const juce::String& text, size_t maximumSize, int maximumDepth)
{
    const auto verdict = check (text, maximumSize, maximumDepth);
    return verdict == Verdict::ok || verdict == Verdict::syntaxError;
}

juce::Result JsonText::checkForeignText (const char* bytes, size_t size, size_t maximumSize, int maximumDepth)
{
    if (size > maximumSize)
        return juce::Result::fail (describe (Verdict::tooLarge));

    if (! StrictUtf8::isValidText (bytes, size))
        return juce::Result::fail ("JSON text is not valid UTF-8");

    const auto text = juce::String::fromUTF8 (bytes, (int) size);
    const auto verdict = check (text, maximumSize, maximumDepth, TopLevel::anyValue);

    return verdict == Verdict::ok ? juce::Result::ok() : juce::Result::fail (describe (verdict));
}

juce::Result JsonText::parse (const juce::String& text, juce::var& result, size_t maximumSize, int maximumDepth)
{
    result = juce::var();

    // A syntax error is left to the parser, which stops at the same place and gives its message.
    const auto verdict = check (text, maximumSize, maximumDepth);
    if (verdict != Verdict::ok && verdict != Verdict::syntaxError)
        return juce::Result::fail (describe (verdict));

    juce::var parsed;
    auto outcome = juce::JSON::parse (text, parsed);
    if (outcome.failed())
        return outcome;

    result = std::move (parsed);
    return juce::Result::ok();
}

juce::String JsonText::toText (const juce::var& value, bool allOnOneLine, int maximumDecimalPlaces)
{
    juce::MemoryOutputStream stream;
    juce::JSON::writeToStream (stream, value, allOnOneLine, maximumDecimalPlaces);
    return stream.toString();
}
