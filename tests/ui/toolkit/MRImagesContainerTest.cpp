/*
 * Tests the image registry MRImagesContainer and its picture handles, OVImage. Embedded resources
 * are registered under their base names, with plain and two-times pictures joined. They are
 * decoded only when first drawn at a scale, and the decoded pixels are shared between registries
 * and freed with the last one. Files are registered from folders under names built from the folder
 * path, file stem and extension, with @2x markers joining pictures of one name. A handle picks the
 * first scale at least as fine as requested, or the finest it has, and sees scales added after it
 * was handed out.
 */
#include "ui/toolkit/MRImagesContainer.h"

#include "core/ImageFileRegistry.h"
#include "ui/toolkit/EmbeddedResources.h"
#include "ui/toolkit/LazyImagePixels.h"
#include "support/TestEnvironment.h"
#include "support/TestImageFiles.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    using TestImageFiles::writeImage;

    // Writes a solid-filled SVG of the given size and returns the file so it can be passed
    // straight to addImageFile.
    juce::File writeSvg (const juce::File& file, int width, int height)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + juce::String (width) + "\" height=\""
                              + juce::String (height) + "\" viewBox=\"0 0 " + juce::String (width) + " " + juce::String (height)
                              + "\"><rect x=\"0\" y=\"0\" width=\"" + juce::String (width) + "\" height=\"" + juce::String (height)
                              + "\" fill=\"#96be0d\"/></svg>");
        return file;
    }

    /** A registry filled from files only. */
    struct FileRegistry : public ::testing::Test
    {
        // The empty name list gives a registry with no embedded names, as the last check of the
        // first test shows, so these tests see only the files they register.
        MRImagesContainer images { juce::StringArray() };
        juce::File folder = TestEnvironment::makeTemporaryFolder ("images");
    };
}

//==================================================================================================
TEST (MRImagesContainerEmbedded, RegistersEveryEmbeddedImageUnderItsBaseName)
{
    MRImagesContainer images;
    // Default construction, unlike the empty-list one, knows the embedded names; the result counts
    // the names registered.
    const auto count = images.loadEmbeddedImages();

    // 38 raster images with two scales each and 14 SVG icons; the fonts are skipped.
    EXPECT_EQ (count, 38 + 14);
    EXPECT_EQ (images.getImage ("OpenSansBold_ttf"), nullptr);
    // A two-times picture is not registered under its own name, only joined to its plain partner.
    EXPECT_EQ (images.getImage ("Image_12x_png"), nullptr);

    const auto page = images.getImage ("Image_1_png");
    ASSERT_NE (page, nullptr);
    EXPECT_FALSE (page->isVectorImage());
    EXPECT_EQ (page->getLogicalSize(), juce::Point<int> (1096, 632));

    float scale = 1.5f;
    // Asked for 1.5, the handle picks the 2x picture, twice the 1096 logical width, and writes the
    // chosen scale back into scale.
    EXPECT_EQ (page->getBestImage (scale).getWidth(), 2192);
    EXPECT_FLOAT_EQ (scale, 2.0f);

    const auto wheel = images.getImage ("ORBISONIC_gain_wheel_png");
    ASSERT_NE (wheel, nullptr);
    EXPECT_EQ (wheel->getLogicalSize(), juce::Point<int> (153, 154));

    const auto close = images.getImage ("xclose_svg");
    ASSERT_NE (close, nullptr);
    EXPECT_TRUE (close->isVectorImage());
    EXPECT_FLOAT_EQ (close->getWidth(), 24.0f);
    // An SVG handle reports the size the SVG declares.
    EXPECT_FLOAT_EQ (close->getHeight(), 48.0f);

    // With an empty name list there is nothing to load.
    EXPECT_EQ (MRImagesContainer (juce::StringArray()).loadEmbeddedImages(), 0);
}

namespace
{
    /** Draws the handle's picture in place into an image of the logical size, at the scale. */
    juce::Image drawAtScale (const OVImage& image, float scale)
    {
        const auto size = image.getLogicalSize();
        // The target is the logical size times the scale, rounded, with the same scale on the
        // graphics, so the frame fills it at display scale.
        juce::Image target (juce::Image::ARGB, juce::roundToInt ((float) size.x * scale), juce::roundToInt ((float) size.y * scale), true);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        image.drawFrame (g, { 0, 0, size.x, size.y });
        return target;
    }
}

