/*
 * Tests the product look-and-feel classes: the colours each returns for standard and custom colour
 * ids, the typeface each resolves for a font, and the label and button fonts they hand out. They
 * also cover the reference-counted shared instance that installs itself as the framework's default
 * while held, and the geometry and hover colour of the main class's scroll bar. Rendering checks
 * draw through GuiHarness snapshots at scales 1 and 2 and compare pixels exactly.
 */
#include "support/GuiHarness.h"
#include "ui/toolkit/EmbeddedTypefaces.h"
#include "ui/toolkit/OrbisonicComboBoxLookAndFeel.h"
#include "ui/toolkit/OrbisonicLookAndFeel.h"
#include "ui/toolkit/OrbisonicLookAndFeelFont2.h"
#include "ui/toolkit/OrbisonicLookAndFeelLabelFont.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"
#include "ui/toolkit/UiFonts.h"

#include <gtest/gtest.h>

namespace
{
    /** A label of the font and text, sized for the text, rendered at the scale. */
    juce::Image renderLabel (const juce::Font& font, float scale, const juce::String& state)
    {
        // Fixed text and size, so two renders differ only by the font passed in.
        juce::Label label ({}, "Venue 20 dB");
        label.setFont (font);
        label.setColour (juce::Label::textColourId, juce::Colours::black);
        label.setSize (140, 32);
        return GuiHarness::snapshot (label, scale, state);
    }

    // Equal only with the same bounds and every pixel identical; the first mismatch returns false.
    bool sameImages (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }
}

TEST (LookAndFeelTest, ColourTablesOfAllLookAndFeels)
{
    OrbisonicLookAndFeel main;
    OrbisonicLookAndFeelFont2 font2;
    OrbisonicLookAndFeelLabelFont labelFont;
    // The two combo-box look-and-feels are checked against the same expected colours, row for row.
    OVComboBox::OVComboBoxLookAndFeel toolkitCombo;
    OrbisonicComboBoxLookAndFeel productCombo;

    // idValue pins each colour id's numeric value, so a case reports when an id's number changes
    // as well as when its colour does.
    struct Case { const char* name; juce::LookAndFeel* lookAndFeel; int id; int idValue; juce::uint32 colour; };
    const Case cases[] = {
        { "main", &main, juce::TextButton::textColourOnId, 0x1000103, 0xff96be0d },
        { "main", &main, juce::TextButton::textColourOffId, 0x1000102, 0xffd9d9d9 },
        { "main", &main, juce::ScrollBar::thumbColourId, 0x1000400, 0xff999999 },
        { "main", &main, juce::Label::textColourId, 0x1000281, 0xffd9d9d9 },
        { "main", &main, juce::HyperlinkButton::textColourId, 0x1001f00, 0xff96be0d },
        { "font2", &font2, juce::Label::textColourId, 0x1000281, 0xff96be0d },
        { "labelFont", &labelFont, juce::Label::textColourId, 0x1000281, 0xffd9d9d9 },
        { "toolkit combo", &toolkitCombo, juce::PopupMenu::backgroundColourId, 0x1000700, 0xfc161616 },
        { "toolkit combo", &toolkitCombo, juce::PopupMenu::highlightedBackgroundColourId, 0x1000900, 0xff383838 },
        { "toolkit combo", &toolkitCombo, juce::PopupMenu::textColourId, 0x1000600, 0xffd9d9d9 },
        { "toolkit combo", &toolkitCombo, juce::ComboBox::textColourId, 0x1000a00, 0xffd9d9d9 },
        { "toolkit combo", &toolkitCombo, juce::Label::textColourId, 0x1000281, 0xffd9d9d9 },
        { "toolkit combo", &toolkitCombo, OVComboBox::currentItemColourId, 0xaa00000, 0xff96be0d },
        { "product combo", &productCombo, juce::PopupMenu::backgroundColourId, 0x1000700, 0xfc161616 },
        { "product combo", &productCombo, juce::PopupMenu::highlightedBackgroundColourId, 0x1000900, 0xff383838 },
        { "product combo", &productCombo, juce::PopupMenu::textColourId, 0x1000600, 0xffd9d9d9 },
        { "product combo", &productCombo, juce::ComboBox::textColourId, 0x1000a00, 0xffd9d9d9 },
        { "product combo", &productCombo, juce::Label::textColourId, 0x1000281, 0xffd9d9d9 },
        { "product combo", &productCombo, OVComboBox::currentItemColourId, 0xaa00000, 0xff96be0d },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.id, c.idValue) << c.name;
        EXPECT_EQ (c.lookAndFeel->findColour (c.id).getARGB(), c.colour) << c.name << " " << juce::String::toHexString (c.id);
    }
}

