/*
 * Exercises ContentImageDecoder: decode turns PNG or JPEG bytes into an image or refuses them with
 * a reason written to its out-parameter, while decodeFile and loadFile first check the file
 * itself. Accepted pictures are compared pixel by pixel with what the framework's own loader makes
 * of the same bytes, refusals are matched by a fragment of their reason, and the side, pixel,
 * memory and file-size limits are probed at their edges. The last test checks that loadFile's
 * refusals reach the log once per file, naming it, while missing files stay silent. Fixture
 * writers build well-formed pictures and HostilePictures supplies crafted ones.
 */
#include "content/ContentImageDecoder.h"

#include "support/RecordingLogger.h"
#include "support/TestEnvironment.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/HostilePictures.h"
#include "tools/fixtures/JpegWriter.h"
#include "tools/fixtures/PictureWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using fixtures::HostilePictures;
using fixtures::JpegWriter;
using fixtures::PictureWriter;

namespace
{
    using Bytes = std::vector<uint8_t>;

    // Copies the block's bytes so the framework's encoders yield the same Bytes type the fixture
    // writers return.
    Bytes bytesOf (const juce::MemoryBlock& block)
    {
        const auto* data = static_cast<const uint8_t*> (block.getData());
        return Bytes (data, data + block.getSize());
    }

    /** A picture of a few colours (one of them half transparent when alpha is asked for), as the
        framework's own writer encodes it. */
    Bytes frameworkPicture (juce::ImageFileFormat&& format, int width, int height, bool alpha)
    {
        // The left half is painted in a second colour; with alpha the image is ARGB and that half
        // is half transparent, so a decoder that drops alpha would differ there.
        juce::Image image (alpha ? juce::Image::ARGB : juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::darkorange);
        g.setColour (juce::Colour ((juce::uint8) 0x80, (juce::uint8) 0x30, (juce::uint8) 0xc0, (juce::uint8) (alpha ? 0x80 : 0xff)));
        g.fillRect (0, 0, width / 2, height);

        juce::MemoryOutputStream out;
        format.writeImageToStream (image, out);
        return bytesOf (out.getMemoryBlock());
    }

    Bytes rgbGradient (int width, int height)
    {
        // The size is computed in size_t before any narrowing; byte i is (i * 7) mod 256, so byte
        // 40 holds 24, a pattern that is never flat and shows swapped channels or shifted rows.
        Bytes rgb ((size_t) width * (size_t) height * 3);
        for (size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = (uint8_t) ((i * 7) % 256);
        return rgb;
    }

    int largestDifference (const juce::Image& a, const juce::Image& b)
    {
        // The largest absolute difference of any channel, alpha included, over all pixels; it
        // walks the first image's size, so callers compare bounds first.
        int largest = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                largest = juce::jmax (largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()));
                largest = juce::jmax (largest, std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()));
            }

        return largest;
    }

    juce::File writeFile (const juce::String& name, const Bytes& bytes)
    {
        // The last test also places its pipe and links in this file's parent folder.
        const auto file = TestEnvironment::makeTemporaryFolder ("decoder").getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        return file;
    }
}

//==================================================================================================
TEST (ContentImageDecoder, AcceptedPicturesDecodeAsTheFrameworksLoaderDecodesThem)
{
    // The framework's loader never returns from the file with the cut text chunk.
    constexpr int noReference = -1;

    // tolerance is the largest channel difference allowed against the framework's decode: 0 for
    // lossless PNG, 3 for JPEG, where two decoders may round differently; noReference skips that
    // comparison.
    struct Case { const char* name; Bytes bytes; int width, height; bool alpha; int tolerance; };
    const Case cases[] = {
        { "PNG, RGB", PictureWriter::encodePng (12, 8, rgbGradient (12, 8)), 12, 8, false, 0 },
        { "PNG, one grey pixel", fixtures::ContentTreeWriter::tinyPng(), 1, 1, false, 0 },
        { "PNG, the framework's, with alpha", frameworkPicture (juce::PNGImageFormat(), 40, 30, true), 40, 30, true, 0 },
        { "PNG, the framework's, opaque", frameworkPicture (juce::PNGImageFormat(), 33, 17, false), 33, 17, false, 0 },
        { "PNG, a tile at double scale", PictureWriter::draw (PictureWriter::Kind::tile, 3, 2), 336, 144, false, 0 },
        { "JPEG, the framework's", frameworkPicture (juce::JPEGImageFormat(), 64, 48, false), 64, 48, false, 3 },
        { "JPEG, baseline", JpegWriter::pattern (24, 16), 24, 16, false, 3 },
        { "JPEG, grey", JpegWriter::pattern (16, 8, true), 16, 8, false, 3 },
        { "JPEG, progressive", JpegWriter::pattern (32, 16, false, true), 32, 16, false, 3 },
        { "PNG whose text chunk after the pixels is cut short", HostilePictures::pngTruncatedText (true), 1, 1, false, noReference },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String whyRefused;
        const auto image = ContentImageDecoder::decode (c.bytes.data(), c.bytes.size(), whyRefused);
        // On success whyRefused must stay empty.
        ASSERT_TRUE (image.isValid()) << whyRefused;
        EXPECT_TRUE (whyRefused.isEmpty());
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (c.width, c.height));
        // An opaque picture comes back as RGB, even a PNG the framework wrote from an RGB image;
        // only pictures with alpha come back ARGB.
        EXPECT_EQ (image.getFormat(), c.alpha ? juce::Image::ARGB : juce::Image::RGB);

        if (c.tolerance == noReference)
            continue;

        const auto reference = juce::ImageFileFormat::loadFrom (c.bytes.data(), c.bytes.size());
        // Equal bounds keep largestDifference inside both images.
        ASSERT_EQ (reference.getBounds(), image.getBounds());
        EXPECT_LE (largestDifference (image, reference), c.tolerance);
    }

    // A flat block comes back in its colour.
    const auto jpeg = JpegWriter::pattern (16, 16);
    // The pixel at (3, 3) of a 16 by 16 pattern must come back near red 200 and green 60, within
    // the same JPEG tolerance of 3.
    juce::String whyRefused;
    const auto image = ContentImageDecoder::decode (jpeg.data(), jpeg.size(), whyRefused);
    const auto colour = image.getPixelAt (3, 3);
    EXPECT_NEAR (colour.getRed(), 200, 3);
    EXPECT_NEAR (colour.getGreen(), 60, 3);
}

