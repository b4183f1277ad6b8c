/*
 * Draws a room's pictures as PNG bytes from its model. paint makes an image at the requested pixel
 * scale and draws through a scale transform, so every layout figure below is in points of the
 * scale-1 size. It fills a vertical gradient, then picks a layout by kind and hands parts of the
 * picture to drawPlan (walls, loudspeaker marks with lines toward the listener, listener dot) and
 * drawFigures (title and three figure lines). writeBothScales calls paint at scales 1 and 2 and
 * writes both files.
 */
#include "content-factory/RoomPlanPainter.h"

#include "tools/fixtures/ContentTreeWriter.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace factory
{
    namespace
    {
        // Fixed palette as ARGB values, shared by the helpers and by every kind of picture.
        const juce::Colour backgroundTop (0xff262c34), backgroundBottom (0xff14171b), wall (0xffd8dde3),
                           floorColour (0xff343c46), accent (0xfff2a33a), listenerColour (0xff6cc3e0),
                           textColour (0xffe8ecf0), dimTextColour (0xffa9b2bc);

        // Renders the image as PNG into a memory stream, then copies the stream's bytes into the
        // returned vector.
        std::vector<uint8_t> encode (const juce::Image& image)
        {
            juce::MemoryOutputStream stream;
            juce::PNGImageFormat().writeImageToStream (image, stream);
            const auto* data = static_cast<const uint8_t*> (stream.getData());
            return { data, data + stream.getDataSize() };
        }

        // Builds the mark around the origin: a rounded box spanning y from -0.5 to +0.3 of the
        // size, with a circle inside it. Rotating before translating turns the mark about its own
        // centre, so its -y side faces wherever the facing angle points.
        void drawLoudspeaker (juce::Graphics& g, juce::Point<float> centre, float size, float facing)
        {
            juce::Path box;
            box.addRoundedRectangle (-size * 0.5f, -size * 0.5f, size, size * 0.8f, size * 0.12f);
            box.addEllipse (-size * 0.22f, -size * 0.3f, size * 0.44f, size * 0.44f);
            // Even-odd filling makes the circle a hole in the box rather than a second filled
            // area.
            box.setUsingNonZeroWinding (false);
            g.setColour (accent);
            g.fillPath (box, juce::AffineTransform::rotation (facing).translated (centre));
        }

        /** The plan as large as fits the area: x (the listener's front) to the right, y (left) up. */
        void drawPlan (juce::Graphics& g, const ShoeboxRoomModel& model, juce::Rectangle<float> area)
        {
            const auto& spec = model.specification();
            // Uses the smaller of the two points-per-metre ratios so the whole floor fits. For
            // example, a 200 × 100 area and an 8 × 5 m room give min (25, 20) = 20, so the plan is
            // 160 × 100 and is centred in the area.
            const float scale = std::min (area.getWidth() / (float) spec.size[0], area.getHeight() / (float) spec.size[1]);
            const auto plan = juce::Rectangle<float> ((float) spec.size[0] * scale, (float) spec.size[1] * scale).withCentre (area.getCentre());
            const auto toPicture = [&] (double x, double y)
            {
                // Picture y grows downward, so room y is measured up from the plan's bottom edge.
                return juce::Point<float> (plan.getX() + (float) x * scale, plan.getBottom() - (float) y * scale);
            };
            // Wall stroke is 2.5 % of the plan's height, but never thinner than 1.5 points in
            // small pictures.
            const float line = std::max (1.5f, plan.getHeight() * 0.025f);
            g.setColour (floorColour);
            g.fillRect (plan);
            g.setColour (wall);
            g.drawRect (plan, line);

            // Loudspeakers and listener keep a readable size in the largest rooms.
            const auto listener = toPicture (spec.listener[0], spec.listener[1]);
            // The mark is the larger of 0.3 of the loudspeaker distance and 9 % of the plan
            // height, held between 6 points and 16 % of the height. For a 100-point plan at 20
            // points per metre with a 2 m distance, that gives max (12, 9) = 12.
            const float mark = std::clamp (std::max ((float) spec.loudspeakerDistance * scale * 0.3f, plan.getHeight() * 0.09f),
                                           6.0f, plan.getHeight() * 0.16f);
            for (int input = 0; input < 2; ++input)
            {
                const auto position = model.loudspeakerPosition (input);
                const auto speaker = toPicture (position[0], position[1]);
                g.setColour (accent.withAlpha (0.45f));
                // The line to the listener is drawn before the mark so that the mark covers its
                // end.
                g.drawLine ({ speaker, listener }, std::max (1.0f, line * 0.6f));
                // With picture y pointing down, a listener straight above gives 0 and one straight
                // to the right gives π/2, so the rotation turns the mark's -y side toward the
                // listener.
                drawLoudspeaker (g, speaker, mark, (float) std::atan2 (listener.x - speaker.x, speaker.y - listener.y));
            }
            g.setColour (listenerColour);
            // The listener dot is 0.8 of the mark's size, so it stays in proportion with the
            // loudspeakers.
            g.fillEllipse (juce::Rectangle<float> (mark * 0.8f, mark * 0.8f).withCentre (listener));
        }

        /** The room's name and its figures, one to a line, from the top of the area. */
        void drawFigures (juce::Graphics& g, const ShoeboxRoomModel& model, const std::string& title,
                          juce::Rectangle<float> area, float titleSize, float textSize)
        {
            const auto& spec = model.specification();
            g.setColour (textColour);
            g.setFont (juce::Font (titleSize, juce::Font::bold));
            // removeFromTop shrinks the area as it goes, so each following line starts below the
            // previous one. The title row is 1.5 times the title size high.
            g.drawText (title, area.removeFromTop (titleSize * 1.5f), juce::Justification::centredLeft);
            const juce::String lines[] {
                // The integer argument of juce::String sets the number of decimal places, so these
                // figures are rounded to tenths and the reverberation time below to hundredths.
                juce::String (spec.size[0], 1) + " x " + juce::String (spec.size[1], 1) + " x " + juce::String (spec.size[2], 1) + " m",
                "Reverberation " + juce::String (model.reverberationTime (3), 2) + " s at 1 kHz",
                "Listener " + juce::String (spec.loudspeakerDistance, 1) + " m from the pair"
            };
            g.setColour (dimTextColour);
            g.setFont (juce::Font (textSize));
            for (const auto& text : lines)
                g.drawText (text, area.removeFromTop (textSize * 1.45f), juce::Justification::centredLeft);
        }
    }

    // The image is created cleared and is size × scale pixels. All drawing goes through the scale
    // transform, so scales 1 and 2 share one layout and differ only in resolution.
    std::vector<uint8_t> RoomPlanPainter::paint (const ShoeboxRoomModel& model, const std::string& title, Kind kind, int scale)
    {
        const auto size = fixtures::PictureWriter::sizeOf (kind);
        juce::Image image (juce::Image::ARGB, size.width * scale, size.height * scale, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        const auto bounds = juce::Rectangle<float> ((float) size.width, (float) size.height);
        g.setGradientFill (juce::ColourGradient::vertical (backgroundTop, 0.0f, backgroundBottom, bounds.getHeight()));
        g.fillRect (bounds);

        switch (kind)
        {
            case Kind::tile:
                // The grid writes the name over the lowest 16 points.
                drawPlan (g, model, bounds.withTrimmedBottom (16.0f).reduced (6.0f, 5.0f));
                break;
            case Kind::preview:
            {
                auto area = bounds.reduced (18.0f);
                // The plan takes the left 52 % inside an 18-point margin. The figures get the
                // rest, less a 22-point gap, as a block 100 points high centred vertically.
                drawPlan (g, model, area.removeFromLeft (area.getWidth() * 0.52f));
                drawFigures (g, model, title, area.withTrimmedLeft (22.0f).withSizeKeepingCentre (area.getWidth() - 22.0f, 100.0f), 22.0f, 14.0f);
                break;
            }
            case Kind::bigImage:
            case Kind::news:
            {
                // The room view puts the name plate in the middle, a little above the centre,
                // and its playback-system bar over the lowest 46 points.
                auto area = bounds.withTrimmedBottom (46.0f).reduced (36.0f, 24.0f);
                // The plan takes the right 30 % of the area. The figures sit in a 290-point-wide,
                // 115-point-high block at the left edge, centred vertically, which keeps both away
                // from the middle.
                drawPlan (g, model, area.removeFromRight (area.getWidth() * 0.3f));
                drawFigures (g, model, title, area.removeFromLeft (290.0f).withSizeKeepingCentre (290.0f, 115.0f), 26.0f, 17.0f);
                break;
            }
        }
        return encode (image);
    }

    void RoomPlanPainter::writeBothScales (const std::filesystem::path& file, const ShoeboxRoomModel& model,
                                           const std::string& title, Kind kind)
    {
        fixtures::ContentTreeWriter::writeBytes (file, paint (model, title, kind, 1));
        // Both scales are painted from the same arguments. The second file's name comes from
        // PictureWriter::doubleScaleFile.
        fixtures::ContentTreeWriter::writeBytes (fixtures::PictureWriter::doubleScaleFile (file), paint (model, title, kind, 2));
    }
}
