#include "content/DownloadedImages.h"

#include "support/FileSizeLimit.h"
#include "support/TestEnvironment.h"
#include "support/TestImageFiles.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace
{
    using TestImageFiles::writeImage;

    juce::Point<int> pixelSize (const juce::File& file)
    {
        const auto image = juce::ImageFileFormat::loadFrom (file);
        return { image.getWidth(), image.getHeight() };
    }

    /** A PNG picture of noise (which hardly compresses) from the seed. */
    juce::File writeNoise (const juce::File& file, int size, juce::int64 seed)
    {
        juce::Image image (juce::Image::RGB, size, size, true);
        juce::Random random (seed);

        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));

        juce::MemoryOutputStream encoded;
        juce::PNGImageFormat().writeImageToStream (image, encoded);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (encoded.getData(), encoded.getDataSize());
        return file;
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

// The disk fills while a picture's plain copy is written over the one of an earlier download: the
// earlier copy stays whole, nothing half-written is left beside it, and the failure names the
// file and the system's reason.
TEST_F (DownloadedImageFiles, APlainCopyTheDiskCannotTakeWholeLeavesTheEarlierOneWhole)
{
    const auto file = writeNoise (folder.getChildFile ("Room9/Tile@2x.png"), 256, 1);
    const auto plain = folder.getChildFile ("Room9/Tile.png");
    juce::String name, failure;
    ASSERT_TRUE (DownloadedImages::writePlainVariant (file, name, &failure)) << failure;
    ASSERT_GT (plain.getSize(), 16 * 1024);

    juce::MemoryBlock before;
    ASSERT_TRUE (plain.loadFileAsData (before));
    writeNoise (file, 256, 2);

    bool written = true;
    {
        const FileSizeLimit diskFull (8 * 1024);
        written = DownloadedImages::writePlainVariant (file, name, &failure);
    }

    EXPECT_FALSE (written);
    EXPECT_EQ (failure, "Could not write the file " + plain.getFullPathName() + ": " + juce::String (std::strerror (EFBIG)));

    juce::MemoryBlock after;
    ASSERT_TRUE (plain.loadFileAsData (after));
    EXPECT_EQ (after, before);
    EXPECT_EQ (folder.getChildFile ("Room9").findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 2);

    // With room again, the new copy takes its place.
    EXPECT_TRUE (DownloadedImages::writePlainVariant (file, name, &failure)) << failure;
    ASSERT_TRUE (plain.loadFileAsData (after));
    EXPECT_NE (after, before);
}
