#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstddef>

/** Reads the impulse-response files of headphone emulations and compensations (WAV or AIFF).

    The file's extension must name the format its bytes are in. On success `out` holds every
    channel and every sample of the file (its sample rate is neither checked nor converted). On
    failure the result is false and `out` is left zeroed: a file that is refused before its
    samples are read keeps `out`'s size, a file that cannot be read keeps whatever size it had
    when the read failed.

    The file's chunks are checked first (ImpulseResponseHeader): implausible channel counts, bit
    depths other than 8, 16, 24 and 32, and sample data declared beyond the end of the file are
    refused before anything is allocated, and the framework's reader only ever sees the two
    checked chunks.
*/
bool readImpulseResponseFile (const juce::File& file, juce::AudioBuffer<float>& out);

/** The same for the bytes of a whole WAV or AIFF file, told apart by their first bytes. */
bool readImpulseResponseData (const void* data, size_t size, juce::AudioBuffer<float>& out);
