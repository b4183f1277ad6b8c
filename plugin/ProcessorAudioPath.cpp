#include "plugin/ProcessorAudioPath.h"
#include "core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace
{
    constexpr int engineChannels = 2;
    constexpr double volumeRampSeconds = 0.05;
    constexpr float preEngineGainDb = 12.0f;
    constexpr int warmUpEngineSamples = 64;   // the longest warm-up of a standing engine

    /** Replaces every NaN or infinite sample by silence, so that no engine history is ever
        poisoned by one. */
    void replaceNonFinite (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < numSamples; ++i)
                if (! std::isfinite (samples[i]))
                    samples[i] = 0.0f;
        }
    }

    juce::dsp::AudioBlock<float> firstSamples (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
    {
        return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) numChannels)
                                                   .getSubBlock (0, (size_t) numSamples);
    }
}

//==============================================================================
ProcessorAudioPath::ProcessorAudioPath (juce::AudioProcessor& hostProcessor)
    : host (hostProcessor)
{
    engine.getSpatialWrapper().setRampListener (this);

    preEngineGain.setGainDecibels (preEngineGainDb);

    engineInput.setSize (engineChannels, workBufferCapacity);
    engineOutput.setSize (engineChannels, workBufferCapacity);
    clearWorkBuffers();

    volumeGain.setGainLinear (1.0f);
    dryWetMixer.setWetMixProportion (1.0f);
}

ProcessorAudioPath::~ProcessorAudioPath()
{
    engine.getSpatialWrapper().setRampListener (nullptr);
}

void ProcessorAudioPath::setPluginStateOn (bool on) noexcept
{
    wetProportionTarget.store (on ? 1.0f : 0.0f);

    // The engine starts again from silence; the audio thread resets it at its next block.
    if (on && bypassed.load())
        resetRequested.store (true);

    bypassed.store (! on);
}

void ProcessorAudioPath::setVolumeStageDb (float decibels) noexcept
{
    volumeStageDb.store (decibels);
}

float ProcessorAudioPath::roomPathGainDb() noexcept
{
    return preEngineGainDb + juce::Decibels::gainToDecibels (HeadphoneCompensationDSP::noCompensationGain) + defaultTrimDb;
}

int ProcessorAudioPath::latencyFor (int factor, int oversamplerLatency) noexcept
{
    // The engine's frame lasts factor host samples per processing-rate sample; the remainder
    // buffer holds the output back by factor - 1 samples.
    return engineFrameSize * factor + oversamplerLatency + (factor - 1);
}

//==============================================================================
void ProcessorAudioPath::prepare (double sampleRate, int maximumExpectedSamplesPerBlock, bool startInOfflineAutoBypass)
{
    const auto blockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    prepareProcessing (sampleRate, blockSize);
    maximumBlockSize = blockSize;

    // Latency
    const auto latency = rateUnsupported ? 0
                                         : latencyFor (oversamplingFactor, oversamplingActive ? oversampler->getLatencyInHostSamples() : 0);

    if (latency != reportedLatency)
    {
        reportedLatency = latency;
        host.setLatencySamples (latency);
    }

    const juce::dsp::ProcessSpec hostSpec { sampleRate, (juce::uint32) blockSize, (juce::uint32) engineChannels };

    // The mixer gets its dry copy already delayed (its own delay moves a sample at a time).
    dryWetMixer.prepare (hostSpec);
    dryDelay.prepare (engineChannels, latency);
    dryDelay.setDelay (latency);
    delayedDry.setSize (engineChannels, blockSize);

    volumeGain.prepare (hostSpec);
    volumeGain.setRampDurationSeconds (volumeRampSeconds);
    volumeGain.setGainDecibels (volumeStageDb.load());
    volumeGain.reset();

    bypass.prepare (engineChannels, latency, blockSize);
    engineInputFade.prepare ((int) std::lround (engineFadeInSeconds * sampleRate));

    // A new stream: nothing of what was played before may sound in it (the warm-up ends in
    // silence).
    if (! rateUnsupported && processingRate > 0)
        warmUpPath (blockSize);

    // After the warm-up, whose end resets the mixer: a change of the mix still ramps.
    dryWetMixer.setWetMixProportion (wetProportionTarget.load());

    // The decision is followed block by block from here on, and so is the host's bypass.
    bypass.startStream (sampleRate, startInOfflineAutoBypass);
    silenceFloatsPerSample = standstillSilenceFloatsPerSecond / sampleRate;
    warmIntervalSamples = (int) std::ceil (standstillWarmSeconds * sampleRate);
    offlineWaitExpired = false;

    tailHostRate.store (sampleRate);
    tailLatency.store (latency);
    tailEngineRate.store (rateUnsupported ? 0 : processingRate);
}

