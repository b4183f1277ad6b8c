/*
 * Checks the built-in resource table against a fixed list of expected names, kinds and sizes. The
 * expectedResources rows drive most tests. The names must appear in exactly that order, each
 * raster must decode at its listed size and read as JPEG only when named "_jpg", and each SVG must
 * parse to a shape-only drawable whose size and viewBox match its row. Further tests check the
 * fonts' families and weights, show that unknown, empty and null names give null with size 0, and
 * show that getEmbeddedResource matches names by a 31-multiplier hash alone.
 */
#include "ui/toolkit/EmbeddedResources.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // Chooses which test inspects a row: raster rows are decoded as images and svg rows parsed as
    // XML. Font rows only take part in the name-order test, since the font test keeps its own
    // table of families.
    enum class Kind { font, raster, svg };

    // One expected resource; its position in expectedResources must equal its index in
    // embeddedResourceNames.
    struct Expected
    {
        const char* name;
        Kind kind;
        int width, height;   // pixels of a raster file, width and height attributes of an SVG
    };

    // The resource list the interface is built against, in order.
    const Expected expectedResources[] = {
        { "OpenSansBold_ttf", Kind::font, 0, 0 }, { "OpenSansRegular_ttf", Kind::font, 0, 0 }, { "InterRegular_ttf", Kind::font, 0, 0 },
        { "Image_1_png", Kind::raster, 1096, 632 }, { "Image_12x_png", Kind::raster, 2192, 1264 },
        { "Image_2_png", Kind::raster, 1096, 632 }, { "Image_22x_png", Kind::raster, 2192, 1264 },
        { "Image_3_png", Kind::raster, 1096, 632 }, { "Image_32x_png", Kind::raster, 2192, 1264 },
        { "Image_4_png", Kind::raster, 1096, 632 }, { "Image_42x_png", Kind::raster, 2192, 1264 },
        { "Image_5_png", Kind::raster, 1096, 632 }, { "Image_52x_png", Kind::raster, 2192, 1264 },
        { "Image_6_png", Kind::raster, 1096, 632 }, { "Image_62x_png", Kind::raster, 2192, 1264 },
        { "Onboarding_btn1_svg", Kind::svg, 62, 192 }, { "Onboarding_btn2_svg", Kind::svg, 62, 192 }, { "Onboarding_btn3_svg", Kind::svg, 62, 192 },
        { "PreviewDlgBtn_png", Kind::raster, 124, 56 }, { "PreviewDlgBtn2x_png", Kind::raster, 248, 112 },
        { "Preview_bg_position_bott_png", Kind::raster, 184, 20 }, { "Preview_bg_position_bott2x_png", Kind::raster, 368, 40 },
        { "Preview_bg_position_top_png", Kind::raster, 184, 20 }, { "Preview_bg_position_top2x_png", Kind::raster, 368, 40 },
        { "PreviewDlgBckg_png", Kind::raster, 612, 392 }, { "PreviewDlgBckg2x_png", Kind::raster, 1224, 784 },
        { "bg_position_png", Kind::raster, 410, 80 }, { "bg_position2x_png", Kind::raster, 820, 160 },
        { "bottomPanel_png", Kind::raster, 1096, 263 }, { "bottomPanel2x_png", Kind::raster, 2192, 526 },
        { "Button_L_png", Kind::raster, 124, 56 }, { "Button_L2x_png", Kind::raster, 248, 112 },
        { "button_large_png", Kind::raster, 125, 168 }, { "button_large2x_png", Kind::raster, 250, 336 },
        { "Button_M_png", Kind::raster, 100, 56 }, { "Button_M2x_png", Kind::raster, 200, 112 },
        { "button_small_png", Kind::raster, 61, 169 }, { "button_small2x_png", Kind::raster, 122, 336 },
        { "FavouriteStar_png", Kind::raster, 25, 50 }, { "FavouriteStar2x_png", Kind::raster, 50, 100 },
        { "Frame_5_png", Kind::raster, 320, 433 }, { "Frame_52x_png", Kind::raster, 640, 866 },
        { "Lock_svg", Kind::svg, 16, 16 }, { "Logo_white_svg", Kind::svg, 93, 20 },
        { "menu_selector_png", Kind::raster, 244, 28 }, { "menu_selector2x_png", Kind::raster, 488, 56 },
        { "Meter_bckg_png", Kind::raster, 10, 172 }, { "Meter_bckg2x_png", Kind::raster, 20, 344 },
        { "Meter_green_png", Kind::raster, 8, 170 }, { "Meter_green2x_png", Kind::raster, 16, 340 },
        { "nextArr_svg", Kind::svg, 24, 48 },
        { "noInternet_png", Kind::raster, 24, 24 }, { "noInternet2x_png", Kind::raster, 48, 48 },
        { "Peak_bckg_png", Kind::raster, 10, 9 }, { "Peak_bckg2x_png", Kind::raster, 20, 17 },
        { "Peak_red_png", Kind::raster, 8, 6 }, { "Peak_red2x_png", Kind::raster, 16, 12 },
        { "prevArr_svg", Kind::svg, 24, 48 }, { "Scale_svg", Kind::svg, 14, 165 },
        { "Settings_background_png", Kind::raster, 1096, 361 }, { "Settings_background2x_png", Kind::raster, 2192, 722 },
        { "Single_item_menu_png", Kind::raster, 244, 28 }, { "Single_item_menu2x_png", Kind::raster, 488, 56 },
        { "Speaker_svg", Kind::svg, 12, 22 },
        { "Toggle_L_center_slice_png", Kind::raster, 96, 56 }, { "Toggle_L_center_slice2x_png", Kind::raster, 192, 112 },
        { "Toggle_L_left_slice_png", Kind::raster, 98, 56 }, { "Toggle_L_left_slice2x_png", Kind::raster, 196, 112 },
        { "Toggle_L_right_slice_png", Kind::raster, 98, 56 }, { "Toggle_L_right_slice2x_png", Kind::raster, 196, 112 },
        { "ORBSIONIC_settings_png", Kind::raster, 28, 56 }, { "ORBSIONIC_settings2x_png", Kind::raster, 56, 112 },
        { "ORBSIONIC_synchronize_png", Kind::raster, 28, 56 }, { "ORBSIONIC_synchronize2x_png", Kind::raster, 56, 112 },
        { "ORBISONIC_svg", Kind::svg, 128, 16 },
        { "ORBISONIC_feedback_png", Kind::raster, 28, 56 }, { "ORBISONIC_feedback2x_png", Kind::raster, 56, 112 },
        { "ORBISONIC_filter_svg", Kind::svg, 15, 15 },
        { "ORBISONIC_gain_wheel_png", Kind::raster, 153, 154 }, { "ORBISONIC_gain_wheel2x_png", Kind::raster, 306, 306 },
        { "ORBISONIC_headtracker_reset_png", Kind::raster, 28, 56 }, { "ORBISONIC_headtracker_reset2x_png", Kind::raster, 56, 112 },
        { "ORBISONIC_menu_png", Kind::raster, 244, 28 }, { "ORBISONIC_menu2x_png", Kind::raster, 488, 56 },
        { "ORBISONIC_ONOFF_png", Kind::raster, 34, 36 }, { "ORBISONIC_ONOFF2x_png", Kind::raster, 68, 72 },
        { "ORBISONIC_sort_svg", Kind::svg, 19, 38 },
        { "ORBISONIC_Startscreen_jpg", Kind::raster, 1096, 360 }, { "ORBISONIC_Startscreen2x_jpg", Kind::raster, 2192, 720 },
        { "ORBISONIC_trigger_L_png", Kind::raster, 244, 56 }, { "ORBISONIC_trigger_L2x_png", Kind::raster, 488, 112 },
        { "UnionCloud_svg", Kind::svg, 18, 12 }, { "xclose_svg", Kind::svg, 24, 48 },
    };

    // Copies the looked-up bytes into a MemoryBlock, or gives an empty block when the name is not
    // found. A missing resource then fails at the decoder's own check (invalid image, null XML,
    // too-small font) instead of through a null pointer.
    juce::MemoryBlock resourceData (const char* name)
    {
        int size = 0;
        // getEmbeddedResource writes the byte count into size through the reference; the size_t
        // cast below relies on it being non-negative whenever data is found.
        const auto* data = EmbeddedResources::getEmbeddedResource (name, size);
        return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
    }

    // The resource compiler's lookup hash: h = 31 h + c over the name's bytes taken as signed.
    juce::uint32 resourceHash (const char* name)
    {
        juce::uint32 hash = 0;

        // Each byte is sign-extended through int8 before widening, so a byte above 127 adds a
        // value just under 2^32, and the unsigned multiply wraps modulo 2^32. For "ab" the loop
        // gives 31 * 97 + 98 = 3105.
        for (; *name != 0; ++name)
            hash = 31 * hash + (juce::uint32) (juce::int8) *name;

        return hash;
    }
}

