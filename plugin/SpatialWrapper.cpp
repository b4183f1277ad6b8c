#include "plugin/SpatialWrapper.h"

#include "content/OrbisonicDCLoader.h"
#include "core/Numeric.h"
#include "engine/SpatialAudioPrerender.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <tuple>
#include <utility>

namespace
{
    constexpr uint64_t writingBit = 1u << 1;
    constexpr uint64_t warmingBit = 1u << 2;
    constexpr int requestedShift = 3;
    constexpr int loadedShift = 33;
    constexpr uint64_t loadedWithoutDataBit = uint64_t (1) << 63;
}

//==================================================================================================
bool SpatialWrapper::Target::operator== (const Target& other) const noexcept
{
    return roomId == other.roomId && binauralProfileId == other.binauralProfileId
        && playbackSystemId == other.playbackSystemId && usePrerendered == other.usePrerendered
        && order == other.order;
}

SpatialWrapper::HandOver SpatialWrapper::HandOver::decode (uint64_t word) noexcept
{
    HandOver state;
    state.activeIndex = (uint32_t) (word & 1u);
    state.writing = (word & writingBit) != 0;
    state.warming = (word & warmingBit) != 0;
    state.requested = (uint32_t) (word >> requestedShift) & generationMask;
    state.loaded = (uint32_t) (word >> loadedShift) & generationMask;
    state.loadedWithoutData = (word & loadedWithoutDataBit) != 0;
    return state;
}

uint64_t SpatialWrapper::HandOver::encode() const noexcept
{
    return (uint64_t) (activeIndex & 1u) | (writing ? writingBit : 0) | (warming ? warmingBit : 0)
         | ((uint64_t) (requested & generationMask) << requestedShift)
         | ((uint64_t) (loaded & generationMask) << loadedShift)
         | (loadedWithoutData ? loadedWithoutDataBit : 0);
}

//==================================================================================================
SpatialWrapper::SpatialWrapper()
{
    renderers[0] = std::make_unique<SpatialAudioRender> (3, frameSize, 2);
    renderers[1] = std::make_unique<SpatialAudioRender> (3, frameSize, 2);
    renderers[2] = std::make_unique<SpatialAudioRender> (5, frameSize, 2);
    renderers[3] = std::make_unique<SpatialAudioRender> (5, frameSize, 2);

    // Nothing has been loaded: generation 0 is asked for, and the mask marks "never loaded".
    HandOver initial;
    initial.loaded = HandOver::generationMask;
    handOver.store (initial.encode());

    // Identifiers that no request uses, so that the first block sees a change.
    committedTarget.roomId = -3;
    committedTarget.binauralProfileId = -2;
    committedTarget.playbackSystemId = -1;
}

SpatialWrapper::~SpatialWrapper()
{
    loader.stop();
}

void SpatialWrapper::setContentLoader (OrbisonicDCLoader* library)
{
    const std::lock_guard<std::mutex> lock (requestLock);
    contentLoader = library;

    for (auto& convolver : prerenderedConvolvers)
        convolver.setContentLoader (library);
}

void SpatialWrapper::setPrerenderedGainDb (float decibels)
{
    for (auto& convolver : prerenderedConvolvers)
        convolver.setGainDb (decibels);

    passThroughGain = decibels <= -100.0f ? 0.0f : std::pow (10.0f, decibels / 20.0f);
}

void SpatialWrapper::setRampListener (SpatialWrapperRampListener* listener)
{
    rampListener.store (listener);
}

//==================================================================================================
void SpatialWrapper::setRenderTarget (juce::int64 roomId, juce::int64 binauralProfileId, juce::int64 playbackSystemId)
{
    const std::lock_guard<std::mutex> lock (requestLock);
    auto target = requestedTarget;
    target.roomId = roomId;
    target.binauralProfileId = binauralProfileId;
    target.playbackSystemId = playbackSystemId;
    requestTarget (target);
}

void SpatialWrapper::setHeadTrackingEnabled (bool enabled)
{
    const std::lock_guard<std::mutex> lock (requestLock);
    auto target = requestedTarget;
    target.usePrerendered = ! enabled;
    requestTarget (target);
}

bool SpatialWrapper::isHeadTrackingEnabled() const
{
    const std::lock_guard<std::mutex> lock (requestLock);
    return ! requestedTarget.usePrerendered;
}

void SpatialWrapper::setAmbisonicOrder (int order)
{
    const std::lock_guard<std::mutex> lock (requestLock);
    auto target = requestedTarget;
    target.order = order;
    requestTarget (target);
}

