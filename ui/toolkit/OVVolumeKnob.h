#pragma once

#include "ui/toolkit/OVKnob.h"

#include <optional>

/** The output volume knob: a fixed face image with a vector pointer and a gain arc from the 0 dB
    position, its value as a signed whole number with a unit suffix ("+3 dB"), and an optional
    value label the user can type a new value into. */
class OVVolumeKnob : public OVKnob
{
public:
    /** The knob of the parameter, formatting with the suffix ("dB"). */
    OVVolumeKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& unitSuffix);
    ~OVVolumeKnob() override;

    /** Shows the value in the label; an editable label also sets the value from what is typed
        into it, and shows the current value again when the text is no number. */
    void assignValueLabel (juce::Label* label);

    void setPointerColour (juce::Colour colour);
    juce::Colour getPointerColour() const noexcept        { return pointerColour; }
    juce::Colour getArcColour() const noexcept            { return arcColour; }

    //==============================================================================================
    /** The value truncated toward zero, "+" in front from 1 up, then a space and the suffix. */
    juce::String formatValue (double value) const;

    /** The number at the start of the text once every character of the suffix and every space are
        removed, clamped to the range; none for a text that starts with no number or whose number
        is not finite. Independent of the process locale. */
    std::optional<double> parseValue (const juce::String& text) const;

    //==============================================================================================
    void paint (juce::Graphics&) override;
    void valueChanged() override;

private:
    void labelTextChanged();

    juce::Colour pointerColour { 0xfa3c3c3c };
    juce::Colour arcColour { 0xfad9d9d9 };
    bool arcEnabled = true;
    float startAngle = 2.3561945f;
    float angleRange = 4.712389f;
    float radius = 61.0f;
    juce::Component::SafePointer<juce::Label> valueLabel;
    juce::String unitSuffix;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVVolumeKnob)
};
