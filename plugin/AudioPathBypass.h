#pragma once

#include "plugin/UnprocessedSignal.h"

/** The audio path's bypasses, followed block by block on the audio thread: the host's bypass and
    the offline auto-bypass cross-fade between the processed output and the unprocessed input
    (delayed by the latency). Beneath the host's bypass, once it has faded in, and while the on/off
    switch rests at the dry signal, the engine is not heard and stands still; the path returns it
    to silence a share per standing block and restarts it when it is heard again. */
class AudioPathBypass
{
public:
    /** The cross-fade between the processed output and the offline auto-bypass, in seconds. */
    static constexpr double autoBypassFadeSeconds = 0.01;

    /** The cross-fade between the processed output and the host's bypass, in seconds: as long as
        the on/off switch's. */
    static constexpr double hostBypassFadeSeconds = 0.05;

    /** How long the on/off switch's mixer ramps between the processed and the dry signal. */
    static constexpr double switchMixSeconds = 0.05;

    //==============================================================================================
    /** Sets the unprocessed signal's delay (the path's latency) and chunk size up; host thread,
        audio stopped. The delay's history is kept until clearSignal. */
    void prepare (int channels, int latency, int maximumChunkSize);

    /** Clears the unprocessed signal's history. */
    void clearSignal() noexcept                     { unprocessed.reset(); }

    /** A new stream at the rate: no block processed yet, the engine running, the fades at rest
        (fully unprocessed when it starts in the offline auto-bypass). */
    void startStream (double sampleRate, bool startInOfflineAutoBypass);

    //==============================================================================================
    /** Follows the bypasses and the on/off switch at the start of a block (switchedOff: its
        mixer's target is the dry signal); starts the fades they call for. Returns true when the
        engine stood still and is heard again from this block on: the caller restarts it from
        silence before processing the block, and the fade back from the host's bypass waits for
        the signal of now to come through it. */
    bool follow (bool hostBypass, bool autoBypass, bool switchedOff) noexcept;

    /** True when the engine is not heard in this block and stands still. */
    bool isEngineStanding() const noexcept          { return standing; }

    bool isHostBypassed() const noexcept            { return hostBypassed; }
    bool isOfflineAutoBypassActive() const noexcept { return offlineAutoBypass; }

    /** A block has been processed since the stream started. */
    bool hasOutputStarted() const noexcept          { return outputStarted; }

    /** The block has ended, after numSamples samples through the on/off switch's mixer. */
    void blockDone (int numSamples) noexcept;

    //==============================================================================================
    /** Feeds a chunk's input to the unprocessed signal (see UnprocessedSignal::feed). */
    void feed (const juce::AudioBuffer<float>& buffer, int start, int numSamples, int inputChannels) noexcept
    {
        unprocessed.feed (buffer, start, numSamples, inputChannels);
    }

    /** Mixes the chunk's unprocessed signal into the output as far as the fades have gone. */
    void mixInto (juce::AudioBuffer<float>& buffer, int start, int numSamples, int channels) noexcept
    {
        unprocessed.mixInto (buffer, start, numSamples, channels);
    }

private:
    UnprocessedSignal unprocessed;
    int latency = 0;
    int switchMixSamples = 0;           // samples of the on/off switch's ramp at the stream's rate

    bool outputStarted = false;         // a block has been processed since the stream started
    bool hostBypassed = false;          // the block comes in the host's bypass
    bool offlineAutoBypass = false;     // the block is rendered offline in the auto-bypass
    bool switchedOff = false;           // the on/off switch's mixer heads for the dry signal
    int switchMixRemaining = 0;         // samples until it rests there
    bool standing = false;              // the engine stands still in this block
};
