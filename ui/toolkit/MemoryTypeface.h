#pragma once

#include <juce_graphics/juce_graphics.h>

struct FT_LibraryRec_;
struct FT_FaceRec_;

/** A typeface read with FreeType from font data in memory, glyph by glyph as text needs them: the
    same outlines, advances and kerning as the framework's own typeface from memory, without the
    catalogue of the system's fonts that the framework builds (reading every installed font file)
    before it creates any typeface on this platform. */
class MemoryTypeface : public juce::CustomTypeface
{
public:
    /** The typeface of the first face in the data, which is read in place and must outlive the
        typeface (an embedded resource does); null when the data holds no font that FreeType reads. */
    static juce::Typeface::Ptr create (const void* data, size_t size);

    ~MemoryTypeface() override;

    bool loadGlyphIfPossible (juce::juce_wchar character) override;

private:
    MemoryTypeface (const void* data, size_t size);

    bool readOutline (juce::Path& shape, float scale) const;
    void addKerning (juce::juce_wchar character, unsigned int glyphIndex);

    FT_LibraryRec_* library = nullptr;
    FT_FaceRec_* face = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryTypeface)
};
