#pragma once

#include <juce_core/juce_core.h>

/** Reads a leading decimal integer from text the way the C library's integer readers do
    (leading blanks, an optional sign, digits, stop at the first other character), except that a
    value out of range saturates at the type's limit instead of overflowing. */
class DecimalText
{
public:
    /** The leading integer of the text as a 32-bit int; 0 when the text starts with no digits. */
    static int parseInt (const juce::String& text) noexcept;

    /** The leading integer of the text as a 64-bit int; 0 when the text starts with no digits. */
    static juce::int64 parseInt64 (const juce::String& text) noexcept;

private:
    DecimalText() = delete;
};
