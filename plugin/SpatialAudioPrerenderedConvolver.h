#pragma once

#include "engine/MultiLevelConvolver.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>

class OrbisonicDCLoader;

/** Plays a room from its prerendered responses without latency: each ear hears each input through
    that input's response for the ear. Responses are loaded off the audio thread before it gets the
    convolver; until then (and after an empty load) the input passes through at a gain. */
class SpatialAudioPrerenderedConvolver
{
public:
    //==============================================================================
    /** Not loaded, gain 1, work buffers for blocks of 4096 samples. */
    SpatialAudioPrerenderedConvolver();
    ~SpatialAudioPrerenderedConvolver();

    /** Keeps the processing set-up (its rate chooses which responses the convolver takes), sizes the work
        buffers for its largest block and silences the histories. callSize: the samples of the
        host's calls at this rate (0: the largest block), which chooses the convolvers' partitions;
        when it changes, loaded responses are laid out again for it (allocates). Not on the audio
        thread. */
    void prepare (const juce::dsp::ProcessSpec& spec, int callSize = 0);

    const juce::dsp::ProcessSpec& getProcessSpec() const noexcept { return processSpec; }

    /** Returns the histories to silence, keeping the responses. No allocation; not while process runs. */
    void clearHistories() noexcept;

    /** As clearHistories(), rewriting only the histories that heard anything but silence (after a
        warm-up run of silence: its memory stays as the run left it, in the caches). */
    void restartHistories() noexcept;

    /** Returns up to `budget` floats of the histories to silence (the budget shrinks by what is
        cleared), from where the last share stopped; true once all are silent, after which
        restartHistories() only returns to the start. Not while process runs. */
    bool silenceShare (size_t& budget) noexcept    { return engine.silenceShare (budget); }

    /** Gain of the pass-through while nothing is loaded: 10^(dB / 20), or 0 at -100 dB and below. */
    void setGainDb (float decibels) noexcept;

    //==============================================================================
    /** Takes copies of the two stereo responses (channel 0 the left ear, channel 1 the right; a
        one-channel response serves both ears) and starts from silence, so that the first block
        processed afterwards already uses them. Either response empty: nothing is loaded and the
        input passes through. Returns whether responses are loaded. Allocates: call it only while
        the audio thread does not use this convolver. */
    bool loadResponses (const juce::AudioBuffer<float>& leftInputResponse,
                        const juce::AudioBuffer<float>& rightInputResponse);

    /** As above, keeping the given responses (no copy) while they are loaded: a new call size at
        preparation lays them out again. A null response counts as empty. */
    bool loadResponses (std::shared_ptr<const juce::AudioBuffer<float>> leftInputResponse,
                        std::shared_ptr<const juce::AudioBuffer<float>> rightInputResponse);

    bool isLoaded() const noexcept { return loaded; }

    /** The length of the longer loaded response in samples; 0 while nothing is loaded. */
    int getResponseLength() const noexcept { return loaded ? responseLength : 0; }

    /** The content library whose prerendered responses loadPrerendered takes (may be null). */
    void setContentLoader (OrbisonicDCLoader* library) noexcept { contentLoader = library; }

    /** Loads the library's prerendered responses of the profile, playback system and order for
        the rate of the last prepare (44100 or 48000 Hz), as loadResponses does. Without a library,
        nothing happens; without such responses (or at another rate) nothing is loaded and the
        input passes through. Returns whether responses are loaded. Not on the audio thread. */
    bool loadPrerendered (juce::int64 binauralProfileId, juce::int64 playbackSystemId, int order);

    //==============================================================================
    /** Renders numSamples samples. Loaded: two channels give the two ears; one channel feeds both
        inputs and receives the left ear; channels beyond the second are silenced. Not loaded:
        every channel is its input times the gain. Input and output may be the same buffers. No
        allocation, lock or system call; blocks longer than the work buffers go in pieces. */
    void process (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept;

private:
    //==============================================================================
    static constexpr int inputCount = 2, earCount = 2;
    static constexpr int initialScratchLength = 4096;

    OrbisonicDCLoader* contentLoader = nullptr;
    MultiLevelConvolver engine { earCount, inputCount };   // an output per ear, the sum of both inputs
    bool loaded = false;
    int responseLength = 0;
    int partitionCallSize = 0;   // the call size the convolvers' partitions were chosen for
    std::shared_ptr<const juce::AudioBuffer<float>> responses[inputCount];   // while loaded

    bool loadEngines();

    juce::AudioBuffer<float> work;   // a channel per ear: the engine's outputs
    int scratchLength = initialScratchLength;
    float gain = 1.0f;
    juce::dsp::ProcessSpec processSpec { 0.0, 0, 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpatialAudioPrerenderedConvolver)
};
