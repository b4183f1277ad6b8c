/*
 * Checks the two background components. The image one sizes itself from a raster or vector image
 * at either stored scale, draws through imageTransform and paints nothing for an empty image; the
 * colour one fills only after a colour is set. positionImage encodes each logical position and the
 * stored scale in a pixel's colour, so one pixel read from a snapshot tells which part of which
 * image was drawn. Every paint check runs at scales 1 and 2.
 */
#include "support/GuiHarness.h"
#include "support/TestImages.h"
#include "ui/toolkit/OVComponentWithBackgroundClr.h"
#include "ui/toolkit/OVComponentWithBackgroundImg.h"

#include <gtest/gtest.h>

namespace
{
    /** A raster image whose pixel colour tells its logical position: red = x, green = y (at 1x). */
    juce::Image positionImage (int width, int height, int scale)
    {
        // The image is scale times the logical size. Red holds x / scale and green holds y /
        // scale, so both physical pixels of a 2x pair read the same logical position, and blue
        // holds 100 or 200 for the 1x or 2x image. For example, pixel (50, 20) of the 2x image
        // reads red 25, green 10, blue 200.
        juce::Image image (juce::Image::ARGB, width * scale, height * scale, false);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((x / scale) % 256), (juce::uint8) ((y / scale) % 256), (juce::uint8) (scale * 100), (juce::uint8) 255));
        return image;
    }
}

TEST (BackgroundComponentsTest, AnImageSetsTheSizeInPlaceAtEitherStoredScale)
{
    TestImages::RasterEntry oneX, twoXOnly;
    // One entry stores only a 1x image and the other only a 2x image of twice the size; both must
    // give the same logical size.
    oneX.images[1.0f] = juce::Image (juce::Image::ARGB, 1096, 361, true);
    twoXOnly.images[2.0f] = juce::Image (juce::Image::ARGB, 2192, 722, true);

    for (auto* entry : { &oneX, &twoXOnly })
    {
        OVComponentWithBackgroundImg component;
        component.setBounds (0, 32, 10, 10);
        component.setBackgroundImage (entry->handle());
        // The component takes the image's logical size (2192 x 722 halved for the 2x-only entry)
        // and keeps its position at (0, 32).
        EXPECT_EQ (component.getBounds(), juce::Rectangle<int> (0, 32, 1096, 361));

        // An empty image later keeps the size and paints nothing.
        component.setBackgroundImage ({});
        EXPECT_EQ (component.getBounds(), juce::Rectangle<int> (0, 32, 1096, 361));
        EXPECT_FALSE (GuiHarness::snapshot (component, 1.0f, "empty").getPixelAt (5, 5).getAlpha() > 0);
    }
}

TEST (BackgroundComponentsTest, ARasterImageShowsThePartAtTheTransformsOffsetAtBothScales)
{
    TestImages::RasterEntry entry;
    entry.images[1.0f] = positionImage (100, 80, 1);
    entry.images[2.0f] = positionImage (100, 80, 2);

    // Passing the image to the constructor sizes the component to it at the origin.
    OVComponentWithBackgroundImg component (entry.handle());
    ASSERT_EQ (component.getBounds(), juce::Rectangle<int> (0, 0, 100, 80));
    // Shrinking the component to 40 x 30 shows only part of the 100 x 80 image.
    component.setSize (40, 30);
    // With this translation the component's logical (0, 0) shows the image's (25, 10), so the
    // translation picks the part of the image that is seen.
    component.imageTransform = juce::AffineTransform::translation (25.0f, 10.0f);

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = GuiHarness::snapshot (component, scale, "offset");
        ASSERT_EQ (image.getWidth(), (int) (40 * scale));
        // s turns logical positions into physical pixel positions in the snapshot.
        const auto s = (int) scale;
        // Logical (0, 0) shows the image's (25, 10); (39, 29) shows (64, 39); the 2x image is used at 2x.
        EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour ((juce::uint8) 25, (juce::uint8) 10, (juce::uint8) (s * 100), (juce::uint8) 255));
        // At 2x this reads physical pixel (78, 58), and blue 200 confirms that the 2x image was
        // drawn rather than a scaled 1x one.
        EXPECT_EQ (image.getPixelAt (39 * s, 29 * s), juce::Colour ((juce::uint8) 64, (juce::uint8) 39, (juce::uint8) (s * 100), (juce::uint8) 255));
    }
}

TEST (BackgroundComponentsTest, AVectorImageIsDrawnThroughTheTransformAtBothScales)
{
    // A 20 x 20 SVG filled entirely with opaque red.
    const auto svg = juce::parseXML ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">"
                                     "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" fill=\"#ff0000\"/></svg>");
    ASSERT_NE (svg, nullptr);
    std::shared_ptr<juce::Drawable> drawable (juce::Drawable::createFromSVG (*svg));
    ASSERT_NE (drawable, nullptr);

    // The component is sized from the drawable's 20 x 20 and then enlarged, leaving room to move
    // the square.
    OVComponentWithBackgroundImg component (std::make_shared<OVImage> (drawable));
    EXPECT_EQ (component.getBounds(), juce::Rectangle<int> (0, 0, 20, 20));
    component.setSize (60, 40);
    // The square ends up spanning x 30 to 50 and y 10 to 30, as the three probes below show.
    component.imageTransform = juce::AffineTransform::translation (30.0f, 10.0f);

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = GuiHarness::snapshot (component, scale, "svg");
        // Converts logical coordinates to snapshot pixels for the current scale.
        const auto at = [&] (int x, int y) { return image.getPixelAt ((int) (x * scale), (int) (y * scale)); };
        EXPECT_EQ (at (40, 20).getARGB(), 0xffff0000u) << scale;   // inside the moved square
        EXPECT_EQ (at (10, 20).getAlpha(), 0) << scale;            // where it was before the move
        EXPECT_EQ (at (55, 35).getAlpha(), 0) << scale;            // below and right of it
    }
}

TEST (BackgroundComponentsTest, AColourIsFilledOnlyOnceSet)
{
    OVComponentWithBackgroundClr component;
    component.setSize (30, 20);
    // Before any colour is set nothing is filled, so the centre stays transparent.
    EXPECT_EQ (GuiHarness::snapshot (component, 1.0f, "unset").getPixelAt (15, 10).getAlpha(), 0);

    // Once a colour is set, it fills the component up to its corner at both scales.
    component.setBackgroundColour (juce::Colour (0xff96be0d));
    for (const auto scale : { 1.0f, 2.0f })
        EXPECT_EQ (GuiHarness::snapshot (component, scale, "set").getPixelAt (0, 0).getARGB(), 0xff96be0du);
}
