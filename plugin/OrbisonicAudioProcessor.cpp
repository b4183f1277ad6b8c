#include "plugin/OrbisonicAudioProcessor.h"
#include "content/ContentFolders.h"
#include "core/Constants.h"
#include "core/ContentLoadMessages.h"
#include "plugin/NonParameterDataManager.h"
#include "core/Numeric.h"
#include "plugin/ParameterLayouts.h"
#include "platform/PlatformFolders.h"

#include <cmath>
#include <cstring>

namespace
{
    enum PublicParameterIndex  { pluginStateIndex = 0, volumeIndex = 1, internalStateIndex = 2 };
    enum PrivateParameterIndex { selectedViewIndex = 0, safeHeadroomIndex = 1, autoBypassRenderIndex = 2 };

    // Entries of the non-parameter store.
    enum NonParameterIndex
    {
        itemEntry = 0, playbackSystemEntry, compensationEntry, profileEntry,
        headtrackerEntry, spatialEngineOnEntry, spatialEngineOrderEntry,
        spacesFilterEntry, spacesOrderEntry, spacesOrderDirectionEntry,
        headphonesFilterEntry, headphonesOrderEntry, headphonesOrderDirectionEntry
    };

    constexpr int tickPeriodMs = 1000;

    constexpr int engineChannels = 2;
    constexpr double volumeRampSeconds = 0.05;
    constexpr double modeFadeSeconds = 0.1;
    constexpr float preEngineGainDb = 12.0f;
    constexpr float otherModeGainDb = -6.0f;

    //==============================================================================
    // The render request: the mode in the high word, the bits of the trim in dB in the low word.
    juce::uint64 packRequest (int mode, float trimDb) noexcept
    {
        juce::uint32 trimBits;
        std::memcpy (&trimBits, &trimDb, sizeof (trimBits));
        return ((juce::uint64) (juce::uint32) mode << 32) | trimBits;
    }

    int requestedModeOf (juce::uint64 request) noexcept
    {
        return (int) (juce::uint32) (request >> 32);
    }

