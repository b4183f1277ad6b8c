#pragma once

#include "ui/toolkit/OVComponentWithBackgroundImg.h"
#include "ui/toolkit/OVImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** The peak level of a stereo signal as two vertical image bars with a decaying peak-hold line
    and a clip indicator per channel. It is fed linear peaks, clip flags and the elapsed time,
    applies its own ballistics, maps decibels onto a two-segment scale and repaints only when
    something visibly changed. Message thread only. */
class OVStereoMeter : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    /** Linear peaks are limited to this before the conversion (+60 dB): a peak that is not finite
        would otherwise hold the meter at full scale for good. */
    static constexpr float peakCeiling = 1000.0f;

    OVStereoMeter();
    ~OVStereoMeter() override = default;

    /** Places the meter, stores its images and offsets, shows the bar and scale images in the
        children and samples the ten hold colours from the bar image. */
    void setup (juce::Rectangle<int> bounds, std::shared_ptr<OVImage> meterBackground, std::shared_ptr<OVImage> meterImage,
                std::shared_ptr<OVImage> peakBackground, std::shared_ptr<OVImage> peakLed, std::shared_ptr<OVImage> scaleImage,
                juce::Point<int> meterOffset, juce::Point<int> peakOffset);

    /** One step of the ballistics after elapsedMilliseconds (the caller's monotonic clock). */
    void setLevels (const float& left, const float& right, juce::int64 elapsedMilliseconds, bool clipLeft, bool clipRight);

    /** The top of the scale in dB (0 by default). */
    void setTopLevel (float decibels);

    /** A linear peak in dB: 20 log10 (peak + 1e-18), the peak's magnitude limited to the ceiling
        and a peak that is not a number taken as silence (0 gives -360 dB). */
    static float toDecibels (float linearPeak);

    /** The bar proportion 0 ... 1 of a level on the scale: floor ... -36 dB fill the lowest 5/18. */
    float scaleProportion (float decibels) const;

    //==============================================================================================
    /** Channel 0 is left, 1 right. */
    float getLevel (int channel) const noexcept             { return channels[(size_t) channel].level; }
    float getHold (int channel) const noexcept              { return channels[(size_t) channel].hold; }
    float getBarProportion (int channel) const noexcept     { return channels[(size_t) channel].barProportion; }
    float getHoldProportion (int channel) const noexcept    { return channels[(size_t) channel].holdProportion; }
    bool getClip (int channel) const noexcept               { return channels[(size_t) channel].clip; }
    juce::Colour getSegmentColour (int segment) const       { return segmentColours[(size_t) segment]; }

    /** How many times setLevels has asked for a repaint. */
    int getRepaintRequests() const noexcept                 { return repaintRequests; }

    /** Called on a mouse press (the meters view resets the clip flags). */
    std::function<void()> onClick;

    //==============================================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    struct Channel
    {
        float level = -66.0f, lastPaintedLevel = -132.0f;
        float hold = -66.0f, lastPaintedHold = -132.0f;
        float barProportion = 0.0f, holdProportion = 0.0f;
        juce::int64 holdRemaining = 0;
        bool clip = false;
    };

    /** Bar geometry in the meter: the image's size and the bars' common top. */
    struct BarGeometry { int width, height, top, leftX, rightX; };
    BarGeometry barGeometry() const;
    void placeBars();

    std::shared_ptr<OVImage> meterImage, meterBackground, peakLed, peakBackground;
    juce::Point<int> meterOffset, peakOffset;
    OVComponentWithBackgroundImg leftBar, rightBar, scale;

    const float floor = -66.0f;
    float topLevel = 0.0f;
    std::array<Channel, 2> channels;
    juce::int64 holdTime = 3000;
    float holdFallRate = 0.0099f;    // dB per millisecond
    float levelFallRate = 0.015f;    // dB per millisecond
    int segmentHeight = 1;
    std::array<juce::Colour, 10> segmentColours;
    int repaintRequests = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVStereoMeter)
};
