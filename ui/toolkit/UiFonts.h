#pragma once

#include <juce_graphics/juce_graphics.h>

/** The font of the views' texts: the interface family at the height, plain. It carries only the
    family name; the look-and-feel gives it the embedded face when it is drawn. */
juce::Font createUiFont (float height);

/** As createUiFont, bold. */
juce::Font createUiFontBold (float height);
