/*
 * Turns a signal at the host rate into one at a lower processing rate through a chain of 2:1
 * half-band FIR stages, then back to the host rate. Stages are added lowest rate first.
 * processSamplesDown runs them from the last to the first: each one writes its lower-rate signal
 * into its own buffer. It returns a view of stage 0's buffer, which the caller processes in place,
 * and processSamplesUp then runs the stages from first to last, each writing into the next stage's
 * buffer or, at the end, into the host block. initProcessing must come before any processing: it
 * sizes every buffer, sets the delay that can make the round trip's latency whole, and clears all
 * state.
 */
#include "engine/OVInvOversampling.h"

#include "core/Numeric.h"

#include <cmath>

//==============================================================================
template <typename SampleType>
struct OVInvOversampling<SampleType>::OversamplingStage
{
    // factor is the ratio of this stage's higher rate to its lower one (2 for the FIR stage, 1 for
    // the pass-through); the owner multiplies these into its overall factor.
    OversamplingStage (size_t numChans, size_t stageFactor) : numChannels (numChans), factor (stageFactor) {}
    virtual ~OversamplingStage() = default;

    // In samples at the stage's higher rate; the owner divides by the product of the factors up to
    // this stage to bring it to the processing rate.
    virtual SampleType getLatencyInSamples() const = 0;

    /** Sizes the lower-rate buffer; a buffer that already has the shape is left alone. */
    virtual void initProcessing (size_t maximumSamples)
    {
        // The buffer takes the count given times the factor; the FIR stage sizes its histories and
        // sums from this capacity.
        buffer.setSize (static_cast<int> (numChannels), static_cast<int> (maximumSamples * factor), false, false, true);
    }

    // Only zeroes the buffer; stages with filter history extend this.
    virtual void reset() { buffer.clear(); }

    /** Reads this stage's buffer and writes the higher-rate signal into outputBlock. */
    virtual void processSamplesUp (juce::dsp::AudioBlock<SampleType>& outputBlock) = 0;

    /** Reads the higher-rate inputBlock and writes the lower-rate signal into this stage's buffer. */
    virtual void processSamplesDown (const juce::dsp::AudioBlock<const SampleType>& inputBlock) = 0;

    // Taps of the up and down filters; {0, 0} for stages without filters.
    virtual std::pair<size_t, size_t> getCoefficientCounts() const { return { 0, 0 }; }

    juce::dsp::AudioBlock<SampleType> getProcessedSamples (size_t channels, size_t numSamples)
    {
        // A view into the buffer, not a copy: the caller's in-place changes to the view
        // processSamplesDown returns are what processSamplesUp reads back.
        return juce::dsp::AudioBlock<SampleType> (buffer).getSubsetChannelBlock (0, channels).getSubBlock (0, numSamples);
    }

    juce::AudioBuffer<SampleType> buffer;
    size_t numChannels, factor;
};

namespace
{
    //==============================================================================
    /** A stage of factor 1 and no delay: the signal passes through unchanged. */
    template <typename SampleType>
    struct OversamplingDummy final : public OVInvOversampling<SampleType>::OversamplingStage
    {
        using Stage = typename OVInvOversampling<SampleType>::OversamplingStage;

        explicit OversamplingDummy (size_t numChans) : Stage (numChans, 1) {}

        SampleType getLatencyInSamples() const override { return 0; }

        void processSamplesUp (juce::dsp::AudioBlock<SampleType>& outputBlock) override
        {
            outputBlock.copyFrom (Stage::getProcessedSamples (outputBlock.getNumChannels(), outputBlock.getNumSamples()));
        }

