/*
 * Both creators return a font that carries only the interface family name, height and style and
 * holds no typeface; the look-and-feel resolves it when it is drawn.
 */
#include "ui/toolkit/UiFonts.h"

#include "ui/toolkit/EmbeddedTypefaces.h"

namespace
{
    juce::Font interfaceFont (float height, int style)
    {
        juce::Font font (EmbeddedTypefaces::interfaceFamilyName, height, style);
        font.setHeight (height);
        return font;
    }
}

juce::Font createUiFont (float height)       { return interfaceFont (height, juce::Font::plain); }
juce::Font createUiFontBold (float height)   { return interfaceFont (height, juce::Font::bold); }