// Joins both lists with newlines so one failure message shows every missing, extra or reordered
// name; the count and the table length must agree for the strings to match.
TEST (EmbeddedResources, ListsEveryResourceInOrder)
{
    juce::StringArray expected, actual;

    for (const auto& resource : expectedResources)
        expected.add (resource.name);

    for (int i = 0; i < EmbeddedResources::embeddedResourceCount; ++i)
        actual.add (EmbeddedResources::embeddedResourceNames[i]);

    EXPECT_EQ (actual.joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

// Lets JUCE pick the decoder from the bytes and checks the decoded size against the row. It then
// asks the JPEG reader alone, so a JPEG stored under a "_png" name or a PNG under "_jpg" also
// fails.
TEST (EmbeddedResources, EveryRasterImageDecodesAtItsListedPixelSize)
{
    for (const auto& resource : expectedResources)
    {
        if (resource.kind != Kind::raster)
            continue;

        SCOPED_TRACE (resource.name);
        const auto data = resourceData (resource.name);
        const auto image = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
        // ASSERT ends the whole test at the first image that does not decode, skipping later rows,
        // since an invalid image would only add meaningless size mismatches.
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), resource.width);
        EXPECT_EQ (image.getHeight(), resource.height);

        const auto isJpeg = juce::String (resource.name).endsWith ("_jpg");
        // A fresh stream over the block makes the JPEG reader look at the header from the first
        // byte.
        EXPECT_EQ (juce::JPEGImageFormat().canUnderstand (*std::make_unique<juce::MemoryInputStream> (data, false)), isJpeg);
    }
}

