#include "engine/ImpulseResponseFile.h"

#include "core/BoundedFileReader.h"
#include "engine/ImpulseResponseHeader.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
    /** Every format read here stores at least one byte per sample of every channel, so a file of
        N bytes can never hold more than N samples in total. */
    bool declaresMoreThanTheFileHolds (const juce::AudioFormatReader& reader, size_t fileSize)
    {
        const auto channels = (juce::int64) reader.numChannels;
        const auto length = reader.lengthInSamples;

        if (channels < 0 || length < 0 || length > std::numeric_limits<int>::max())
            return true;

        return channels * length > (juce::int64) fileSize;
    }

    std::unique_ptr<juce::AudioFormat> makeFormat (ImpulseResponseHeader::Container container)
    {
        if (container == ImpulseResponseHeader::Container::aiff)
            return std::make_unique<juce::AiffAudioFormat>();

        return std::make_unique<juce::WavAudioFormat>();
    }

    /** Reads the samples of bytes whose header has passed the check: the framework's reader sees
        only the two checked chunks, in a file of their exact size. */
    bool readCheckedData (const ImpulseResponseHeader& header, const void* data, size_t size, juce::AudioBuffer<float>& out)
    {
        const auto format = makeFormat (header.container);
        std::unique_ptr<juce::AudioFormatReader> reader (
            format->createReaderFor (new juce::MemoryInputStream (header.rebuild (data), true), true));

        if (reader == nullptr || reader->numChannels != header.channels || declaresMoreThanTheFileHolds (*reader, size))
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
}

bool readImpulseResponseData (const void* data, size_t size, juce::AudioBuffer<float>& out)
{
    out.clear();

    ImpulseResponseHeader header;

    if (header.check (data, size).failed())
        return false;

    return readCheckedData (header, data, size, out);
}

bool readImpulseResponseFile (const juce::File& file, juce::AudioBuffer<float>& out)
{
    out.clear();

    juce::MemoryBlock bytes;

    if (BoundedFileReader::read (file, bytes, (juce::int64) ImpulseResponseHeader::maximumFileSize) != BoundedFileReader::Outcome::read)
        return false;

    // The extension names the format; the bytes must be of that format.
    ImpulseResponseHeader header;

    if (header.check (bytes.getData(), bytes.getSize()).failed() || ! makeFormat (header.container)->canHandleFile (file))
        return false;

    return readCheckedData (header, bytes.getData(), bytes.getSize(), out);
}
