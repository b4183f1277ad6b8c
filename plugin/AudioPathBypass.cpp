#include "plugin/AudioPathBypass.h"

#include <cmath>

void AudioPathBypass::prepare (int channels, int latencyToUse, int maximumChunkSize)
{
    latency = latencyToUse;
    unprocessed.prepare (channels, latency, maximumChunkSize);
}

void AudioPathBypass::startStream (double sampleRate, bool startInOfflineAutoBypass)
{
    // The mixer's ramp counts whole samples of the rate, as the framework's smoothing does.
    switchMixSamples = (int) std::floor (switchMixSeconds * sampleRate);

    offlineAutoBypass = startInOfflineAutoBypass;
    unprocessed.prepareFade (sampleRate, offlineAutoBypass);

    outputStarted = false;
    hostBypassed = false;
    standing = false;

    // A switch found off waits a whole ramp, as if it had just been turned off.
    switchedOff = false;
    switchMixRemaining = 0;
}

bool AudioPathBypass::follow (bool hostBypass, bool autoBypass, bool switchOff) noexcept
{
    if (switchOff != switchedOff)
    {
        switchedOff = switchOff;
        switchMixRemaining = switchOff ? switchMixSamples : 0;
    }

    const bool switchResting = switchedOff && switchMixRemaining == 0;
    const bool hostChanged = hostBypass != hostBypassed;

    if (hostChanged || autoBypass != offlineAutoBypass)
    {
        hostBypassed = hostBypass;
        offlineAutoBypass = autoBypass;

        // The engine runs on beneath the offline auto-bypass, so that either way the cross-fade
        // joins two continuous signals. Beneath the host's bypass it stood still: it starts again
        // from the signal of now, and the cross-fade back waits until that signal has come
        // through it (unless the switch keeps it silent).
        const bool towardsUnprocessed = hostBypass || autoBypass;
        const auto hold = ! hostBypass && standing && ! switchResting ? latency : 0;

        // Before the first block of a stream there is nothing to fade from.
        if (! outputStarted)
            unprocessed.jumpTo (towardsUnprocessed);
        else
            unprocessed.fadeTowards (towardsUnprocessed, hostChanged ? hostBypassFadeSeconds : autoBypassFadeSeconds, hold);
    }

    const bool stand = (hostBypassed && unprocessed.isFullyUnprocessed()) || switchResting;
    const bool restart = standing && ! stand;
    standing = stand;
    return restart;
}

void AudioPathBypass::blockDone (int numSamples) noexcept
{
    outputStarted = true;
    switchMixRemaining = switchMixRemaining > numSamples ? switchMixRemaining - numSamples : 0;
}
