/*
 * Turns linear peaks and clip flags into two image bars, two peak-hold lines and two clip LEDs.
 * setup must come first: it stores the images and offsets, places the scale child and samples ten
 * hold colours from the bar image. Each setLevels converts the peaks to decibels, advances the
 * level fall and the hold timer and fall by the elapsed time, and recomputes both proportions. It
 * moves the bar children and repaints only when a clip flag changed or a value moved over 0.5 dB
 * since last painted. The bars are children showing the bar image, while paint draws backgrounds,
 * LEDs and hold lines itself.
 */
#include "ui/toolkit/OVStereoMeter.h"

#include <cmath>

OVStereoMeter::OVStereoMeter()
{
    for (auto* child : { &leftBar, &rightBar, &scale })
    {
        addAndMakeVisible (child);
        // The children ignore the mouse so presses reach mouseDown and onClick here.
        child->setInterceptsMouseClicks (false, false);
    }
}

void OVStereoMeter::setup (juce::Rectangle<int> bounds, std::shared_ptr<OVImage> background, std::shared_ptr<OVImage> image,
                           std::shared_ptr<OVImage> peakBackgroundImage, std::shared_ptr<OVImage> peakLedImage,
                           std::shared_ptr<OVImage> scaleImage, juce::Point<int> meterOffsetToUse, juce::Point<int> peakOffsetToUse)
{
    setBounds (bounds);
    meterBackground = std::move (background);
    meterImage = std::move (image);
    peakBackground = std::move (peakBackgroundImage);
    peakLed = std::move (peakLedImage);
    meterOffset = meterOffsetToUse;
    peakOffset = peakOffsetToUse;

    leftBar.setBackgroundImage (meterImage);
    rightBar.setBackgroundImage (meterImage);
    scale.setBackgroundImage (scaleImage);

    if (scaleImage != nullptr)
    {
        const auto width = juce::roundToInt (scaleImage->getWidth()), height = juce::roundToInt (scaleImage->getHeight());
        // The scale is centred horizontally and starts at the meter's vertical offset.
        scale.setBounds (getWidth() / 2 - width / 2, meterOffset.y, width, height);
    }

    const auto meterHeight = meterImage != nullptr ? juce::roundToInt (meterImage->getHeight()) : 0;
    // The bar image is split into ten equal tenths; jmax keeps the divisor used in paint above
    // zero when the image is missing or shorter than ten pixels.
    segmentHeight = juce::jmax (1, meterHeight / 10);

    // The hold colours: the bar image's pixel at x 5 at the top of each tenth, at scale 1.0.
    float imageScale = 1.0f;
    const auto pixels = meterImage != nullptr ? meterImage->getBestImage (imageScale) : juce::Image();
    for (int i = 0; i < 10; ++i)
    {
        // Logical coordinates are multiplied by the scale of the image actually returned, so a 2.0
        // image is sampled at (10, 2 * i * segmentHeight).
        const auto x = (int) (5.0f * imageScale), y = (int) ((float) (i * segmentHeight) * imageScale);
        // No image, or a point outside it, gives a default colour.
        segmentColours[(size_t) i] = pixels.isValid() && x < pixels.getWidth() && y < pixels.getHeight()
                                         ? pixels.getPixelAt (x, y) : juce::Colour();
    }

    placeBars();
    repaint();
}

void OVStereoMeter::setTopLevel (float decibels)
{
    topLevel = decibels;
}

float OVStereoMeter::toDecibels (float linearPeak)
{
    // A peak that is not a number counts as silence; an infinite one as the ceiling.
    const auto linear = std::isnan (linearPeak) ? 0.0f : juce::jmin (std::abs (linearPeak), peakCeiling);
    // The tiny offset keeps log10 away from zero, which lies far below the floor.
    return 20.0f * std::log10 (linear + 1.0e-18f);
}

float OVStereoMeter::scaleProportion (float decibels) const
{
    // Example with the -66 dB floor: -51 dB is halfway from -66 to -36, giving 0.5 * 5/18, about
    // 0.139.
    if (decibels <= -36.0f)
        return (decibels - floor) / (-36.0f - floor) * 0.2777778f;

    // Above -36 dB the other 13/18 spans up to topLevel: with topLevel 0, -18 dB gives 0.5 * 13/18
    // + 5/18, about 0.639.
    return (decibels + 36.0f) / (topLevel + 36.0f) * 0.7222222f + 0.2777778f;
}

