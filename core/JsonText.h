#pragma once

#include "core/DecimalText.h"

#include <juce_core/juce_core.h>

/** Guarded JSON parsing and the one way JSON text is written.

    The framework's parser has no depth limit and trusts its number literals, so every JSON text
    that comes from a file or the network passes check() first. The check walks the text with
    exactly the grammar of the framework's parser (both quote kinds, its escapes, its number and
    white-space rules) and stops where that parser would stop; it refuses what the parser could
    not take safely: too large a text, too deep a nesting, integer literals beyond 64 bits,
    exponents the parser's reader would overflow, and a minus sign without a digit after it.
*/
class JsonText
{
public:
    /** Largest JSON text accepted by default (16 MiB). */
    static constexpr size_t defaultMaximumSize = 16u * 1024u * 1024u;

    /** Deepest nesting of arrays and objects accepted by default (the product's files nest fewer
        than ten levels). */
    static constexpr int defaultMaximumDepth = 64;

    /** Largest number of significant digits accepted in an exponent ("1e999999" is the largest
        positive one); the framework's reader overflows an int beyond nine. */
    static constexpr int maximumExponentDigits = DecimalText::maximumExponentDigits;

    /** What check() found. */
    enum class Verdict
    {
        ok,                 ///< within the limits and well formed up to the end of the top-level value
        syntaxError,        ///< within the limits up to a point where the framework's parser stops with an error
        tooLarge,
        tooDeep,
        numberOutOfRange,   ///< an integer beyond 64 bits or an exponent beyond maximumExponentDigits
        notFollowed         ///< a construct that only a flawed parse could take (a minus sign without a digit)
    };

    /** Which values may stand at the top: the framework's file parser takes an object or an array
        (or nothing), a web answer may be any value. */
    enum class TopLevel { objectOrArray, anyValue };

    /** Walks the text with the framework parser's grammar. */
    static Verdict check (const juce::String& text,
                          size_t maximumSize = defaultMaximumSize,
                          int maximumDepth = defaultMaximumDepth,
                          TopLevel topLevel = TopLevel::objectOrArray);

    /** True when check() gives ok or syntaxError: the framework's parser may be given the text. */
    static bool isWithinLimits (const juce::String& text,
                                size_t maximumSize = defaultMaximumSize,
                                int maximumDepth = defaultMaximumDepth);

    /** Checks JSON text that arrived as bytes from outside (a web answer): fails unless the bytes
        are valid UTF-8 without zero bytes and check() (any top-level value) gives ok. A text the
        framework's grammar cannot read to its end is refused too, so that another parser never
        reads past the point up to which the depth was checked. */
    static juce::Result checkForeignText (const char* bytes, size_t size,
                                          size_t maximumSize = defaultMaximumSize,
                                          int maximumDepth = defaultMaximumDepth);

    /** Parses the text after the check. A refused text or a parse error gives a failed result
        (a syntax error carries the framework parser's message) and leaves `result` void. */
    static juce::Result parse (const juce::String& text, juce::var& result,
                               size_t maximumSize = defaultMaximumSize,
                               int maximumDepth = defaultMaximumDepth);

    /** Writes the value as JSON text. */
    static juce::String toText (const juce::var& value, bool allOnOneLine = false, int maximumDecimalPlaces = 15);

private:
    JsonText() = delete;
};