    float requestedTrimOf (juce::uint64 request) noexcept
    {
        const auto trimBits = (juce::uint32) (request & 0xffffffffu);
        float trimDb;
        std::memcpy (&trimDb, &trimBits, sizeof (trimDb));
        return trimDb;
    }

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
OrbisonicAudioProcessor::OrbisonicAudioProcessor()
    : OrbisonicAudioProcessor (ActiveTimeCounter::Clock())
{
}

OrbisonicAudioProcessor::OrbisonicAudioProcessor (ActiveTimeCounter::Clock sessionClock)
    : settingsHandler (std::make_unique<PersistanceSettingsHandler>()),
      sessionCounter (std::move (sessionClock)),
      renderRequest (packRequest (0, defaultTrimDb))
{
    createStateXML();
    createNonParameterDataManager();
    nonParameterData->setDefaults();

    // The compensation and profile chosen last in any instance.
    settingsHandler->load();
    setNonParameterData (compensationEntry, juce::var (settingsHandler->getUserHeadphoneCompensation()));
    setNonParameterData (profileEntry, juce::var (settingsHandler->getUserBinauralProfile()));

    spatialWrapper.setRampListener (this);

    const auto documents = PlatformFolders::getProductDocumentsFolder();

    for (const auto& name : { Constants::News, Constants::BinauralProfiles, Constants::Compensations })
    {
        const auto folder = documents.getChildFile (name.toString());

        if (! folder.exists())
            folder.createDirectory();
    }

    getUserContentFolder (dcHeadphones);
    getUserContentFolder (dcSpace);

    contentLoader = std::make_shared<OrbisonicDCLoader> (nullptr);
    headphoneCompensation.setContentLoader (contentLoader.get());
    headphoneEmulation.setContentLoader (contentLoader.get());
    spatialWrapper.setContentLoader (contentLoader.get());
    spatialWrapper.setPrerenderedGainDb (prerenderedPassThroughGainDb);

    // The settings file is written once at every start.
    setSendUsageData (settingsHandler->getSendUsageData());

    contentLoader->loadAll();
    validateStoredSelection();

    preEngineGain.setGainDecibels (preEngineGainDb);
    otherModeGain.setGainDecibels (otherModeGainDb);
    outputTrimGain.setGainDecibels (defaultTrimDb);

    engineInput.setSize (engineChannels, workBufferCapacity);
    engineOutput.setSize (engineChannels, workBufferCapacity);
    clearWorkBuffers();

    volumeGain.setGainLinear (1.0f);
    dryWetMixer.setWetMixProportion (1.0f);
    autoBypassRenderValue = hiddenProcessor.privateParameters.getRawParameterValue ((*privateParameterIds)[autoBypassRenderIndex]);

    if (const auto room = contentLoader->findDefaultSpace())
    {
        selectSpace (room->ID);
    }
    else
    {
        applySelection (false);
        notifyHostOfStateChange();
    }

    OrbisonicDCLoader::removeEmptyItemFolders (true, dcNone);

    startTimer (tickPeriodMs);
    ContentLoadMessages::clear();
}

OrbisonicAudioProcessor::~OrbisonicAudioProcessor()
{
    stopTimer();
    sessionCounter.stop();
    spatialWrapper.setRampListener (nullptr);
}

void OrbisonicAudioProcessor::timerCallback()
{
    announceTailChange();
}

void OrbisonicAudioProcessor::createNonParameterDataManager()
{
    nonParameterData = std::make_shared<NonParameterDataManager>();
}

//==============================================================================
void OrbisonicAudioProcessor::setRequestedRenderMode (int mode) noexcept
{
    auto request = renderRequest.load();
    while (! renderRequest.compare_exchange_weak (request, packRequest (mode, requestedTrimOf (request)))) {}
}

void OrbisonicAudioProcessor::setOutputTrimDb (float decibels) noexcept
{
    auto request = renderRequest.load();
    while (! renderRequest.compare_exchange_weak (request, packRequest (requestedModeOf (request), decibels))) {}
}

int OrbisonicAudioProcessor::getRequestedRenderMode() const noexcept
{
    return requestedModeOf (renderRequest.load());
}

float OrbisonicAudioProcessor::getRequestedOutputTrimDb() const noexcept
{
    return requestedTrimOf (renderRequest.load());
}

int OrbisonicAudioProcessor::latencyFor (int factor, int oversamplerLatency) noexcept
{
    // The engine's frame lasts factor host samples per processing-rate sample; the remainder
    // buffer holds the output back by factor - 1 samples.
    return engineFrameSize * factor + oversamplerLatency + (factor - 1);
}

//==============================================================================
void OrbisonicAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const auto blockSize = juce::jmax (1, maximumExpectedSamplesPerBlock);
    prepareProcessing (sampleRate, blockSize);

    // A new stream: nothing of what was played before may sound in it.
    if (! rateUnsupported && processingRate > 0)
    {
        warmUpEngine (blockSize);
        silenceEngine();
    }

    maximumBlockSize = blockSize;

    // Latency
    const auto latency = rateUnsupported ? 0
                                         : latencyFor (oversamplingFactor, oversamplingActive ? oversampler->getLatencyInHostSamples() : 0);

    if (latency != reportedLatency)
    {
        reportedLatency = latency;
        setLatencySamples (latency);

        dryWetMixer = juce::dsp::DryWetMixer<float> (2 * latency);
        dryWetMixer.setWetLatency ((float) latency);
    }

    const juce::dsp::ProcessSpec hostSpec { sampleRate, (juce::uint32) blockSize, (juce::uint32) engineChannels };

    dryWetMixer.prepare (hostSpec);
    dryWetMixer.setWetMixProportion (wetProportionTarget.load());

    volumeGain.prepare (hostSpec);
    volumeGain.setRampDurationSeconds (volumeRampSeconds);
    volumeGain.setGainDecibels (volumeStageDb.load());
    volumeGain.reset();

    bypassDelay.prepare (hostSpec);
    bypassDelay.setMaximumDelayInSamples (juce::jmax (1, latency));
    bypassDelay.setDelay ((float) latency);
    bypassDelay.reset();
    unprocessed.setSize (engineChannels, blockSize);