// Each SVG must have an svg root whose width and height attributes are the row's integers and
// whose viewBox is "0 0 w h", so one user unit is one pixel; Lock_svg, for example, needs "16",
// "16" and "0 0 16 16". It must hold no text, tspan or image element, and JUCE must build a
// drawable with non-empty bounds from it.
TEST (EmbeddedResources, EverySvgIsShapesOnlyWithItsListedSizeAsViewBox)
{
    for (const auto& resource : expectedResources)
    {
        if (resource.kind != Kind::svg)
            continue;

        SCOPED_TRACE (resource.name);
        const auto xml = juce::parseXML (resourceData (resource.name).toString());
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("svg"));
        // Compared as strings, so "16px" or "16.0" fails even though it names the same size.
        EXPECT_EQ (xml->getStringAttribute ("width"), juce::String (resource.width));
        EXPECT_EQ (xml->getStringAttribute ("height"), juce::String (resource.height));
        EXPECT_EQ (xml->getStringAttribute ("viewBox"), "0 0 " + juce::String (resource.width) + " " + juce::String (resource.height));

        // Declared as std::function rather than auto because the lambda calls itself through the
        // reference it captures; it searches depth first and stops at the first match.
        std::function<bool (const juce::XmlElement&)> hasText = [&] (const juce::XmlElement& element)
        {
            if (element.hasTagName ("text") || element.hasTagName ("tspan") || element.hasTagName ("image"))
                return true;

            for (auto* child : element.getChildIterator())
                if (hasText (*child))
                    return true;

            return false;
        };
        EXPECT_FALSE (hasText (*xml));

        const auto drawable = juce::Drawable::createFromSVG (*xml);
        ASSERT_NE (drawable, nullptr);
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());
    }
}