void ProcessorAudioPath::prepareProcessing (double rate, int blockSize)
{
    growWorkBuffers (blockSize);

    if (Numeric::approximatelyEqual (rate, 44100.0) || Numeric::approximatelyEqual (rate, 48000.0))
    {
        processingRate = (int) rate;
        rateUnsupported = false;
        oversamplingActive = false;
        oversamplingFactor = 1;
        oversampler.reset();
        oversamplerBlockSize = 0;
        engine.prepare (processingRate, blockSize, blockSize);
    }
    else if (rate >= 88200.0 && rate <= 192000.0)
    {
        const auto truncated = (int) rate;
        const auto newRate = (truncated == 96000 || truncated == 192000) ? 48000
                           : (truncated == 88200 || truncated == 176400) ? 44100
                           : 0;

        if (newRate == 0)
        {
            rateUnsupported = true;
            oversamplingActive = false;
            return;
        }

        rateUnsupported = false;
        oversamplingActive = true;

        // The engine's calls carry the host's blocks at its own rate.
        engine.prepare (newRate, blockSize, std::max (1, (int) std::ceil (blockSize * (double) newRate / rate)));

        const auto previousRate = processingRate;
        processingRate = newRate;
        const auto numStages = (size_t) ((truncated / processingRate) / 2);

        const bool oversamplerFits = oversampler != nullptr
                                  && oversampler->getOversamplingFactor() / 2 == numStages
                                  && blockSize <= oversamplerBlockSize
                                  && previousRate == processingRate;

        if (! oversamplerFits)
        {
            auto newOversampler = std::make_shared<OVInvOversampling<float>> ((size_t) engineChannels);
            newOversampler->addHalfBandStages (numStages);

            // Room for the samples that a block leaves over for the next one.
            newOversampler->initProcessing ((size_t) blockSize + newOversampler->getOversamplingFactor() - 1);
            oversampler = std::move (newOversampler);
            oversamplerBlockSize = blockSize;
        }

        oversamplingFactor = (int) oversampler->getOversamplingFactor();
    }
    else
    {
        rateUnsupported = true;
        oversamplingActive = false;
        return;
    }

    blockBuffer.setSize (engineChannels, blockSize);
    prepareRemainder (blockSize);
}

void ProcessorAudioPath::prepareRemainder (int blockSize)
{
    const auto factor = oversamplingActive ? oversamplingFactor : 1;

    oversamplerBuffer.setSize (engineChannels, blockSize + factor - 1);
    pendingInput.setSize (engineChannels, factor);
    pendingOutput.setSize (engineChannels, factor);
    oversamplerBuffer.clear();
    pendingInput.clear();
    pendingOutput.clear();

    // The output starts factor - 1 silent samples behind.
    pendingInputCount = 0;
    pendingOutputCount = factor - 1;
}

void ProcessorAudioPath::growWorkBuffers (int capacity)
{
    if (capacity <= workBufferCapacity)
        return;

    workBufferCapacity = capacity;
    engineInput.setSize (engineChannels, workBufferCapacity);
    engineOutput.setSize (engineChannels, workBufferCapacity);
    clearWorkBuffers();
}

//==============================================================================
void ProcessorAudioPath::applyParameterChanges()
{
    volumeGain.setGainDecibels (volumeStageDb.load (std::memory_order_relaxed));

    const auto wetProportion = wetProportionTarget.load (std::memory_order_relaxed);
    dryWetMixer.setWetMixProportion (wetProportion);
    switchedOff = wetProportion <= 0.0f;
    switchedBackOn = resetRequested.exchange (false);

    engine.takeRequests();
}

