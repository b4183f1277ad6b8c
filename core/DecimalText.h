#pragma once

#include <juce_core/juce_core.h>

/** Reads a leading decimal integer from text the way the C library's integer readers do
    (leading blanks, an optional sign, digits, stop at the first other character), except that a
    value out of range saturates at the type's limit instead of overflowing; and a leading decimal
    number without the framework reader's overflow. */
class DecimalText
{
public:
    /** Most significant digits of an exponent that parseDouble reads as they are (the framework's
        reader keeps the exponent in an int, which overflows beyond nine). */
    static constexpr int maximumExponentDigits = 6;

    /** The leading integer of the text as a 32-bit int; 0 when the text starts with no digits. */
    static int parseInt (const juce::String& text) noexcept;

    /** The leading integer of the text as a 64-bit int; 0 when the text starts with no digits. */
    static juce::int64 parseInt64 (const juce::String& text) noexcept;

    /** The leading decimal number of the text as the framework's reader gives it ("1.5e3" gives
        1500, "nan" and "inf" their values), except that an exponent of more than six significant
        digits, which overflows that reader, counts as 999999 (giving 0 or infinity). */
    static double parseDouble (const juce::String& text);

    /** True when the framework's decimal reader takes the text's leading number without
        overflowing (its exponent has at most maximumExponentDigits significant digits). */
    static bool isSafeForTheFrameworksReader (const juce::String& text);

    /** Where the framework's decimal reader stops in a number that starts (after its sign) at
        `start`: digits with at most one point, then an exponent when its letter is followed by
        digits. */
    struct DecimalExtent
    {
        juce::String::CharPointerType end;              ///< the first character after the number
        juce::String::CharPointerType exponentDigits;   ///< the exponent's first digit (`end` when it has none)
        int significantExponentDigits = 0;              ///< digits of the exponent after its leading zeros
    };

    static DecimalExtent scanDecimal (juce::String::CharPointerType start) noexcept;

private:
    DecimalText() = delete;
};