TEST (LookAndFeelTest, TypefaceChoiceUnderEachLookAndFeel)
{
    OrbisonicLookAndFeel main;
    OrbisonicLookAndFeelFont2 font2;
    OrbisonicLookAndFeelLabelFont labelFont;
    // The three embedded faces; the main look-and-feel must hold these same pointers.
    const auto regular = EmbeddedTypefaces::regular(), bold = EmbeddedTypefaces::bold(), inter = EmbeddedTypefaces::inter();
    ASSERT_TRUE (regular != nullptr && bold != nullptr && inter != nullptr);
    EXPECT_EQ (main.regularTypeface, regular);
    EXPECT_EQ (main.boldTypeface, bold);
    EXPECT_EQ (main.interTypeface, inter);

    // An italic variant of the regular interface font, to show that italic does not move it off
    // the regular face.
    auto italic = createUiFont (14.0f);
    italic.setItalic (true);

    struct Case { const char* name; juce::Font font; juce::Typeface::Ptr underMain; };
    // Under the main look-and-feel, the bold and regular interface fonts map to the embedded bold
    // and regular faces and italic still to regular. The default font and any other family map to
    // the inter face. The other two look-and-feels map every case to inter.
    const Case cases[] = {
        { "bold interface font", createUiFontBold (14.0f), bold },
        { "regular interface font", createUiFont (14.0f), regular },
        { "italic interface font", italic, regular },
        { "default font", juce::Font (14.0f), inter },
        { "other family", juce::Font ("DejaVu Sans", 14.0f, juce::Font::bold), inter },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (main.getTypefaceForFont (c.font), c.underMain) << c.name;
        EXPECT_EQ (font2.getTypefaceForFont (c.font), inter) << c.name;
        EXPECT_EQ (labelFont.getTypefaceForFont (c.font), inter) << c.name;
    }

    // Label fonts of a label in the bold interface font at 20.
    juce::Label label;
    label.setFont (createUiFontBold (20.0f));

    // Keeps the embedded bold face and the label's height of 20.
    const auto underMain = main.getLabelFont (label);
    EXPECT_EQ (underMain.getTypefacePtr(), bold);
    EXPECT_FLOAT_EQ (underMain.getHeight(), 20.0f);

    // Font2 replaces the label's font with an unnamed bold font at a fixed 12, ignoring the
    // label's 20.
    const auto underFont2 = font2.getLabelFont (label);
    EXPECT_TRUE (underFont2.isBold());
    EXPECT_TRUE (underFont2.getTypefaceName().isEmpty());
    EXPECT_FLOAT_EQ (underFont2.getHeight(), 12.0f);

    // The label-font class hands back the label's own font unchanged.
    EXPECT_EQ (labelFont.getLabelFont (label), label.getFont());

    // Text-button font: regular at 12 whatever the button's height.
    juce::TextButton button;
    // Two button heights show that the 12 px font height does not depend on the button.
    for (const auto height : { 20, 56 })
    {
        button.setSize (80, height);
        const auto font = main.getTextButtonFont (button, height);
        EXPECT_EQ (font.getTypefacePtr(), regular) << height;
        EXPECT_FLOAT_EQ (font.getHeight(), 12.0f) << height;
    }
}