TEST (MRImagesContainerEmbedded, DecodesAPictureWhenFirstDrawnAtTheScaleDrawnAndFreesItWithItsLastRegistry)
{
    // A baseline rather than zero, because decoded pictures from other tests in the process may
    // still be held.
    const auto before = LazyImagePixels::countDecodedImages();
    auto first = std::make_unique<MRImagesContainer>();
    first->loadEmbeddedImages();

    // Registered and measured without decoding anything.
    const auto panel = first->getImage ("bottomPanel_png");
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getLogicalSize(), juce::Point<int> (1096, 263));
    EXPECT_EQ (LazyImagePixels::countDecodedImages(), before);

    // A frame at scale 1 decodes the plain picture only, and draws what an eager decoding draws.
    const auto drawn = drawAtScale (*panel, 1.0f);
    // Only the scale-1 picture is decoded; the 2x one stays undecoded until drawn at 2.
    EXPECT_EQ (LazyImagePixels::countDecodedImages(), before + 1);

    int size = 0;
    const auto* data = EmbeddedResources::getEmbeddedResource ("bottomPanel_png", size);
    // Reference decoded eagerly from the same bytes; corner, edge and middle pixels must match.
    const auto eager = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    for (const auto point : { juce::Point<int> (0, 0), juce::Point<int> (20, 100), juce::Point<int> (548, 150), juce::Point<int> (1095, 262) })
        EXPECT_EQ (drawn.getPixelAt (point.x, point.y).getARGB(), eager.getPixelAt (point.x, point.y).getARGB()) << point.toString();

    drawAtScale (*panel, 2.0f);
    EXPECT_EQ (LazyImagePixels::countDecodedImages(), before + 2);

    // A second registry shares what the first decoded, and keeps it when the first goes.
    auto second = std::make_unique<MRImagesContainer>();
    second->loadEmbeddedImages();
    drawAtScale (*second->getImage ("bottomPanel_png"), 1.0f);
    // The second registry reuses the decoded picture, so the count does not move.
    EXPECT_EQ (LazyImagePixels::countDecodedImages(), before + 2);

    first.reset();
    // One decoded picture stays alive with the second registry, which drew at scale 1.
    EXPECT_EQ (LazyImagePixels::countDecodedImages(), before + 1);
    second.reset();
    EXPECT_EQ (LazyImagePixels::countDecodedImages(), before);
}

