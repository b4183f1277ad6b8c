/*
 * Builds the bottom panel's left view from the processor's peak meters and parameter states, then
 * turns the shared peak data into meter drawing on a timer. updateMeters is called by the editor's
 * timer, reads the peak and clip values each meter holds as atomics, and hands them to the two
 * stereo meters together with the time since the last refresh. A click on either meter lowers the
 * clip flags of both. setSafeHeadroomLock shows the lock sign and disables the knob and its value
 * label. The knob and the switch are bound to parameter attachments at construction, so the values
 * themselves flow through the parameter states.
 */
#include "ui/editor/MetersView.h"

#include "plugin/OrbisonicAudioProcessor.h"

#include <chrono>

namespace
{
    juce::int64 steadyMilliseconds()
    {
        using namespace std::chrono;
        // A steady clock never goes back, so the elapsed time in updateMeters is never negative
        // while this default clock is in use.
        return (juce::int64) duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
    }
}

// The listener argument is dropped here; everything else comes from the processor's parameter
// states and from its audio path's input and output meters.
MetersView::MetersView (MRImagesContainer& images, OrbisonicAudioProcessor& processor, ParameterIdList& publicParameters,
                        ParameterIdList& privateParameters, OVControlsListener*)
    : MetersView (images, processor.parameters, processor.hiddenProcessor.privateParameters, processor.getAudioPath().inputMeter,
                  processor.getAudioPath().outputMeter, publicParameters, privateParameters)
{
}

// identifierAt returns an empty identifier when a list has fewer than two entries, so a short list
// gives an unbound knob or switch instead of reading past the end.
MetersView::MetersView (MRImagesContainer& images, juce::AudioProcessorValueTreeState& publicState,
                        juce::AudioProcessorValueTreeState& privateState, PeakMeter& inputPeaks, PeakMeter& outputPeaks,
                        const ParameterIdList& publicParameters, const ParameterIdList& privateParameters)
    : volumeKnob (publicState, identifierAt (publicParameters, 1), "dB"),
      safeHeadroomButton (privateState, identifierAt (privateParameters, 1), 1, images.getImage ("ORBISONIC_ONOFF_png")),
      inputLevels (inputPeaks),
      outputLevels (outputPeaks),
      clock (steadyMilliseconds)
{
    // Both meters get the same images and settings; they differ only in their x position, 16 for
    // input and 216 for output, which puts them 200 px apart.
    for (auto* meter : { &inputMeter, &outputMeter })
    {
        const auto bounds = meter == &inputMeter ? juce::Rectangle<int> (16, 17, 40, 185) : juce::Rectangle<int> (216, 17, 40, 185);
        meter->setup (bounds, images.getImage ("Meter_bckg_png"), images.getImage ("Meter_green_png"),
                      images.getImage ("Peak_bckg_png"), images.getImage ("Peak_red_png"), images.getImage ("Scale_svg"),
                      { 0, 13 }, { 0, 0 });
        // A click on either meter clears the clip flags of both, not only its own.
        meter->onClick = [this] { resetClipIndicators(); };
        meter->setTopLevel (0.0f);
        addAndMakeVisible (*meter);
    }
    inputMeter.setTooltip ("Input signal");
    outputMeter.setTooltip ("Output signal");

    volumeKnob.setKnobImage ({ 60, 43 }, images.getImage ("ORBISONIC_gain_wheel_png"), 1);

    volumeLabel.setBounds (0, 0, 70, 20);
    // The label is centred horizontally on the knob and 77 px above the knob's centre.
    volumeLabel.setCentrePosition (volumeKnob.getX() + volumeKnob.getWidth() / 2,
                                   volumeKnob.getY() + volumeKnob.getHeight() / 2 - 77);
    volumeLabel.setFont (juce::Font (juce::String(), 16.0f, juce::Font::plain));
    // The value text takes the knob's arc colour, so the number matches the ring.
    volumeLabel.setColour (juce::Label::textColourId, volumeKnob.getArcColour());
    volumeLabel.setJustificationType (juce::Justification::centred);

    volumeKnob.setPointerColour (juce::Colour (0xff000000));
    volumeKnob.setTooltip ("Output volume");

    // The label opens for editing on a single or a double click, and an edit is kept when the
    // focus moves away.
    volumeLabel.setEditable (true, true, false);
    volumeKnob.assignValueLabel (&volumeLabel);
    addAndMakeVisible (volumeKnob);
    addAndMakeVisible (volumeLabel);

    safeHeadroomLabel.setText ("Safe headroom", juce::dontSendNotification);
    safeHeadroomLabel.setBounds (65, 184, 120, 20);
    addAndMakeVisible (safeHeadroomLabel);

    safeHeadroomButton.setTopLeftPosition (169, 185);
    safeHeadroomButton.setTooltip ("To avoid clipping enable safe headroom. Enabling it will lower the overall plugin volume.");
    addAndMakeVisible (safeHeadroomButton);

    lockImage.setBackgroundImage (images.getImage ("Lock_svg"));
    lockImage.setTopLeftPosition (162, 34);
    lockImage.setTooltip ("Volume control locked by \"safe headroom\" function.");
    // Added hidden; it appears only through setSafeHeadroomLock (true).
    addChildComponent (lockImage);
}

MetersView::~MetersView()
{
    // The label is declared after the knob and so is destroyed first; the knob's pointer to it is
    // cleared before that happens.
    volumeKnob.assignValueLabel (nullptr);
}

juce::String MetersView::identifierAt (const ParameterIdList& identifiers, size_t position)
{
    return position < identifiers.size() ? identifiers[position] : juce::String();
}

void MetersView::setClock (Clock newClock)
{
    // A null clock puts the steady clock back, so clock() is never called on an empty function.
    clock = newClock != nullptr ? std::move (newClock) : Clock (steadyMilliseconds);
}

void MetersView::updateMeters()
{
    const auto now = clock();
    const auto elapsed = now - lastMeterUpdateMs;
    // For example, with the last refresh at 1000 ms, a call at 1030 ms is skipped and one at 1045
    // ms passes 45 ms on. On the first call the last time is 0, so the whole clock value counts as
    // elapsed.
    if (elapsed < 40)
        return;

    lastMeterUpdateMs = now;

    for (auto [meter, levels] : { std::pair (&inputMeter, &inputLevels), std::pair (&outputMeter, &outputLevels) })
    {
        // Each value is loaded on its own with relaxed order, so left, right and clip values may
        // come from different audio blocks.
        const auto left = levels->peakLeft.load (std::memory_order_relaxed);
        const auto right = levels->peakRight.load (std::memory_order_relaxed);
        meter->setLevels (left, right, elapsed, levels->clipLeft.load (std::memory_order_relaxed),
                          levels->clipRight.load (std::memory_order_relaxed));
    }
}

void MetersView::setSafeHeadroomLock (bool on)
{
    lockImage.setVisible (on);
    volumeLabel.setEnabled (! on);
    volumeKnob.setEnabled (! on);
}

void MetersView::resetClipIndicators()
{
    inputLevels.clearClipFlags();
    outputLevels.clearClipFlags();
}
