/*
 * Byte-level UTF-8 checks and escaping for text from outside. isValid walks the sequences by their
 * lead byte, checking the length, the second byte's range and the further continuation bytes.
 * isValidText refuses zero bytes first and then defers to isValid. escape renders any bytes as
 * printable ASCII for messages.
 */
#include "core/StrictUtf8.h"

#include <cstdint>
#include <cstring>

bool StrictUtf8::isValid (const void* data, size_t size) noexcept
{
    const auto* bytes = static_cast<const uint8_t*> (data);

    // A null pointer counts as valid only for an empty range.
    if (bytes == nullptr)
        return size == 0;

    size_t i = 0;

    while (i < size)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            // The word loop stops at the first 8-byte group that has a high bit set. Because the
            // break comes before the step, i stays at that group's start and the outer loop
            // resumes byte by byte.
            ++i;

            // Text is mostly ASCII: a word's worth of it is passed over at once.
            for (uint64_t word = 0; size - i >= sizeof (word); i += sizeof (word))
            {
                std::memcpy (&word, bytes + i, sizeof (word));

                if ((word & 0x8080808080808080ull) != 0)
                    break;
            }

            continue;
        }

        // The sequence length and the range its second byte must lie in (which rules out
        // overlong forms, surrogates and values above U+10FFFF).
        size_t length = 0;
        uint8_t low = 0x80, high = 0xBF;

        if (lead >= 0xC2 && lead <= 0xDF)       length = 2;
        else if (lead == 0xE0)                  { length = 3; low = 0xA0; }
        else if (lead == 0xED)                  { length = 3; high = 0x9F; }
        else if (lead >= 0xE1 && lead <= 0xEF)  length = 3;
        else if (lead == 0xF0)                  { length = 4; low = 0x90; }
        else if (lead >= 0xF1 && lead <= 0xF3)  length = 4;
        else if (lead == 0xF4)                  { length = 4; high = 0x8F; }
        else                                    return false;   // stray continuation, C0, C1, F5-FF

        // Checking that the whole sequence fits first keeps the reads below inside the buffer; for
        // example, E2 with only one byte left fails here.
        if (size - i < length)
            return false;

        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;

        for (size_t k = 2; k < length; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
                return false;

        i += length;
    }

    return true;
}

bool StrictUtf8::isValidText (const void* data, size_t size) noexcept
{
    if (data != nullptr && std::memchr (data, 0, size) != nullptr)
        return false;

    return isValid (data, size);
}

juce::String StrictUtf8::escape (const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    juce::String text;
    text.preallocateBytes (size);

    for (size_t i = 0; i < size; ++i)
    {
        const auto byte = bytes[i];

        // The backslash is escaped too, so every "\x" in the output marks an escaped byte; for
        // example, a line feed becomes \x0A.
        if (byte >= 0x20 && byte <= 0x7E && byte != '\\')
            text += (juce::juce_wchar) byte;
        else
            text += "\\x" + juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
    }

    return text;
}
