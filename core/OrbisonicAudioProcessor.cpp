/*
 * Runs the plug-in's audio path. parameterChanged turns host changes into atomics, and
 * processBlock applies them through applyParameterChanges at the start of each block. The bypassed
 * path delays the input by the reported latency. Safe headroom pins the volume parameter to a
 * fixed level and later restores the volume remembered before it was turned on.
 */
#include "core/OrbisonicAudioProcessor.h"
#include "core/NonParameterDataManager.h"
#include "core/Numeric.h"
#include "core/ParameterLayouts.h"

namespace
{
    // These values must match positions in publicParameterIds and privateParameterIds, because
    // parameterChanged compares them with indexOf.
    enum PublicParameterIndex  { pluginStateIndex = 0, volumeIndex = 1, internalStateIndex = 2 };
    enum PrivateParameterIndex { selectedViewIndex = 0, safeHeadroomIndex = 1, autoBypassRenderIndex = 2 };
}

OrbisonicAudioProcessor::OrbisonicAudioProcessor()
{
    // The data manager must exist before setDefaults is called on it.
    createStateXML();
    createNonParameterDataManager();
    nonParameterData->setDefaults();

    // Unity gain and a fully wet mix hold until prepareToPlay applies the stored targets.
    volumeGain.setGainLinear (1.0f);
    dryWetMixer.setWetMixProportion (1.0f);
}

OrbisonicAudioProcessor::~OrbisonicAudioProcessor() = default;

void OrbisonicAudioProcessor::createNonParameterDataManager()
{
    nonParameterData = std::make_shared<NonParameterDataManager>();
}

//==============================================================================
void OrbisonicAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The larger bus decides the channel count, with at least one: 2 inputs and 6 outputs give 6,
    // and none at all gives 1.
    const auto channels = (juce::uint32) juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels(), 1);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumExpectedSamplesPerBlock), channels };

    volumeGain.prepare (spec);
    // Applying the current targets here makes the first block start from them rather than from the
    // constructor's values.
    volumeGain.setGainDecibels (volumeStageDb.load());
    dryWetMixer.prepare (spec);
    dryWetMixer.setWetMixProportion (wetProportionTarget.load());

    const auto latency = getLatencySamples();
    bypassDelay.prepare (spec);
    // The maximum delay is at least 1 even when the latency is 0.
    bypassDelay.setMaximumDelayInSamples (juce::jmax (1, latency));
    bypassDelay.setDelay ((float) latency);
    bypassDelay.reset();
}

void OrbisonicAudioProcessor::applyParameterChanges()
{
    volumeGain.setGainDecibels (volumeStageDb.load (std::memory_order_relaxed));
    dryWetMixer.setWetMixProportion (wetProportionTarget.load (std::memory_order_relaxed));

    // exchange clears the flag as it reads it, so each request causes exactly one reset.
    if (resetRequested.exchange (false))
        resetProcessing();
}

void OrbisonicAudioProcessor::resetProcessing()
{
    volumeGain.reset();
    dryWetMixer.reset();
    resetCount.fetch_add (1);
}

void OrbisonicAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    applyParameterChanges();

    // The audio path passes the input through until the engine is wired in.
    for (auto channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

// Outputs beyond the inputs are cleared; when latency is reported, each input sample is pushed
// into the delay and the delayed sample taken back.
void OrbisonicAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto inputs = getTotalNumInputChannels();
    for (auto channel = inputs; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    // The host compensates for the reported latency, so the bypassed signal is delayed as much.
    if (getLatencySamples() == 0)
        return;

    // Only channels that are both inputs and present in the buffer are delayed.
    const auto channels = juce::jmin (inputs, buffer.getNumChannels());
    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            bypassDelay.pushSample (channel, samples[i]);
            samples[i] = bypassDelay.popSample (channel);
        }
    }
}

//==============================================================================
juce::AudioProcessorEditor* OrbisonicAudioProcessor::createEditor()
{
    return nullptr;
}

bool OrbisonicAudioProcessor::hasEditor() const
{
    return false;
}

//==============================================================================
bool OrbisonicAudioProcessor::isSafeHeadroomOn()
{
    return getPrivateParameterValue (safeHeadroomIndex) > 0.5f;
}

void OrbisonicAudioProcessor::setVolumeParameterDb (float decibels, bool asGesture)
{
    // A missing volume parameter makes this a no-op.
    auto* volume = parameters.getParameter (publicParameterIds[volumeIndex]);
    if (volume == nullptr)
        return;

    if (asGesture)
        volume->beginChangeGesture();

    // The decibel value is mapped to the parameter's 0–1 range before it is sent to the host.
    volume->setValueNotifyingHost (volume->convertTo0to1 (decibels));

    if (asGesture)
        volume->endChangeGesture();
}

void OrbisonicAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // The base class handles the change first.
    OVPluginProcessorBase::parameterChanged (parameterID, newValue);

    switch (publicParameterIds.indexOf (parameterID))
    {
        case pluginStateIndex:
        {
            // Above 0.5 counts as on, which sets the mix fully wet or fully dry.
            const bool on = newValue > 0.5f;
            wetProportionTarget.store (on ? 1.0f : 0.0f);

            // A reset is requested only when switching on from bypassed, so gain and mixer state
            // left from before the bypass are cleared once.
            if (on && bypassed.load())
                resetRequested.store (true);

            bypassed.store (! on);
            break;
        }

        case volumeIndex:
            // While safe headroom is on, any other volume is pushed back to the safe level without
            // a gesture; the equality test keeps a value already at that level from being set
            // again.
            if (isSafeHeadroomOn())
            {
                if (! Numeric::approximatelyEqual (newValue, ParameterLayouts::safeHeadroomVolumeDb))
                    setVolumeParameterDb (ParameterLayouts::safeHeadroomVolumeDb, false);
            }
            else
            {
                // Only volumes set with headroom off are remembered, so the level from before
                // headroom was turned on is the one restored.
                volumeStageDb.store (newValue);
                rememberedVolumeDb.store (newValue);
            }
            break;

        default:
            break;
    }

    if (privateParameterIds->indexOf (parameterID) == safeHeadroomIndex)
    {
        if (isSafeHeadroomOn())
        {
            if (parameters.getParameter (publicParameterIds[volumeIndex]) != nullptr)
            {
                // The stage level is stored directly, as well as being set on the parameter.
                setVolumeParameterDb (ParameterLayouts::safeHeadroomVolumeDb, true);
                volumeStageDb.store (ParameterLayouts::safeHeadroomVolumeDb);
            }
        }
        else
        {
            // Turning headroom off restores the remembered volume as a gesture.
            setVolumeParameterDb (rememberedVolumeDb.load(), true);
        }
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Each call gives a new processor that the caller owns.
    return new OrbisonicAudioProcessor();
}
