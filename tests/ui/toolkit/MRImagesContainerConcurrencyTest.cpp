/*
 * Stress test for MRImagesContainer under concurrent use. Two threads register folders of raster
 * and SVG pictures and keep replacing the two-times image of one shared handle. Meanwhile the main
 * thread looks names up, draws the pictures it finds, asks the shared handle for its best image
 * and counts entries. At the end the registry must hold 12 x 2 names from the item runs, 2 x 12 x
 * 2 from the whole-folder runs and the shared one, 73 in all, so every registration from both
 * threads landed and duplicate names collapsed.
 */
#include "ui/toolkit/MRImagesContainer.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    // Writes a fully transparent PNG of the given size, creating its folder first.
    void writePng (const juce::File& file, int width, int height)
    {
        file.getParentDirectory().createDirectory();
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }
}

// The content library registers item pictures on its loader and installer threads while the
// views look them up and draw them on the message thread.
TEST (MRImagesContainerConcurrency, RegistrationsOnTwoThreadsWhileLookingUpAndDrawing)
{
    const auto root = TestEnvironment::makeTemporaryFolder ("concurrent");
    constexpr int itemsPerThread = 12;

    for (int writer = 0; writer < 2; ++writer)
        for (int item = 0; item < itemsPerThread; ++item)
        {
            const auto folder = root.getChildFile ("Loader" + juce::String (writer)).getChildFile ("Room" + juce::String (item));
            writePng (folder.getChildFile ("Tile.png"), 12, 8);
            // The @2x file is twice the plain one, so the joined picture keeps a logical size of
            // 12 x 8, which the look-ups check.
            writePng (folder.getChildFile ("Tile@2x.png"), 24, 16);
            folder.getChildFile ("Icon.svg").replaceWithText ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\" viewBox=\"0 0 4 4\"><rect width=\"4\" height=\"4\"/></svg>");
        }

    MRImagesContainer images { juce::StringArray() };
    images.setBypassImageCache (true);

    // One name that every thread touches: a handle held across all registrations.
    writePng (root.getChildFile ("Shared/Room/Tile.png"), 12, 8);
    images.addImagesFromFolder (root.getChildFile ("Shared/Room"));
    // Taken before the threads start; both threads then write this handle while the main thread
    // reads it.
    const auto shared = images.getImage ("Room_Tile_png");
    ASSERT_NE (shared, nullptr);

    std::atomic<int> running { 2 };
    std::vector<std::thread> writers;

    for (int writer = 0; writer < 2; ++writer)
        writers.emplace_back ([&, writer]
        {
            const auto loaderFolder = root.getChildFile ("Loader" + juce::String (writer));

            for (int item = 0; item < itemsPerThread; ++item)
            {
                images.addImagesFromFolder (loaderFolder.getChildFile ("Room" + juce::String (item)));
                shared->setImageForScale (2.0f, juce::Image (juce::Image::ARGB, 24, 16, true));
            }

            images.addImagesFromFolder (loaderFolder);
            // Decremented after the thread's last registration, so the loop below runs until both
            // threads are done.
            --running;
        });

    juce::Image canvas (juce::Image::ARGB, 24, 16, true);
    int lookUps = 0;

    // Runs at least 100 rounds even if both writers finish early, so look-ups overlap the
    // registrations.
    while (running > 0 || lookUps < 100)
    {
        for (int item = 0; item < itemsPerThread; ++item)
        {
            // A name may not be registered yet; only pictures that are found get checked and
            // drawn.
            if (const auto image = images.getImage ("Room" + juce::String (item) + "_Tile_png"))
            {
                EXPECT_EQ (image->getLogicalSize(), juce::Point<int> (12, 8));
                juce::Graphics g (canvas);
                image->drawFrame (g, { 0, 0, 12, 8 });
            }

            if (const auto icon = images.getImage ("Room" + juce::String (item) + "_Icon_svg"))
                EXPECT_TRUE (icon->isVectorImage());
        }

        float scale = 2.0f;
        EXPECT_TRUE (shared->getBestImage (scale).isValid());
        images.getNumImages();
        ++lookUps;
    }

    // Joined before the final count so every registration has finished.
    for (auto& thread : writers)
        thread.join();

    // "RoomN_Tile_png" and "RoomN_Icon_svg" from the item runs (the same names on both threads),
    // "LoaderW_RoomN_..." from each thread's whole-folder run, and the shared picture.
    EXPECT_EQ (images.getNumImages(), itemsPerThread * 2 + 2 * itemsPerThread * 2 + 1);
}