int SpatialWrapper::getAmbisonicOrder() const
{
    const std::lock_guard<std::mutex> lock (requestLock);
    return requestedTarget.order;
}

juce::int64 SpatialWrapper::getRequestedRoomId() const
{
    const std::lock_guard<std::mutex> lock (requestLock);
    return requestedTarget.roomId;
}

juce::int64 SpatialWrapper::getRequestedBinauralProfileId() const
{
    const std::lock_guard<std::mutex> lock (requestLock);
    return requestedTarget.binauralProfileId;
}

juce::int64 SpatialWrapper::getRequestedPlaybackSystemId() const
{
    const std::lock_guard<std::mutex> lock (requestLock);
    return requestedTarget.playbackSystemId;
}

SpatialAudioRender* SpatialWrapper::rendererOf (int order, int index) const noexcept
{
    return renderers[(order == 5 ? 2 : 0) + (index & 1)].get();
}

void SpatialWrapper::requestTarget (const Target& target)
{
    // The running load already serves this request.
    if (target == requestedTarget && loader.isLoading())
        return;

    // Known before the load has begun, so that the tail a host reads now covers the room.
    requestedResponseLength.store (responseLengthOf (target));

    const auto slot = beginRequest (target);

    // The idle renderer is ours from here on: the audio thread cannot swap it in before its load
    // is complete. The earlier load into it stops before it is touched.
    loader.stop();

    // The idle members start from silence: what they heard when they last played may lie far in
    // the past, and a load that keeps their sizes (or never reaches them) keeps their histories.
    // Before they come in they hear only the input of the change, while they warm up.
    auto* const renderer = rendererOf (target.order, slot.idleIndex);
    renderer->clearHistories();
    prerenderedConvolvers[slot.idleIndex].clearHistories();

    SpatialAudioRenderDataLoader::Request request;
    request.roomId = target.roomId;
    request.binauralProfileId = target.binauralProfileId;
    request.playbackSystemId = target.playbackSystemId;
    request.targetRenderer = renderer;
    request.targetConvolver = &prerenderedConvolvers[slot.idleIndex];
    request.usePrerendered = target.usePrerendered;
    request.order = target.order;
    request.contentLoader = contentLoader;
    request.generation = slot.generation;
    loader.requestLoad (request);
}

SpatialWrapper::Slot SpatialWrapper::beginRequest (const Target& target)
{
    Slot slot {};
    auto word = handOver.load (std::memory_order_acquire);

    for (;;)
    {
        const auto state = HandOver::decode (word);

        // The audio thread is running the idle member for one block: it gives it back at the end.
        if (state.warming)
        {
            std::this_thread::yield();
            word = handOver.load (std::memory_order_acquire);
            continue;
        }

        auto next = state;
        next.writing = true;
        next.requested = (state.requested + 1) & HandOver::generationMask;

        if (next.requested == HandOver::generationMask)   // the "never loaded" mark
            next.requested = 0;

        // The idle member is chosen from the very word that the new generation replaces: from now
        // on the audio thread cannot flip the active index until this generation is loaded.
        if (handOver.compare_exchange_weak (word, next.encode(), std::memory_order_acq_rel, std::memory_order_acquire))
        {
            slot.generation = next.requested;
            slot.idleIndex = 1 - (int) state.activeIndex;
            break;
        }
    }

    // Release stores: a reader that sees one of them also sees the new generation above.
    publishedTarget.roomId.store (target.roomId, std::memory_order_release);
    publishedTarget.binauralProfileId.store (target.binauralProfileId, std::memory_order_release);
    publishedTarget.playbackSystemId.store (target.playbackSystemId, std::memory_order_release);
    publishedTarget.usePrerendered.store (target.usePrerendered, std::memory_order_release);
    publishedTarget.order.store (target.order, std::memory_order_release);
    requestedTarget = target;

    handOver.fetch_and (~writingBit, std::memory_order_release);
    return slot;
}

void SpatialWrapper::loadFinished (uint32_t generation, int responseLength, bool withoutData) noexcept
{
    loadedResponseLength.store (std::max (0, responseLength));
    auto word = handOver.load (std::memory_order_relaxed);

    for (;;)
    {
        auto state = HandOver::decode (word);
        state.loaded = generation;
        state.loadedWithoutData = withoutData;

        if (handOver.compare_exchange_weak (word, state.encode(), std::memory_order_acq_rel, std::memory_order_relaxed))
            break;
    }

    loadEvent.signal();
}