// Loads each font's bytes as a typeface. The family must match exactly, while weight is judged
// only by whether the style name contains "Bold" in any case.
TEST (EmbeddedResources, FontsLoadAsTheirFamiliesAndWeights)
{
    struct FontCase { const char* name; const char* family; bool bold; };
    const FontCase cases[] = { { "OpenSansBold_ttf", "Open Sans", true },
                               { "OpenSansRegular_ttf", "Open Sans", false },
                               { "InterRegular_ttf", "Inter", false } };

    for (const auto& font : cases)
    {
        SCOPED_TRACE (font.name);
        const auto data = resourceData (font.name);
        // More than 1000 bytes rules out an empty or tiny resource before the typeface loader sees
        // it.
        ASSERT_GT (data.getSize(), 1000u);
        const auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), font.family);
        EXPECT_EQ (typeface->getStyle().containsIgnoreCase ("Bold"), font.bold);
    }
}

// Each name differs from a stored one only by separator, case or spelling, or is empty. size
// starts at 123 so the test proves the lookup resets it to 0 instead of leaving the caller's
// value.
TEST (EmbeddedResources, UnknownEmptyAndNullNamesGiveNothing)
{
    for (const char* name : { "bottomPanel.png", "", "bottompanel_png", "nothing_png" })
    {
        int size = 123;
        EXPECT_EQ (EmbeddedResources::getEmbeddedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
    }

    int size = 123;
    // Null is tested outside the loop because streaming a null char pointer into the failure
    // message with << would be undefined.
    EXPECT_EQ (EmbeddedResources::getEmbeddedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

// First shows that all stored names hash to distinct values, the condition under which a hash-only
// lookup finds each resource. It then shows that a different name with the same hash returns the
// very same pointer and size.
TEST (EmbeddedResources, LooksNamesUpByTheResourceCompilersHash)
{
    std::set<juce::uint32> hashes;

    for (int i = 0; i < EmbeddedResources::embeddedResourceCount; ++i)
        hashes.insert (resourceHash (EmbeddedResources::embeddedResourceNames[i]));

    EXPECT_EQ ((int) hashes.size(), EmbeddedResources::embeddedResourceCount);

    // "cP" hashes like "bo" (31 * 'c' + 'P' == 31 * 'b' + 'o'): only the hash is compared.
    const char* collision = "cPttomPanel_png";
    // ASSERT, since the checks below mean nothing without the collision.
    ASSERT_EQ (resourceHash (collision), resourceHash ("bottomPanel_png"));

    int expectedSize = 0, collisionSize = 0;
    const auto* expected = EmbeddedResources::getEmbeddedResource ("bottomPanel_png", expectedSize);
    EXPECT_NE (expected, nullptr);
    EXPECT_EQ (EmbeddedResources::getEmbeddedResource (collision, collisionSize), expected);
    EXPECT_EQ (collisionSize, expectedSize);

    int interSize = 0;
    EXPECT_NE (EmbeddedResources::getEmbeddedResource ("InterRegular_ttf", interSize), nullptr);
    EXPECT_GT (interSize, 0);
}

// Samples one column five eighths across each meter image: near red at the top, yellow a sixth of
// the way down, and opaque green-over-red two rows above the bottom. For the 8 x 170 image that is
// x 5 at y 0, 28 and 168; for the 16 x 340 image x 10 at y 0, 56 and 338.
TEST (EmbeddedResources, MeterBarRunsFromRedAtTheTopToGreenAtTheBottom)
{
    for (const char* name : { "Meter_green_png", "Meter_green2x_png" })
    {
        SCOPED_TRACE (name);
        const auto data = resourceData (name);
        const auto image = juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
        ASSERT_TRUE (image.isValid());

        const auto x = image.getWidth() * 5 / 8;
        const auto top = image.getPixelAt (x, 0);
        const auto middle = image.getPixelAt (x, image.getHeight() / 6);
        const auto bottom = image.getPixelAt (x, image.getHeight() - 2);

        EXPECT_GT (top.getRed(), 200);
        EXPECT_LT (top.getGreen(), 120);
        EXPECT_GT (middle.getRed(), 180);   // yellow
        EXPECT_GT (middle.getGreen(), 160);
        EXPECT_GT (bottom.getGreen(), bottom.getRed());
        EXPECT_EQ (bottom.getAlpha(), 255);
    }
}
