#pragma once

#include "core/ParameterIdList.h"
#include "core/PeakMeter.h"
#include "ui/toolkit/MRImagesContainer.h"
#include "ui/toolkit/OVComponentWithBackgroundClr.h"
#include "ui/toolkit/OVComponentWithBackgroundImg.h"
#include "ui/toolkit/OVControlsListener.h"
#include "ui/toolkit/OVOnOffButton.h"
#include "ui/toolkit/OVStereoMeter.h"
#include "ui/toolkit/OVVolumeKnob.h"

#include <functional>

class OrbisonicAudioProcessor;

/** The bottom panel's left end: input and output meters fed from the processor's peak meters,
    the output volume knob with its editable value, and the safe-headroom switch with the lock
    sign that stands over the knob while safe headroom is on. */
class MetersView : public OVComponentWithBackgroundClr
{
public:
    /** Milliseconds of a clock that never runs backwards. */
    using Clock = std::function<juce::int64()>;

    /** Binds the knob to the second public and the switch to the second private identifier (an
        empty one when a list is shorter). The listener is accepted and not used. */
    MetersView (MRImagesContainer& images, OrbisonicAudioProcessor& processor, ParameterIdList& publicParameters,
                ParameterIdList& privateParameters, OVControlsListener* listener);

    /** The same view on the given parameter states and peak meters. */
    MetersView (MRImagesContainer& images, juce::AudioProcessorValueTreeState& publicState,
                juce::AudioProcessorValueTreeState& privateState, PeakMeter& inputLevels, PeakMeter& outputLevels,
                const ParameterIdList& publicParameters, const ParameterIdList& privateParameters);

    ~MetersView() override;

    /** The meter refresh: at least 40 ms after the last one, feeds both meters the current peaks
        and clip flags with the time elapsed since then; earlier calls do nothing. */
    void updateMeters();

    /** Shows the lock and disables the knob and its value label while on, the reverse when off. */
    void setSafeHeadroomLock (bool on);

    /** Lowers the clip flags of both peak meters (a press on either meter). */
    void resetClipIndicators();

    /** Replaces the clock the refresh reads (a steady clock by default). */
    void setClock (Clock newClock);

    //==============================================================================================
    OVStereoMeter inputMeter, outputMeter;
    juce::int64 lastMeterUpdateMs = 0;
    OVVolumeKnob volumeKnob;
    juce::Label volumeLabel, safeHeadroomLabel;
    OVOnOffButton safeHeadroomButton;
    OVComponentWithBackgroundImg lockImage;

private:
    /** The identifier at the position, or an empty one. */
    static juce::String identifierAt (const ParameterIdList& identifiers, size_t position);

    PeakMeter& inputLevels;
    PeakMeter& outputLevels;
    Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetersView)
};
