#pragma once

#include <cstddef>

/** Checks bytes from outside before they become text: the framework's UTF-8 reader trusts its
    input and reads past the end of a truncated or malformed sequence. */
class Utf8Text
{
public:
    /** True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing
        above U+10FFFF, no truncated sequence) and hold no zero byte. */
    static bool isValid (const void* bytes, size_t size) noexcept;

private:
    Utf8Text() = delete;
};