TEST (MRImagesContainerEmbedded, EveryEmbeddedPictureIsRegisteredWithTheSizeAndFormatItDecodesTo)
{
    MRImagesContainer images;
    images.loadEmbeddedImages();
    int pictures = 0;

    // Walks every embedded resource, skipping SVGs and names without a parsable scale suffix such
    // as the fonts, so every raster picture at each scale is compared.
    for (int i = 0; i < EmbeddedResources::embeddedResourceCount; ++i)
    {
        const juce::String name (EmbeddedResources::embeddedResourceNames[i]);
        juce::String base;
        float scale = 1.0f;

        if (name.endsWith ("_svg") || ! ImageFileRegistry::parseScaleSuffix (name, base, scale))
            continue;

        SCOPED_TRACE (name);
        const auto lazy = LazyImagePixels::fromEmbeddedResource (name);
        ASSERT_TRUE (lazy.isValid());

        int size = 0;
        const auto* data = EmbeddedResources::getEmbeddedResource (name.toRawUTF8(), size);
        const auto eager = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        EXPECT_EQ (lazy.getBounds(), eager.getBounds());
        EXPECT_EQ (lazy.getFormat(), eager.getFormat());

        // Byte for byte the framework loader's pixels (the PNG pictures come from the checking
        // decoder, which writes straight into the image).
        const juce::Image::BitmapData decoded (lazy, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData reference (eager, juce::Image::BitmapData::readOnly);
        // Row length is taken from the reference width and pixel stride, so any padding past the
        // pixels is not compared.
        const auto rowBytes = (size_t) (eager.getWidth() * reference.pixelStride);
        int differingRows = 0;

        for (int y = 0; y < eager.getHeight(); ++y)
            differingRows += std::memcmp (decoded.getLinePointer (y), reference.getLinePointer (y), rowBytes) != 0 ? 1 : 0;

        EXPECT_EQ (differingRows, 0);
        ++pictures;
    }

    // Two scales for each of the 38 raster pictures.
    EXPECT_EQ (pictures, 2 * 38);
    // Fonts, SVGs and unknown names give an invalid image.
    EXPECT_FALSE (LazyImagePixels::fromEmbeddedResource ("OpenSansBold_ttf").isValid());
    EXPECT_FALSE (LazyImagePixels::fromEmbeddedResource ("xclose_svg").isValid());
    EXPECT_FALSE (LazyImagePixels::fromEmbeddedResource ("noSuchPicture_png").isValid());
}

TEST (MRImagesContainerEmbedded, AddsImageGroupsOnlyToAnEmptyRegistry)
{
    // Two groups, each a plain name and its 2x name, listed in mixed order.
    const char* names[] = { "Peak_red_png", "Peak_red2x_png", "Meter_green2x_png", "Meter_green_png" };

    MRImagesContainer images { juce::StringArray() };
    // A count of 3 is refused and leaves the registry empty, since the call with 4 below still
    // succeeds.
    EXPECT_FALSE (images.addImageGroups (names, 3, 2, 2));
    ASSERT_TRUE (images.addImageGroups (names, 4, 2, 2));

    const auto meter = images.getImage ("Meter_green_png");
    ASSERT_NE (meter, nullptr);
    EXPECT_EQ (meter->getLogicalSize(), juce::Point<int> (8, 170));
    float scale = 2.0f;
    EXPECT_EQ (meter->getBestImage (scale).getHeight(), 340);

    // Refused once the registry holds images; the two joined names are all it has.
    EXPECT_FALSE (images.addImageGroups (names, 4, 2, 2));
    EXPECT_EQ (images.getNumImages(), 2);
}

//==================================================================================================
TEST_F (FileRegistry, JoinsThePlainAndTheTwoTimesFileUnderOneName)
{
    const auto room = folder.getChildFile ("Room1");
    // The space in the file name becomes an underscore in the registered name.
    writeImage (room.getChildFile ("Image 1.png"), 40, 30);
    writeImage (room.getChildFile ("Image 1@2x.png"), 80, 60);

    EXPECT_EQ (images.addImagesFromFolder (room), 1);

    const auto image = images.getImage ("Room1_Image_1_png");
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getLogicalSize(), juce::Point<int> (40, 30));

    // Each request takes the first scale at least that fine; 3 has none, so it falls back to the
    // finest, 2.
    for (const auto& [requested, chosen] : { std::pair (1.0f, 1.0f), std::pair (1.25f, 2.0f), std::pair (2.0f, 2.0f), std::pair (3.0f, 2.0f) })
    {
        auto scale = requested;
        image->getBestImage (scale);
        EXPECT_FLOAT_EQ (scale, chosen) << requested;
    }
}

TEST_F (FileRegistry, DecodesAFileWhenFirstDrawnAgainAfterAReleaseAndAfreshOnceWrittenAgain)
{
    const auto room = folder.getChildFile ("Room2");
    const auto file = writeImage (room.getChildFile ("TileImage.jpg"), 60, 40, juce::Colours::red);
    images.addImagesFromFolder (room);

    const auto before = LazyImagePixels::countDecodedImages();
    const auto tile = images.getImage ("Room2_TileImage_jpg");
    ASSERT_NE (tile, nullptr);
    EXPECT_EQ (tile->getLogicalSize(), juce::Point<int> (60, 40));
    EXPECT_EQ (LazyImagePixels::countDecodedImages(), before);

    // Draws the tile at scale 1 and reads the red channel at its centre.
    const auto redness = [&] { return drawAtScale (*tile, 1.0f).getPixelAt (30, 20).getRed(); };
    EXPECT_GT (redness(), 200);
    EXPECT_EQ (LazyImagePixels::countDecodedImages(), before + 1);

    // Drops every decoded picture; the next draw decodes the file again.
    LazyImagePixels::releaseDecodedPixels();
    EXPECT_EQ (LazyImagePixels::countDecodedImages(), 0);
    EXPECT_GT (redness(), 200);

    // Written again (a new download) and registered again: the new picture, not the old pixels.
    juce::Thread::sleep (20);
    writeImage (file, 60, 40, juce::Colours::blue);
    // Registering the same folder again replaces the cached pixels with the new blue picture.
    images.addImagesFromFolder (room);
    EXPECT_LT (redness(), 50);
}

