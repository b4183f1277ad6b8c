/*
 * Supplies the headphone emulation to the shared convolution base with a fixed latency of
 * emulationLatency samples. It keeps a dry delay line of the same length, so that the dry signal
 * mixed during a change lines up with the delayed wet one. Requests are checked against the
 * content library. Impulse responses are looked up by identifier and rate when the base asks.
 */
#include "plugin/HeadphoneSimulationDSP.h"

#include "content/OrbisonicDCLoader.h"

HeadphoneSimulationDSP::HeadphoneSimulationDSP()
    : ConvolutionDSPBase (emulationLatency)
{
    dryDelay.setDelay ((float) getLatency());
}

HeadphoneSimulationDSP::~HeadphoneSimulationDSP() = default;

void HeadphoneSimulationDSP::prepare (const juce::dsp::ProcessSpec& spec)
{
    ConvolutionDSPBase::prepare (spec);

    // Like the engines, the delay serves the first two channels whatever channel count the set-up gives.
    auto delaySpec = spec;
    delaySpec.numChannels = FilterConvolver::maxChannels;
    dryDelay.prepare (delaySpec);
    // The delay is set again after prepare, since prepare rebuilds the line. The 192 samples fit
    // the line's 4096-sample capacity.
    dryDelay.setDelay ((float) getLatency());
}

void HeadphoneSimulationDSP::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    // The dry delay is handed to the base so that a change's dry signal is delayed like the wet
    // one. No output gain stage is used.
    processBlock (context.getOutputBlock(), { changeDryLevel, &dryDelay, nullptr });
}

void HeadphoneSimulationDSP::reset()
{
    ConvolutionDSPBase::reset();
    // Clearing the dry delay as well keeps samples from before the reset out of the next change's
    // dry signal.
    dryDelay.reset();
}

void HeadphoneSimulationDSP::setContentLoader (OrbisonicDCLoader* library)
{
    contentLoader.store (library);
}

void HeadphoneSimulationDSP::setSelectedId (juce::int64 id)
{
    const auto* library = contentLoader.load();

    // Without a library the request is dropped. Identifier 0 selects no emulation without a
    // lookup.
    if (library == nullptr || (id != 0 && library->findHeadphones (id) == nullptr))
        return;

    requestId (id);
}

std::shared_ptr<const juce::AudioBuffer<float>> HeadphoneSimulationDSP::findImpulseResponse (juce::int64 id, double sampleRate) const
{
    const auto* library = contentLoader.load();
    const auto item = (library != nullptr && id != 0) ? library->findHeadphones (id) : nullptr;

    // chooseForRate picks between the 44.1 kHz and the 48 kHz response. The result is null for 0
    // or an unknown identifier.
    return item != nullptr ? chooseForRate (item->impulseResponse44100, item->impulseResponse48000, sampleRate) : nullptr;
}