//==================================================================================================
void OVStereoMeter::setLevels (const float& left, const float& right, juce::int64 elapsedMilliseconds, bool clipLeft, bool clipRight)
{
    // A negative elapsed time counts as zero, so the falls below never run upward.
    const auto elapsed = juce::jmax<juce::int64> (0, elapsedMilliseconds);
    const auto e = (float) elapsed;
    bool needsRepaint = false;

    const float peaks[] = { left, right };
    const bool clips[] = { clipLeft, clipRight };

    for (size_t i = 0; i < 2; ++i)
    {
        auto& channel = channels[i];

        const auto decibels = toDecibels (peaks[i]);

        if (clips[i] != channel.clip)
        {
            channel.clip = clips[i];
            needsRepaint = true;
        }

        // The level jumps up at once and otherwise falls at levelFallRate while above the floor:
        // 100 ms drops it 1.5 dB.
        if (decibels >= channel.level)
            channel.level = decibels;
        else if (channel.level > floor)
            channel.level -= e * levelFallRate;

        // A new maximum restarts the hold timer at holdTime; while it runs the hold stays put, and
        // once it expires the hold falls at holdFallRate.
        if (decibels > channel.hold)
        {
            channel.hold = decibels;
            channel.holdRemaining = holdTime;
        }
        else if (channel.holdRemaining > 0)
        {
            channel.holdRemaining = juce::jmax<juce::int64> (0, channel.holdRemaining - elapsed);
        }
        else
        {
            channel.holdRemaining = 0;
            if (channel.hold > floor)
                channel.hold -= e * holdFallRate;
            // The falling hold is caught by a signal still at or above it instead of dropping
            // beneath it.
            if (decibels > channel.hold)
                channel.hold = decibels;
        }
    }

    for (auto& channel : channels)
    {
        // Each value is copied and the channel's fields are written through pointers; proportions
        // are always refreshed, but only a move of more than 0.5 dB since the last paint asks for
        // a repaint.
        for (auto [value, lastPainted, proportion] : { std::tuple (channel.hold, &channel.lastPaintedHold, &channel.holdProportion),
                                                       std::tuple (channel.level, &channel.lastPaintedLevel, &channel.barProportion) })
        {
            if (std::abs (value - *lastPainted) > 0.5f)
            {
                *lastPainted = value;
                needsRepaint = true;
            }
            *proportion = juce::jlimit (0.0f, 1.0f, scaleProportion (value));
        }
    }

    // A smaller change is kept in the proportions but moves no bar until a later call repaints.
    if (needsRepaint)
    {
        ++repaintRequests;
        placeBars();
        repaint();
    }
}

//==================================================================================================
OVStereoMeter::BarGeometry OVStereoMeter::barGeometry() const
{
    const auto width = getWidth();
    const auto backgroundSize = meterBackground != nullptr ? meterBackground->getLogicalSize() : juce::Point<int>();
    const auto imageWidth = meterImage != nullptr ? juce::roundToInt (meterImage->getWidth()) : 0;
    const auto imageHeight = meterImage != nullptr ? juce::roundToInt (meterImage->getHeight()) : 0;

    // Each bar image is centred in its background, the left one at meterOffset.x and the right one
    // mirrored from the right edge: width 100, offset x 10, background 20 wide and image 10 wide
    // give leftX 15 and rightX 75.
    return { imageWidth, imageHeight,
             meterOffset.y + (backgroundSize.y - imageHeight) / 2,
             meterOffset.x + (backgroundSize.x - imageWidth) / 2,
             width - meterOffset.x - backgroundSize.x + (backgroundSize.x - imageWidth) / 2 };
}

void OVStereoMeter::placeBars()
{
    const auto bars = barGeometry();

    for (auto [bar, x, proportion] : { std::tuple (&leftBar, bars.leftX, channels[0].barProportion),
                                       std::tuple (&rightBar, bars.rightX, channels[1].barProportion) })
    {
        // The bar grows from the bottom of the image: the child shows the image from row `hidden`.
        const auto hidden = (int) ((1.0f - proportion) * (float) bars.height);
        bar->setBounds (x, bars.top + hidden, bars.width, bars.height - hidden);
        bar->imageTransform = juce::AffineTransform::translation (0.0f, (float) hidden);
        bar->repaint();
    }
}

void OVStereoMeter::mouseDown (const juce::MouseEvent&)
{
    if (onClick)
        onClick();
}

void OVStereoMeter::paint (juce::Graphics& g)
{
    const auto width = getWidth();

    const auto drawAt = [&g] (const std::shared_ptr<OVImage>& image, int x, int y)
    {
        if (image == nullptr)
            return;
        const auto size = image->getLogicalSize();
        image->drawWithin (g, { x, y, size.x, size.y }, { 0, 0, size.x, size.y });
    };

    const auto peakSize = peakBackground != nullptr ? peakBackground->getLogicalSize() : juce::Point<int>();
    const auto ledSize = peakLed != nullptr ? peakLed->getLogicalSize() : juce::Point<int>();
    // The right peak background mirrors the left one from the right edge.
    const auto rightPeakX = width - peakOffset.x - peakSize.x;

    drawAt (peakBackground, peakOffset.x, peakOffset.y);
    drawAt (peakBackground, rightPeakX, peakOffset.y);

    const auto ledY = peakOffset.y + (peakSize.y - ledSize.y) / 2;
    // LEDs are centred in their peak backgrounds and drawn only while the channel's clip flag is
    // set.
    if (channels[0].clip)
        drawAt (peakLed, peakOffset.x + (peakSize.x - ledSize.x) / 2, ledY);
    if (channels[1].clip)
        drawAt (peakLed, rightPeakX + (peakSize.x - ledSize.x) / 2, ledY);

    const auto backgroundSize = meterBackground != nullptr ? meterBackground->getLogicalSize() : juce::Point<int>();
    drawAt (meterBackground, meterOffset.x, meterOffset.y);
    drawAt (meterBackground, width - meterOffset.x - backgroundSize.x, meterOffset.y);

    const auto bars = barGeometry();
    for (auto [x, channel] : { std::pair (bars.leftX, &channels[0]), std::pair (bars.rightX, &channels[1]) })
    {
        // No hold line is drawn at the very bottom or without a bar image.
        if (channel->holdProportion <= 0.0f || bars.width <= 0)
            continue;

        const auto offset = (1.0f - channel->holdProportion) * (float) bars.height;
        const auto y = (int) ((float) bars.top + offset);
        // The line takes the colour sampled for the tenth it falls in, counted from the top; jmin
        // keeps a line on the bottom edge in tenth 9.
        g.setColour (segmentColours[(size_t) juce::jmin (9, (int) offset / segmentHeight)]);
        g.fillRect (x, y, bars.width, 1);
    }
}