TEST_F (FileRegistry, AnImageOnlyAtTwoTimesHasHalfItsPixelSizeTruncated)
{
    const auto room = folder.getChildFile ("Room7");
    writeImage (room.getChildFile ("BigImage@2x.jpg"), 101, 51);

    images.addImagesFromFolder (room);
    const auto image = images.getImage ("Room7_BigImage_jpg");
    ASSERT_NE (image, nullptr);
    // With only the 2x file, the logical size is half the pixel size, truncated: 101 / 2 = 50 and
    // 51 / 2 = 25.
    EXPECT_EQ (image->getLogicalSize(), juce::Point<int> (50, 25));

    float scale = 1.0f;
    // Asked for 1, the only picture is the 2x one, so scale is set to 2.
    EXPECT_EQ (image->getBestImage (scale).getWidth(), 101);
    EXPECT_FLOAT_EQ (scale, 2.0f);
}

TEST_F (FileRegistry, SkipsNamesWithoutAValidTypeSuffixAndTakesNamesWithoutAMarkerWhole)
{
    writeImage (folder.getChildFile ("Max.png"), 4, 4);
    writeImage (folder.getChildFile ("Max@2x.png"), 8, 8);
    writeImage (folder.getChildFile ("Box.PNG"), 6, 6);
    writeImage (folder.getChildFile ("A.PNG"), 4, 4);
    writeImage (folder.getChildFile ("Icon@1.5x.png"), 4, 4);
    writeImage (folder.getChildFile ("notes.txt"), 4, 4);
    writeSvg (folder.getChildFile ("A.SVG"), 10, 12);
    folder.getChildFile ("broken.png").replaceWithText ("not a picture");

    EXPECT_EQ (images.addImagesFromFolder (folder), 5);

    // Extensions count in any case, and the name keeps the case its file writes.
    const auto prefix = folder.getFileName() + "_";
    EXPECT_NE (images.getImage (prefix + "A_SVG"), nullptr);
    ASSERT_NE (images.getImage (prefix + "A_PNG"), nullptr);
    EXPECT_EQ (images.getImage (prefix + "A_PNG")->getLogicalSize(), juce::Point<int> (4, 4));
    EXPECT_EQ (images.getImage (prefix + "broken_png"), nullptr);

    // An "x" before the extension without a marker is part of the picture's name: the plain
    // picture, joined by its double-scale partner.
    const auto max = images.getImage (prefix + "Max_png");
    ASSERT_NE (max, nullptr);
    EXPECT_EQ (max->getLogicalSize(), juce::Point<int> (4, 4));
    float scale = 2.0f;
    EXPECT_EQ (max->getBestImage (scale).getWidth(), 8);
    EXPECT_FLOAT_EQ (scale, 2.0f);
    ASSERT_NE (images.getImage (prefix + "Box_PNG"), nullptr);
    EXPECT_EQ (images.getImage (prefix + "Box_PNG")->getLogicalSize(), juce::Point<int> (6, 6));
    // 1.5x is not taken as a scale marker, so the whole stem is kept, with @ dropped and the point
    // turned into an underscore.
    EXPECT_NE (images.getImage (prefix + "Icon1_5x_png"), nullptr);
}