    // The decision is followed block by block from here on.
    offlineAutoBypass = isNonRealtime() && getPrivateParameterValue (autoBypassRenderIndex) > 0.5f;
    autoBypassFade.reset (sampleRate, autoBypassFadeSeconds);
    autoBypassFade.setCurrentAndTargetValue (offlineAutoBypass ? 1.0f : 0.0f);

    outputStarted = false;
    offlineWaitExpired = false;

    tailHostRate.store (sampleRate);
    tailLatency.store (latency);
    tailEngineRate.store (rateUnsupported ? 0 : processingRate);

    // The session counts from the first preparation; bypassed time counts while "PluginState" is off.
    if (auto* pluginState = parameters.getRawParameterValue (publicParameterIds[pluginStateIndex]))
        sessionCounter.setActive (pluginState->load() < 0.5f);

    sessionCounter.start();
}

void OrbisonicAudioProcessor::prepareProcessing (double rate, int blockSize)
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
        prepareEngine (processingRate, blockSize);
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
        prepareEngine (newRate, blockSize);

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

void OrbisonicAudioProcessor::prepareEngine (int rate, int blockSize)
{
    const juce::dsp::ProcessSpec spec { (double) rate, (juce::uint32) blockSize, (juce::uint32) engineChannels };

    spatialWrapper.prepare ((double) rate, blockSize);
    headphoneCompensation.prepare (spec);
    headphoneEmulation.prepare (spec);

    otherModeDelay.prepare (spec);
    otherModeDelay.setDelay ((float) engineFrameSize);

    modeFade.reset ((double) rate, modeFadeSeconds);
    modeFadeHold = 0;
}

void OrbisonicAudioProcessor::prepareRemainder (int blockSize)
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

void OrbisonicAudioProcessor::growWorkBuffers (int capacity)
{
    if (capacity <= workBufferCapacity)
        return;

    workBufferCapacity = capacity;
    engineInput.setSize (engineChannels, workBufferCapacity);
    engineOutput.setSize (engineChannels, workBufferCapacity);
    clearWorkBuffers();
}

//==============================================================================
void OrbisonicAudioProcessor::applyParameterChanges()
{
    volumeGain.setGainDecibels (volumeStageDb.load (std::memory_order_relaxed));
    dryWetMixer.setWetMixProportion (wetProportionTarget.load (std::memory_order_relaxed));

    const auto request = renderRequest.load();
    requestedRenderMode = requestedModeOf (request);
    pendingTrimDb = requestedTrimOf (request);

    // A new trim waits for the silent point of a mode change that is pending or fading out.
    const bool fadingOut = modeFadeStarted && ! modeFadeInProgress;

    if (requestedRenderMode == currentRenderMode && ! fadingOut)
        applyPendingTrim();

    if (resetRequested.exchange (false))
        resetProcessing();
}

void OrbisonicAudioProcessor::applyPendingTrim() noexcept
{
    if (pendingTrimDb != appliedTrimDb)
    {
        outputTrimGain.setGainDecibels (pendingTrimDb);
        appliedTrimDb = pendingTrimDb;
    }
}

void OrbisonicAudioProcessor::resetProcessing()
{
    silenceEngine();
    resetCount.fetch_add (1);
}

void OrbisonicAudioProcessor::silenceEngine()
{
    if (oversampler != nullptr)
        oversampler->reset();

    spatialWrapper.reset();
    headphoneCompensation.reset();
    headphoneEmulation.reset();
    otherModeDelay.reset();

    // The remainder buffer keeps its sample counts, and with them the latency.
    pendingInput.clear();
    pendingOutput.clear();

    clearWorkBuffers();
}

void OrbisonicAudioProcessor::warmUpEngine (int blockSize)
{
    // The first block would otherwise find the engine's code and memory in no cache of its
    // thread (a host often prepares and processes on one): the stages that have them run once
    // over silence here, each left silent again, and nothing else of the block's state moves.
    if (oversamplingActive && oversampler != nullptr)
    {
        const auto usable = blockSize - blockSize % oversamplingFactor;
        if (usable > 0)
        {
            oversamplerBuffer.clear();
            auto hostBlock = firstSamples (oversamplerBuffer, engineChannels, usable);
            oversampler->processSamplesDown (hostBlock);
            oversampler->processSamplesUp (hostBlock);
        }
    }

    const auto engineSamples = oversamplingActive ? std::max (1, blockSize / std::max (1, oversamplingFactor)) : blockSize;
    spatialWrapper.warmUp (engineSamples);
    headphoneCompensation.warmUp (engineSamples);
    headphoneEmulation.warmUp (engineSamples);
}

