/*
 * Supplies the headphone compensation to the shared convolution base. Requested identifiers are
 * checked against the content library. When the base asks, it looks up the filter for the current
 * rate. When the base reports a swap, it sets the output gain.
 */
#include "plugin/HeadphoneCompensationDSP.h"

#include "content/OrbisonicDCLoader.h"

HeadphoneCompensationDSP::HeadphoneCompensationDSP()
    : ConvolutionDSPBase (0)
{
    // The output gain stays silent until responseSwapped sets it to 1 or to noCompensationGain.
    outputGain.setGainLinear (0.0f);
}

HeadphoneCompensationDSP::~HeadphoneCompensationDSP() = default;

void HeadphoneCompensationDSP::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    // With no dry delay, a change's dry signal is not delayed, which matches the zero latency
    // given to the base.
    processBlock (context.getOutputBlock(), { changeDryLevel, nullptr, &outputGain });
}

void HeadphoneCompensationDSP::setContentLoader (OrbisonicDCLoader* library)
{
    contentLoader.store (library);
}

void HeadphoneCompensationDSP::setSelectedId (juce::int64 id)
{
    const auto* library = contentLoader.load();

    // Without a library nothing can be checked, so the request is dropped. Identifier 0, meaning
    // none, passes without a lookup.
    if (library == nullptr || (id != 0 && library->findCompensation (id) == nullptr))
        return;

    requestId (id);
}

std::shared_ptr<const juce::AudioBuffer<float>> HeadphoneCompensationDSP::findImpulseResponse (juce::int64 id, double sampleRate) const
{
    const auto* library = contentLoader.load();
    const auto item = (library != nullptr && id != 0) ? library->findCompensation (id) : nullptr;

    // The result is null for identifier 0 or for an identifier the library lacks.
    return item != nullptr ? chooseForRate (item->filter44100, item->filter48000, sampleRate) : nullptr;
}

void HeadphoneCompensationDSP::responseSwapped (juce::int64 id) noexcept
{
    outputGain.setGainLinear (id != 0 ? 1.0f : noCompensationGain);
}