        void processSamplesDown (const juce::dsp::AudioBlock<const SampleType>& inputBlock) override
        {
            Stage::getProcessedSamples (inputBlock.getNumChannels(), inputBlock.getNumSamples()).copyFrom (inputBlock);
        }

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OversamplingDummy)
    };

    //==============================================================================
    /** The 2:1 stage: linear-phase half-band equiripple FIR filters, one per direction, whose
        every second tap except the centre is zero. Only the inputs that meet a non-zero tap are
        kept: each filter's history holds them in a line, the previous block's tail first and the
        current block after it, so that every output reads one contiguous window. The outputs of a
        block are accumulated tap by tap, which keeps each output's sum in tap order (the same
        result as one output at a time) while the work runs across outputs. The decimating side
        feeds its centre tap from a separate line of the odd input samples. */
    template <typename SampleType>
    struct Oversampling2TimesEquirippleFIR final : public OVInvOversampling<SampleType>::OversamplingStage
    {
        using Stage = typename OVInvOversampling<SampleType>::OversamplingStage;

        Oversampling2TimesEquirippleFIR (size_t numChans,
                                         SampleType transitionUp, SampleType stopbandUpDb,
                                         SampleType transitionDown, SampleType stopbandDownDb)
            : Stage (numChans, 2)
        {
            coefficientsUp   = *juce::dsp::FilterDesign<SampleType>::designFIRLowpassHalfBandEquirippleMethod (transitionUp, stopbandUpDb);
            coefficientsDown = *juce::dsp::FilterDesign<SampleType>::designFIRLowpassHalfBandEquirippleMethod (transitionDown, stopbandDownDb);

            // The code takes the tap at taps / 2 as the centre.
            tapsUp   = coefficientsUp.getFilterOrder() + 1;
            tapsDown = coefficientsDown.getFilterOrder() + 1;

            // Inputs that a window holds besides the newest one.
            pastUp   = (tapsUp + 1) / 2 - 1;
            // Example: 31 taps give (31 + 1) / 2 - 1 = 15 older inputs, a window of 16 matching
            // the even taps 0, 2, ..., 30.
            pastDown = (tapsDown + 1) / 2 - 1;
            // With 31 down taps, half is 15 and this gives 7 + 1 = 8: the centre input, 2j - 15,
            // is odd, and it is the odd sample 8 before the newest.
            pastOdd  = tapsDown / 2 / 2 + 1;
        }

        SampleType getLatencyInSamples() const override
        {
            // Each filter delays by (taps - 1) / 2 samples at the higher rate, where both run; 31
            // and 35 taps give 15 + 17 = 32.
            return static_cast<SampleType> (tapsUp - 1 + tapsDown - 1) * static_cast<SampleType> (0.5);
        }

        std::pair<size_t, size_t> getCoefficientCounts() const override { return { tapsUp, tapsDown }; }

        void initProcessing (size_t maximumSamples) override
        {
            Stage::initProcessing (maximumSamples);

            const auto channels = static_cast<int> (this->numChannels);
            // capacity bounds the samples a block uses at the lower rate; each history keeps its
            // past entries in front of that.
            const auto capacity = static_cast<size_t> (Stage::buffer.getNumSamples());
            historyUp.setSize (channels, static_cast<int> (pastUp + capacity), false, false, true);
            historyDown.setSize (channels, static_cast<int> (pastDown + capacity), false, false, true);
            historyOdd.setSize (channels, static_cast<int> (pastOdd + capacity), false, false, true);
            // sums holds one channel's outputs for a block; its size also caps the samples a block
            // processes.
            sums.resize (capacity);
        }

        void reset() override
        {
            Stage::reset();
            // Zeroed history makes the next block start as if after silence.
            historyUp.clear();
            historyDown.clear();
            historyOdd.clear();
        }

        void processSamplesDown (const juce::dsp::AudioBlock<const SampleType>& inputBlock) override
        {
            const auto* fir = coefficientsDown.getRawCoefficients();
            // half is the centre's index, numTerms the pairs of even taps mirrored about it: with
            // 31 taps, 8 pairs, taps 0 to 14 with 30 to 16.
            const auto half = tapsDown / 2;
            const auto numTerms = (half + 1) / 2;
            // Two inputs make each output; an odd last sample is ignored.
            const auto numOutputs = juce::jmin (inputBlock.getNumSamples() / 2, sums.size());

            for (size_t channel = 0; channel < inputBlock.getNumChannels(); ++channel)
            {
                const auto* input = inputBlock.getChannelPointer (channel);
                auto* output = Stage::buffer.getWritePointer (static_cast<int> (channel));
                auto* even = historyDown.getWritePointer (static_cast<int> (channel));
                auto* odd = historyOdd.getWritePointer (static_cast<int> (channel));

                for (size_t j = 0; j < numOutputs; ++j)
                {
                    // Writing starts past the kept tail, so each window runs from the previous
                    // block's samples into this one's.
                    even[pastDown + j] = input[2 * j];
                    odd[pastOdd + j] = input[2 * j + 1];
                }

                accumulate (even, pastDown, numTerms, fir, numOutputs);

                // odd[j] lies pastOdd odd samples before the newest, the input at the window's
                // centre.
                for (size_t j = 0; j < numOutputs; ++j)
                    output[j] = sums[j] + odd[j] * fir[half];

                // Must follow the outputs: moving the tails first would overwrite entries the
                // windows still read.
                keepTail (even, pastDown, numOutputs);
                keepTail (odd, pastOdd, numOutputs);
            }
        }

        void processSamplesUp (juce::dsp::AudioBlock<SampleType>& outputBlock) override
        {
            const auto* fir = coefficientsUp.getRawCoefficients();
            const auto half = tapsUp / 2;
            const auto numTerms = (half + 1) / 2;
            // Each stage input makes two outputs, so outputBlock's length sets the count.
            const auto numInputs = juce::jmin (outputBlock.getNumSamples() / 2, sums.size());

            // The odd outputs take the centre tap times the input half a filter back; with an even
            // half length that point falls between two inputs, where the signal is zero.
            const auto centreIsInput = ((half + 1) % 2) == 0;
            const auto centreOffset = (half + 1) / 2;

            for (size_t channel = 0; channel < outputBlock.getNumChannels(); ++channel)
            {
                const auto* input = Stage::buffer.getReadPointer (static_cast<int> (channel));
                auto* output = outputBlock.getChannelPointer (channel);
                auto* history = historyUp.getWritePointer (static_cast<int> (channel));

                for (size_t j = 0; j < numInputs; ++j)
                    history[pastUp + j] = 2 * input[j];

                accumulate (history, pastUp, numTerms, fir, numInputs);

                for (size_t j = 0; j < numInputs; ++j)
                {
                    // Even outputs take the even taps; odd outputs only the centre tap, since the
                    // other odd taps are zero.
                    output[2 * j] = sums[j];
                    // history[j + centreOffset] is still this block's window, read before keepTail
                    // moves it.
                    output[2 * j + 1] = (centreIsInput ? history[j + centreOffset] : static_cast<SampleType> (0)) * fir[half];
                }

                keepTail (history, pastUp, numInputs);
            }
        }

    private:
        /** sums[j] = the symmetric convolution of the window history[j .. j + past] with the even
            taps below the centre, each sum taken in tap order. */
        void accumulate (const SampleType* history, size_t past, size_t numTerms, const SampleType* fir, size_t count) noexcept
        {
            auto* sum = sums.data();
            // Clears only the count used this block.
            std::fill (sum, sum + count, static_cast<SampleType> (0));

            for (size_t i = 0; i < numTerms; ++i)
            {
                const auto tap = fir[2 * i];
                const auto* older = history + i;
                // older walks up from the window's oldest entry and newer down from its newest, so
                // tap 2i weights both samples i from either end, which a symmetric filter weights
                // alike.
                const auto* newer = history + past - i;

                for (size_t j = 0; j < count; ++j)
                    sum[j] += (older[j] + newer[j]) * tap;
            }
        }

        /** Moves the last `past` entries to the front for the next block. */
        static void keepTail (SampleType* history, size_t past, size_t count) noexcept
        {
            // Reads up to past + count entries, which the histories hold since count is capped by
            // sums and each history adds past to that.
            std::copy (history + count, history + count + past, history);
        }

        juce::dsp::FIR::Coefficients<SampleType> coefficientsUp, coefficientsDown;
        size_t tapsUp = 0, tapsDown = 0, pastUp = 0, pastDown = 0, pastOdd = 0;
        juce::AudioBuffer<SampleType> historyUp, historyDown, historyOdd;
        std::vector<SampleType> sums;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Oversampling2TimesEquirippleFIR)
    };
}

