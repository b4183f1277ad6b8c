/*
 * Renders the requested mode into the two output channels, fades it out and back in around a mode
 * change, then applies the headphone compensation and the output trim. Mode and trim requests from
 * any thread are packed into one atomic word. takeRequests copies that word into block-local state
 * at the start of each host block, and process then works only from those copies. The fade flags,
 * the hold counter and the smoother carry a change across as many blocks as it takes.
 * silenceShare, warmUp and restart serve a standing engine between blocks.
 */
#include "plugin/ProcessingEngine.h"
#include "core/Numeric.h"

#include <cstring>

namespace
{
    // Passed to SmoothedValue::reset, so at 48 kHz each ramp of the fade takes 0.1 × 48000 = 4800
    // samples.
    constexpr double modeFadeSeconds = 0.1;
    constexpr float otherModeGainDb = -6.0f;

    //==============================================================================
    // The render request: the mode in the high word, the bits of the trim in dB in the low word.
    juce::uint64 packRequest (int mode, float trimDb) noexcept
    {
        // memcpy copies the float's bit pattern without reinterpreting the float through another
        // type. For example, mode 1 with a trim of -1.0f packs to 0x00000001BF800000.
        juce::uint32 trimBits;
        std::memcpy (&trimBits, &trimDb, sizeof (trimBits));
        return ((juce::uint64) (juce::uint32) mode << 32) | trimBits;
    }

    int requestedModeOf (juce::uint64 request) noexcept
    {
        // Casting through uint32 restores the mode's 32 bits exactly, negative modes included.
        return (int) (juce::uint32) (request >> 32);
    }

    float requestedTrimOf (juce::uint64 request) noexcept
    {
        const auto trimBits = (juce::uint32) (request & 0xffffffffu);
        float trimDb;
        std::memcpy (&trimDb, &trimBits, sizeof (trimDb));
        return trimDb;
    }

    juce::dsp::AudioBlock<float> firstSamples (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        return juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) ProcessingEngine::channels)
                                                   .getSubBlock (0, (size_t) numSamples);
    }
}

//==============================================================================
ProcessingEngine::ProcessingEngine()
    : renderRequest (packRequest (0, defaultTrimDb))
{
    otherModeGain.setGainDecibels (otherModeGainDb);
    outputTrimGain.setGainDecibels (defaultTrimDb);
}

void ProcessingEngine::setRequestedRenderMode (int mode) noexcept
{
    // If another thread changed the word in between, compare_exchange_weak reloads request, and
    // the loop repacks with that thread's trim, so neither half is lost.
    auto request = renderRequest.load();
    while (! renderRequest.compare_exchange_weak (request, packRequest (mode, requestedTrimOf (request)))) {}
}

void ProcessingEngine::setOutputTrimDb (float decibels) noexcept
{
    auto request = renderRequest.load();
    while (! renderRequest.compare_exchange_weak (request, packRequest (requestedModeOf (request), decibels))) {}
}

void ProcessingEngine::setRequestedRenderModeAndTrim (int mode, float trimDb) noexcept
{
    // A single store replaces both halves, so this needs no loop.
    renderRequest.store (packRequest (mode, trimDb));
}

int ProcessingEngine::getRequestedRenderMode() const noexcept
{
    return requestedModeOf (renderRequest.load());
}

float ProcessingEngine::getRequestedOutputTrimDb() const noexcept
{
    return requestedTrimOf (renderRequest.load());
}

//==============================================================================
void ProcessingEngine::prepare (int rate, int maximumBlockSize, int callSize)
{
    const juce::dsp::ProcessSpec spec { (double) rate, (juce::uint32) maximumBlockSize, (juce::uint32) channels };

    // The wrapper gets the host's call size at the processing rate in addition to the largest
    // block.
    spatialWrapper.prepare ((double) rate, maximumBlockSize, callSize);
    headphoneCompensation.prepare (spec);
    headphoneEmulation.prepare (spec);

    // A fixed delay of one frame keeps the pass-through mode aligned in time with the engines'
    // output.
    otherModeDelay.prepare (channels, frameSize);
    otherModeDelay.setDelay (frameSize);

    modeFade.reset ((double) rate, modeFadeSeconds);
    modeFadeHold = 0;
}

void ProcessingEngine::setNonRealtime (bool isNonRealtime) noexcept
{
    spatialWrapper.setNonRealtime (isNonRealtime);
    headphoneCompensation.setNonRealtime (isNonRealtime);
    headphoneEmulation.setNonRealtime (isNonRealtime);
}

void ProcessingEngine::takeRequests() noexcept
{
    const auto request = renderRequest.load();
    requestedRenderMode = requestedModeOf (request);
    pendingTrimDb = requestedTrimOf (request);

    // A new trim waits for the silent point of a mode change that is pending or fading out.
    const bool fadingOut = modeFadeStarted && ! modeFadeInProgress;

    // fadingOut holds from the first faded block until the silent point. If the mode differs, the
    // trim waits too; applyModeFade applies it at the silent point.
    if (requestedRenderMode == currentRenderMode && ! fadingOut)
        applyPendingTrim();
}

void ProcessingEngine::applyPendingTrim() noexcept
{
    // Only a real change reaches the gain stage, and appliedTrimDb records what it now holds.
    if (pendingTrimDb != appliedTrimDb)
    {
        outputTrimGain.setGainDecibels (pendingTrimDb);
        appliedTrimDb = pendingTrimDb;
    }
}

void ProcessingEngine::startRequestedModeAtOnce() noexcept
{
    // A fade already under way switches the mode at its own silent point, so it is left alone.
    if (modeFadeStarted || requestedRenderMode == currentRenderMode)
        return;

    currentRenderMode = requestedRenderMode;
    resetEngineOfCurrentMode();
    applyPendingTrim();
}

