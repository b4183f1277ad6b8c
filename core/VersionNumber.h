#pragma once

#include <juce_core/juce_core.h>

#include <compare>
#include <cstdint>

/** A software version of four 8-bit parts (major, minor, patch, build), read from dotted text
    and ordered by its packed 32-bit value, so comparing two versions compares major, then minor,
    then patch, then build.
*/
struct VersionNumber
{
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint8_t patch = 0;
    std::uint8_t build = 0;

    /** ((major * 256 + minor) * 256 + patch) * 256 + build; always kept in step with the parts. */
    std::uint32_t packed = 0;

    VersionNumber() = default;

    /** All parts 0, then the text parsed. */
    explicit VersionNumber (const juce::String& text);

    /** Reads the dotted text: three parts set major, minor and patch (build 0), four parts set all
        four; each part is the C integer value of its text ("3-beta" is 3, "x" is 0) kept in 8 bits
        (300 is 44). Any other number of parts leaves the version as it was. */
    VersionNumber& parse (const juce::String& text);

    /** major, minor and patch joined by "." (the build part is not shown). */
    juce::String toString() const;

    friend bool operator== (const VersionNumber& a, const VersionNumber& b) noexcept { return a.packed == b.packed; }
    friend std::strong_ordering operator<=> (const VersionNumber& a, const VersionNumber& b) noexcept { return a.packed <=> b.packed; }
};