//==============================================================================
template <typename SampleType>
OVInvOversampling<SampleType>::OVInvOversampling (size_t channels) : numChannels (channels)
{
}

template <typename SampleType>
OVInvOversampling<SampleType>::~OVInvOversampling() = default;

template <typename SampleType>
void OVInvOversampling<SampleType>::addOversamplingStage (float transitionUp, float stopbandUpDb,
                                                          float transitionDown, float stopbandDownDb)
{
    stages.push_back (std::make_unique<Oversampling2TimesEquirippleFIR<SampleType>> (
        numChannels,
        static_cast<SampleType> (transitionUp), static_cast<SampleType> (stopbandUpDb),
        static_cast<SampleType> (transitionDown), static_cast<SampleType> (stopbandDownDb)));
    // Each filter stage doubles the ratio of host rate to processing rate; the pass-through stage
    // leaves it as is.
    factor *= 2;
}

template <typename SampleType>
void OVInvOversampling<SampleType>::addDummyOversamplingStage()
{
    stages.push_back (std::make_unique<OversamplingDummy<SampleType>> (numChannels));
}

template <typename SampleType>
typename OVInvOversampling<SampleType>::StageDesign OVInvOversampling<SampleType>::getStageDesign (size_t stageIndex) noexcept
{
    // Stage 0 sits next to the processing rate and has the narrow transition bands; every stage
    // above it has bands twice as wide (as fractions of its own, higher rate) and stop bands 8 dB
    // shallower per stage.
    const auto widening = stageIndex == 0 ? 1.0f : 2.0f;
    const auto i = static_cast<float> (stageIndex);
    // Stage 0: transitions 0.06 and 0.075, stop bands -70 and -60 dB; stage 1: 0.12 and 0.15, -62
    // and -52 dB; stage 2: 0.12 and 0.15, -54 and -44 dB.
    return { 0.06f * widening, 8.0f * i - 70.0f, 0.075f * widening, 8.0f * i - 60.0f };
}

