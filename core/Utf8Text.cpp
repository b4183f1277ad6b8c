/*
 * Decoding UTF-8 check that also refuses zero bytes. Each lead byte sets the number of
 * continuation bytes and the smallest code point allowed. The continuations are then folded into
 * one value, which is range-tested.
 */
#include "core/Utf8Text.h"

#include <cstdint>

bool Utf8Text::isValid (const void* bytes, size_t size) noexcept
{
    const auto* p = static_cast<const std::uint8_t*> (bytes);
    const auto* const end = p + size;

    while (p < end)
    {
        const auto lead = *p++;

        if (lead == 0)
            return false;

        if (lead < 0x80)
            continue;

        int extra = 0;
        std::uint32_t code = 0, smallest = 0;

        if      ((lead & 0xe0) == 0xc0) { extra = 1; code = lead & 0x1fu; smallest = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { extra = 2; code = lead & 0x0fu; smallest = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { extra = 3; code = lead & 0x07u; smallest = 0x10000; }
        else
            return false;

        if (end - p < extra)
            return false;

        for (int i = 0; i < extra; ++i)
        {
            const auto next = *p++;
            if ((next & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3fu);
        }

        // The smallest test rejects overlong forms: C0 80 decodes to 0, which is below 0x80. Leads
        // F5 to F7 pass the mask but decode above 0x10FFFF.
        if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
    }

    return true;
}
