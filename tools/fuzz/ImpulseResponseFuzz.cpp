// Impulse-response files of headphone emulations and compensations, built twice: as WAV
// (impulse-response-wav) and as AIFF (impulse-response-aiff), the format chosen by the file name's
// extension (VS_FUZZ_EXTENSION) as it is for the user's files. The input is the file the content
// library reads (readImpulseResponseFile), into an empty buffer and into one that has a size.
#include "engine/ImpulseResponseFile.h"
#include "tools/fuzz/FuzzScratch.h"

namespace
{
    juce::File file;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    file = FuzzScratch::checkIsolation().getChildFile ("ENC_VST_48000" VS_FUZZ_EXTENSION);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzScratch::write (file, data, size);

    juce::AudioBuffer<float> empty, sized (2, 64);
    if (readImpulseResponseFile (file, empty))
        empty.getMagnitude (0, empty.getNumSamples());
    readImpulseResponseFile (file, sized);
    return 0;
}
