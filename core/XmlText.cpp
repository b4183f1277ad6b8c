#include "core/XmlText.h"

#include "core/BoundedFileReader.h"
#include "core/StrictUtf8.h"

#include <cstdint>
#include <cstring>

namespace
{
    using Verdict = XmlText::Verdict;

    /** Walks the bytes of valid UTF-8 text with the plain XML grammar; bytes above 127 only
        occur inside text, attribute values, comments and the like, where they are content. */
    class XmlWalk
    {
    public:
        XmlWalk (const char* bytes, size_t size, int maximumDepthToUse)
            : p (bytes), end (bytes + size), maximumDepth (maximumDepthToUse) {}

        Verdict run()
        {
            if (! skipMisc())
                return Verdict::notFollowed;

            if (! (at ('<') && isNameByte (peek (1))))
                return Verdict::notFollowed;

            int depth = 0;

            for (;;)
            {
                // Here p is on the "<" of an opening tag.
                ++p;
                skipName();

                bool empty = false;
                if (! attributes (empty))
                    return Verdict::notFollowed;

                if (! empty && ++depth > maximumDepth)
                    return Verdict::tooDeep;

                if (depth == 0)     // an empty root element
                    return Verdict::ok;

                // Content up to the next opening tag, or closing tags down to the root's.
                for (;;)
                {
                    const auto next = content();

                    if (next == Next::bad)
                        return Verdict::notFollowed;

                    if (next == Next::openingTag)
                        break;

                    if (--depth == 0)
                        return Verdict::ok;
                }
            }
        }

    private:
        const char* p;
        const char* const end;
        const int maximumDepth;

        enum class Next { openingTag, closingTag, bad };

        bool at (char c) const noexcept                 { return p < end && *p == c; }
        char peek (size_t offset) const noexcept        { return (size_t) (end - p) > offset ? p[offset] : 0; }

        bool startsWith (const char* text) const noexcept
        {
            const auto length = std::strlen (text);
            return (size_t) (end - p) >= length && std::memcmp (p, text, length) == 0;
        }

        /** Moves past the next occurrence of the text, searching from `from` bytes on. */
        bool skipPast (size_t from, const char* text) noexcept
        {
            const auto length = std::strlen (text);

            for (auto q = p + from; (size_t) (end - q) >= length; ++q)
            {
                if (std::memcmp (q, text, length) == 0)
                {
                    p = q + length;
                    return true;
                }
            }

            return false;
        }

        static bool equalsIgnoringAsciiCase (const char* text, const char* lowerCase, size_t length) noexcept
        {
            for (size_t i = 0; i < length; ++i)
            {
                const auto c = text[i];
                if ((c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c) != lowerCase[i])
                    return false;
            }

            return true;
        }

        static bool isBlank (char c) noexcept           { return c == ' ' || (c >= 9 && c <= 13); }

        /** The characters the parser takes for names, ASCII only (beyond ASCII its answer
            depends on the locale). */
        static bool isNameByte (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';
        }

        void skipBlanks() noexcept                      { while (p < end && isBlank (*p)) ++p; }
        void skipName() noexcept                        { while (p < end && isNameByte (*p)) ++p; }

        /** Blanks, comments and processing instructions (the declaration among them). */
        bool skipMisc() noexcept
        {
            for (;;)
            {
                skipBlanks();

                if (startsWith ("<!--"))
                {
                    if (! skipPast (4, "-->"))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    if (! skipPast (2, "?>"))
                        return false;
                }
                else
                {
                    return true;
                }
            }
        }

        /** The attributes after a tag name and the end of the tag; p ends after ">" or "/>". */
        bool attributes (bool& empty) noexcept
        {
            for (;;)
            {
                skipBlanks();

                if (startsWith ("/>"))  { p += 2; empty = true;  return true; }
                if (at ('>'))           { p += 1; empty = false; return true; }

                if (! (p < end && isNameByte (*p)))
                    return false;

                skipName();
                skipBlanks();

                if (! at ('='))
                    return false;

                ++p;
                skipBlanks();

                if (! (at ('"') || at ('\'')))
                    return false;

                const auto quote = *p++;

                while (p < end && *p != quote)
                {
                    if (*p == '&')
                    {
                        if (! reference())
                            return false;
                    }
                    else
                    {
                        ++p;
                    }
                }

                if (p == end)
                    return false;

                ++p;
            }
        }

