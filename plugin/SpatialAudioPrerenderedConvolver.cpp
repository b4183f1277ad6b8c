#include "plugin/SpatialAudioPrerenderedConvolver.h"

#include "content/OrbisonicDCLoader.h"
#include "engine/RenderDataBlock.h"

#include <algorithm>
#include <cmath>

//==============================================================================
SpatialAudioPrerenderedConvolver::SpatialAudioPrerenderedConvolver()
    : work (inputCount * earCount, initialScratchLength)
{
    work.clear();

    // The two convolvers see the same blocks: each spreads its work at its own phase. The
    // responses start with the renderer's frame of silence, which the path's latency already
    // covers: the convolvers skip it and take partitions as large as that allows, and as the
    // host's calls allow (see prepare).
    for (int input = 0; input < inputCount; ++input)
    {
        engines[input].setLatencyBudget ((int) RenderDataBlock::frameSize);
        engines[input].setSchedulePhase (input, inputCount);
    }
}

SpatialAudioPrerenderedConvolver::~SpatialAudioPrerenderedConvolver() = default;

void SpatialAudioPrerenderedConvolver::prepare (const juce::dsp::ProcessSpec& spec, int callSize)
{
    processSpec = spec;

    if ((int) spec.maximumBlockSize > scratchLength)
    {
        scratchLength = (int) spec.maximumBlockSize;
        work.setSize (inputCount * earCount, scratchLength);
    }

    callSize = callSize > 0 ? callSize : (int) spec.maximumBlockSize;
    if (callSize != partitionCallSize)
    {
        partitionCallSize = callSize;
        for (auto& engine : engines)
            engine.setBlockSize (callSize);

        if (loaded)
            loadEngines();
    }

    clearHistories();
}

void SpatialAudioPrerenderedConvolver::clearHistories() noexcept
{
    for (auto& engine : engines)
        engine.reset();
}

void SpatialAudioPrerenderedConvolver::restartHistories() noexcept
{
    for (auto& engine : engines)
        engine.restart();
}

void SpatialAudioPrerenderedConvolver::setGainDb (float decibels) noexcept
{
    gain = decibels <= -100.0f ? 0.0f : std::pow (10.0f, decibels * 0.05f);
}

//==============================================================================
bool SpatialAudioPrerenderedConvolver::loadResponses (const juce::AudioBuffer<float>& leftInputResponse,
                                                      const juce::AudioBuffer<float>& rightInputResponse)
{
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
        if (response == nullptr || response->getNumChannels() == 0 || response->getNumSamples() == 0)
        {
            // What they held goes: the memory of a long room is not kept for nothing.
            for (auto& engine : engines)
                engine.load (nullptr, 0);
            for (auto& r : responses)
                r.reset();
            return false;
        }
    }

    for (int input = 0; input < inputCount; ++input)
    {
        const auto& response = *responses[input];
        const float* ears[earCount] = {};
        for (int ear = 0; ear < earCount; ++ear)
            ears[ear] = response.getReadPointer (std::min (ear, response.getNumChannels() - 1));

        // Loading clears the history, so the first block after the hand-over starts from silence.
        engines[input].load (ears, earCount, response.getNumSamples());
    }

    responseLength = std::max (responses[0]->getNumSamples(), responses[1]->getNumSamples());
    return true;
}

bool SpatialAudioPrerenderedConvolver::loadPrerendered (juce::int64 binauralProfileId, juce::int64 playbackSystemId, int order)
{
    if (contentLoader == nullptr)
        return loaded;

    bool hasData = false;
    const auto entry = contentLoader->findPrerendered (binauralProfileId, playbackSystemId, order, hasData);

    std::shared_ptr<const juce::AudioBuffer<float>> found[inputCount];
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
        const int count = std::min (numSamples - done, scratchLength);

        // Each input's engine gives both ears; one channel feeds both inputs.
        for (int in = 0; in < inputCount; ++in)
        {
            const float* const source = input[std::min (in, numChannels - 1)] + done;
            float* ears[earCount] = {};
            for (int ear = 0; ear < earCount; ++ear)
                ears[ear] = work.getWritePointer (in * earCount + ear);
            engines[in].process (source, ears, count);
        }

        for (int ear = 0; ear < ears; ++ear)
            juce::FloatVectorOperations::add (output[ear] + done, work.getReadPointer (ear),
                                              work.getReadPointer (earCount + ear), count);

        done += count;
    }

    for (int channel = earCount; channel < numChannels; ++channel)
        juce::FloatVectorOperations::clear (output[channel], numSamples);
}
