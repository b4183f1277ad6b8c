#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>
#include <vector>

/** An oversampler turned inside out: it takes host-rate blocks down to the engine's processing
    rate through a chain of 2:1 half-band FIR stages and brings the processed signal back up, with
    an optional fractional compensation delay that keeps the round trip's delay a whole number of
    host samples. Everything is allocated in initProcessing(); the process calls only compute. */
template <typename SampleType>
class OVInvOversampling
{
public:
    /** One link of the chain. Its down path reads the caller's higher-rate block and writes its own
        lower-rate buffer; its up path reads that buffer and writes the caller's higher-rate block. */
    struct OversamplingStage;

    /** Transition widths (fractions of the stage's higher rate) and stop-band levels of a stage. */
    struct StageDesign
    {
        float transitionUp, stopbandUpDb, transitionDown, stopbandDownDb;
    };

    //==============================================================================
    explicit OVInvOversampling (size_t numChannels);
    ~OVInvOversampling();

    /** Appends a 2:1 half-band equiripple stage; stages are listed from the processing rate up. */
    void addOversamplingStage (float transitionUp, float stopbandUpDb, float transitionDown, float stopbandDownDb);

    /** Appends a stage of factor 1 that passes the signal through unchanged. */
    void addDummyOversamplingStage();

    /** The design of stage i of the product's chain: the stage nearest the processing rate has the
        narrowest transition bands and the deepest stop bands (stop bands 8 dB shallower per stage). */
    static StageDesign getStageDesign (size_t stageIndex) noexcept;

    /** Appends numStages half-band stages designed by getStageDesign(). */
    void addHalfBandStages (size_t numStages);

    //==============================================================================
    /** Sizes every buffer for host blocks of up to maximumHostSamples samples, sets the compensation
        delay and resets the state. Call while no audio runs. */
    void initProcessing (size_t maximumHostSamples);

    /** Returns the chain to silence. Safe to call while the audio thread processes: the state is
        cleared by the audio thread at the start of its next processSamplesDown(). */
    void reset() noexcept;

    //==============================================================================
    /** Brings a host-rate block down to the processing rate (audio thread). Only the largest
        multiple of the factor that fits both the block and the prepared maximum is read; callers
        with other block sizes keep the remainder for the next call, as the state runs on across
        calls. Returns a block of that many samples divided by the factor in this object's own
        storage, or an empty block when not prepared. */
    juce::dsp::AudioBlock<SampleType> processSamplesDown (const juce::dsp::AudioBlock<const SampleType>& hostBlock) noexcept;

    /** Brings the processing-rate block last returned by processSamplesDown(), which the caller has
        overwritten with the processed signal, back up into hostBlock (audio thread), then applies
        the compensation delay. Writes the same number of host samples that processSamplesDown()
        reads from a block of this size; the rest of hostBlock is left alone. */
    void processSamplesUp (juce::dsp::AudioBlock<SampleType>& hostBlock) noexcept;

    //==============================================================================
    /** Delay of the stages in processing-rate samples, without the compensation delay. */
    SampleType getLatencyInSamples() const noexcept;

    /** Delay of a whole down-and-up round trip in host-rate samples, compensation included. */
    int getLatencyInHostSamples() const noexcept;

    /** The compensation delay in host samples (0 when the stages' delay is already whole). */
    SampleType getFractionalDelay() const noexcept { return fractionalDelay; }

    /** Product of the stage factors: host samples per processing-rate sample. */
    size_t getOversamplingFactor() const noexcept { return factor; }

    size_t getNumStages() const noexcept { return stages.size(); }

    /** Coefficient counts (up, down) of a stage; 0 for a dummy stage. */
    std::pair<size_t, size_t> getStageCoefficientCounts (size_t stageIndex) const noexcept;

    /** The delay a stage adds to a round trip, in samples of its higher rate. */
    SampleType getStageLatencyInSamples (size_t stageIndex) const noexcept;

    /** The compensation rule for a delay of `latency` samples: the delay that, added to it, gives a
        whole number, lifted by one sample when below 0.618 so that the Thiran interpolator stays
        well-behaved; 0 for a whole latency. */
    static SampleType compensationDelayFor (SampleType latency) noexcept;

private:
    //==============================================================================
    void resetState() noexcept;
    size_t usableHostSamples (size_t numSamples) const noexcept;

    size_t factor = 1;
    size_t numChannels;
    std::vector<std::unique_ptr<OversamplingStage>> stages;
    bool isReady = false;
    bool useIntegerLatency = true;
    juce::dsp::DelayLine<SampleType, juce::dsp::DelayLineInterpolationTypes::Thiran> delay { 8 };
    SampleType fractionalDelay = 0;

    size_t maximumHostSamples = 0;
    std::atomic<bool> resetPending { false };   // set by reset(), consumed by the audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVInvOversampling)
};