void ProcessorAudioPath::resetProcessing()
{
    silenceEngine();
    resetCount.fetch_add (1);
}

void ProcessorAudioPath::silenceEngine()
{
    if (oversampler != nullptr)
        oversampler->reset();

    engine.silence();

    // The remainder buffer keeps its sample counts, and with them the latency.
    pendingInput.clear();
    pendingOutput.clear();

    clearWorkBuffers();
}

void ProcessorAudioPath::warmUpPath (int blockSize)
{
    // The first block would otherwise find the path's code and memory in no cache of its thread
    // (a host often prepares and processes on one): a block of silence runs through the whole
    // path here, the engine's stages by their own warm-ups (which leave every hand-over and fade
    // where it is), and everything it moved is put back, so that the stream starts from silence
    // exactly as without it.
    juce::AudioBuffer<float> silence (engineChannels, blockSize);
    silence.clear();
    const float peaks[] = { inputMeter.peakLeft.load(), inputMeter.peakRight.load(),
                            outputMeter.peakLeft.load(), outputMeter.peakRight.load() };

    warming = WarmUp::preparation;
    processChunk (silence, 0, blockSize, true);
    warming = WarmUp::none;

    inputMeter.peakLeft.store (peaks[0]);
    inputMeter.peakRight.store (peaks[1]);
    outputMeter.peakLeft.store (peaks[2]);
    outputMeter.peakRight.store (peaks[3]);

    prepareRemainder (blockSize);
    silenceEngine();
    dryWetMixer.reset();
    dryDelay.reset();
    bypass.clearSignal();
}

void ProcessorAudioPath::clearWorkBuffers() noexcept
{
    engineInput.clear();
    engineOutput.clear();
}

void ProcessorAudioPath::rampFinished()
{
    // The wrapper calls this in the middle of its block, whose output (the last of the fade-out)
    // is already in engineOutput: the work buffers are cleared once the block has been used.
    // The compensation runs on untouched: its history still holds the end of the fade-out,
    // whose tail would stop short (a click) if it were cleared here.
    workBuffersToClear = true;
}

//==============================================================================
void ProcessorAudioPath::process (juce::AudioBuffer<float>& buffer) noexcept
{
    processHostBlock (buffer, false);
}

void ProcessorAudioPath::processBypassed (juce::AudioBuffer<float>& buffer) noexcept
{
    processHostBlock (buffer, true);
}

