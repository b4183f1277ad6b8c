/*
 * Checks how VersionNumber reduces dotted text to four byte fields and a 32-bit packed value with
 * major in the top byte, how it prints three parts, and how it orders by the packed value. It also
 * checks that SoftwareUpdateDescription starts empty and copies independently.
 */
#include "core/SoftwareUpdateDescription.h"
#include "core/VersionNumber.h"

#include <gtest/gtest.h>

TEST (VersionNumber, ParsesThreeOrFourPartsIntoThePackedValue)
{
    struct Case { const char* text; std::uint8_t major, minor, patch, build; std::uint32_t packed; };
    const Case cases[] {
        { "1.2.3", 1, 2, 3, 0, 0x01020300u },
        { "1.2.3.4", 1, 2, 3, 4, 0x01020304u },
        { "1.1.0", 1, 1, 0, 0, 0x01010000u },
        { "1.300.0", 1, 44, 0, 0, 0x012c0000u },
        { "1.2.3-beta", 1, 2, 3, 0, 0x01020300u },
        { "beta.2.3", 0, 2, 3, 0, 0x00020300u },
        { "-1.0.0", 255, 0, 0, 0, 0xff000000u },
        { " 7.8.9", 7, 8, 9, 0, 0x07080900u },
        { "1.2.", 1, 2, 0, 0, 0x01020000u },
        { "255.255.255.255", 255, 255, 255, 255, 0xffffffffu },
        { "99999999999999999999.0.0", 255, 0, 0, 0, 0xff000000u },
    };

    for (const auto& c : cases)
    {
        const VersionNumber v (c.text);
        EXPECT_EQ (v.major, c.major) << c.text;
        EXPECT_EQ (v.minor, c.minor) << c.text;
        EXPECT_EQ (v.patch, c.patch) << c.text;
        EXPECT_EQ (v.build, c.build) << c.text;
        EXPECT_EQ (v.packed, c.packed) << c.text;
    }
}

// Only three or four parts are accepted. Any other count leaves fields untouched: a fresh value
// stays 0, and a parsed one keeps 4.5.6.7.
TEST (VersionNumber, OtherPartCountsLeaveTheValueUnchanged)
{
    for (const auto* text : { "", "1", "1.2", "1.2.3.4.5", "\"1.2\".3" })
    {
        EXPECT_EQ (VersionNumber (text).packed, 0u) << text;

        VersionNumber existing ("4.5.6.7");
        existing.parse (text);
        EXPECT_EQ (existing.packed, 0x04050607u) << text;
        EXPECT_EQ (existing.toString(), juce::String ("4.5.6")) << text;
    }
}

TEST (VersionNumber, PrintsThreeParts)
{
    EXPECT_EQ (VersionNumber ("1.2.3.4").toString(), juce::String ("1.2.3"));
    EXPECT_EQ (VersionNumber ("10.0.255").toString(), juce::String ("10.0.255"));
    EXPECT_EQ (VersionNumber().toString(), juce::String ("0.0.0"));
}

// The comparison is unsigned on the packed value: 1.10.0 (0x010a0000) exceeds 1.9.0 (0x01090000),
// and 255.0.0 (0xff000000) exceeds 1.0.0.
TEST (VersionNumber, OrdersByTheUnsignedPackedValue)
{
    struct Case { const char* lower; const char* higher; };
    const Case cases[] {
        { "1.9.0", "1.10.0" },
        { "1.255.255.255", "2.0.0" },
        { "1.0.0", "255.0.0" },
        { "1.2.3", "1.2.3.1" },
        { "0.0.0", "0.0.1" },
    };

    for (const auto& c : cases)
    {
        EXPECT_LT (VersionNumber (c.lower), VersionNumber (c.higher)) << c.lower << " < " << c.higher;
        EXPECT_FALSE (VersionNumber (c.higher) < VersionNumber (c.lower)) << c.higher;
    }

    // A missing build part is 0, so the three-part and four-part forms pack the same.
    EXPECT_EQ (VersionNumber ("1.1.0"), VersionNumber ("1.1.0.0"));
    EXPECT_GE (VersionNumber ("1.1.0"), VersionNumber ("1.0.9"));
}

TEST (VersionNumber, UpdateDescriptionStartsEmptyAndCopiesByValue)
{
    SoftwareUpdateDescription offer;
    EXPECT_EQ (offer.version.packed, 0u);
    EXPECT_TRUE (offer.link.isEmpty());

    offer.version.parse ("1.2.0");
    offer.link = "https://example.invalid/update";
    // Re-parsing the original afterwards must leave the copy's version and link unchanged.
    const auto copy = offer;
    offer.version.parse ("9.9.9");
    EXPECT_EQ (copy.version.toString(), juce::String ("1.2.0"));
    EXPECT_EQ (copy.link, juce::String ("https://example.invalid/update"));
}
