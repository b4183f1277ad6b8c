/*
 * Binds a rotary slider to a processor parameter and paints it as one frame of a vertical film
 * strip, sized to one frame, with the frame chosen by the value's position in its range.
 */
#include "ui/toolkit/OVKnob.h"

OVKnob::OVKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
    : OVSliderWithTag (1, juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
    if (auto* parameter = state.getParameter (parameterId))
        parameterAttachment = std::make_shared<juce::SliderParameterAttachment> (*parameter, *this);

    setComponentID (parameterId);
}

OVKnob::~OVKnob()
{
    // The attachment is released first, while the slider it listens to is still whole.
    parameterAttachment.reset();
}

void OVKnob::setKnobImage (juce::Point<int> position, std::shared_ptr<OVImage> strip, int count)
{
    jassert (count >= 1);
    filmStrip = std::move (strip);
    frameCount = juce::jmax (1, count);

    const auto size = filmStrip != nullptr ? filmStrip->getLogicalSize() : juce::Point<int>();
    // Frames are stacked vertically: a 64 x 640 strip of 10 frames gives a 64 x 64 knob.
    setBounds (position.x, position.y, size.x, size.y / frameCount);
}

int OVKnob::getFrameIndex() const
{
    const auto span = getMaximum() - getMinimum();
    if (span <= 0.0)
        return 0;

    // Example: range 0 ... 1, value 0.5 and 11 frames give (int) 5.0, frame 5; truncation means
    // only the maximum reaches the last frame.
    const auto frame = (int) ((getValue() - getMinimum()) / span * (frameCount - 1.0));
    return juce::jlimit (0, frameCount - 1, frame);
}

void OVKnob::paint (juce::Graphics& g)
{
    if (filmStrip == nullptr)
        return;

    const auto height = getHeight();
    // The source rectangle moves down one frame height per frame index.
    filmStrip->drawWithin (g, { 0, 0, getWidth(), height }, { 0, getFrameIndex() * height, getWidth(), height });
}