bool SpatialWrapper::isLoadPending() const noexcept
{
    return ! HandOver::decode (handOver.load (std::memory_order_acquire)).isLoaded();
}

bool SpatialWrapper::waitForLoad (int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (isLoadPending())
    {
        const auto remaining = deadline - juce::Time::getMillisecondCounterHiRes();
        if (remaining <= 0.0)
            return false;

        // In short steps: a load that ends between the look and the wait is seen at the next one.
        loadEvent.wait ((int) std::ceil (std::min (remaining, 20.0)));
    }

    return true;
}

int SpatialWrapper::getResponseLengthToCover() const noexcept
{
    const auto loaded = loadedResponseLength.load();
    return isLoadPending() ? std::max (loaded, requestedResponseLength.load()) : loaded;
}

int SpatialWrapper::responseLengthOf (const Target& target) const
{
    if (contentLoader == nullptr || target.roomId <= 0 || target.playbackSystemId <= 0)
        return 0;

    const auto length = contentLoader->getRoomResponseLength (target.roomId, target.playbackSystemId);
    if (length <= 0)
        return 0;

    if (target.usePrerendered)
        return SpatialAudioPrerender::getResponseLength (length);

    return (int) std::min<juce::int64> (length, std::numeric_limits<int>::max());
}

int SpatialWrapper::responseLengthOf (const SpatialAudioRender& renderer) noexcept
{
    if (! renderer.isReady())
        return 0;

    return (renderer.getLatePartitions() + 1) * renderer.getEarlyPartitions() * frameSize;
}

//==================================================================================================
void SpatialWrapper::prepare (double newSampleRate, int newMaxBlockSize, int newCallSize)
{
    newCallSize = newCallSize > 0 ? newCallSize : newMaxBlockSize;
    if (prepared && Numeric::approximatelyEqual (newSampleRate, sampleRate) && newMaxBlockSize == maxBlockSize
         && newCallSize == callBlockSize)
        return;

    const std::lock_guard<std::mutex> lock (requestLock);
    const bool newRate = ! Numeric::approximatelyEqual (newSampleRate, sampleRate);

    if (newRate)
    {
        // Nothing may load while the library's rate and the convolvers change.
        loader.stop();

        if (contentLoader != nullptr && ! Numeric::approximatelyEqual (contentLoader->getSampleRate(), newSampleRate))
            contentLoader->setSampleRate (newSampleRate);

        // The first member of each pair plays on; the next block fades out and waits for the
        // requested target, loaded again below for the new rate into the second member.
        auto word = handOver.load();
        for (;;)
        {
            auto state = HandOver::decode (word);
            state.activeIndex = 0;

            if (handOver.compare_exchange_weak (word, state.encode()))
                break;
        }

        hasCommitted = false;
        outputStarted = false;
    }

    sampleRate = newSampleRate;
    maxBlockSize = std::max (0, newMaxBlockSize);
    callBlockSize = newCallSize;
    prepared = true;

    scratch.setSize (2, maxBlockSize);
    scratch.clear();
    warmScratch.setSize (2, maxBlockSize);
    warmScratch.clear();
    delayedInput.setSize (2, maxBlockSize);
    delayedInput.clear();
    silentInput.setSize (2, maxBlockSize);
    silentInput.clear();

    inputDelay.prepare (2, frameSize);
    inputDelay.setDelay (frameSize);

    fadeLength = std::max (0, (int) std::floor (sampleRate * 0.1));
    switchRamp.reset (fadeLength);

    // A load may be filling the idle convolver unless the rate is new: then only the active one
    // is prepared (the idle one takes longer blocks in pieces, and keeps the partitions of its
    // last preparation until its next).
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maxBlockSize, 2 };

    if (newRate)
    {
        for (auto& convolver : prerenderedConvolvers)
            convolver.prepare (spec, callBlockSize);

        requestTarget (requestedTarget);
    }
    else
    {
        prerenderedConvolvers[HandOver::decode (handOver.load()).activeIndex].prepare (spec, callBlockSize);
    }
}

void SpatialWrapper::reset() noexcept
{
    // Only the active members: the loader may be filling the idle ones.
    clearMembers ((int) HandOver::decode (handOver.load()).activeIndex);
    inputDelay.reset();
}

void SpatialWrapper::restart() noexcept
{
    restartMembers ((int) HandOver::decode (handOver.load()).activeIndex);
    inputDelay.reset();
    restarting = true;
}

