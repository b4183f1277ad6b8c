/*
 * Feeds two inputs through a multi-input convolution engine: for each ear it sums both inputs,
 * each filtered by its own response's channel for that ear. While nothing is loaded, it passes the
 * input through at a gain instead. loadResponses keeps the shared responses and hands them to the
 * engine through loadEngines. prepare runs loadEngines again when the call size changes, so the
 * responses are held for as long as they stay loaded. process splits blocks into pieces no longer
 * than the work buffer, which prepare grows to the largest block it is given.
 */
#include "plugin/SpatialAudioPrerenderedConvolver.h"

#include "content/OrbisonicDCLoader.h"
#include "engine/RenderDataBlock.h"

#include <algorithm>
#include <cmath>

//==============================================================================
SpatialAudioPrerenderedConvolver::SpatialAudioPrerenderedConvolver()
    : work (earCount, initialScratchLength)
{
    work.clear();

    // The responses start with the renderer's frame of silence, which the path's latency already
    // covers: the convolver skips it and takes partitions as large as that allows, and as the
    // host's calls allow (see prepare).
    engine.setLatencyBudget ((int) RenderDataBlock::frameSize);
}

SpatialAudioPrerenderedConvolver::~SpatialAudioPrerenderedConvolver() = default;

void SpatialAudioPrerenderedConvolver::prepare (const juce::dsp::ProcessSpec& spec, int callSize)
{
    processSpec = spec;

    // The work buffer only grows: a later, smaller block size keeps the larger buffer and does not
    // reallocate.
    if ((int) spec.maximumBlockSize > scratchLength)
    {
        scratchLength = (int) spec.maximumBlockSize;
        work.setSize (earCount, scratchLength);
    }

    // A call size of zero or less falls back to the largest block; for example, a largest block of
    // 512 with callSize 0 gives partitions for 512.
    callSize = callSize > 0 ? callSize : (int) spec.maximumBlockSize;
    if (callSize != partitionCallSize)
    {
        partitionCallSize = callSize;
        engine.setBlockSize (callSize);

        // The engine's partitions follow its block size, so kept responses are laid out again.
        // With nothing loaded, the next load simply takes the new size.
        if (loaded)
            loadEngines();
    }

    clearHistories();
}

void SpatialAudioPrerenderedConvolver::clearHistories() noexcept
{
    engine.reset();
}

void SpatialAudioPrerenderedConvolver::restartHistories() noexcept
{
    engine.restart();
}

void SpatialAudioPrerenderedConvolver::setGainDb (float decibels) noexcept
{
    // The factor 0.05 is 1/20, so -6 dB gives 10^-0.3, about 0.501. At -100 dB and below, the gain
    // becomes exact silence instead of 10^-5.
    gain = decibels <= -100.0f ? 0.0f : std::pow (10.0f, decibels * 0.05f);
}

//==============================================================================
bool SpatialAudioPrerenderedConvolver::loadResponses (const juce::AudioBuffer<float>& leftInputResponse,
                                                      const juce::AudioBuffer<float>& rightInputResponse)
{
    // The caller's buffers are copied into shared ones, which are kept for the engine while the
    // responses stay loaded.
    return loadResponses (std::make_shared<const juce::AudioBuffer<float>> (leftInputResponse),
                          std::make_shared<const juce::AudioBuffer<float>> (rightInputResponse));
}

bool SpatialAudioPrerenderedConvolver::loadResponses (std::shared_ptr<const juce::AudioBuffer<float>> leftInputResponse,
                                                      std::shared_ptr<const juce::AudioBuffer<float>> rightInputResponse)
{
    responses[0] = std::move (leftInputResponse);
    responses[1] = std::move (rightInputResponse);
    loaded = loadEngines();
    return loaded;
}

bool SpatialAudioPrerenderedConvolver::loadEngines()
{
    for (const auto& response : responses)
    {
        // One missing or empty response fails the whole load and drops the other response too.
        if (response == nullptr || response->getNumChannels() == 0 || response->getNumSamples() == 0)
        {
            // What they held goes: the memory of a long room is not kept for nothing.
            engine.load (nullptr, 0);
            for (auto& r : responses)
                r.reset();
            return false;
        }
    }

    // The engine takes responses of one length: a shorter one goes in a copy that ends in silence.
    responseLength = std::max (responses[0]->getNumSamples(), responses[1]->getNumSamples());
    juce::AudioBuffer<float> padded[inputCount];
    const float* filters[inputCount * earCount] = {};
    for (int input = 0; input < inputCount; ++input)
    {
        const auto* response = responses[input].get();
        if (response->getNumSamples() < responseLength)
        {
            padded[input].setSize (response->getNumChannels(), responseLength);
            padded[input].clear();
            for (int c = 0; c < response->getNumChannels(); ++c)
                padded[input].copyFrom (c, 0, *response, c, 0, response->getNumSamples());
            response = &padded[input];
        }

        for (int ear = 0; ear < earCount; ++ear)
            filters[input * earCount + ear] = response->getReadPointer (std::min (ear, response->getNumChannels() - 1));
    }

    // Loading clears the history, so the first block after the hand-over starts from silence.
    engine.load (filters, inputCount * earCount, responseLength);
    return true;
}

bool SpatialAudioPrerenderedConvolver::loadPrerendered (juce::int64 binauralProfileId, juce::int64 playbackSystemId, int order)
{
    // Without a library, whatever is loaded stays loaded, and the current state is returned.
    if (contentLoader == nullptr)
        return loaded;

    bool hasData = false;
    const auto entry = contentLoader->findPrerendered (binauralProfileId, playbackSystemId, order, hasData);

    std::shared_ptr<const juce::AudioBuffer<float>> found[inputCount];
    // With no entry, or no response for an input at this rate, the null pointers make
    // loadResponses unload and return false.
    if (entry != nullptr)
        for (int input = 0; input < inputCount; ++input)
            found[input] = entry->find (order, processSpec.sampleRate, input);

    return loadResponses (std::move (found[0]), std::move (found[1]));
}

//==============================================================================
void SpatialAudioPrerenderedConvolver::process (const float* const* input, float* const* output, int numChannels,
                                                int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // The pass-through runs before the channel check, so a numChannels of zero writes nothing.
    if (! loaded)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::multiply (output[channel], input[channel], gain, numSamples);
        return;
    }

    if (numChannels <= 0)
        return;

    const int ears = std::min (numChannels, earCount);

    for (int done = 0; done < numSamples;)
    {
        // For example, 10000 samples with a 4096-sample work buffer go in pieces of 4096, 4096 and
        // 1808.
        const int count = std::min (numSamples - done, scratchLength);

        // The engine gives both ears, each the sum of both inputs; one channel feeds both inputs.
        const float* sources[inputCount] = {};
        for (int in = 0; in < inputCount; ++in)
            sources[in] = input[std::min (in, numChannels - 1)] + done;
        float* const targets[earCount] = { work.getWritePointer (0), work.getWritePointer (1) };
        engine.process (sources, targets, count);

        for (int ear = 0; ear < ears; ++ear)
            juce::FloatVectorOperations::copy (output[ear] + done, work.getReadPointer (ear), count);

        done += count;
    }

    // Only the loaded path reaches this, and it silences every channel from the third up.
    for (int channel = earCount; channel < numChannels; ++channel)
        juce::FloatVectorOperations::clear (output[channel], numSamples);
}