TEST (ContentImageDecoder, CraftedAndForeignFilesAreRefusedWithTheirReason)
{
    // Half of a 64 by 64 JPEG and a PNG missing its last 30 bytes both end inside their data, so
    // the decoders stop with an error of their format.
    auto truncatedJpeg = JpegWriter::pattern (64, 64);
    truncatedJpeg.resize (truncatedJpeg.size() / 2);
    auto truncatedPng = PictureWriter::encodePng (12, 8, rgbGradient (12, 8));
    truncatedPng.resize (truncatedPng.size() - 30);
    const std::string text = "not a picture";

    // Each reason is a fragment that must appear in whyRefused: "neither PNG nor JPEG" for an
    // unknown signature, the format's name for an error inside a decoder, or "declares W x H" for
    // a refusal by declared size; a square of maximumSide, 4096 as its reason shows, has no side
    // over the limit yet is refused for its total pixels, and the JPEG at 8 by 4104 is refused for
    // its height.
    struct Case { std::string name; Bytes bytes; const char* reason; };
    std::vector<Case> cases {
        { "empty", {}, "neither PNG nor JPEG" },
        { "text", Bytes (text.begin(), text.end()), "neither PNG nor JPEG" },
        { "PNG signature only", Bytes { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a }, "PNG" },
        { "PNG cut inside its pixels", truncatedPng, "PNG" },
        { "JPEG cut in half", truncatedJpeg, "JPEG" },
        { "PNG wider than the limit", HostilePictures::pngDeclaring (ContentImageDecoder::maximumSide + 1, 1), "PNG" },
        { "PNG with more pixels than the limit", HostilePictures::pngDeclaring (ContentImageDecoder::maximumSide,
                                                                                  ContentImageDecoder::maximumSide), "declares 4096 x 4096" },
        { "JPEG taller than the limit", HostilePictures::jpegDeclaring (8, (uint16_t) ContentImageDecoder::maximumSide + 8), "declares 8 x 4104" },
    };

    // Only crafted pictures named in this map become cases.
    const std::map<std::string, const char*> craftedReasons {
        { "png-huge-dimensions", "PNG" },     // the library's own limit speaks first
        { "png-zero-width", "PNG" },
        { "png-truncated-text-before-pixels", "ends inside a chunk" },
        { "jpeg-huge-dimensions", "declares 65500 x 65500" },
        { "jpeg-many-scans", "JPEG" },
        { "gif-oversized-codes", "neither PNG nor JPEG" },
    };

    for (const auto& [name, bytes] : HostilePictures::all())
        if (const auto reason = craftedReasons.find (name); reason != craftedReasons.end())
            cases.push_back ({ name, bytes, reason->second });

    // The count fails when a crafted picture is added without an entry in the map.
    EXPECT_EQ (cases.size(), 8u + HostilePictures::all().size() - 1);   // all but the one that decodes

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String whyRefused;
        EXPECT_FALSE (ContentImageDecoder::decode (c.bytes.data(), c.bytes.size(), whyRefused).isValid());
        EXPECT_TRUE (whyRefused.contains (c.reason)) << whyRefused;
    }
}