void ProcessorAudioPath::processHostBlock (juce::AudioBuffer<float>& buffer, bool hostBypass) noexcept
{
    // Rates the engine cannot run at pass through untouched and undelayed, bypassed or not.
    if (rateUnsupported || processingRate == 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    const bool offline = host.isNonRealtime();
    applyParameterChanges();
    followBypasses (offline, hostBypass);

    // Offline, the room is in place before the block is rendered.
    if (offline && ! bypass.isOfflineAutoBypassActive() && ! bypass.isHostBypassed())
        prepareOfflineBlock();

    // Blocks longer than the prepared maximum are processed in pieces of at most that size.
    const auto numSamples = buffer.getNumSamples();
    const bool engineRuns = ! bypass.isEngineStanding();

    for (int start = 0; start < numSamples; start += maximumBlockSize)
        processChunk (buffer, start, juce::jmin (maximumBlockSize, numSamples - start), engineRuns);

    // A standing engine goes back to silence a share per block, so that its restart finds it
    // silent; only a standstill too short for that leaves the rest to the restart. Once silent,
    // it is warmed up at once (the silencing has filled the caches with its histories) and every
    // standstillWarmSeconds from there, so that the return finds its code and memory at hand.
    if (! engineRuns)
    {
        auto budget = (size_t) std::ceil (numSamples * silenceFloatsPerSample);

        if (silenceEngineShare (budget) && (samplesUntilWarm -= numSamples) <= 0)
        {
            warmStandingEngine (numSamples);
            samplesUntilWarm = warmIntervalSamples;
        }
    }

    bypass.blockDone (numSamples);
}

void ProcessorAudioPath::followBypasses (bool offline, bool hostBypass) noexcept
{
    engine.setNonRealtime (offline);

    // The host may switch a running instance to offline processing without preparing it again.
    const bool autoBypass = offline && autoBypassRenderValue != nullptr && autoBypassRenderValue->load() > 0.5f;
    const bool wasStanding = bypass.isEngineStanding();

    if (bypass.follow (hostBypass, autoBypass, switchedOff))
    {
        restartEngine();
        engineInputFade.start();
    }
    else if (switchedBackOn && ! wasStanding)
    {
        resetProcessing();   // the engine ran on while the switch was off: it starts again from silence
        engineInputFade.start();
    }
}

void ProcessorAudioPath::restartEngine() noexcept
{
    // Nothing recorded before the standstill may sound after it: what its blocks have not
    // returned to silence yet goes now, and every stage starts again from its beginning. What
    // waited for the engine (a render mode, a room, a filter) comes in at once, as nothing of it
    // has been heard yet.
    auto budget = std::numeric_limits<size_t>::max();
    silenceEngineShare (budget);
    silencedAtLastRestart.store (std::numeric_limits<size_t>::max() - budget);

    if (oversampler != nullptr)
        oversampler->reset();

    pendingInput.clear();
    pendingOutput.clear();
    engine.restart();

    workBuffersToClear = false;
    resetCount.fetch_add (1);
}

bool ProcessorAudioPath::silenceEngineShare (size_t& budget) noexcept
{
    if (! engine.silenceShare (budget))
        return false;

    return workBufferSilence.step (budget, [this] (StepwiseSilence& step)
    {
        for (auto* workBuffer : { &engineInput, &engineOutput })
            for (int channel = 0; channel < engineChannels; ++channel)
                step.add (workBuffer->getWritePointer (channel), (size_t) workBuffer->getNumSamples());
    });
}

void ProcessorAudioPath::warmStandingEngine (int numSamples) noexcept
{
    // A short block of silence through the engine's side of the path: the gain before it, the
    // rate conversion, and the stages by their own warm-ups, which leave silent stages silent.
    // What the return needs is their code and memory at hand, whatever the block's length. The
    // oversampler and the remainder buffer start from silence (as the restart leaves them
    // anyway), so that silence is all that runs through the work buffers; the remainder buffer
    // keeps its counts, and with them the latency.
    const auto factor = oversamplingActive ? oversamplingFactor : 1;
    const auto count = juce::jmin (numSamples, maximumBlockSize, warmUpEngineSamples * factor);
    const auto pendingCounts = std::make_pair (pendingInputCount, pendingOutputCount);

    if (oversampler != nullptr)
        oversampler->reset();

    pendingInput.clear();
    pendingOutput.clear();
    blockBuffer.setSize (engineChannels, count, false, false, true);
    blockBuffer.clear();

    auto block = firstSamples (blockBuffer, engineChannels, count);
    preEngineGain.process (juce::dsp::ProcessContextReplacing<float> (block));

    warming = WarmUp::standstill;

    if (oversamplingActive)
        processOversampled (count);
    else
        processAtHostRate (count);

    warming = WarmUp::none;
    std::tie (pendingInputCount, pendingOutputCount) = pendingCounts;
}

void ProcessorAudioPath::prepareOfflineBlock()
{
    // Nothing has been heard since the preparation: the requested mode starts at once.
    if (! bypass.hasOutputStarted())
        engine.startRequestedModeAtOnce();

    const auto& spatialWrapper = engine.getSpatialWrapper();

    if (engine.getCurrentRenderMode() != roomRenderMode || ! spatialWrapper.isLoadPending())
    {
        offlineWaitExpired = false;
        return;
    }

    // A render faster than real time would otherwise run past the room while it loads.
    if (! offlineWaitExpired && ! spatialWrapper.waitForLoad (offlineLoadWaitMs))
    {
        offlineWaitExpired = true;
        juce::Logger::writeToLog ("Venue Simulacrum: the room did not load within " + juce::String (offlineLoadWaitMs / 1000)
                                  + " s of offline rendering; the render goes on without waiting for it");
    }
}

void ProcessorAudioPath::processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, bool engineRuns) noexcept
{
    // The unprocessed signal, the dry copy and the on/off switch's mixer follow the input whether
    // the engine runs or stands still, so that they hold the signal of now when it comes back.
    delayUnprocessed (buffer, start, numSamples);
    readInput (buffer, start, numSamples);
    applyVolumeAndKeepDry (numSamples);
    dryWetMixer.pushDrySamples (firstSamples (delayedDry, engineChannels, numSamples));

    if (engineRuns)
    {
        workBufferSilence.forget();
        samplesUntilWarm = 0;

        // An engine started again from silence hears the signal of now fade in: a signal that
        // stepped in at full level would ring in the room long after the output's cross-fade.
        engineInputFade.process (blockBuffer.getArrayOfWritePointers(), engineChannels, numSamples);

        auto block = firstSamples (blockBuffer, engineChannels, numSamples);
        preEngineGain.process (juce::dsp::ProcessContextReplacing<float> (block));

        if (oversamplingActive)
            processOversampled (numSamples);
        else
            processAtHostRate (numSamples);

        writeOutput (buffer, start, numSamples);
    }
    else
    {
        // A standing engine is not heard: its output is silence.
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, start, numSamples);
    }

    const auto outputChannels = juce::jmin (buffer.getNumChannels(), engineChannels);
    dryWetMixer.mixWetSamples (juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) outputChannels)
                                                                    .getSubBlock ((size_t) start, (size_t) numSamples));

    bypass.mixInto (buffer, start, numSamples, outputChannels);
    outputMeter.update (buffer.getArrayOfReadPointers(), outputChannels, start, numSamples);
}

