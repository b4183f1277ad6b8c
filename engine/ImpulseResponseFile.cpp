#include "engine/ImpulseResponseFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
    /** Every format registered here stores at least one byte per sample of every channel, so a
        file of N bytes can never hold more than N samples in total. */
    bool declaresMoreThanTheFileHolds (const juce::AudioFormatReader& reader, const juce::File& file)
    {
        const auto channels = (juce::int64) reader.numChannels;
        const auto length = reader.lengthInSamples;

        if (channels < 0 || length < 0 || length > std::numeric_limits<int>::max())
            return true;

        return channels * length > file.getSize();
    }
}

bool readImpulseResponseFile (const juce::File& file, juce::AudioBuffer<float>& out)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    out.clear();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return false;

    if (declaresMoreThanTheFileHolds (*reader, file))
        return false;

    const auto channels = (int) reader->numChannels;
    const auto length = (int) reader->lengthInSamples;

    if (out.getNumChannels() != channels || out.getNumSamples() != length)
        out.setSize (channels, length);

    if (reader->read (&out, 0, length, 0, true, true))
        return true;

    out.clear();
    return false;
}
