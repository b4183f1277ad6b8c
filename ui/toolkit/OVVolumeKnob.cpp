#include "ui/toolkit/OVVolumeKnob.h"

#include <charconv>
#include <cmath>

OVVolumeKnob::OVVolumeKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& suffix)
    : OVKnob (state, parameterId),
      unitSuffix (suffix)
{
    // After the attachment's own conversions, which these replace.
    textFromValueFunction = [this] (double value) { return formatValue (value); };
    valueFromTextFunction = [this] (const juce::String& text) { return parseValue (text).value_or (getValue()); };
}

OVVolumeKnob::~OVVolumeKnob()
{
    if (valueLabel != nullptr)
        valueLabel->onTextChange = nullptr;
}

//==================================================================================================
juce::String OVVolumeKnob::formatValue (double value) const
{
    const auto whole = (int) value;
    return (whole >= 1 ? "+" : "") + juce::String (whole) + " " + unitSuffix;
}

std::optional<double> OVVolumeKnob::parseValue (const juce::String& text) const
{
    auto remainder = text.removeCharacters (unitSuffix).removeCharacters (" ").toStdString();

    // The C reader takes a leading "+", from_chars does not; from_chars reads "nan" and "inf",
    // which are rejected below with out-of-range numbers.
    const char* begin = remainder.data();
    const char* const end = begin + remainder.size();
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+')
        ++begin;

    double value = 0.0;
    const auto [stop, error] = std::from_chars (begin, end, value);

    if (error != std::errc() || stop == begin || ! std::isfinite (value))
        return std::nullopt;

    return juce::jlimit (getMinimum(), getMaximum(), value);
}

//==================================================================================================
void OVVolumeKnob::assignValueLabel (juce::Label* label)
{
    if (valueLabel != nullptr)
        valueLabel->onTextChange = nullptr;

    valueLabel = label;

    if (label == nullptr)
        return;

    label->setText (formatValue (getValue()), juce::dontSendNotification);

    if (label->isEditableOnSingleClick() || label->isEditableOnDoubleClick())
        label->onTextChange = [this] { labelTextChanged(); };
}

void OVVolumeKnob::labelTextChanged()
{
    if (valueLabel == nullptr)
        return;

    if (const auto value = parseValue (valueLabel->getText()))
        setValue (*value, juce::sendNotificationAsync);

    // Also after a value equal to the current one, which changes nothing the label would follow.
    valueLabel->setText (formatValue (getValue()), juce::dontSendNotification);
}

void OVVolumeKnob::valueChanged()
{
    if (valueLabel != nullptr)
        valueLabel->setText (formatValue (getValue()), juce::dontSendNotification);
}

void OVVolumeKnob::setPointerColour (juce::Colour colour)
{
    pointerColour = colour;
    repaint();
}

//==================================================================================================
void OVVolumeKnob::paint (juce::Graphics& g)
{
    const juce::Graphics::ScopedSaveState saved (g);

    if (filmStrip == nullptr)
        return;

    filmStrip->drawFrame (g, getLocalBounds());

    const auto minimum = getMinimum(), maximum = getMaximum();
    const auto span = maximum - minimum;
    if (span <= 0.0)
        return;

    const auto value = getValue();
    const juce::Point<float> centre ((float) getWidth() * 0.5f, (float) getHeight() * 0.5f - 0.5f);
    const auto position = (float) ((value - minimum) / span);
    const auto angle = startAngle + angleRange * position;

    g.setColour (pointerColour);
    g.drawLine ({ centre, centre + juce::Point<float> (radius * std::cos (angle), radius * std::sin (angle)) }, 1.0f);

    // A gain within 0.1 dB of 0 draws no arc. The parameter keeps its value normalised as a float,
    // so a value set to 0.1 reads back up to some millionths of a decibel away from it.
    constexpr double arcThreshold = 0.1 + 1.0e-4;
    if (! arcEnabled || std::abs (value) <= arcThreshold)
        return;

    // Pie angles run clockwise from 12 o'clock, a quarter turn behind the pointer's.
    const auto zeroPosition = (float) ((0.0 - minimum) / span);
    const auto base = startAngle + juce::MathConstants<float>::halfPi;
    const auto zeroAngle = base + angleRange * zeroPosition;
    const auto valueAngle = base + angleRange * position;

    juce::Path arc;
    const juce::Rectangle<float> square (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);

    if (value > 0.0)
    {
        g.setColour (arcColour);
        arc.addPieSegment (square, zeroAngle, valueAngle + 0.00872665f, 0.9f);
    }
    else
    {
        g.setColour (pointerColour);
        arc.addPieSegment (square, valueAngle, zeroAngle, 0.9f);
    }

    g.fillPath (arc);
}
