#pragma once

#include "engine/ConvolutionDSPBase.h"

class OrbisonicDCLoader;

/** The headphone emulation: makes the listener's headphones sound like another model by
    convolving both channels with the selected emulation's response. Its delay is the room
    renderer's, 192 samples, at every block size, and the dry signal of a change is delayed alike. */
class HeadphoneSimulationDSP : public ConvolutionDSPBase
{
public:
    /** The delay of the emulation in samples at the processing rate. */
    static constexpr int emulationLatency = 192;

    HeadphoneSimulationDSP();
    ~HeadphoneSimulationDSP() override;

    //==============================================================================================
    void prepare (const juce::dsp::ProcessSpec& spec) override;

    /** One 2-channel block in place; during a change the dry signal is delayed like the wet one
        and weighted by 0.594. Audio thread. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;

    void reset() override;

    //==============================================================================================
    /** The content library whose headphone emulations are selected (message thread). */
    void setContentLoader (OrbisonicDCLoader* library);

    /** Asks for the emulation of the identifier, or for none with 0; an identifier the library
        does not hold is ignored. Message thread. */
    void setSelectedId (juce::int64 id);

protected:
    std::shared_ptr<const juce::AudioBuffer<float>> findImpulseResponse (juce::int64 id, double sampleRate) const override;

private:
    std::atomic<OrbisonicDCLoader*> contentLoader { nullptr };   // set once by the processor
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> dryDelay { 4096 }; // audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadphoneSimulationDSP)
};