void OrbisonicAudioProcessor::clearWorkBuffers() noexcept
{
    engineInput.clear();
    engineOutput.clear();
}

void OrbisonicAudioProcessor::rampFinished()
{
    // The wrapper calls this in the middle of its block, whose output (the last of the fade-out)
    // is already in engineOutput: the work buffers are cleared once the block has been used.
    // The compensation runs on untouched: its history still holds the end of the fade-out,
    // whose tail would stop short (a click) if it were cleared here.
    workBuffersToClear = true;
}

//==============================================================================
void OrbisonicAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Rates the engine cannot run at pass through untouched and undelayed.
    if (rateUnsupported || processingRate == 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    const bool offline = isNonRealtime();
    followProcessingMode (offline);
    applyParameterChanges();

    // Offline, the room is in place before the block is rendered.
    if (offline && ! offlineAutoBypass)
        prepareOfflineBlock();

    // Blocks longer than the prepared maximum are processed in pieces of at most that size.
    const auto numSamples = buffer.getNumSamples();

    for (int start = 0; start < numSamples; start += maximumBlockSize)
        processChunk (buffer, start, juce::jmin (maximumBlockSize, numSamples - start));

    outputStarted = true;
}

void OrbisonicAudioProcessor::followProcessingMode (bool offline) noexcept
{
    spatialWrapper.setNonRealtime (offline);
    headphoneCompensation.setNonRealtime (offline);
    headphoneEmulation.setNonRealtime (offline);

    // The host may switch a running instance to offline processing without preparing it again.
    const bool bypass = offline && autoBypassRenderValue != nullptr && autoBypassRenderValue->load() > 0.5f;

    // The engine runs on beneath the bypass, so that either way the cross-fade joins two
    // continuous signals.
    if (bypass != offlineAutoBypass)
    {
        offlineAutoBypass = bypass;

        // Before the first block of a stream there is nothing to fade from.
        if (outputStarted)
            autoBypassFade.setTargetValue (bypass ? 1.0f : 0.0f);
        else
            autoBypassFade.setCurrentAndTargetValue (bypass ? 1.0f : 0.0f);
    }
}

void OrbisonicAudioProcessor::prepareOfflineBlock()
{
    // Nothing has been heard since the preparation: the requested mode starts at once.
    if (! outputStarted && ! modeFadeStarted && requestedRenderMode != currentRenderMode)
    {
        currentRenderMode = requestedRenderMode;
        resetEngineOfCurrentMode();
        applyPendingTrim();
    }

    if (currentRenderMode != roomRenderMode || ! spatialWrapper.isLoadPending())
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

void OrbisonicAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    keepUnprocessed (buffer, start, numSamples);
    readInput (buffer, start, numSamples);

    auto block = firstSamples (blockBuffer, engineChannels, numSamples);
    const juce::dsp::ProcessContextReplacing<float> context (block);

    volumeGain.process (context);
    dryWetMixer.pushDrySamples (block);
    preEngineGain.process (context);

    if (oversamplingActive)
        processOversampled (numSamples);
    else
        processAtHostRate (numSamples);

    writeOutput (buffer, start, numSamples);

    const auto outputChannels = juce::jmin (buffer.getNumChannels(), engineChannels);
    dryWetMixer.mixWetSamples (juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) outputChannels)
                                                                    .getSubBlock ((size_t) start, (size_t) numSamples));

    fadeToUnprocessed (buffer, start, numSamples);
    outputMeter.update (buffer.getArrayOfReadPointers(), outputChannels, start, numSamples);
}

