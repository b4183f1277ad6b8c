#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

/** Reads the impulse-response files of headphone emulations and compensations (WAV or AIFF).

    The reader is chosen by the file's extension. On success `out` holds every channel and every
    sample of the file (its sample rate is neither checked nor converted). On failure the result
    is false and `out` is left zeroed: a file no format claims keeps `out`'s size, a file that
    cannot be read keeps whatever size it had when the read failed.

    A header that declares more samples than the file can hold is refused before anything is
    allocated, so a damaged download cannot ask for gigabytes.
*/
bool readImpulseResponseFile (const juce::File& file, juce::AudioBuffer<float>& out);