template <typename SampleType>
void OVInvOversampling<SampleType>::addHalfBandStages (size_t numStages)
{
    for (size_t i = 0; i < numStages; ++i)
    {
        // Designs are numbered from 0 whatever the chain already holds, so stages added later take
        // the designs of stage 0 onward.
        const auto design = getStageDesign (i);
        addOversamplingStage (design.transitionUp, design.stopbandUpDb, design.transitionDown, design.stopbandDownDb);
    }
}

//==============================================================================
template <typename SampleType>
void OVInvOversampling<SampleType>::initProcessing (size_t maximumSamples)
{
    // Each stage is sized from the host maximum times the factors before it: two 2:1 stages and
    // 512 samples give stage 0 512 and stage 1 1024.
    auto stageSamples = maximumSamples;

    for (auto& stage : stages)
    {
        stage->initProcessing (stageSamples);
        stageSamples *= stage->factor;
    }

    maximumHostSamples = maximumSamples;
    // The delay line gets at least one channel and room for a host block; its sample rate is left
    // at 0.
    delay.prepare ({ 0.0, static_cast<juce::uint32> (maximumSamples), static_cast<juce::uint32> (juce::jmax (size_t { 1 }, numChannels)) });

    // The round trip runs at the host rate, so the compensation is decided on the delay in host
    // samples: it makes that delay whole.
    fractionalDelay = compensationDelayFor (getLatencyInSamples() * static_cast<SampleType> (factor));
    // Example: a latency of 30.25 host samples gets a compensation of 0.75, making 31.
    delay.setDelay (fractionalDelay);

    isReady = true;
    // A pending reset is dropped, since resetState runs directly here.
    resetPending.store (false, std::memory_order_relaxed);
    resetState();
}

template <typename SampleType>
void OVInvOversampling<SampleType>::reset() noexcept
{
    // Only raises the flag (a release paired with the acquire in processSamplesDown); the state is
    // cleared at the start of the next processSamplesDown.
    resetPending.store (true, std::memory_order_release);
}

template <typename SampleType>
void OVInvOversampling<SampleType>::resetState() noexcept
{
    // Stage buffers are sized only by initProcessing, so before it only the delay line is reset.
    if (isReady)
        for (auto& stage : stages)
            stage->reset();

    delay.reset();
}

template <typename SampleType>
size_t OVInvOversampling<SampleType>::usableHostSamples (size_t numSamples) const noexcept
{
    const auto samples = juce::jmin (numSamples, maximumHostSamples);
    // Clipped to the prepared size and cut to a multiple of the factor: factor 4 and 130 samples
    // give 128; samples beyond are neither read nor written.
    return samples - samples % factor;
}

//==============================================================================
template <typename SampleType>
juce::dsp::AudioBlock<SampleType> OVInvOversampling<SampleType>::processSamplesDown (const juce::dsp::AudioBlock<const SampleType>& hostBlock) noexcept
{
    // A reset requested since the last block is done here, once, before any stage reads its
    // history; processSamplesUp does not check the flag.
    if (resetPending.exchange (false, std::memory_order_acquire))
        resetState();

    // Not prepared or no stages: an empty block, and processSamplesUp then leaves the host block
    // alone.
    if (! isReady || stages.empty())
        return {};

    // Channels beyond those prepared are ignored.
    const auto channels = juce::jmin (hostBlock.getNumChannels(), numChannels);
    juce::dsp::AudioBlock<const SampleType> block = hostBlock.getSubsetChannelBlock (0, channels)
                                                             .getSubBlock (0, usableHostSamples (hostBlock.getNumSamples()));

    // From the highest-rate stage down: each stage divides the count by its factor, and its buffer
    // becomes the next stage's input.
    for (auto i = stages.size(); i-- > 0;)
    {
        auto& stage = *stages[i];
        stage.processSamplesDown (block);
        block = stage.getProcessedSamples (channels, block.getNumSamples() / stage.factor);
    }

    // Stage 0's buffer at the processing rate, for the caller to process in place before
    // processSamplesUp.
    return stages.front()->getProcessedSamples (channels, block.getNumSamples());
}