void OrbisonicAudioProcessor::readInput (const juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    blockBuffer.setSize (engineChannels, numSamples, false, false, true);

    const auto hostChannels = buffer.getNumChannels();
    const bool stereo = getTotalNumInputChannels() >= 2 && getTotalNumOutputChannels() >= 2 && hostChannels >= 2;

    if (stereo)
    {
        blockBuffer.copyFrom (0, 0, buffer, 0, start, numSamples);
        blockBuffer.copyFrom (1, 0, buffer, 1, start, numSamples);
    }
    else if (hostChannels >= 1 && getTotalNumInputChannels() >= 1)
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

void OrbisonicAudioProcessor::processAtHostRate (int numSamples) noexcept
{
    for (int channel = 0; channel < engineChannels; ++channel)
        engineInput.copyFrom (channel, 0, blockBuffer, channel, 0, numSamples);

    runEngine (numSamples);

    for (int channel = 0; channel < engineChannels; ++channel)
        blockBuffer.copyFrom (channel, 0, engineOutput, channel, 0, numSamples);

    finishEngineBlock();
}

void OrbisonicAudioProcessor::processOversampled (int numSamples) noexcept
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
void OrbisonicAudioProcessor::runEngine (int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const bool steady = currentRenderMode == requestedRenderMode && ! modeFadeStarted;

    renderBlock (engineChannels, numSamples);

    if (! steady)
        applyModeFade (numSamples);

    auto block = firstSamples (engineOutput, engineChannels, numSamples);
    const juce::dsp::ProcessContextReplacing<float> context (block);

    headphoneCompensation.process (context);
    outputTrimGain.process (context);
}

void OrbisonicAudioProcessor::finishEngineBlock() noexcept
{
    if (workBuffersToClear)
    {
        workBuffersToClear = false;
        clearWorkBuffers();
    }
}

void OrbisonicAudioProcessor::renderBlock (int channelCount, int sampleCount) noexcept
{
    auto output = firstSamples (engineOutput, channelCount, sampleCount);
    const auto input = firstSamples (engineInput, channelCount, sampleCount);

    switch (currentRenderMode)
    {
        case roomRenderMode:
            spatialWrapper.process (engineInput.getArrayOfReadPointers(), engineOutput.getArrayOfWritePointers(), channelCount, sampleCount);

            // The host learns the latency again after every swap (it stays the same at a rate).
            if (spatialWrapper.consumeRenderersSwapped())
                setLatencySamples (reportedLatency);
            break;

        case headphoneEmulationRenderMode:
            output.copyFrom (input);
            headphoneEmulation.process (juce::dsp::ProcessContextReplacing<float> (output));
            break;

        default:
            // No engine: the signal is only delayed like the engines' output, at -6 dB.
            otherModeDelay.process (juce::dsp::ProcessContextNonReplacing<float> (input, output));
            otherModeGain.process (juce::dsp::ProcessContextReplacing<float> (output));
            break;
    }
}

void OrbisonicAudioProcessor::applyModeFade (int sampleCount) noexcept
{
    if (! modeFadeStarted)
    {
        modeFadeStarted = true;
        modeFade.setCurrentAndTargetValue (1.0);
        modeFade.setTargetValue (0.0);
    }

    auto* left = engineOutput.getWritePointer (0);
    auto* right = engineOutput.getWritePointer (1);

    for (int i = 0; i < sampleCount; ++i)
    {
        const auto gain = modeFadeHold > 0 ? (--modeFadeHold, 0.0f) : (float) modeFade.getNextValue();
        left[i] *= gain;
        right[i] *= gain;
    }

    if (modeFade.isSmoothing() || modeFadeHold > 0)
        return;

    if (Numeric::approximatelyEqual (modeFade.getCurrentValue(), 0.0))
    {
        // The silent point: the new mode starts from a clean history, and the trim that goes
        // with it takes over. The fade-in waits for the engine's frame, so that the signal
        // arriving through the cleared engine does not step in at a level above silence.
        currentRenderMode = requestedRenderMode;
        modeFadeInProgress = true;
        modeFadeHold = engineFrameSize;
        resetEngineOfCurrentMode();
        applyPendingTrim();

        modeFade.setCurrentAndTargetValue (0.0);
        modeFade.setTargetValue (1.0);
    }
    else if (Numeric::approximatelyEqual (modeFade.getCurrentValue(), 1.0))
    {
        modeFadeInProgress = false;
        modeFadeStarted = false;
    }
}

void OrbisonicAudioProcessor::resetEngineOfCurrentMode() noexcept
{
    switch (currentRenderMode)
    {
        case roomRenderMode:                spatialWrapper.reset(); break;
        case headphoneEmulationRenderMode:  headphoneEmulation.reset(); break;
        default:                            otherModeDelay.reset(); break;
    }
}

void OrbisonicAudioProcessor::writeOutput (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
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
void OrbisonicAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (rateUnsupported || processingRate == 0)
        return;

    delayUnprocessed (buffer);
}

void OrbisonicAudioProcessor::delayUnprocessed (juce::AudioBuffer<float>& buffer) noexcept
{
    // The host compensates for the reported latency, so the unprocessed signal is delayed as much.
    const auto inputs = getTotalNumInputChannels();
    const auto channels = juce::jmin (inputs, buffer.getNumChannels(), engineChannels);

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            bypassDelay.pushSample (channel, samples[i]);
            samples[i] = bypassDelay.popSample (channel);
        }
    }

    for (auto channel = channels; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

void OrbisonicAudioProcessor::keepUnprocessed (const juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    // The same delay as the bypasses use, so that they continue this signal without a gap.
    const auto channels = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels(), engineChannels);

    for (int channel = 0; channel < engineChannels; ++channel)
    {
        const auto* input = channel < channels ? buffer.getReadPointer (channel, start) : nullptr;
        auto* delayed = unprocessed.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
        {
            bypassDelay.pushSample (channel, input != nullptr ? input[i] : 0.0f);
            delayed[i] = bypassDelay.popSample (channel);
        }
    }
}

