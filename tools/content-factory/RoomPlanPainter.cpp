#include "content-factory/RoomPlanPainter.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

namespace factory
{
    namespace
    {
        const juce::Colour background (0xff1b1f24), wall (0xffd8dde3), floorColour (0xff2a3038),
                           accent (0xfff2a33a), listenerColour (0xff6cc3e0), textColour (0xffe8ecf0);

        std::vector<uint8_t> encode (const juce::Image& image)
        {
            juce::MemoryOutputStream stream;
            juce::PNGImageFormat().writeImageToStream (image, stream);
            const auto* data = static_cast<const uint8_t*> (stream.getData());
            return { data, data + stream.getDataSize() };
        }

        void drawLoudspeaker (juce::Graphics& g, juce::Point<float> centre, float size, float facing)
        {
            juce::Path box;
            box.addRoundedRectangle (-size * 0.5f, -size * 0.5f, size, size * 0.8f, size * 0.12f);
            box.addEllipse (-size * 0.22f, -size * 0.3f, size * 0.44f, size * 0.44f);
            box.setUsingNonZeroWinding (false);
            g.setColour (accent);
            g.fillPath (box, juce::AffineTransform::rotation (facing).translated (centre));
        }
    }

    std::vector<uint8_t> RoomPlanPainter::paintPlan (const ShoeboxRoomModel& model, const std::string& title, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (background);

        const auto& spec = model.specification();
        const float textHeight = (float) height * 0.16f;
        auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced ((float) height * 0.06f);
        auto caption = area.removeFromBottom (textHeight);

        // Plan: x (the listener's front) points up the picture, y (left) to the left.
        const float scale = std::min (area.getWidth() / (float) spec.size[1], area.getHeight() / (float) spec.size[0]);
        const auto plan = juce::Rectangle<float> ((float) spec.size[1] * scale, (float) spec.size[0] * scale).withCentre (area.getCentre());
        const auto toPicture = [&] (double x, double y)
        {
            return juce::Point<float> (plan.getRight() - (float) y * scale, plan.getBottom() - (float) x * scale);
        };
        g.setColour (floorColour);
        g.fillRect (plan);
        g.setColour (wall);
        g.drawRect (plan, std::max (1.5f, (float) height * 0.012f));

        const auto listener = toPicture (spec.listener[0], spec.listener[1]);
        const float mark = std::max (6.0f, (float) height * 0.05f);
        for (int input = 0; input < 2; ++input)
        {
            const auto position = model.loudspeakerPosition (input);
            const auto speaker = toPicture (position[0], position[1]);
            g.setColour (accent.withAlpha (0.35f));
            g.drawLine ({ speaker, listener }, 1.0f);
            drawLoudspeaker (g, speaker, mark, (float) std::atan2 (listener.x - speaker.x, speaker.y - listener.y));
        }
        g.setColour (listenerColour);
        g.fillEllipse (juce::Rectangle<float> (mark, mark).withCentre (listener));

        g.setColour (textColour);
        g.setFont (juce::Font (textHeight * 0.55f, juce::Font::bold));
        g.drawText (title, caption.removeFromLeft (caption.getWidth() * 0.4f), juce::Justification::centredLeft);
        g.setFont (juce::Font (textHeight * 0.32f));
        const auto figures = juce::String (spec.size[0], 1) + " x " + juce::String (spec.size[1], 1) + " x "
                           + juce::String (spec.size[2], 1) + " m, T " + juce::String (model.reverberationTime (3), 2) + " s";
        g.drawText (figures, caption, juce::Justification::centredRight);
        return encode (image);
    }

    std::vector<uint8_t> RoomPlanPainter::paintStereoPair (int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (background);
        const auto listener = juce::Point<float> ((float) width * 0.5f, (float) height * 0.78f);
        const float radius = (float) height * 0.6f;
        const float mark = (float) height * 0.18f;
        for (const float degrees : { 30.0f, -30.0f })
        {
            const float angle = juce::degreesToRadians (degrees);
            const auto speaker = listener + juce::Point<float> (-radius * std::sin (angle), -radius * std::cos (angle));
            g.setColour (accent.withAlpha (0.35f));
            g.drawLine ({ speaker, listener }, 1.0f);
            drawLoudspeaker (g, speaker, mark, -angle);
        }
        g.setColour (listenerColour);
        g.fillEllipse (juce::Rectangle<float> (mark * 0.8f, mark * 0.8f).withCentre (listener));
        return encode (image);
    }
}