bool SpatialWrapper::silenceShare (size_t& budget) noexcept
{
    // Only the active members: the loader may be filling the idle ones.
    const auto index = (int) HandOver::decode (handOver.load()).activeIndex;

    return rendererOf (3, index)->silenceShare (budget) && rendererOf (5, index)->silenceShare (budget)
        && prerenderedConvolvers[index].silenceShare (budget);
}

void SpatialWrapper::clearMembers (int index) noexcept
{
    rendererOf (3, index)->clearHistories();
    rendererOf (5, index)->clearHistories();
    prerenderedConvolvers[index & 1].clearHistories();
}

void SpatialWrapper::restartMembers (int index) noexcept
{
    rendererOf (3, index)->restartHistories();
    rendererOf (5, index)->restartHistories();
    prerenderedConvolvers[index & 1].restartHistories();
}

void SpatialWrapper::warmUp (int numSamples)
{
    warm (numSamples, true);
}

void SpatialWrapper::warmStanding (int numSamples) noexcept
{
    warm (numSamples, false);
}

void SpatialWrapper::warm (int numSamples, bool withIdle) noexcept
{
    numSamples = std::min (numSamples, maxBlockSize);
    if (! prepared || numSamples <= 0)
        return;

    // The block's input delay (which a reset clears) and scratch blocks (whose contents no block
    // reads before writing them) are run by the rehearsal at the end.
    const auto* const input = silentInput.getArrayOfReadPointers();

    // The member's convolver, whose histories the reset clears, and the real-time renderer that it
    // plays, which keeps its histories and place in the frame across a reset and whose own warm-up
    // leaves what it plays next as it was.
    const auto runMember = [&] (int index, juce::AudioBuffer<float>& output, const Target* target)
    {
        auto& convolver = prerenderedConvolvers[index];
        if (convolver.isLoaded())
        {
            convolver.process (input, output.getArrayOfWritePointers(), 2, numSamples);
            convolver.restartHistories();
        }

        if (target != nullptr && ! target->usePrerendered)
            rendererOf (target->order, index)->warmUp (input, output.getArrayOfWritePointers(), 2, numSamples);
    };

    const auto seen = HandOver::decode (handOver.load (std::memory_order_acquire));
    runMember ((int) seen.activeIndex, scratch, hasCommitted && dataReady ? &committedTarget : nullptr);

    // A loaded idle member is claimed as the audio thread claims it to warm it up, so that no
    // request takes it back meanwhile; what it heard of the input before is gone, so it hears
    // enough again before it comes in.
    if (withIdle && seen.isLoaded() && ! seen.writing && ! seen.warming)
    {
        auto expected = seen.encode();
        auto claimed = seen;
        claimed.warming = true;

        if (handOver.compare_exchange_strong (expected, claimed.encode(), std::memory_order_acq_rel, std::memory_order_relaxed))
        {
            // Its renderer only when it is to come in: otherwise it is the one swapped out.
            Target incoming;
            const bool comesIn = (! hasCommitted || seen.requested != committedGeneration) && readRequestedTarget (seen, incoming);
            runMember (1 - (int) seen.activeIndex, warmScratch, comesIn ? &incoming : nullptr);
            warmedSamples = 0;
            handOver.fetch_and (~warmingBit, std::memory_order_release);
        }
    }

    rehearseBlock (input, numSamples);
}

void SpatialWrapper::rehearseBlock (const float* const* input, int numSamples) noexcept
{
    // The first block after a preparation runs the hand-over's checks and the fade's code, which
    // the members' warm-ups do not reach. It runs here with no member playing and no hand-over
    // (no claim, no swap: nothing the loader reads is written), and what it moved goes back.
    // (The incoming member's warming counters stay as they are: warmIncoming returns at once.)
    const auto flags = std::make_tuple (fadeStarted, fadingIn, waitingForData, outputStarted);
    const auto generation = committedGeneration;
    const auto ramp = switchRamp;

    float* const output[2] = { warmScratch.getWritePointer (0), warmScratch.getWritePointer (1) };
    rehearsing = true;
    processChunk (input, output, 2, numSamples);
    rehearsing = false;

    std::tie (fadeStarted, fadingIn, waitingForData, outputStarted) = flags;
    committedGeneration = generation;
    switchRamp = ramp;
}

bool SpatialWrapper::consumeRenderersSwapped() noexcept
{
    return renderersSwapped.exchange (false);
}

