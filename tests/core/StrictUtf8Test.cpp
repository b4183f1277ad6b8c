#include "core/StrictUtf8.h"

#include <gtest/gtest.h>

#include <string>

TEST (StrictUtf8Test, AcceptsWellFormedTextAndRefusesEveryMalformedSequence)
{
    const std::pair<std::string, bool> cases[] = {
        { "", true }, { "Room/Description.json", true }, { "Z\xC3\xBCrich", true },
        { "\xE2\x99\xAA", true }, { "\xF0\x9F\x8E\xA7", true }, { "\xEF\xBF\xBF", true }, { "\xF4\x8F\xBF\xBF", true },
        { std::string ("a\0b", 3), true },
        { "\xF0\xBF", false },             // cut four-byte sequence
        { "x\xE2\x82", false },            // cut three-byte sequence at the end
        { "\xC3", false },                 // lead byte alone at the end
        { "\x80", false },                 // stray continuation byte
        { "\xC0\xAF", false },             // overlong "/"
        { "\xC1\xBF", false },             // overlong
        { "\xE0\x80\xAF", false },         // overlong three-byte form
        { "\xF0\x80\x80\xAF", false },     // overlong four-byte form
        { "\xED\xA0\x80", false },         // surrogate
        { "\xF4\x90\x80\x80", false },     // above U+10FFFF
        { "\xF5\x80\x80\x80", false }, { "\xFF", false }, { "\xFE", false },
        { "\xE2\x28\xA1", false },         // second byte not a continuation
        { "\xF0\x9F\x8E\x28", false },     // last byte not a continuation
    };

    for (const auto& [bytes, valid] : cases)
    {
        EXPECT_EQ (StrictUtf8::isValid (bytes.data(), bytes.size()), valid) << StrictUtf8::escape (bytes.data(), bytes.size());

        // The same inside runs of ASCII of every length around a word's, which are passed over a
        // word at a time.
        for (const size_t before : { 1, 7, 8, 9, 17 })
            for (const size_t after : { 0, 1, 8, 15 })
            {
                const auto text = std::string (before, 'a') + bytes + std::string (after, 'b');
                EXPECT_EQ (StrictUtf8::isValid (text.data(), text.size()), valid) << StrictUtf8::escape (text.data(), text.size());
            }
    }

    EXPECT_TRUE (StrictUtf8::isValid (nullptr, 0));
    EXPECT_TRUE (StrictUtf8::isValidText ("Z\xC3\xBCrich", 7));
    EXPECT_FALSE (StrictUtf8::isValidText ("a\0b", 3));      // a document would end at the zero
    EXPECT_FALSE (StrictUtf8::isValidText ("\xF0\xBF", 2));
    EXPECT_EQ (StrictUtf8::escape ("R\\o\xF0\x0A", 5), "R\\x5Co\\xF0\\x0A");
}