void OrbisonicAudioProcessor::fadeToUnprocessed (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept
{
    if (! autoBypassFade.isSmoothing() && autoBypassFade.getCurrentValue() == 0.0f)
        return;

    const auto channels = juce::jmin (buffer.getNumChannels(), engineChannels);

    if (! autoBypassFade.isSmoothing())
    {
        // Bypassed: exactly the untouched input, delayed.
        for (int channel = 0; channel < channels; ++channel)
            buffer.copyFrom (channel, start, unprocessed, channel, 0, numSamples);

        for (auto channel = channels; channel < buffer.getNumChannels(); ++channel)
            buffer.clear (channel, start, numSamples);

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto weight = autoBypassFade.getNextValue();

        for (int channel = 0; channel < channels; ++channel)
        {
            auto& sample = buffer.getWritePointer (channel)[start + i];
            sample = (1.0f - weight) * sample + weight * unprocessed.getSample (channel, i);
        }
    }
}

//==============================================================================
double OrbisonicAudioProcessor::getTailLengthSeconds() const
{
    const auto hostRate = tailHostRate.load();
    if (hostRate <= 0.0)
        return 0.0;

    auto tail = tailLatency.load() / hostRate;
    const auto engineRate = tailEngineRate.load();

    if (engineRate > 0 && getRequestedRenderMode() == roomRenderMode)
        tail += spatialWrapper.getLoadedResponseLength() / (double) engineRate;

    return tail;
}

void OrbisonicAudioProcessor::announceTailChange()
{
    const auto tail = getTailLengthSeconds();

    if (std::abs (tail - announcedTailSeconds) < 1.0e-9)
        return;

    announcedTailSeconds = tail;

    // The host asks for the tail again when it learns of a latency change.
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails{}.withLatencyChanged (true));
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
    auto* volume = parameters.getParameter (publicParameterIds[volumeIndex]);
    if (volume == nullptr)
        return;

    if (asGesture)
        volume->beginChangeGesture();

    volume->setValueNotifyingHost (volume->convertTo0to1 (decibels));

    if (asGesture)
        volume->endChangeGesture();
}

void OrbisonicAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    OVPluginProcessorBase::parameterChanged (parameterID, newValue);

    switch (publicParameterIds.indexOf (parameterID))
    {
        case pluginStateIndex:
        {
            const bool on = newValue > 0.5f;
            wetProportionTarget.store (on ? 1.0f : 0.0f);

            // The engine starts again from silence; the audio thread resets it at its next block.
            if (on && bypassed.load())
                resetRequested.store (true);

            bypassed.store (! on);
            sessionCounter.setActive (! on);
            break;
        }

        case volumeIndex:
            if (isSafeHeadroomOn())
            {
                if (! Numeric::approximatelyEqual (newValue, ParameterLayouts::safeHeadroomVolumeDb))
                    setVolumeParameterDb (ParameterLayouts::safeHeadroomVolumeDb, false);
            }
            else
            {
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
                setVolumeParameterDb (ParameterLayouts::safeHeadroomVolumeDb, true);
                volumeStageDb.store (ParameterLayouts::safeHeadroomVolumeDb);
            }
        }
        else
        {
            setVolumeParameterDb (rememberedVolumeDb.load(), true);
        }
    }
}