//==================================================================================================
void SpatialWrapper::process (const float* const* input, float* const* output, int numInputChannels, int numSamples) noexcept
{
    if (! prepared || maxBlockSize <= 0)
    {
        for (int c = 0; c < 2; ++c)
            std::fill (output[c], output[c] + std::max (0, numSamples), 0.0f);
        return;
    }

    // Longer blocks than prepared for run in parts, so that no buffer has to grow.
    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const float* const in[2] = { input[0] + start, input[1] + start };
        float* const out[2] = { output[0] + start, output[1] + start };
        processChunk (in, out, numInputChannels, std::min (maxBlockSize, numSamples - start));
    }
}

void SpatialWrapper::processChunk (const float* const* input, float* const* output, int numInputChannels, int numSamples) noexcept
{
    // The input one frame late, for members that pass it through. It is fed on every block, so
    // that a member passing the input through lags it by one frame as a loaded one does.
    for (int c = 0; c < 2; ++c)
        inputDelay.process (c, input[c], delayedInput.getWritePointer (c), numSamples);

    const auto seen = HandOver::decode (handOver.load (std::memory_order_acquire));
    bool pending = ! hasCommitted || seen.requested != committedGeneration;
    Target incoming;
    bool incomingKnown = false;

    // Restarted: nothing of the change in progress has been heard, so its fades end here.
    const bool restarted = std::exchange (restarting, false);

    if (restarted && fadeStarted)
    {
        fadeStarted = false;
        fadingIn = false;
        waitingForData = false;
        switchRamp.setCurrentAndTargetValue (1.0);
    }

    if (pending && ! fadingIn)
    {
        incomingKnown = readRequestedTarget (seen, incoming);

        // A request for what plays already (back to it within a fade-out, or the same target
        // again) is followed without a swap: the output fades back from the level it has reached.
        // A room whose load found no data is not what plays: asked for again, it comes in anew.
        if (incomingKnown && hasCommitted && ! committedWithoutData && incoming == committedTarget)
        {
            committedGeneration = seen.requested;
            pending = false;

            if (fadeStarted)
            {
                fadingIn = true;
                waitingForData = false;
                switchRamp.setTargetValue (1.0);
            }
        }
    }

    auto activeIndex = (int) seen.activeIndex;

    // Offline and nothing heard since the preparation, or restarted: the loaded target starts at
    // full level, from silence (what it heard while it warmed up is gone).
    if (pending && ! fadingIn && ! fadeStarted && ((nonRealtime && ! outputStarted) || restarted) && incomingKnown && seen.isLoaded()
        && swapIn (seen, incoming))
    {
        fadingIn = false;
        switchRamp.setCurrentAndTargetValue (1.0);
        pending = false;
        activeIndex ^= 1;
        restartMembers (activeIndex);
    }

    outputStarted = true;

    if (! pending && ! fadeStarted)
    {
        renderInto (committedTarget, activeIndex, input, output, numInputChannels, numSamples);
        return;
    }

    // A change: the active members render into scratch, and the output follows the ramp.
    float* const block[2] = { scratch.getWritePointer (0), scratch.getWritePointer (1) };

    if (numInputChannels < 2)
        scratch.clear (1, 0, numSamples);

    renderInto (committedTarget, (int) seen.activeIndex, input, block, numInputChannels, numSamples);

    const bool incomingReady = pending && ! fadingIn && incomingKnown && seen.isLoaded()
                            && warmIncoming (seen, incoming, input, numInputChannels, numSamples);

    if (! fadeStarted)
    {
        fadeStarted = true;
        switchRamp.setCurrentAndTargetValue (1.0);
        switchRamp.setTargetValue (0.0);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = (float) switchRamp.getNextValue();
        output[0][i] = gain * block[0][i];
        output[1][i] = gain * block[1][i];
    }

    if (switchRamp.isSmoothing())
        return;

    if (fadingIn)
    {
        // Back at full level: the change is over.
        fadeStarted = false;
        fadingIn = false;
        return;
    }

    // The silent point: the loaded members come in once the load of the latest request is
    // complete and they have heard the input long enough; until then the output stays silent.
    waitingForData = ! (incomingReady && swapIn (seen, incoming));
}