void ProcessorAudioPath::applyVolumeAndKeepDry (int numSamples) noexcept
{
    auto block = firstSamples (blockBuffer, engineChannels, numSamples);
    volumeGain.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (int channel = 0; channel < engineChannels; ++channel)
        dryDelay.process (channel, block.getChannelPointer ((size_t) channel), delayedDry.getWritePointer (channel), numSamples);
}

void ProcessorAudioPath::readInput (const juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    blockBuffer.setSize (engineChannels, numSamples, false, false, true);

    const auto hostChannels = buffer.getNumChannels();
    const bool stereo = host.getTotalNumInputChannels() >= 2 && host.getTotalNumOutputChannels() >= 2 && hostChannels >= 2;

    if (stereo)
    {
        blockBuffer.copyFrom (0, 0, buffer, 0, start, numSamples);
        blockBuffer.copyFrom (1, 0, buffer, 1, start, numSamples);
    }
    else if (hostChannels >= 1 && host.getTotalNumInputChannels() >= 1)
    {
        // A mono input feeds both inputs of the engine.
        blockBuffer.copyFrom (0, 0, buffer, 0, start, numSamples);
        blockBuffer.copyFrom (1, 0, buffer, 0, start, numSamples);
    }
    else
    {
        blockBuffer.clear();
    }

    replaceNonFinite (blockBuffer, numSamples);
    inputMeter.update (blockBuffer.getArrayOfReadPointers(), stereo ? 2 : 1, 0, numSamples);
}

void ProcessorAudioPath::processAtHostRate (int numSamples) noexcept
{
    for (int channel = 0; channel < engineChannels; ++channel)
        engineInput.copyFrom (channel, 0, blockBuffer, channel, 0, numSamples);

    runEngine (numSamples);

    for (int channel = 0; channel < engineChannels; ++channel)
        blockBuffer.copyFrom (channel, 0, engineOutput, channel, 0, numSamples);

    finishEngineBlock();
}