        /** Content up to the next opening tag (p stays on its "<") or closing tag (p ends after
            its ">"). */
        Next content() noexcept
        {
            while (p < end)
            {
                if (*p == '&')
                {
                    if (! reference())
                        return Next::bad;
                    continue;
                }

                if (*p != '<')
                {
                    ++p;
                    continue;
                }

                if (startsWith ("</"))
                {
                    p += 2;

                    if (! (p < end && isNameByte (*p)))
                        return Next::bad;

                    skipName();
                    skipBlanks();

                    if (! at ('>'))
                        return Next::bad;

                    ++p;
                    return Next::closingTag;
                }

                if (startsWith ("<!--"))
                {
                    if (! skipPast (4, "-->"))
                        return Next::bad;
                    continue;
                }

                if (startsWith ("<![CDATA["))
                {
                    if (! skipPast (9, "]]>"))
                        return Next::bad;
                    continue;
                }

                // A processing instruction inside an element is refused: the parser's white-space
                // skipping passes over it, finds text, steps back to it and loops for ever.
                return isNameByte (peek (1)) ? Next::openingTag : Next::bad;
            }

            return Next::bad;
        }

        /** A reference the parser reads correctly: one of the five named ones (in any letter
            case, as the parser compares them), or a numeric one that names a character other than
            zero, a surrogate or beyond U+10FFFF. Other names would make the parser look them up in
            a document type declaration. */
        bool reference() noexcept
        {
            ++p;

            for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto length = std::strlen (name);

                if ((size_t) (end - p) >= length && equalsIgnoringAsciiCase (p, name, length))
                {
                    p += length;
                    return true;
                }
            }

            if (! at ('#'))
                return false;

            ++p;
            const bool hex = at ('x') || at ('X');
            if (hex)
                ++p;

            std::uint64_t code = 0;
            int digits = 0;

            for (; p < end && *p != ';'; ++p, ++digits)
            {
                const auto value = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) *p);

                if (value < 0 || (! hex && value > 9) || digits >= (hex ? 8 : 12))
                    return false;

                code = code * (hex ? 16u : 10u) + (std::uint64_t) value;

                if (code > 0x10ffff)
                    return false;
            }

            if (p == end || digits == 0)
                return false;

            ++p;
            return code != 0 && ! (code >= 0xd800 && code <= 0xdfff);
        }
    };
}

XmlText::Verdict XmlText::check (const void* bytes, size_t size, size_t maximumSize, int maximumDepth)
{
    if (size > maximumSize)
        return Verdict::tooLarge;

    if (! StrictUtf8::isValidText (bytes, size))
        return Verdict::notUtf8;

    return XmlWalk (static_cast<const char*> (bytes), size, maximumDepth).run();
}

std::unique_ptr<juce::XmlElement> XmlText::parse (const void* bytes, size_t size, size_t maximumSize, int maximumDepth)
{
    if (check (bytes, size, maximumSize, maximumDepth) != Verdict::ok)
        return {};

    juce::XmlDocument document (juce::String::fromUTF8 (static_cast<const char*> (bytes), (int) size));
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> XmlText::parseFile (const juce::File& file, size_t maximumSize, int maximumDepth)
{
    juce::MemoryBlock block;
    return readFileBytes (file, block, maximumSize) ? parseFileBytes (block, maximumSize, maximumDepth) : nullptr;
}

bool XmlText::readFileBytes (const juce::File& file, juce::MemoryBlock& bytes, size_t maximumSize)
{
    return BoundedFileReader::read (file, bytes, (juce::int64) maximumSize + 3) == BoundedFileReader::Outcome::read;
}

std::unique_ptr<juce::XmlElement> XmlText::parseFileBytes (const juce::MemoryBlock& block, size_t maximumSize, int maximumDepth)
{
    const auto* bytes = static_cast<const char*> (block.getData());
    auto size = block.getSize();

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }

    return parse (bytes, size, maximumSize, maximumDepth);
}