//==============================================================================
void OrbisonicAudioProcessor::selectSpace (juce::int64 id)
{
    setNonParameterData (itemEntry, juce::var (id));
    reApplySelection (false);
}

void OrbisonicAudioProcessor::selectHeadphones (juce::int64 id)
{
    setNonParameterData (itemEntry, juce::var (id));
    setNonParameterData (playbackSystemEntry, juce::var ((juce::int64) 0));
    reApplySelection (false);
}

void OrbisonicAudioProcessor::selectHeadphoneCompensation (juce::int64 id)
{
    const juce::int64 value = contentLoader->findCompensation (id) != nullptr ? id : 0;
    setNonParameterData (compensationEntry, juce::var (value));
    settingsHandler->setUserHeadphoneCompensation (value);
    reApplySelection (false);
}

void OrbisonicAudioProcessor::selectBinauralProfile (juce::int64 id)
{
    const juce::int64 value = contentLoader->findBinauralProfile (id) != nullptr ? id : 0;
    setNonParameterData (profileEntry, juce::var (value));
    settingsHandler->setUserBinauralProfile (value);
    reApplySelection (false);
}

void OrbisonicAudioProcessor::selectPlaybackSystem (juce::int64 id)
{
    setNonParameterData (playbackSystemEntry, juce::var (id));
    reApplySelection (false);
}

void OrbisonicAudioProcessor::reApplySelection (bool restoringState)
{
    applySelection (restoringState);
    notifyHostOfStateChange();
}

void OrbisonicAudioProcessor::applySelection (bool restoringState)
{
    const auto item = (juce::int64) getNonParameterData (itemEntry);
    auto profile = (juce::int64) getNonParameterData (profileEntry);

    if (restoringState && contentLoader->findBinauralProfile (profile) == nullptr)
    {
        profile = contentLoader->getDefaultBinauralProfileId();
        setNonParameterData (profileEntry, juce::var (profile));
    }

    const auto realTime = (bool) getNonParameterData (spatialEngineOnEntry);
    const auto order = (int) getNonParameterData (spatialEngineOrderEntry);
    const auto kind = contentLoader->getContentType (item);

    if ((kind == dcSpace || kind == dcHeadphones) && kind != getRequestedRenderMode())
        setRequestedRenderMode (kind);

    if (realTime != spatialWrapper.isHeadTrackingEnabled())
        spatialWrapper.setHeadTrackingEnabled (realTime);

    if (order != spatialWrapper.getAmbisonicOrder())
        spatialWrapper.setAmbisonicOrder (order);

    const auto mode = getRequestedRenderMode();

    if (kind == dcNone)
    {
        // An unknown item leaves the engine as it is; no item at all asks for the empty room.
        if (item == 0)
        {
            spatialWrapper.setRenderTarget (0, 0, 0);
            setRequestedRenderMode (roomRenderMode);
        }

        setOutputTrimDb (defaultTrimDb);
    }
    else if (mode == roomRenderMode)
    {
        // A compensation's identifier names no room: the engine's target stays as it is.
        // The compensation is not touched here: the audio thread runs it. An unchanged one plays
        // on, a changed one cross-fades, and a new room resets it at the silent point of the swap.
        if (kind == dcSpace)
        {
            applyRoomTarget (item, profile, restoringState);
            setOutputTrimDb (defaultTrimDb);
        }
    }
    else if (mode == headphoneEmulationRenderMode)
    {
        headphoneEmulation.setSelectedId (item);
        setOutputTrimDb (headphoneEmulationTrimDb);
    }

    headphoneCompensation.setSelectedId ((juce::int64) getNonParameterData (compensationEntry));
}

