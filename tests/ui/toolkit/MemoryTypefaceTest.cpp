#include "ui/toolkit/EmbeddedResources.h"
#include "ui/toolkit/MemoryTypeface.h"

#include <gtest/gtest.h>

namespace
{
    juce::MemoryBlock resourceData (const char* name)
    {
        int size = 0;
        const auto* data = EmbeddedResources::getEmbeddedResource (name, size);
        return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
    }

    // Latin, Latin-1 and Latin Extended-A, the general punctuation and a few symbols, and
    // characters the fonts lack.
    juce::Array<juce::juce_wchar> testedCharacters()
    {
        juce::Array<juce::juce_wchar> characters;

        for (juce::juce_wchar c = 0x20; c < 0x180; ++c)
            characters.add (c);

        for (juce::juce_wchar c = 0x2010; c < 0x2040; ++c)
            characters.add (c);

        for (const juce::juce_wchar c : { 0x20ac, 0x2122, 0x2190, 0x2192, 0x25b2, 0x25bc, 0x4e2d, 0x1f600 })
            characters.add (c);

        return characters;
    }
}

// The typefaces read without the framework's font catalogue give the interface's texts exactly the
// look they had when the framework read the same data: the same outlines, advances, kerning and
// metrics for every tested character.
TEST (MemoryTypefaceTest, EmbeddedFontsMatchTheFrameworksTypefacesFromTheSameData)
{
    const auto characters = testedCharacters();

    // Inter's kerning is in a table that neither typeface reads.
    struct Font { const char* name; bool kerned; };

    for (const auto [name, kerned] : { Font { "OpenSansRegular_ttf", true }, Font { "OpenSansBold_ttf", true }, Font { "InterRegular_ttf", false } })
    {
        SCOPED_TRACE (name);
        const auto data = resourceData (name);
        ASSERT_GT (data.getSize(), 1000u);

        const auto ours = MemoryTypeface::create (data.getData(), data.getSize());
        const auto framework = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        ASSERT_NE (ours, nullptr);
        ASSERT_NE (framework, nullptr);

        EXPECT_EQ (ours->getName(), framework->getName());
        EXPECT_EQ (ours->getStyle(), framework->getStyle());
        EXPECT_EQ (ours->getAscent(), framework->getAscent());
        EXPECT_EQ (ours->getDescent(), framework->getDescent());
        EXPECT_EQ (ours->getHeightToPointsFactor(), framework->getHeightToPointsFactor());

        int outlines = 0;

        for (const auto c : characters)
        {
            juce::Path ourShape, frameworkShape;
            const auto ourGlyph = ours->getOutlineForGlyph ((int) c, ourShape);
            EXPECT_EQ (ourGlyph, framework->getOutlineForGlyph ((int) c, frameworkShape)) << (int) c;
            EXPECT_TRUE (ourShape == frameworkShape) << (int) c;
            outlines += ourShape.isEmpty() ? 0 : 1;

            // Each character after each of a few others: advances and kerning.
            for (const juce::juce_wchar before : { 'A', 'T', 'V', 'f', 'r', 'y', '1', '.' })
            {
                const juce::String pair = juce::String::charToString (before) + juce::String::charToString (c);
                EXPECT_EQ (ours->getStringWidth (pair), framework->getStringWidth (pair)) << pair;
            }
        }

        // Most of the tested characters are in the fonts.
        EXPECT_GT (outlines, 300);

        // A pair that the kerned fonts kern.
        EXPECT_EQ (ours->getStringWidth ("AV") < ours->getStringWidth ("A") + ours->getStringWidth ("V"), kerned);
    }
}

TEST (MemoryTypefaceTest, DataThatIsNoFontGivesNoTypeface)
{
    const auto svg = resourceData ("Lock_svg");
    ASSERT_GT (svg.getSize(), 0u);
    EXPECT_EQ (MemoryTypeface::create (svg.getData(), svg.getSize()), nullptr);

    const char zeros[64] = {};
    EXPECT_EQ (MemoryTypeface::create (zeros, sizeof (zeros)), nullptr);
    EXPECT_EQ (MemoryTypeface::create (nullptr, 100), nullptr);
    EXPECT_EQ (MemoryTypeface::create (zeros, 0), nullptr);

    // A font cut short.
    const auto font = resourceData ("InterRegular_ttf");
    EXPECT_EQ (MemoryTypeface::create (font.getData(), 200), nullptr);
}