template <typename SampleType>
void OVInvOversampling<SampleType>::processSamplesUp (juce::dsp::AudioBlock<SampleType>& hostBlock) noexcept
{
    if (! isReady || stages.empty())
        return;

    const auto channels = juce::jmin (hostBlock.getNumChannels(), numChannels);
    const auto hostSamples = usableHostSamples (hostBlock.getNumSamples());
    auto target = hostBlock.getSubsetChannelBlock (0, channels).getSubBlock (0, hostSamples);
    // Starts at the processing rate; each stage multiplies by its factor, giving the count at its
    // higher rate, which the next stage's buffer holds.
    auto stageSamples = hostSamples / factor;

    for (size_t i = 0; i < stages.size(); ++i)
    {
        stageSamples *= stages[i]->factor;

        if (i + 1 == stages.size())
            stages[i]->processSamplesUp (target);
        else
        {
            // Stage i writes into stage i + 1's buffer, which that stage then reads as its
            // lower-rate input.
            auto higherRate = stages[i + 1]->getProcessedSamples (channels, stageSamples);
            stages[i]->processSamplesUp (higherRate);
        }
    }

    // The extra delay applies only when integer latency is asked for and there is a fraction to
    // fill.
    if (useIntegerLatency && fractionalDelay > static_cast<SampleType> (0))
    {
        for (size_t channel = 0; channel < channels; ++channel)
        {
            auto* samples = target.getChannelPointer (channel);

            for (size_t i = 0; i < hostSamples; ++i)
            {
                // Runs sample by sample, one channel after another, in place on the host block.
                delay.pushSample (static_cast<int> (channel), samples[i]);
                samples[i] = delay.popSample (static_cast<int> (channel));
            }
        }
    }
}

//==============================================================================
template <typename SampleType>
SampleType OVInvOversampling<SampleType>::getLatencyInSamples() const noexcept
{
    auto latency = static_cast<SampleType> (0);
    size_t order = 1;

    for (const auto& stage : stages)
    {
        order *= stage->factor;
        // order is the ratio of this stage's higher rate to the processing rate, so the sum is in
        // processing-rate samples: stages of 32 and 20 give 32 / 2 + 20 / 4 = 21.
        latency += stage->getLatencyInSamples() / static_cast<SampleType> (order);
    }

    return latency;
}

template <typename SampleType>
int OVInvOversampling<SampleType>::getLatencyInHostSamples() const noexcept
{
    const auto compensation = useIntegerLatency ? fractionalDelay : static_cast<SampleType> (0);
    // In host samples; with compensation the sum is whole before rounding, while 30.25 without it
    // rounds to 30.
    return juce::roundToInt (getLatencyInSamples() * static_cast<SampleType> (factor) + compensation);
}

template <typename SampleType>
std::pair<size_t, size_t> OVInvOversampling<SampleType>::getStageCoefficientCounts (size_t stageIndex) const noexcept
{
    return stageIndex < stages.size() ? stages[stageIndex]->getCoefficientCounts() : std::pair<size_t, size_t> { 0, 0 };
}

template <typename SampleType>
SampleType OVInvOversampling<SampleType>::getStageLatencyInSamples (size_t stageIndex) const noexcept
{
    return stageIndex < stages.size() ? stages[stageIndex]->getLatencyInSamples() : static_cast<SampleType> (0);
}

template <typename SampleType>
SampleType OVInvOversampling<SampleType>::compensationDelayFor (SampleType latency) noexcept
{
    // One minus the fractional part: 10.25 gives 0.75, 10.5 gives 0.5.
    auto compensation = static_cast<SampleType> (1) - (latency - std::floor (latency));

    // A latency already whole gets no compensation rather than a full sample.
    if (Numeric::approximatelyEqual (compensation, static_cast<SampleType> (1)))
        return static_cast<SampleType> (0);

    // Below 0.618 a whole sample is added, keeping the result between 0.618 and 1.618: 10.5 gets
    // 1.5, making 12.
    if (compensation < static_cast<SampleType> (0.618))
        compensation += static_cast<SampleType> (1);

    return compensation;
}

// Only float is instantiated here, so other sample types would not link.
template class OVInvOversampling<float>;
