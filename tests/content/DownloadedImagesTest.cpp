#include "content/DownloadedImages.h"

#include "support/TestEnvironment.h"
#include "support/TestImageFiles.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
    using TestImageFiles::writeImage;

    juce::Point<int> pixelSize (const juce::File& file)
    {
        const auto image = juce::ImageFileFormat::loadFrom (file);
        return { image.getWidth(), image.getHeight() };
    }

    struct DownloadedImageFiles : public ::testing::Test
    {
        juce::File folder = TestEnvironment::makeTemporaryFolder ("images");
    };
}

TEST_F (DownloadedImageFiles, DownloadedTwoTimesImageGetsItsPlainCopyBeside)
{
    auto file = writeImage (folder.getChildFile ("Room9/TileImage.jpg"), 200, 100);
    ASSERT_TRUE (DownloadedImages::moveToScaledVariant (file, 2.0f));
    EXPECT_EQ (file.getFileName(), "TileImage@2x.jpg");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("Room9/TileImage.jpg").exists());

    juce::String plainName;
    ASSERT_TRUE (DownloadedImages::writePlainVariant (file, plainName));
    EXPECT_EQ (plainName, "TileImage.jpg");
    EXPECT_EQ (pixelSize (folder.getChildFile ("Room9/TileImage.jpg")), juce::Point<int> (100, 50));

    // A second download replaces the plain copy.
    writeImage (file, 60, 40);
    ASSERT_TRUE (DownloadedImages::writePlainVariant (file, plainName));
    EXPECT_EQ (pixelSize (folder.getChildFile ("Room9/TileImage.jpg")), juce::Point<int> (30, 20));
}

TEST_F (DownloadedImageFiles, DownloadedImageEdgeCases)
{
    auto plain = writeImage (folder.getChildFile ("Tile.png"), 8, 8);
    juce::String name;
    EXPECT_TRUE (DownloadedImages::writePlainVariant (plain, name));
    EXPECT_EQ (name, "Tile.png");

    // The plain copy keeps the name the file had, spaces and dots included: the description
    // names it so. Only a marker without "@" falls back on the registry's base name; a name
    // without a marker ("x" before the extension included) is its own plain variant.
    const std::pair<const char*, const char*> names[] {
        { "Tile Image@2x.jpg", "Tile Image.jpg" }, { "Tile.v2@2x.jpg", "Tile.v2.jpg" },
        { "Tile@Home@2x.png", "Tile@Home.png" }, { "Shot@3x.png", "Shot.png" }, { "Poster2x.png", "Poster.png" },
        { "Max@2x.jpg", "Max.jpg" }, { "Studio Complex.jpg", "Studio Complex.jpg" }, { "Box.PNG", "Box.PNG" },
        { "Tile Image.png", "Tile Image.png" },
    };

    for (const auto& [downloaded, expected] : names)
    {
        auto file = writeImage (folder.getChildFile ("named").getChildFile (downloaded), 8, 8);
        EXPECT_TRUE (DownloadedImages::writePlainVariant (file, name)) << downloaded;
        EXPECT_EQ (name, expected);
        EXPECT_TRUE (folder.getChildFile ("named").getChildFile (expected).existsAsFile()) << expected;
    }

    EXPECT_FALSE (folder.getChildFile ("named/Tile_Image.jpg").exists());

    auto broken = folder.getChildFile ("Broken@2x.png");
    broken.replaceWithText ("not a picture");
    EXPECT_FALSE (DownloadedImages::writePlainVariant (broken, name));
    EXPECT_FALSE (DownloadedImages::writePlainVariant (folder.getChildFile ("Missing@2x.png"), name));

    auto one = writeImage (folder.getChildFile ("One.png"), 4, 4);
    ASSERT_TRUE (DownloadedImages::moveToScaledVariant (one, 1.0f));
    EXPECT_EQ (one.getFileName(), "One@.png");

    auto missing = folder.getChildFile ("Gone.png");
    EXPECT_FALSE (DownloadedImages::moveToScaledVariant (missing, 2.0f));
    EXPECT_EQ (missing.getFileName(), "Gone.png");
}
