/*
 * Provides saturating integer parsing and a guard around the framework's double reader. parseInt64
 * accumulates digit by digit towards the sign's limit, and parseInt clamps its result. scanDecimal
 * finds the number and its exponent as that reader would, and parseDouble uses it to shorten
 * oversized exponents before calling getDoubleValue.
 */
#include "core/DecimalText.h"

#include <limits>

namespace
{
    bool isCBlank (juce::juce_wchar c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
}

juce::int64 DecimalText::parseInt64 (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (isCBlank (*p))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    // Accumulate towards the sign's own limit so that the most negative value is reachable.
    constexpr auto maximum = std::numeric_limits<juce::int64>::max();
    constexpr auto minimum = std::numeric_limits<juce::int64>::min();
    juce::int64 value = 0;

    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
    {
        const auto digit = (juce::int64) (c - '0');

        if (negative)
        {
            // The check comes before multiplying. With value -922337203685477580, digit 8 passes
            // and gives the int64 minimum exactly, while digit 9 fails because (minimum + 9) / 10
            // truncates to -922337203685477579; any remaining digits are then ignored.
            if (value < (minimum + digit) / 10)
                return minimum;
            value = value * 10 - digit;
        }
        else
        {
            // This mirrors the negative case: at 922337203685477580, digit 7 reaches the maximum
            // and digit 8 saturates.
            if (value > (maximum - digit) / 10)
                return maximum;
            value = value * 10 + digit;
        }
    }

    return value;
}

int DecimalText::parseInt (const juce::String& text) noexcept
{
    // The value is clamped after the 64-bit read, so "3000000000" gives 2147483647 instead of
    // wrapping.
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(),
                               parseInt64 (text));
}

DecimalText::DecimalExtent DecimalText::scanDecimal (juce::String::CharPointerType p) noexcept
{
    for (bool pointFound = false;; ++p)
    {
        if (p.isDigit())
            continue;
        if (! pointFound && *p == '.')
        {
            pointFound = true;
            continue;
        }
        break;
    }

    DecimalExtent extent { p, p, 0 };

    if (*p != 'e' && *p != 'E')
        return extent;

    ++p;
    if (*p == '-' || *p == '+')
        ++p;

    const auto startOfDigits = p;

    while (p.isDigit())
        if (p.getAndAdvance() != '0' || extent.significantExponentDigits > 0)
            ++extent.significantExponentDigits;

    if (p != startOfDigits)     // an exponent letter without digits is not read
    {
        extent.end = p;
        extent.exponentDigits = startOfDigits;
    }

    return extent;
}

namespace
{
    /** Where the framework's reader would read the text's leading number. */
    DecimalText::DecimalExtent leadingNumberOf (const juce::String& text) noexcept
    {
        auto p = text.getCharPointer().findEndOfWhitespace();

        if (*p == '-' || *p == '+')
            ++p;

        return DecimalText::scanDecimal (p);
    }
}

bool DecimalText::isSafeForTheFrameworksReader (const juce::String& text)
{
    return leadingNumberOf (text).significantExponentDigits <= maximumExponentDigits;
}

double DecimalText::parseDouble (const juce::String& text)
{
    const auto extent = leadingNumberOf (text);
    if (extent.significantExponentDigits <= maximumExponentDigits)
        return text.getDoubleValue();

    // Counts as the largest exponent accepted, which gives 0 or infinity all the same.
    const auto prefixLength = (int) (extent.exponentDigits.getAddress() - text.getCharPointer().getAddress());
    return (juce::String::fromUTF8 (text.toRawUTF8(), prefixLength) + "999999").getDoubleValue();
}