void ProcessorAudioPath::processOversampled (int numSamples) noexcept
{
    const auto factor = oversamplingFactor;

    // The pending input, then this block; whole multiples of the factor go down to the engine
    // and the rest waits for the next block.
    const auto total = pendingInputCount + numSamples;
    const auto usable = total - total % factor;

    for (int channel = 0; channel < engineChannels; ++channel)
    {
        oversamplerBuffer.copyFrom (channel, 0, pendingInput, channel, 0, pendingInputCount);
        oversamplerBuffer.copyFrom (channel, pendingInputCount, blockBuffer, channel, 0, numSamples);
        pendingInput.copyFrom (channel, 0, oversamplerBuffer, channel, usable, total - usable);
    }

    pendingInputCount = total - usable;

    if (usable > 0)
    {
        auto hostBlock = firstSamples (oversamplerBuffer, engineChannels, usable);
        auto engineBlock = oversampler->processSamplesDown (hostBlock);
        const auto engineSamples = (int) engineBlock.getNumSamples();

        for (int channel = 0; channel < engineChannels; ++channel)
            engineInput.copyFrom (channel, 0, engineBlock.getChannelPointer ((size_t) channel), engineSamples);

        runEngine (engineSamples);

        for (int channel = 0; channel < engineChannels; ++channel)
            juce::FloatVectorOperations::copy (engineBlock.getChannelPointer ((size_t) channel),
                                               engineOutput.getReadPointer (channel), engineSamples);

        finishEngineBlock();

        oversampler->processSamplesUp (hostBlock);
    }

    // The output is the pending output followed by the samples just brought up; what is left
    // over becomes the pending output of the next block.
    const auto fromPending = juce::jmin (pendingOutputCount, numSamples);
    const auto fromProcessed = numSamples - fromPending;

    for (int channel = 0; channel < engineChannels; ++channel)
    {
        const auto* pending = pendingOutput.getReadPointer (channel);
        const auto* processed = oversamplerBuffer.getReadPointer (channel);
        auto* output = blockBuffer.getWritePointer (channel);
        auto* keep = pendingOutput.getWritePointer (channel);

        std::copy (pending, pending + fromPending, output);
        std::copy (processed, processed + fromProcessed, output + fromPending);

        // Left over: the rest of the pending output (moved to the front), then the rest of the
        // processed samples.
        std::copy (pending + fromPending, pending + pendingOutputCount, keep);
        std::copy (processed + fromProcessed, processed + usable, keep + (pendingOutputCount - fromPending));
    }

    pendingOutputCount = pendingOutputCount - fromPending + usable - fromProcessed;
}

//==============================================================================
void ProcessorAudioPath::runEngine (int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    if (warming != WarmUp::none)
    {
        engine.warmUp (numSamples, warming == WarmUp::standstill);
        engineOutput.clear (0, numSamples);
        engineOutput.clear (1, numSamples);
        return;
    }

    // The host learns the latency again after every swap of room data (it stays the same at a rate).
    if (engine.process (engineInput, engineOutput, numSamples))
        host.setLatencySamples (reportedLatency);
}

void ProcessorAudioPath::finishEngineBlock() noexcept
{
    if (workBuffersToClear)
    {
        workBuffersToClear = false;
        clearWorkBuffers();
    }
}

void ProcessorAudioPath::writeOutput (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    const auto hostChannels = buffer.getNumChannels();

    for (int channel = 0; channel < hostChannels; ++channel)
    {
        if (channel < engineChannels)
            buffer.copyFrom (channel, start, blockBuffer, channel, 0, numSamples);
        else
            buffer.clear (channel, start, numSamples);
    }
}

//==============================================================================
void ProcessorAudioPath::delayUnprocessed (const juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    // One delay for the processed path's bypasses and the host's bypass, fed on every block, so
    // that either continues this signal without a gap.
    bypass.feed (buffer, start, numSamples, juce::jmin (host.getTotalNumInputChannels(), buffer.getNumChannels(), engineChannels));
}

//==============================================================================
double ProcessorAudioPath::getTailLengthSeconds() const
{
    const auto hostRate = tailHostRate.load();
    if (hostRate <= 0.0)
        return 0.0;

    auto tail = tailLatency.load() / hostRate;
    const auto engineRate = tailEngineRate.load();

    if (engineRate > 0 && getRequestedRenderMode() == roomRenderMode)
        tail += engine.getSpatialWrapper().getResponseLengthToCover() / (double) engineRate;

    return tail;
}