TEST (ContentImageDecoder, LimitsHoldAtTheirEdges)
{
    juce::String whyRefused;

    // The widest picture accepted, and one pixel more.
    const auto widest = PictureWriter::encodeGreyPng (ContentImageDecoder::maximumSide, 1, Bytes ((size_t) ContentImageDecoder::maximumSide, 9));
    // A picture exactly maximumSide wide and one row high decodes; one column more is refused, so
    // the side limit is inclusive.
    EXPECT_EQ (ContentImageDecoder::decode (widest.data(), widest.size(), whyRefused).getWidth(), ContentImageDecoder::maximumSide);
    const auto wider = PictureWriter::encodeGreyPng (ContentImageDecoder::maximumSide + 1, 1, Bytes ((size_t) ContentImageDecoder::maximumSide + 1, 9));
    EXPECT_FALSE (ContentImageDecoder::decode (wider.data(), wider.size(), whyRefused).isValid());

    // A decode that would hold more memory than it may ends with that reason.
    const auto png = PictureWriter::encodePng (256, 256, rgbGradient (256, 256));
    const auto progressive = JpegWriter::pattern (256, 256, false, true);

    // Both 256 by 256 pictures decode under the default memory limit; a fourth argument of 200 *
    // 1024 lowers it until the same bytes are refused with the memory reason, for PNG as for
    // progressive JPEG.
    for (const auto* bytes : { &png, &progressive })
    {
        EXPECT_TRUE (ContentImageDecoder::decode (bytes->data(), bytes->size(), whyRefused).isValid()) << whyRefused;
        EXPECT_FALSE (ContentImageDecoder::decode (bytes->data(), bytes->size(), whyRefused, 200 * 1024).isValid());
        EXPECT_TRUE (whyRefused.contains ("pass the memory limit")) << whyRefused;
    }
}

TEST (ContentImageDecoder, FilesAreReadOnlyWhenRegularAndSmallEnoughAndRefusalsAreLoggedOnce)
{
    RecordingLogger log;
    juce::String whyRefused;

    // PNG bytes under a JPEG name decode: the signature decides.
    const auto named = writeFile ("Tile@2x.jpg", PictureWriter::encodePng (4, 2, rgbGradient (4, 2)));
    // The file decodes to its four-pixel width although its name says JPEG.
    EXPECT_EQ (ContentImageDecoder::loadFile (named).getWidth(), 4);

    const auto folder = named.getParentDirectory();
    const auto missing = folder.getChildFile ("Missing.png");
    // A missing file and a folder give an invalid image, and the log check below shows neither is
    // reported.
    EXPECT_FALSE (ContentImageDecoder::loadFile (missing).isValid());
    EXPECT_FALSE (ContentImageDecoder::loadFile (folder).isValid());
    EXPECT_TRUE (log.getLines().isEmpty());     // a missing picture is no refusal

    // A file larger than the limit is not even read.
    auto large = PictureWriter::encodePng (2, 2, rgbGradient (2, 2));
    // The two by two PNG is padded to one byte past maximumFileBytes; the refusal rests on the
    // file's length alone, whatever follows the picture.
    large.resize ((size_t) ContentImageDecoder::maximumFileBytes + 1);
    const auto largeFile = writeFile ("Large.png", large);
    EXPECT_FALSE (ContentImageDecoder::decodeFile (largeFile, whyRefused).isValid());
    EXPECT_TRUE (whyRefused.contains ("larger than")) << whyRefused;

    // A pipe and a link to an endless device report no size: refused at once, never opened.
    const auto pipe = folder.getChildFile ("Pipe.png");
    // Reading a fifo blocks until a writer appears and /dev/zero never ends, so both must be
    // refused from what the file system reports; an empty regular file gets the same reason.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = folder.getChildFile ("Zero.jpg");
    ASSERT_EQ (::symlink ("/dev/zero", zero.getFullPathName().toRawUTF8()), 0);
    const auto empty = folder.getChildFile ("Empty.png");
    ASSERT_TRUE (empty.create().wasOk());

    for (const auto& file : { pipe, zero, empty })
    {
        SCOPED_TRACE (file.getFileName());
        EXPECT_FALSE (ContentImageDecoder::decodeFile (file, whyRefused).isValid());
        EXPECT_TRUE (whyRefused.contains ("empty or no regular file")) << whyRefused;
    }

    // One line per refused file, naming it and the reason.
    log.clear();
    // Each loadFile refusal adds one line: the crafted JPEG's line names its path and declared
    // size, and the pipe, refused again, adds the second line naming its path.
    const auto crafted = writeFile ("Crafted.jpg", HostilePictures::jpegDeclaring (65500, 65500));
    EXPECT_FALSE (ContentImageDecoder::loadFile (crafted).isValid());
    EXPECT_FALSE (ContentImageDecoder::loadFile (pipe).isValid());
    const auto lines = log.getLines();
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (lines[0].contains (crafted.getFullPathName()) && lines[0].contains ("65500 x 65500")) << lines[0];
    EXPECT_TRUE (lines[1].contains (pipe.getFullPathName())) << lines[1];
}
