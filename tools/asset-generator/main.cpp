// Asset generator: draws the interface's raster artwork at build time.
//
//   vs-asset-generator <EmbeddedResources.txt> <output folder> <regular font file> <bold font file>
//
// Writes <name>.<ext> and <name>@2x.<ext> for every png and jpg line of the resource list, at
// exactly the listed pixel sizes. A 2x file is drawn at twice the logical scale; where its listed
// size is not double the 1x size, the drawing covers the 2x size's own logical area.

#include "asset-generator/ArtworkPainter.h"

#include <iostream>

namespace
{
    // Writes the message to stderr with the tool's prefix and returns 1, so main can exit with
    // `return fail (...)`.
    int fail (const juce::String& message)
    {
        std::cerr << "vs-asset-generator: " << message << std::endl;
        return 1;
    }

    // A null result means the file could not be read or was empty; main treats either case as
    // fatal.
    juce::Typeface::Ptr loadTypeface (const juce::File& file)
    {
        juce::MemoryBlock data;

        if (! file.loadFileAsData (data) || data.isEmpty())
            return nullptr;

        return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    }

    // Parses "WxH", so "120x40" gives 120 and 40. Without an "x" the height text is empty and
    // parses as 0, so the size is rejected, as is any zero or negative dimension.
    bool parseSize (const juce::String& text, int& width, int& height)
    {
        width = text.upToFirstOccurrenceOf ("x", false, false).getIntValue();
        height = text.fromFirstOccurrenceOf ("x", false, false).getIntValue();
        return width > 0 && height > 0;
    }

    bool writeImage (const juce::Image& image, const juce::File& file, bool asJpeg)
    {
        juce::PNGImageFormat png;
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (0.92f);
        // jpg lines are written as JPEG at quality 0.92, everything else as PNG.
        juce::ImageFileFormat& format = asJpeg ? static_cast<juce::ImageFileFormat&> (jpeg) : png;

        // The image goes to a temporary file beside the target, which then replaces the target, so
        // a failed write never leaves a half-written asset.
        juce::TemporaryFile temporary (file);
        {
            // The stream lives in its own scope so it is flushed and closed before the temporary
            // file replaces the target.
            juce::FileOutputStream stream (temporary.getFile());

            if (! stream.openedOk() || ! format.writeImageToStream (image, stream))
                return false;
        }
        return temporary.overwriteTargetFileWithTemporary();
    }
}

int main (int argc, char** argv)
{
    // Exactly four arguments are required: the resource list, the output folder and the two font
    // files.
    if (argc != 5)
        return fail ("usage: vs-asset-generator <resource list> <output folder> <regular font> <bold font>");

    const juce::File manifest (juce::String::fromUTF8 (argv[1]));
    const juce::File output (juce::String::fromUTF8 (argv[2]));
    const auto regular = loadTypeface (juce::File (juce::String::fromUTF8 (argv[3])));
    const auto bold = loadTypeface (juce::File (juce::String::fromUTF8 (argv[4])));

    if (regular == nullptr || bold == nullptr)
        return fail ("cannot load the interface fonts");

    // An existing folder counts as success.
    if (! output.createDirectory())
        return fail ("cannot create " + output.getFullPathName());

    juce::StringArray lines;
    manifest.readLines (lines);

    const ArtworkPainter painter (regular, bold);
    int written = 0;

    for (const auto& line : lines)
    {
        // Fields are split on spaces and tabs with no quote characters; runs of separators leave
        // empty tokens, which are removed next.
        auto fields = juce::StringArray::fromTokens (line, " \t", "");
        fields.removeEmptyStrings();

        // Any line that is not a png or jpg entry is skipped silently.
        if (fields.size() < 2 || ! (fields[0] == "png" || fields[0] == "jpg"))
            continue;

        const auto fileName = fields[1];
        // The base name is what the painter looks up and what the 2x name is built from:
        // "bottomPanel.png" gives "bottomPanel". A name without a dot stays whole.
        const auto baseName = fileName.upToLastOccurrenceOf (".", false, false);
        const bool asJpeg = fields[0] == "jpg";
        int sizes[2][2] {};

        // A png or jpg line must have exactly four fields (type, file, 1x size, 2x size). A
        // malformed line stops the whole run instead of being skipped.
        if (fields.size() != 4 || ! parseSize (fields[2], sizes[0][0], sizes[0][1]) || ! parseSize (fields[3], sizes[1][0], sizes[1][1]))
            return fail ("bad sizes in: " + line);

        for (int variant = 0; variant < 2; ++variant)
        {
            const auto width = sizes[variant][0];
            const auto height = sizes[variant][1];
            const auto scale = variant == 0 ? 1.0f : 2.0f;

            // JPEG has no alpha channel, so jpg images are RGB; both kinds start cleared.
            juce::Image image (asJpeg ? juce::Image::RGB : juce::Image::ARGB, width, height, true);
            {
                // The Graphics lives in an inner scope so its drawing is finished before the image
                // is written.
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));

                // The logical area is the pixel size divided by the scale, so a 240x80 2x entry is
                // painted into 120 x 40 at scale 2. An unknown name ends the run.
                if (! painter.paint (baseName, g, { (float) width / scale, (float) height / scale }))
                    return fail ("no artwork for " + fileName);
            }

            const auto target = output.getChildFile (variant == 0 ? fileName : baseName + "@2x." + fields[0]);

            if (! writeImage (image, target, asJpeg))
                return fail ("cannot write " + target.getFullPathName());

            // Counts files, two per manifest line.
            ++written;
        }
    }

    std::cout << "vs-asset-generator: wrote " << written << " images to " << output.getFullPathName() << std::endl;
    return 0;
}