TEST_F (FileRegistry, NamesFilesByEveryFolderDownFromTheRegisteredOne)
{
    writeImage (folder.getChildFile ("Top.png"), 4, 4);
    writeImage (folder.getChildFile ("Room3").getChildFile ("Tile.png"), 4, 4);
    writeImage (folder.getChildFile ("Room3").getChildFile ("Systems").getChildFile ("Deep").getChildFile ("Stage.png"), 4, 4);

    // The result is the registry's total, one per registered name.
    EXPECT_EQ (images.addImagesFromFolder (folder), 3);
    EXPECT_NE (images.getImage (folder.getFileName() + "_Top_png"), nullptr);
    EXPECT_NE (images.getImage (folder.getFileName() + "_Room3_Tile_png"), nullptr);

    // Deeper files keep every folder's name, so that two folders holding the same path below
    // them never share a picture.
    EXPECT_NE (images.getImage (folder.getFileName() + "_Room3_Systems_Deep_Stage_png"), nullptr);
    EXPECT_EQ (images.getImage ("Systems_Deep_Stage_png"), nullptr);

    // A missing folder adds nothing; the result is still the registry's total of 3.
    EXPECT_EQ (images.addImagesFromFolder (folder.getChildFile ("missing")), 3);
}

TEST_F (FileRegistry, KeepsTheFirstSvgAndTheLastRasterOfOneName)
{
    // Both files are named by their nearest folder, so both SVGs become a_Icon_svg, and the first
    // one is kept.
    images.addImageFile (writeSvg (folder.getChildFile ("a").getChildFile ("Icon.svg"), 10, 10), 1);
    images.addImageFile (writeSvg (folder.getChildFile ("b").getChildFile ("a").getChildFile ("Icon.svg"), 20, 20), 1);
    EXPECT_FLOAT_EQ (images.getImage ("a_Icon_svg")->getWidth(), 10.0f);

    images.addImageFile (writeImage (folder.getChildFile ("c").getChildFile ("Tile.png"), 10, 10), 1);
    images.addImageFile (writeImage (folder.getChildFile ("d").getChildFile ("c").getChildFile ("Tile.png"), 20, 20), 1);
    // For rasters the later file of the same name replaces the earlier one: width 20.
    EXPECT_EQ (images.getImage ("c_Tile_png")->getLogicalSize().x, 20);
}

TEST_F (FileRegistry, CachesDecodedFilesByTheirFullPath)
{
    // Two item folders of the same name (factory and user content) must not share a picture.
    MRImagesContainer factory { juce::StringArray() }, user { juce::StringArray() };
    factory.addImageFile (writeImage (folder.getChildFile ("factory/Room7/Tile.png"), 10, 10), 1);
    user.addImageFile (writeImage (folder.getChildFile ("user/Room7/Tile.png"), 30, 30), 1);

    // The same name in two registries gives two different pictures.
    EXPECT_EQ (factory.getImage ("Room7_Tile_png")->getLogicalSize().x, 10);
    EXPECT_EQ (user.getImage ("Room7_Tile_png")->getLogicalSize().x, 30);
}

TEST_F (FileRegistry, HandlesSeeScalesAddedLaterAndUnknownNamesGiveNothing)
{
    // A handle made from the 2x file alone reports half its size, 30 x 20.
    images.addImageFile (writeImage (folder.getChildFile ("Room1/Tile@2x.png"), 60, 40), 1);
    const auto handle = images.getImage ("Room1_Tile_png");
    ASSERT_NE (handle, nullptr);
    EXPECT_EQ (handle->getLogicalSize(), juce::Point<int> (30, 20));

    images.addImageFile (writeImage (folder.getChildFile ("Room1/Tile.png"), 31, 21), 1);
    // The same handle reports the plain file's 31 x 21 once the plain file is registered.
    EXPECT_EQ (handle->getLogicalSize(), juce::Point<int> (31, 21));

    EXPECT_EQ (images.getImage ("Room1_Missing_png"), nullptr);
    // An empty name gives nothing as well.
    EXPECT_EQ (images.getImage ({}), nullptr);
}

