#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** Checks text bytes that come from outside (archive entry names, documents, web answers) before
    any text code walks them: the framework's UTF-8 stepping trusts the lead byte and can run past
    a cut sequence. */
class StrictUtf8
{
public:
    /** True when the bytes are well-formed UTF-8: every sequence complete, no stray continuation
        byte, no overlong form, no surrogate (U+D800 to U+DFFF), nothing above U+10FFFF. */
    static bool isValid (const void* data, size_t size) noexcept;

    /** As isValid, and without zero bytes: for text that the framework keeps zero-terminated
        (JSON and XML documents), where a zero byte would cut what the checks saw. */
    static bool isValidText (const void* data, size_t size) noexcept;

    /** The bytes as printable ASCII for messages: bytes 0x20 to 0x7E (except "\") as they are,
        every other byte as "\xNN". */
    static juce::String escape (const void* data, size_t size);

private:
    StrictUtf8() = delete;
};