void OrbisonicAudioProcessor::applyRoomTarget (juce::int64 item, juce::int64 profile, bool restoringState)
{
    auto room = contentLoader->findSpace (item);
    if (room == nullptr)
        return;

    // A restored state names its own playback system, also for the room that is already
    // requested (a new instance has requested its default room before the host restores).
    if (! restoringState && spatialWrapper.getRequestedRoomId() == item)
    {
        setNonParameterData (playbackSystemEntry, juce::var (room->selectedPlaybackSystem));
    }
    else
    {
        auto playbackSystem = room->selectedPlaybackSystem;

        if (restoringState)
            playbackSystem = (juce::int64) getNonParameterData (playbackSystemEntry);

        if (playbackSystem == 0)
            playbackSystem = room->DefaultPlaybackSystem;

        if (playbackSystem != room->selectedPlaybackSystem)
        {
            contentLoader->updateSpace (item, [playbackSystem] (SpaceContentDescription& r) { r.selectedPlaybackSystem = playbackSystem; });
            room = contentLoader->findSpace (item);
        }

        setNonParameterData (playbackSystemEntry, juce::var (playbackSystem));
    }

    spatialWrapper.setRenderTarget (item, profile, room->selectedPlaybackSystem);
}

void OrbisonicAudioProcessor::notifyHostOfStateChange()
{
    if (auto* internalState = parameters.getParameter (publicParameterIds[internalStateIndex]))
    {
        internalState->beginChangeGesture();
        internalState->setValueNotifyingHost (-1.0f);
        internalState->endChangeGesture();
    }

    // Named explicitly: the framework's default details leave out the non-parameter state.
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails{}.withLatencyChanged (true)
                                                                    .withParameterInfoChanged (true)
                                                                    .withProgramChanged (true)
                                                                    .withNonParameterStateChanged (true));
}

void OrbisonicAudioProcessor::deleteUserContent()
{
    contentLoader->deleteUserContent();
    setNonParameterData (itemEntry, juce::var (0));
    setNonParameterData (profileEntry, juce::var (0));
    reApplySelection (false);
}

void OrbisonicAudioProcessor::validateStoredSelection()
{
    if (contentLoader->findBinauralProfile (settingsHandler->getUserBinauralProfile()) == nullptr)
    {
        const auto defaultProfile = contentLoader->getDefaultBinauralProfileId();
        setNonParameterData (profileEntry, juce::var (defaultProfile));
        settingsHandler->setUserBinauralProfile (defaultProfile);
    }

    if (contentLoader->findCompensation (settingsHandler->getUserHeadphoneCompensation()) == nullptr)
    {
        setNonParameterData (compensationEntry, juce::var ((juce::int64) 0));
        settingsHandler->setUserHeadphoneCompensation (0);
    }
}

void OrbisonicAudioProcessor::setSendUsageData (bool send)
{
    settingsHandler->setSendUsageData (send);
}

void OrbisonicAudioProcessor::setHeadtrackerOnOff (bool on)                  { setNonParameterData (headtrackerEntry, on); reApplySelection (false); }
void OrbisonicAudioProcessor::setSpatialEngineOn (bool on)                   { setNonParameterData (spatialEngineOnEntry, on); reApplySelection (false); }
void OrbisonicAudioProcessor::setSpatialEngineOrder (int order)              { setNonParameterData (spatialEngineOrderEntry, order); reApplySelection (false); }
void OrbisonicAudioProcessor::setSelectedSpacesFilter (int filter)           { setNonParameterData (spacesFilterEntry, filter); }
void OrbisonicAudioProcessor::setSelectedSpacesOrder (int order)             { setNonParameterData (spacesOrderEntry, order); }
void OrbisonicAudioProcessor::setSelectedSpacesOrderDirection (bool d)       { setNonParameterData (spacesOrderDirectionEntry, d); }
void OrbisonicAudioProcessor::setSelectedHeadphonesFilter (int filter)       { setNonParameterData (headphonesFilterEntry, filter); }
void OrbisonicAudioProcessor::setSelectedHeadphonesOrder (int order)         { setNonParameterData (headphonesOrderEntry, order); }
void OrbisonicAudioProcessor::setSelectedHeadphonesOrderDirection (bool d)   { setNonParameterData (headphonesOrderDirectionEntry, d); }

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrbisonicAudioProcessor();
}
