#include "ui/toolkit/PictureDecoderThread.h"

#include "ui/toolkit/EmbeddedResources.h"
#include "ui/toolkit/LazyImagePixels.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    /** The framework loader's decoding of an embedded resource. */
    juce::Image eagerPicture (const char* resourceName)
    {
        int size = 0;
        const auto* data = EmbeddedResources::getEmbeddedResource (resourceName, size);
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
            return false;

        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (first.getLinePointer (y), second.getLinePointer (y), (size_t) (a.getWidth() * first.pixelStride)) != 0)
                return false;

        return true;
    }

    const char* const largePictures[] { "bottomPanel_png", "Image_12x_png", "Image_22x_png", "Settings_background_png" };
}

TEST (PictureDecoderThread, DecodesAheadWhatADrawingThenFindsOrWaitsForAndEachPictureOnce)
{
    LazyImagePixels::releaseDecodedPixels();
    std::vector<juce::Image> pictures;

    for (const auto* name : largePictures)
        pictures.push_back (LazyImagePixels::fromEmbeddedResource (name));

    // Read on this thread from the last while the other decodes them from the first: each picture
    // is decoded once, by one thread or the other, and is what the framework's loader gives.
    PictureDecoderThread thread;
    for (const auto& picture : pictures)
        thread.decodeAhead (picture);

    for (auto i = pictures.size(); i-- > 0;)
    {
        SCOPED_TRACE (largePictures[i]);
        EXPECT_TRUE (samePixels (pictures[i], eagerPicture (largePictures[i])));
    }

    EXPECT_EQ (LazyImagePixels::countDecodedImages(), (int) pictures.size());

    // Images that are no pictures decoded when drawn cost nothing; the thread, which ends when it
    // runs out of work, starts again for more.
    thread.decodeAhead (juce::Image (juce::Image::RGB, 4, 4, true));
    LazyImagePixels::releaseDecodedPixels();
    EXPECT_FALSE (LazyImagePixels::isDecoded (pictures[0]));
    thread.decodeAhead (pictures[0]);

    while (! LazyImagePixels::isDecoded (pictures[0]))
        juce::Thread::sleep (1);

    EXPECT_EQ (LazyImagePixels::countDecodedImages(), 1);
    LazyImagePixels::releaseDecodedPixels();
}

TEST (PictureDecoderThread, StoppingDropsWhatIsQueuedWaitsForThePictureUnderWayAndLetsGoOfTheImages)
{
    LazyImagePixels::releaseDecodedPixels();
    PictureDecoderThread thread;

    // The thread holds the images it was given; no one else does.
    for (int round = 0; round < 3; ++round)
        for (const auto* name : largePictures)
            thread.decodeAhead (LazyImagePixels::fromEmbeddedResource (name));

    thread.stop();

    // The thread has ended and let go of every image, decoded or not, with their pixels; nothing
    // is taken any more.
    EXPECT_EQ (LazyImagePixels::countDecodedImages(), 0);
    const auto picture = LazyImagePixels::fromEmbeddedResource (largePictures[0]);
    thread.decodeAhead (picture);
    EXPECT_FALSE (LazyImagePixels::isDecoded (picture));
}