bool SpatialWrapper::readRequestedTarget (const HandOver& seen, Target& target) const noexcept
{
    if (seen.writing)
        return false;

    // Acquire loads, so that the second look at the word cannot move before them.
    target.roomId = publishedTarget.roomId.load (std::memory_order_acquire);
    target.binauralProfileId = publishedTarget.binauralProfileId.load (std::memory_order_acquire);
    target.playbackSystemId = publishedTarget.playbackSystemId.load (std::memory_order_acquire);
    target.usePrerendered = publishedTarget.usePrerendered.load (std::memory_order_acquire);
    target.order = publishedTarget.order.load (std::memory_order_acquire);

    // Whole only if no request has begun to store another target meanwhile.
    const auto again = HandOver::decode (handOver.load (std::memory_order_relaxed));
    return ! again.writing && again.requested == seen.requested;
}

void SpatialWrapper::renderInto (const Target& target, int index, const float* const* input, float* const* destination,
                                 int numInputChannels, int numSamples) noexcept
{
    if (! dataReady || rehearsing)
    {
        std::fill (destination[0], destination[0] + numSamples, 0.0f);
        std::fill (destination[1], destination[1] + numSamples, 0.0f);
        return;
    }

    const float* const delayed[2] = { delayedInput.getReadPointer (0), delayedInput.getReadPointer (1) };

    // A member that holds no data passes its input through: the input one frame late, so that
    // the output always lags by the same frame.
    if (target.usePrerendered)
    {
        auto& convolver = prerenderedConvolvers[index & 1];
        convolver.process (convolver.isLoaded() ? input : delayed, destination, numInputChannels, numSamples);
        return;
    }

    auto* const renderer = rendererOf (target.order, index);

    if (renderer->isReady())
    {
        renderer->process (input, destination, numInputChannels, numSamples);
        return;
    }

    // Without data the renderer passes its input through, at the same gain as a convolver does.
    renderer->process (delayed, destination, numInputChannels, numSamples);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::multiply (destination[c], passThroughGain, numSamples);
}

bool SpatialWrapper::warmIncoming (const HandOver& seen, const Target& incoming, const float* const* input,
                                   int numInputChannels, int numSamples) noexcept
{
    // The loaded idle member hears the input before it comes in, so that its first samples after
    // the swap follow the input instead of starting from silence (a click).
    // It is claimed for this block: no request can take it back meanwhile.
    if (rehearsing)
        return false;

    if (warmedGeneration != seen.requested)
    {
        warmedGeneration = seen.requested;
        warmedSamples = 0;
    }

    auto expected = seen.encode();
    auto claimed = seen;
    claimed.warming = true;

    if (! handOver.compare_exchange_strong (expected, claimed.encode(), std::memory_order_acq_rel, std::memory_order_relaxed))
        return false;

    const int idle = 1 - (int) seen.activeIndex;
    float* const block[2] = { warmScratch.getWritePointer (0), warmScratch.getWritePointer (1) };
    bool warm = true;   // a member that passes the input through needs no warming

    if (incoming.usePrerendered)
    {
        auto& convolver = prerenderedConvolvers[idle];

        if (convolver.isLoaded())
        {
            convolver.process (input, block, numInputChannels, numSamples);
            warmedSamples += numSamples;
            warm = warmedSamples >= fadeLength;
        }
    }
    else
    {
        auto* const renderer = rendererOf (incoming.order, idle);

        if (renderer->isReady())
        {
            renderer->process (input, block, numInputChannels, numSamples);
            warmedSamples += numSamples;

            // Settled once it has heard its whole response (and its frame of delay), or 100 ms of
            // a longer one, whose rest is a faint tail.
            warm = warmedSamples >= std::min<int64_t> (fadeLength, (int64_t) frameSize + responseLengthOf (*renderer));
        }
    }

    handOver.fetch_and (~warmingBit, std::memory_order_release);
    return warm;
}

bool SpatialWrapper::swapIn (const HandOver& seen, const Target& incoming) noexcept
{
    if (rehearsing)
        return false;

    auto expected = seen.encode();
    auto swapped = seen;
    swapped.activeIndex ^= 1u;

    if (! handOver.compare_exchange_strong (expected, swapped.encode(), std::memory_order_acq_rel, std::memory_order_relaxed))
        return false;

    committedTarget = incoming;
    committedGeneration = seen.requested;
    committedWithoutData = seen.loadedWithoutData;
    hasCommitted = true;
    dataReady = true;
    fadingIn = true;
    renderersSwapped.store (true);

    if (auto* listener = rampListener.load())
        listener->rampFinished();

    switchRamp.setCurrentAndTargetValue (0.0);
    switchRamp.setTargetValue (1.0);
    return true;
}