TEST (LookAndFeelTest, SharedHoldsInstallTheDefaultAndFamilyFontsResolveToTheEmbeddedFaces)
{
    // The hold count must start at 0, so no earlier test may still hold the shared look-and-feel.
    ASSERT_EQ (SharedOrbisonicLookAndFeel::getNumHolds(), 0);
    auto* frameworkDefault = &juce::LookAndFeel::getDefaultLookAndFeel();

    {
        // The first hold installs the shared instance as the framework default.
        SharedOrbisonicLookAndFeel first;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first.get());

        // A font that carries only the family name gets the embedded face when it is resolved.
        EXPECT_EQ (createUiFontBold (14.0f).getTypefacePtr(), EmbeddedTypefaces::bold());
        EXPECT_EQ (createUiFont (14.0f).getTypefacePtr(), EmbeddedTypefaces::regular());

        {
            // A second hold shares the same instance and raises the count to 2; releasing it
            // leaves the default set by the first hold in place.
            SharedOrbisonicLookAndFeel second;
            EXPECT_EQ (&second.get(), &first.get());
            EXPECT_EQ (SharedOrbisonicLookAndFeel::getNumHolds(), 2);
        }

        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &first.get());
    }

    EXPECT_EQ (SharedOrbisonicLookAndFeel::getNumHolds(), 0);
    // Releasing the last hold restores the framework's own default captured at the start.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), frameworkDefault);
}

TEST (LookAndFeelTest, ALabelInTheBoldInterfaceFontRendersInTheEmbeddedBoldFace)
{
    // Held for the whole test so fonts that carry only the family name resolve to the embedded
    // faces while rendering.
    SharedOrbisonicLookAndFeel lookAndFeel;

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto viaFamily = renderLabel (createUiFontBold (20.0f), scale, "family");
        const auto embeddedBold = renderLabel (juce::Font (EmbeddedTypefaces::bold()).withHeight (20.0f), scale, "embedded-bold");
        const auto embeddedRegular = renderLabel (juce::Font (EmbeddedTypefaces::regular()).withHeight (20.0f), scale, "embedded-regular");

        EXPECT_TRUE (sameImages (viaFamily, embeddedBold)) << scale;
        // The regular face must render differently from the bold one, otherwise the equality above
        // would prove nothing.
        EXPECT_FALSE (sameImages (viaFamily, embeddedRegular)) << scale;
    }
}

TEST (LookAndFeelTest, ScrollBarGrooveAndThumbInsetsAndHoverColour)
{
    OrbisonicLookAndFeel lookAndFeel;
    juce::ScrollBar bar (true);
    bar.setLookAndFeel (&lookAndFeel);

    // Draws a vertical bar of the given width and 60 px height straight into an image, with the
    // thumb starting at y 20 and 30 px long.
    const auto draw = [&] (int width, bool hovered)
    {
        juce::Image image (juce::Image::ARGB, width, 60, true);
        juce::Graphics g (image);
        lookAndFeel.drawScrollbar (g, bar, 0, 0, width, 60, true, 20, 30, hovered, false);
        return image;
    };

    // 10 px: track x 0 and 9, groove x 1 ... 8, thumb x 2 ... 7 from y 22 to y 47.
    for (const auto hovered : { false, true })
    {
        const auto image = draw (10, hovered);
        // Hovering changes only the thumb colour; the groove stays opaque black either way.
        const auto thumb = hovered ? 0xffadadadu : 0xff999999u;
        EXPECT_EQ (image.getPixelAt (1, 35).getARGB(), 0xff000000u) << hovered;
        EXPECT_EQ (image.getPixelAt (8, 35).getARGB(), 0xff000000u) << hovered;
        EXPECT_EQ (image.getPixelAt (2, 35).getARGB(), thumb) << hovered;
        EXPECT_EQ (image.getPixelAt (7, 35).getARGB(), thumb) << hovered;
        EXPECT_EQ (image.getPixelAt (5, 21).getARGB(), 0xff000000u) << hovered;
        // The thumb spans y 20 to 50; inset by 2 at each end it covers rows 22 to 47, so rows 21
        // and 48 show the groove.
        EXPECT_EQ (image.getPixelAt (5, 22).getARGB(), thumb) << hovered;
        EXPECT_EQ (image.getPixelAt (5, 47).getARGB(), thumb) << hovered;
        EXPECT_EQ (image.getPixelAt (5, 48).getARGB(), 0xff000000u) << hovered;
        // The outer track column is drawn translucent, not in the opaque groove black.
        EXPECT_LT (image.getPixelAt (0, 35).getAlpha(), 0x80) << hovered;
    }

    // 1 px: neither groove nor thumb, only the translucent track.
    const auto narrow = draw (1, true);
    for (const auto y : { 5, 35, 55 })
        EXPECT_LT (narrow.getPixelAt (0, y).getAlpha(), 0x80) << y;

    // Detaches the look-and-feel from the bar before the test ends.
    bar.setLookAndFeel (nullptr);
}