TEST_F (FileRegistry, DecodesTheFilesOfAFileRegistryWhenAskedForAndAgainOnceRegisteredAnew)
{
    ImageFileRegistry files;
    const auto tile = writeImage (folder.getChildFile ("Room1/Tile.png"), 10, 10);
    files.addImageFile (tile, 1);
    files.addImageFile (writeSvg (folder.getChildFile ("Room1/Icon.svg"), 10, 10), 1);

    // Looks names up among another registry's files, decoding them through this container.
    const auto first = images.getImage (files, "Room1_Tile_png");
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getLogicalSize(), juce::Point<int> (10, 10));
    EXPECT_TRUE (images.getImage (files, "Room1_Icon_svg")->isVectorImage());
    EXPECT_EQ (images.getImage (files, "Room1_Missing_png"), nullptr);
    EXPECT_EQ (images.getNumImages(), 0);     // apart from the registry's own names

    // A scale added and a file registered anew since are taken at the next look-up.
    files.addImageFile (writeImage (folder.getChildFile ("Room1/Tile@2x.png"), 24, 24), 1);
    juce::Thread::sleep (20);
    files.addImageFile (writeImage (tile, 12, 12), 1);
    const auto second = images.getImage (files, "Room1_Tile_png");
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (second->getLogicalSize(), juce::Point<int> (12, 12));
    auto scale = 2.0f;
    // The 2x file registered after the first look-up is found at the next one.
    EXPECT_EQ (second->getBestImage (scale).getWidth(), 24);

    // A file that does not decode leaves the image it would have replaced; one that never
    // decoded gives nothing.
    ASSERT_TRUE (tile.replaceWithText ("not a picture"));
    files.addImageFile (tile, 1);
    // The undecodable rewrite keeps the last good picture, 12 x 12.
    EXPECT_EQ (images.getImage (files, "Room1_Tile_png")->getLogicalSize(), juce::Point<int> (12, 12));

    const auto broken = tile.getSiblingFile ("Broken.png");
    ASSERT_TRUE (broken.replaceWithText ("not a picture"));
    files.addImageFile (broken, 1);
    // The broken file still counts among the file registry's names: Tile, Icon and Broken.
    EXPECT_EQ (files.getNumImages(), 3);
    EXPECT_EQ (images.getImage (files, "Room1_Broken_png"), nullptr);
}

TEST_F (FileRegistry, DrawsTheImageOfTheDisplaysScale)
{
    images.addImageFile (writeImage (folder.getChildFile ("Room1/Tile.png"), 10, 10, juce::Colours::red), 1);
    images.addImageFile (writeImage (folder.getChildFile ("Room1/Tile@2x.png"), 20, 20, juce::Colours::blue), 1);
    const auto handle = images.getImage ("Room1_Tile_png");

    // At 1.5 the 2x picture (blue) is drawn, the same choice getBestImage makes.
    for (const auto& [scale, colour] : { std::pair (1.0f, juce::Colours::red), std::pair (1.5f, juce::Colours::blue),
                                         std::pair (2.0f, juce::Colours::blue) })
    {
        // The target is rounded up to whole pixels, 15 at 1.5, and its centre pixel is read.
        const auto size = (int) std::ceil (10.0f * scale);
        juce::Image target (juce::Image::ARGB, size, size, true);
        {
            juce::Graphics g (target);
            g.addTransform (juce::AffineTransform::scale (scale));
            handle->drawFrame (g, { 0, 0, 10, 10 });
        }
        EXPECT_EQ (target.getPixelAt (size / 2, size / 2), colour) << scale;
    }
}

TEST (OVImageScales, ChoosesTheFirstScaleAtLeastAsFineAsTheDisplay)
{
    // An OVImage over a scale map and lock owned by the test, so the map can be inspected
    // directly.
    OVImage::ScaleMap scales;
    juce::ReadWriteLock lock;
    OVImage image (scales, lock);

    float scale = 1.0f;
    // With no scale set there is no image and the logical size is zero.
    EXPECT_FALSE (image.getBestImage (scale).isValid());
    EXPECT_EQ (image.getLogicalSize(), juce::Point<int> (0, 0));

    image.setImageForScale (2.0f, juce::Image (juce::Image::ARGB, 21, 13, true));
    scale = 1.0f;
    EXPECT_EQ (image.getBestImage (scale).getWidth(), 21);
    EXPECT_FLOAT_EQ (scale, 2.0f);
    // 21 x 13 at scale 2 gives 10 x 6, truncated.
    EXPECT_EQ (image.getLogicalSize(), juce::Point<int> (10, 6));

    image.setImageForScale (2.0f, juce::Image (juce::Image::ARGB, 40, 26, true));
    // Setting the same scale again replaces its entry, so the map still holds one.
    EXPECT_EQ (scales.size(), 1u);
    EXPECT_EQ (image.getLogicalSize(), juce::Point<int> (20, 13));
}
