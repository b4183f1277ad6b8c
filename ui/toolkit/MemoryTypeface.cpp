/*
 * Turns font bytes held in memory into a typeface whose glyphs are built only when asked for,
 * using FreeType. create makes the typeface and hands it out only when a face could be opened.
 * loadGlyphIfPossible loads a character's unscaled outline and turns it into a path with
 * readOutline. Coordinates are divided by the font's ascender-to-descender height. It then adds
 * the glyph with its advance and, for fonts with kerning, adds the glyph's kerning pairs. The
 * FreeType library and face belong to the typeface and are freed in its destructor.
 */
#include "ui/toolkit/MemoryTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

juce::Typeface::Ptr MemoryTypeface::create (const void* data, size_t size)
{
    // Null or empty input gives no typeface and never reaches FreeType.
    if (data == nullptr || size == 0)
        return nullptr;

    // The reference-counted pointer destroys a typeface whose face did not open when it leaves
    // scope, so its library is released through the destructor.
    juce::ReferenceCountedObjectPtr<MemoryTypeface> typeface (new MemoryTypeface (data, size));
    return typeface->face != nullptr ? typeface.get() : nullptr;
}

MemoryTypeface::MemoryTypeface (const void* data, size_t size)
{
    // The library is set to null on failure so the destructor skips it.
    if (FT_Init_FreeType (&library) != 0)
    {
        library = nullptr;
        return;
    }

    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) != 0)
    {
        face = nullptr;
        return;
    }

    // A Unicode character map where the font has one, else its first.
    if (FT_Select_Charmap (face, ft_encoding_unicode) != 0 && face->num_charmaps > 0)
        FT_Set_Charmap (face, face->charmaps[0]);

    // Ascent as a share of the full height: ascender 800 and descender -200 give 800 / 1000 = 0.8.
    setCharacteristics (face->family_name, face->style_name,
                        (float) face->ascender / (float) (face->ascender - face->descender), L' ');
}

MemoryTypeface::~MemoryTypeface()
{
    if (face != nullptr)
        FT_Done_Face (face);

    if (library != nullptr)
        FT_Done_FreeType (library);
}

bool MemoryTypeface::loadGlyphIfPossible (juce::juce_wchar character)
{
    if (face == nullptr)
        return false;

    // A character the font does not map gets glyph index 0, the font's missing-glyph shape.
    const auto glyphIndex = FT_Get_Char_Index (face, (FT_ULong) character);

    // Design units, unhinted, as outlines: the glyph's shape in ems of the font's whole height.
    if (FT_Load_Glyph (face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
        || face->glyph->format != ft_glyph_format_outline)
        return false;

    // With ascender 800 and descender -200 the factor is 1/1000, so an advance of 500 design units
    // becomes 0.5.
    const auto scale = 1.0f / (float) (face->ascender - face->descender);
    juce::Path shape;

    if (! readOutline (shape, scale))
        return false;

    addGlyph (character, shape, (float) face->glyph->metrics.horiAdvance * scale);

    if ((face->face_flags & FT_FACE_FLAG_KERNING) != 0)
        addKerning (character, glyphIndex);

    return true;
}

bool MemoryTypeface::readOutline (juce::Path& shape, float scale) const
{
    const auto& outline = face->glyph->outline;
    const auto* contours = outline.contours;
    const auto* tags = outline.tags;
    const auto* points = outline.points;
    const auto x = [&] (int index) { return scale * (float) points[index].x; };
    // y is negated because font outlines grow upward while path coordinates grow downward.
    const auto y = [&] (int index) { return -scale * (float) points[index].y; };

    for (int contour = 0; contour < outline.n_contours; ++contour)
    {
        // contours holds each contour's last point index: ends {3, 9} give points 0 to 3 and 4 to
        // 9.
        const int start = contour == 0 ? 0 : contours[contour - 1] + 1;
        const int end = contours[contour];

        for (int p = start; p <= end; ++p)
        {
            const auto px = x (p), py = y (p);

            if (p == start)
            {
                // A contour that starts off the curve starts midway to its last point (or at that
                // point when it is on the curve).
                if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Conic)
                {
                    auto endX = x (end), endY = y (end);

                    if (FT_CURVE_TAG (tags[end]) != FT_Curve_Tag_On)
                    {
                        endX = (px + endX) * 0.5f;
                        endY = (py + endY) * 0.5f;
                    }

                    shape.startNewSubPath (endX, endY);
                }
                else
                {
                    shape.startNewSubPath (px, py);
                }
            }

            // An on-curve first point has already begun the sub-path, so only later on-curve
            // points draw lines.
            if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_On)
            {
                if (p != start)
                    shape.lineTo (px, py);
            }
            else if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Conic)
            {
                // Two control points in a row imply an on-curve point midway between them.
                const int next = p == end ? start : p + 1;
                auto toX = x (next), toY = y (next);

                if (FT_CURVE_TAG (tags[next]) == FT_Curve_Tag_Conic)
                {
                    toX = (px + toX) * 0.5f;
                    toY = (py + toY) * 0.5f;
                }
                else
                {
                    // The on-curve point after the control ends this segment, so it is consumed
                    // here.
                    ++p;
                }

                shape.quadraticTo (px, py, toX, toY);
            }
            else if (FT_CURVE_TAG (tags[p]) == FT_Curve_Tag_Cubic)
            {
                const int second = p + 1;
                // When the two controls are the contour's last points, the curve wraps to its
                // start point.
                const int to = p == end - 1 ? start : p + 2;

                // Gives up on the glyph when a cubic control has no partner inside the contour, or
                // when the pair is not followed by an on-curve point.
                if (p >= end || FT_CURVE_TAG (tags[second]) != FT_Curve_Tag_Cubic || FT_CURVE_TAG (tags[to]) != FT_Curve_Tag_On)
                    return false;

                shape.cubicTo (px, py, x (second), y (second), x (to), y (to));
                p += 2;
            }
        }

        shape.closeSubPath();
    }

    return true;
}

void MemoryTypeface::addKerning (juce::juce_wchar character, unsigned int glyphIndex)
{
    const auto height = (float) (face->ascender - face->descender);
    FT_UInt rightGlyphIndex = 0;
    // Walks every character in the selected character map, with this glyph on the left. Non-zero
    // horizontal kerning is stored as a fraction of the font's height.
    auto rightCharacter = FT_Get_First_Char (face, &rightGlyphIndex);

    // FT_Get_Next_Char gives glyph index 0 after the last mapped character, which ends the walk.
    while (rightGlyphIndex != 0)
    {
        FT_Vector kerning {};

        if (FT_Get_Kerning (face, glyphIndex, rightGlyphIndex, ft_kerning_unscaled, &kerning) == 0 && kerning.x != 0)
            addKerningPair (character, (juce::juce_wchar) rightCharacter, (float) kerning.x / height);

        rightCharacter = FT_Get_Next_Char (face, rightCharacter, &rightGlyphIndex);
    }
}
