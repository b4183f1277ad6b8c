#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

struct ImageFileHeader;

/** The pixels of a PNG or JPEG picture (an embedded resource or an image file), decoded when they
    are first read (drawn, copied or written) rather than when the image is registered: size and
    format come from the file's header. Images over the same picture share one decoding, which
    goes with the last of them or when releaseDecodedPixels is called. */
class LazyImagePixels : public juce::ImagePixelData
{
public:
    /** An image over the named resource's bytes; an invalid image when the resource is missing or
        its header is no readable PNG or JPEG header. */
    static juce::Image fromEmbeddedResource (const juce::String& resourceName);

    /** An image over the file as it is now; an invalid image when the file cannot be read, its
        header is no readable PNG or JPEG header, or the checking decoder refuses its declared size
        or its structure (files come from outside the program). */
    static juce::Image fromFile (const juce::File& file);

    /** Decodes the image's picture now if it is one of these and not decoded yet (waiting for a
        decoding of it under way on another thread); does nothing for any other image. Any thread:
        a picture is decoded by one thread at a time, outside the lock that the others take. */
    static void decodeNow (const juce::Image& image);

    /** Lets go of every decoding in the process, after waiting for those under way on other
        threads: the next read of an image decodes it again. Message thread, while no view is
        drawing; the editor calls it when its last window closes. */
    static void releaseDecodedPixels();

    /** Whether the image's pixels are there without a decoding: true unless it is one of these
        images and its picture is not decoded at the moment. */
    static bool isDecoded (const juce::Image& image);

    /** The number of pictures of the process whose pixels are decoded at the moment. */
    static int countDecodedImages();

    ~LazyImagePixels() override;

    //==============================================================================================
    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override;
    Ptr clone() override;
    std::unique_ptr<juce::ImageType> createType() const override;
    void initialiseBitmapData (juce::Image::BitmapData&, int x, int y, juce::Image::BitmapData::ReadWriteMode) override;

private:
    LazyImagePixels (const juce::String& key, const char* data, int size, const juce::File& file, const ImageFileHeader& header);

    /** The decoded image, shared with the other images of the picture; decodes on first use, or
        waits for the thread that decodes it. */
    juce::Image& decoded();
    juce::Image decode() const;

    const juce::String key;         // the picture's name among the shared decodings
    const char* const data;         // an embedded resource's bytes, else null
    const int size;
    const juce::File file;          // an image file's path, else empty

    std::shared_ptr<juce::Image> pixels;    // guarded by the shared decodings' lock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LazyImagePixels)
};
