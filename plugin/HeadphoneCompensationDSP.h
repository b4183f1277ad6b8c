#pragma once

#include "engine/ConvolutionDSPBase.h"

class OrbisonicDCLoader;

/** The headphone compensation: flattens the listener's own headphones by convolving both
    channels with the selected compensation filter, without delay. With no compensation selected
    the output is the input at 0.562 (about -5 dB), so that switching one in keeps the level. */
class HeadphoneCompensationDSP : public ConvolutionDSPBase
{
public:
    HeadphoneCompensationDSP();
    ~HeadphoneCompensationDSP() override;

    /** One 2-channel block in place; the wet path goes through the output gain on every block,
        and during a change the dry signal is weighted by 0.594. Audio thread. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;

    //==============================================================================================
    /** The content library whose compensations are selected (message thread). */
    void setContentLoader (OrbisonicDCLoader* library);

    /** Asks for the compensation of the identifier, or for none with 0; an identifier the library
        does not hold is ignored. Message thread. */
    void setSelectedId (juce::int64 id);

    /** The output gain while no compensation is selected. */
    static constexpr float noCompensationGain = 0.562f;

protected:
    std::shared_ptr<const juce::AudioBuffer<float>> findImpulseResponse (juce::int64 id, double sampleRate) const override;

    /** Sets the output gain for the compensation just swapped in. */
    void responseSwapped (juce::int64 id) noexcept override;

private:
    std::atomic<OrbisonicDCLoader*> contentLoader { nullptr };   // set once by the processor
    juce::dsp::Gain<float> outputGain;                            // audio thread; never prepared, so new values apply at once

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadphoneCompensationDSP)
};
