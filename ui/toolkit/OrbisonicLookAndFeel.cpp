/*
 * Resolves fonts to three embedded faces held for the object's life, and fixes the text-button and
 * label fonts. It draws scroll bars as a gradient track, a darker groove inset by one and a thumb
 * inset by two. The constructor sets the accent and text colours and the default sans-serif face.
 */
#include "ui/toolkit/OrbisonicLookAndFeel.h"

#include "ui/toolkit/EmbeddedTypefaces.h"

OrbisonicLookAndFeel::OrbisonicLookAndFeel()
    : regularTypeface (EmbeddedTypefaces::regular()),
      boldTypeface (EmbeddedTypefaces::bold()),
      interTypeface (EmbeddedTypefaces::inter())
{
    setColour (juce::TextButton::textColourOnId, juce::Colour (0xff96be0d));
    setColour (juce::TextButton::textColourOffId, juce::Colour (0xffd9d9d9));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff999999));
    setColour (juce::Label::textColourId, juce::Colour (0xffd9d9d9));
    setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xff96be0d));
    setDefaultSansSerifTypeface (regularTypeface);
}

// Only the exact interface family name picks an embedded interface face, bold or regular by the
// font's bold flag; any other family name gets the Inter face.
juce::Typeface::Ptr OrbisonicLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (font.getTypefaceName() == EmbeddedTypefaces::interfaceFamilyName)
        return font.isBold() ? boldTypeface : regularTypeface;

    return interTypeface;
}

juce::Font OrbisonicLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (regularTypeface).withHeight (12.0f);
}

// The font is rebuilt from the chosen face, so only the height carries over from the label's own
// font.
juce::Font OrbisonicLookAndFeel::getLabelFont (juce::Label& label)
{
    const auto own = label.getFont();
    return juce::Font (getTypefaceForFont (own)).withHeight (own.getHeight());
}

void OrbisonicLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollBar, int x, int y, int width, int height,
                                          bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                          bool isMouseOver, bool)
{
    // Track.
    const auto trackEnd = isScrollbarVertical ? juce::Point<float> (0.0f, (float) height) : juce::Point<float> ((float) width, 0.0f);
    const auto trackStart = isScrollbarVertical ? juce::Point<float> (0.0f, (float) y) : juce::Point<float> ((float) x, 0.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x40ffffff), trackStart, juce::Colour (0x40707070), trackEnd, false));
    g.fillRoundedRectangle ((float) x, (float) y, (float) width, (float) height, 3.0f);

    // Groove.
    g.setColour (juce::Colour (0xff000000));
    // Inset by 1 on each side, with the size clamped at 0, so a bar narrower than 2 pixels gives
    // an empty groove instead of a negative rectangle.
    g.fillRoundedRectangle ((float) (x + 1), (float) (y + 1), (float) juce::jmax (width - 2, 0), (float) juce::jmax (height - 2, 0), 2.0f);

    // Thumb: its area inset by 2; 20 % of the way to white while the mouse is over the bar.
    const auto area = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                          : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);
    // Inset by 2 on each side, with width and height clamped at 0: a 10-pixel-wide vertical bar
    // gives a 6-pixel thumb, and a 3-pixel one gives none.
    const juce::Rectangle<int> thumb (area.getX() + 2, area.getY() + 2, juce::jmax (area.getWidth() - 4, 0), juce::jmax (area.getHeight() - 4, 0));

    // Looked up from the scroll bar, so a colour set on it or a parent takes precedence over the
    // one set in the constructor.
    auto colour = scrollBar.findColour (juce::ScrollBar::thumbColourId);
    if (isMouseOver)
    {
        // Moves each channel 20 % of the way to 255 and truncates: 100 becomes 255 − 155 × 0.8 =
        // 131; alpha is kept.
        const auto lighten = [] (juce::uint8 c) { return (juce::uint8) (int) (255.0 - (255.0 - c) * 0.8); };
        colour = juce::Colour (lighten (colour.getRed()), lighten (colour.getGreen()), lighten (colour.getBlue()), colour.getAlpha());
    }

    g.setColour (colour);
    g.fillRoundedRectangle (thumb.toFloat(), 2.0f);
}
