/*
 * Checks the picture fixtures: PictureWriter draws each kind at scale 1 or 2 as encoded bytes that
 * decode at the kind's size times the scale and that depend on the seed. ContentTreeWriter, asked
 * for real pictures, puts each room picture next to an @2x twin, and MRImagesContainer registers
 * the pair under one name with the single-scale size as its logical size.
 */
#include "content/ContentFolders.h"
#include "support/TestEnvironment.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/PictureWriter.h"
#include "ui/toolkit/MRImagesContainer.h"

#include <gtest/gtest.h>

using namespace fixtures;

TEST (PictureFixturesTest, EveryKindDecodesAtItsRealSizeAtBothScales)
{
    struct Row { PictureWriter::Kind kind; int width, height; };
    // Sizes at scale 1; scale 2 doubles both sides, e.g. a tile decodes as 336 × 144.
    const Row rows[] { { PictureWriter::Kind::tile, 168, 72 }, { PictureWriter::Kind::preview, 504, 216 },
                       { PictureWriter::Kind::bigImage, 1096, 360 }, { PictureWriter::Kind::news, 522, 160 } };

    for (const auto& row : rows)
    {
        for (const auto scale : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (row.width) + " x " + juce::String (row.height) + " @" + juce::String (scale));
            const auto bytes = PictureWriter::draw (row.kind, 7, scale);
            // loadFrom finds the format from the bytes themselves.
            const auto image = juce::ImageFileFormat::loadFrom (bytes.data(), bytes.size());
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), row.width * scale);
            EXPECT_EQ (image.getHeight(), row.height * scale);

            // Not a flat fill: the corners and the middle differ.
            EXPECT_NE (image.getPixelAt (0, 0), image.getPixelAt (image.getWidth() / 2, image.getHeight() * 3 / 4));
        }

        // The same seed draws the same picture; another seed another one.
        EXPECT_EQ (PictureWriter::draw (row.kind, 7, 1), PictureWriter::draw (row.kind, 7, 1));
        EXPECT_NE (PictureWriter::draw (row.kind, 7, 1), PictureWriter::draw (row.kind, 8, 1));
    }

    // A scale of 3 throws std::invalid_argument instead of drawing.
    EXPECT_THROW (PictureWriter::draw (PictureWriter::Kind::tile, 1, 3), std::invalid_argument);
}

TEST (PictureFixturesTest, AnItemFolderRegistersEachPictureWithItsDoubleScaleTwin)
{
    const auto root = TestEnvironment::makeTemporaryFolder ("pictures");
    ContentTreeWriter::Room room;
    room.id = 5;
    room.realPictures = true;
    // With realPictures the writer puts drawn pictures and their @2x twins into the room's folder,
    // whose path it returns.
    const auto folder = ContentTreeWriter::writeRoom (std::filesystem::path (root.getFullPathName().toStdString()), room);

    EXPECT_TRUE (std::filesystem::exists (folder / "TileImage@2x.jpg"));
    EXPECT_TRUE (std::filesystem::exists (folder / "PreviewImage@2x.jpg"));
    EXPECT_TRUE (std::filesystem::exists (folder / "Stereo@2x.png"));

    MRImagesContainer registry;
    registry.addImagesFromFolder (juce::File (juce::String (folder.string())));
    // Registry names are the folder's name, an underscore, the file's base name, another
    // underscore and its extension, e.g. the folder name followed by _TileImage_jpg.
    const auto prefix = juce::String (folder.filename().string()) + "_";

    struct Row { const char* name; int width, height; };
    for (const auto& row : { Row { "TileImage_jpg", 168, 72 }, Row { "PreviewImage_jpg", 504, 216 }, Row { "Stereo_png", 1096, 360 } })
    {
        SCOPED_TRACE (row.name);
        const auto image = registry.getImage (prefix + row.name);
        ASSERT_NE (image, nullptr);
        // The logical size is the single-scale one, although a double-scale twin was registered
        // too.
        EXPECT_EQ (image->getLogicalSize(), juce::Point<int> (row.width, row.height));

        // The scale is passed so the call can adjust it; asking for 2 returns the @2x picture and
        // leaves it at 2.0.
        auto scale = 2.0f;
        EXPECT_EQ (image->getBestImage (scale).getWidth(), row.width * 2);
        EXPECT_FLOAT_EQ (scale, 2.0f);
    }
}