//==============================================================================
bool ProcessingEngine::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    // Both flags are taken before rendering, because applyModeFade may switch currentRenderMode
    // partway through this block. The swap report therefore belongs to the mode that rendered the
    // block.
    const bool steady = currentRenderMode == requestedRenderMode && ! modeFadeStarted;
    const bool roomMode = currentRenderMode == roomRenderMode;

    renderBlock (input, output, numSamples);

    if (! steady)
        applyModeFade (output, numSamples);

    auto block = firstSamples (output, numSamples);
    const juce::dsp::ProcessContextReplacing<float> context (block);

    // Compensation and trim run after the fade, so their histories see the faded signal rather
    // than a step.
    headphoneCompensation.process (context);
    outputTrimGain.process (context);

    return roomMode && spatialWrapper.consumeRenderersSwapped();
}

void ProcessingEngine::renderBlock (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    auto outputBlock = firstSamples (output, numSamples);

    switch (currentRenderMode)
    {
        case roomRenderMode:
            spatialWrapper.process (input.getArrayOfReadPointers(), output.getArrayOfWritePointers(), channels, numSamples);
            break;

        case headphoneEmulationRenderMode:
            for (int channel = 0; channel < channels; ++channel)
                output.copyFrom (channel, 0, input, channel, 0, numSamples);
            headphoneEmulation.process (juce::dsp::ProcessContextReplacing<float> (outputBlock));
            break;

        default:
            // No engine: the signal is only delayed like the engines' output, at -6 dB.
            for (int channel = 0; channel < channels; ++channel)
                otherModeDelay.process (channel, input.getReadPointer (channel), output.getWritePointer (channel), numSamples);
            otherModeGain.process (juce::dsp::ProcessContextReplacing<float> (outputBlock));
            break;
    }
}

void ProcessingEngine::applyModeFade (juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    // The first unsteady block starts a ramp from full level down to silence.
    if (! modeFadeStarted)
    {
        modeFadeStarted = true;
        modeFade.setCurrentAndTargetValue (1.0);
        modeFade.setTargetValue (0.0);
    }

    auto* left = output.getWritePointer (0);
    auto* right = output.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        // After the silent point, the first frameSize samples stay at gain 0 (192 samples, 4 ms at
        // 48 kHz) before the ramp begins drawing values.
        const auto gain = modeFadeHold > 0 ? (--modeFadeHold, 0.0f) : (float) modeFade.getNextValue();
        left[i] *= gain;
        right[i] *= gain;
    }

    // The fade is still running, so the next block continues it from here.
    if (modeFade.isSmoothing() || modeFadeHold > 0)
        return;

    // At the end of a ramp the value sits at 0 after the fade-out or at 1 after the fade-in.
    if (Numeric::approximatelyEqual (modeFade.getCurrentValue(), 0.0))
    {
        // The silent point: the new mode starts from a clean history, and the trim that goes
        // with it takes over. The fade-in waits for the engine's frame, so that the signal
        // arriving through the cleared engine does not step in at a level above silence.
        currentRenderMode = requestedRenderMode;
        modeFadeInProgress = true;
        modeFadeHold = frameSize;
        resetEngineOfCurrentMode();
        applyPendingTrim();

        modeFade.setCurrentAndTargetValue (0.0);
        modeFade.setTargetValue (1.0);
    }
    else if (Numeric::approximatelyEqual (modeFade.getCurrentValue(), 1.0))
    {
        // The fade-in is done. If the request changed meanwhile, the next block finds the engine
        // unsteady and starts a new fade from full level.
        modeFadeInProgress = false;
        modeFadeStarted = false;
    }
}

void ProcessingEngine::resetEngineOfCurrentMode() noexcept
{
    switch (currentRenderMode)
    {
        // Only the engine that is about to be heard is cleared; the others keep their histories.
        case roomRenderMode:                spatialWrapper.reset(); break;
        case headphoneEmulationRenderMode:  headphoneEmulation.reset(); break;
        default:                            otherModeDelay.reset(); break;
    }
}

//==============================================================================
void ProcessingEngine::warmUp (int numSamples, bool standing) noexcept
{
    // A standing engine has its own warm-up, chosen here; the effect stages warm up in the same
    // way either way.
    if (standing)
        spatialWrapper.warmStanding (numSamples);
    else
        spatialWrapper.warmUp (numSamples);

    headphoneEmulation.warmUp (numSamples);
    headphoneCompensation.warmUp (numSamples);
}

void ProcessingEngine::silence() noexcept
{
    spatialWrapper.reset();
    headphoneCompensation.reset();
    headphoneEmulation.reset();
    otherModeDelay.reset();
}

// Each && stops at the first stage that has not finished, so later stages get no budget until the
// earlier ones are silent.
bool ProcessingEngine::silenceShare (size_t& budget) noexcept
{
    // The largest histories first; each stage goes on from where its last share stopped.
    return spatialWrapper.silenceShare (budget) && headphoneEmulation.silenceShare (budget)
        && headphoneCompensation.silenceShare (budget);
}

void ProcessingEngine::restart() noexcept
{
    // The delay is cleared in full here because silenceShare never touches it.
    otherModeDelay.reset();
    spatialWrapper.restart();
    headphoneCompensation.restart();
    headphoneEmulation.restart();

    // Taking the requested mode and clearing every fade flag makes the next block steady, with no
    // fade.
    currentRenderMode = requestedRenderMode;
    modeFadeStarted = false;
    modeFadeInProgress = false;
    modeFadeHold = 0;
    modeFade.setCurrentAndTargetValue (1.0);
    applyPendingTrim();
}
