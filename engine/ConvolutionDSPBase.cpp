#include "engine/ConvolutionDSPBase.h"

#include "core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <utility>

//==================================================================================================
ConvolutionDSPBase::ConvolutionDSPBase (int latencyToUse)
    : latency (std::max (0, latencyToUse)),
      engines { EngineSlot { latency }, EngineSlot { latency } }
{
}

ConvolutionDSPBase::~ConvolutionDSPBase() = default;

int ConvolutionDSPBase::getRampLength (double sampleRate) noexcept
{
    return std::max (0, (int) std::floor (sampleRate * 0.1));
}

std::vector<float> ConvolutionDSPBase::makeFilter (const juce::AudioBuffer<float>* response)
{
    if (response == nullptr || response->getNumChannels() == 0 || response->getNumSamples() == 0)
        return { 1.0f };

    const float* const begin = response->getReadPointer (0);
    const float* const end = begin + response->getNumSamples();
    const auto threshold = juce::Decibels::decibelsToGain (-80.0f);
    const auto isAudible = [threshold] (float sample) { return std::abs (sample) >= threshold; };

    const auto first = std::find_if (begin, end, isAudible);

    if (first == end)
        return { 0.0f };

    const auto last = std::find_if (std::make_reverse_iterator (end), std::make_reverse_iterator (first), isAudible).base();
    return std::vector<float> (first, last);
}

std::shared_ptr<const juce::AudioBuffer<float>> ConvolutionDSPBase::chooseForRate (const std::shared_ptr<const juce::AudioBuffer<float>>& at44100,
                                                                                   const std::shared_ptr<const juce::AudioBuffer<float>>& at48000,
                                                                                   double sampleRate)
{
    if (Numeric::approximatelyEqual (sampleRate, 44100.0))
        return at44100;

    if (Numeric::approximatelyEqual (sampleRate, 48000.0))
        return at48000;

    return nullptr;
}

//==================================================================================================
void ConvolutionDSPBase::prepare (const juce::dsp::ProcessSpec& spec)
{
    const std::lock_guard<std::mutex> lock (loadMutex);

    const bool newRate = ! Numeric::approximatelyEqual (spec.sampleRate, processSpec.sampleRate);
    processSpec = spec;

    maximumBlockSize = (int) spec.maximumBlockSize;
    dryCopy.setSize (FilterConvolver::maxChannels, maximumBlockSize);
    rampGains.assign ((size_t) maximumBlockSize, 0.0f);
    prepared = spec.sampleRate > 0.0 && maximumBlockSize > 0;

    if (newRate)
    {
        currentId = -1;

        if (prepared)
        {
            loadIdleEngine (requestedId.load());
            requestLoadedAtRate = spec.sampleRate;
        }
    }

    engines[activeIndex].engine.reset();
    switchRamp.reset (getRampLength (spec.sampleRate));
    outputStarted = false;
}

void ConvolutionDSPBase::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    processBlock (context.getOutputBlock(), ChangeMix {});
}

int ConvolutionDSPBase::getLatency() const
{
    return engines[0].engine.getLatency();
}

void ConvolutionDSPBase::reset()
{
    engines[activeIndex].engine.reset();
}

void ConvolutionDSPBase::restart() noexcept
{
    // A dry delay (of an effect's change mix) is not cleared: every change begins by clearing it,
    // and the restart ends any change in progress.
    engines[activeIndex].engine.restart();
    restarting = true;
}

bool ConvolutionDSPBase::silenceShare (size_t& budget) noexcept
{
    return engines[activeIndex].engine.silenceShare (budget);
}

void ConvolutionDSPBase::warmUp (int numSamples) noexcept
{
    // In the dry copy, a block's scratch that no block reads before writing it.
    numSamples = std::min (numSamples, dryCopy.getNumSamples());
    if (numSamples <= 0)
        return;

    dryCopy.clear();
    auto& engine = engines[activeIndex].engine;
    engine.process (dryCopy.getArrayOfWritePointers(), FilterConvolver::maxChannels, numSamples);
    engine.restart();
}

void ConvolutionDSPBase::responseSwapped (juce::int64) noexcept
{
}

//==================================================================================================
void ConvolutionDSPBase::requestId (juce::int64 id)
{
    const std::lock_guard<std::mutex> lock (loadMutex);

    if (id == requestedId.load() && Numeric::approximatelyEqual (requestLoadedAtRate, processSpec.sampleRate))
        return;

    // The response is published before the request, so that the audio thread finds it at the
    // silent point of the change that the request starts.
    if (processSpec.sampleRate > 0.0)
    {
        loadIdleEngine (id);
        requestLoadedAtRate = processSpec.sampleRate;
    }

    requestedId.store (id);
}

void ConvolutionDSPBase::loadIdleEngine (juce::int64 id)
{
    reclaimIdleEngine();

    auto& slot = engines[idleIndex];
    const auto response = findImpulseResponse (id, processSpec.sampleRate);
    const auto filter = makeFilter (response.get());

    slot.engine.load (filter.data(), (int) filter.size());
    slot.id = id;

    readyEngine.store (idleIndex, std::memory_order_release);
    idlePublished = true;
}

void ConvolutionDSPBase::reclaimIdleEngine() noexcept
{
    if (! idlePublished)
        return;

    // Either the engine is still in the slot and comes back, or the audio thread took it and set
    // aside the engine it was running, which is idle from now on.
    auto expected = idleIndex;

    if (! readyEngine.compare_exchange_strong (expected, -1, std::memory_order_acq_rel))
        idleIndex = 1 - idleIndex;

    idlePublished = false;
}

bool ConvolutionDSPBase::takeReadyEngine() noexcept
{
    auto ready = readyEngine.load (std::memory_order_acquire);

    if (ready < 0 || ! readyEngine.compare_exchange_strong (ready, -1, std::memory_order_acq_rel))
        return false;

    activeIndex = ready;
    currentId = engines[ready].id;
    responseSwapped (currentId);
    return true;
}

//==================================================================================================
void ConvolutionDSPBase::processBlock (const juce::dsp::AudioBlock<float>& block, const ChangeMix& mix) noexcept
{
    if (! prepared)
        return;

    // Blocks longer than prepared for run in parts, so that no buffer has to grow.
    const auto numSamples = block.getNumSamples();
    const auto partLength = (size_t) maximumBlockSize;

    for (size_t start = 0; start < numSamples; start += partLength)
        processChunk (block.getSubBlock (start, std::min (partLength, numSamples - start)), mix);
}

void ConvolutionDSPBase::processChunk (const juce::dsp::AudioBlock<float>& block, const ChangeMix& mix) noexcept
{
    const auto requested = requestedId.load();

    // Restarted: nothing of the change in progress has been heard, so its fades end here.
    const bool restarted = std::exchange (restarting, false);

    if (restarted && fadeStarted)
    {
        fadeStarted = false;
        fadingIn = false;
        switchRamp.setCurrentAndTargetValue (1.0);
    }

    // Offline and nothing heard since the preparation, or restarted: the ready response starts
    // at full level, from silence.
    if (((! outputStarted && nonRealtime) || restarted) && ! fadeStarted && requested != currentId && takeReadyEngine())
        engines[activeIndex].engine.restart();

    outputStarted = true;

    if (! fadeStarted && requested == currentId)
    {
        runEngine (block, mix);
        return;
    }

    // A change is in progress: keep the dry signal, then mix it with the wet one.
    const int numSamples = (int) block.getNumSamples();
    const int numChannels = std::min ((int) block.getNumChannels(), FilterConvolver::maxChannels);

    for (int c = 0; c < numChannels; ++c)
        dryCopy.copyFrom (c, 0, block.getChannelPointer ((size_t) c), numSamples);

    runEngine (block, mix);

    if (! fadeStarted)
    {
        fadeStarted = true;
        switchRamp.setCurrentAndTargetValue (1.0);
        switchRamp.setTargetValue (0.0);

        // The dry delay is fed only during changes: drop what an earlier change left in it.
        if (mix.dryDelay != nullptr)
            mix.dryDelay->reset();
    }
    else if (! fadingIn && requested == currentId)
    {
        // Back to the response that is still running: fade back in from the level reached.
        fadingIn = true;
        switchRamp.setTargetValue (1.0);
    }

    for (int i = 0; i < numSamples; ++i)
        rampGains[(size_t) i] = (float) switchRamp.getNextValue();

    for (int c = 0; c < numChannels; ++c)
    {
        const float* const dry = dryCopy.getReadPointer (c);
        float* const out = block.getChannelPointer ((size_t) c);

        for (int i = 0; i < numSamples; ++i)
        {
            auto drySample = dry[i];

            if (mix.dryDelay != nullptr)
            {
                mix.dryDelay->pushSample (c, drySample);
                drySample = mix.dryDelay->popSample (c);
            }

            const auto g = rampGains[(size_t) i];
            out[i] = (1.0f - g) * mix.dryLevel * drySample + g * out[i];
        }
    }

    if (switchRamp.isSmoothing())
        return;

    if (fadingIn)
    {
        // Back at the wet signal: the change is over.
        fadeStarted = false;
        fadingIn = false;
        return;
    }

    // The silent point. The requested response is swapped in when its engine is ready; until then
    // the output stays dry.
    if (requested == currentId || takeReadyEngine())
    {
        fadingIn = true;
        switchRamp.setCurrentAndTargetValue (0.0);
        switchRamp.setTargetValue (1.0);
    }
}

void ConvolutionDSPBase::runEngine (const juce::dsp::AudioBlock<float>& block, const ChangeMix& mix) noexcept
{
    const int numChannels = std::min ((int) block.getNumChannels(), FilterConvolver::maxChannels);
    float* channels[FilterConvolver::maxChannels] = {};

    for (int c = 0; c < numChannels; ++c)
        channels[c] = block.getChannelPointer ((size_t) c);

    engines[activeIndex].engine.process (channels, numChannels, (int) block.getNumSamples());

    if (mix.wetGain != nullptr)
    {
        auto wet = block;
        mix.wetGain->process (juce::dsp::ProcessContextReplacing<float> (wet));
    }
}
