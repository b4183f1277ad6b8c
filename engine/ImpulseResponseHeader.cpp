/*
 * Validates the bytes of a WAV or AIFF file before any audio reader sees them, then rebuilds a
 * minimal file holding only the two checked chunks. check() resets the header and tells the
 * container apart by its first 12 bytes. It then hands the bytes to checkWav or checkAiff, which
 * find the format and sample chunks with findChunks, check counts and encodings, and store the
 * chunks' offsets and sizes with the frame count. rebuild() copies from those stored offsets, so
 * it needs the same bytes check() accepted. Every failure's reason is prefixed with one refusal
 * sentence.
 */
#include "engine/ImpulseResponseHeader.h"

#include <algorithm>
#include <cstring>

namespace
{
    // The caller must ensure 4 readable bytes. For example, bytes 01 02 03 04 give 0x01020304
    // big-endian and 0x04030201 little-endian.
    uint32_t read32 (const uint8_t* p, bool bigEndian) noexcept
    {
        return bigEndian ? ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | p[3]
                         : ((uint32_t) p[3] << 24) | ((uint32_t) p[2] << 16) | ((uint32_t) p[1] << 8) | p[0];
    }

    uint32_t read16 (const uint8_t* p, bool bigEndian) noexcept
    {
        return bigEndian ? ((uint32_t) p[0] << 8) | p[1] : ((uint32_t) p[1] << 8) | p[0];
    }

    bool isTag (const uint8_t* p, const char* tag) noexcept
    {
        return std::memcmp (p, tag, 4) == 0;
    }

    // The cast to int keeps the bit pattern; writeInt writes little-endian.
    void write32 (juce::MemoryOutputStream& out, uint32_t value, bool bigEndian)
    {
        if (bigEndian)
            out.writeIntBigEndian ((int) value);
        else
            out.writeInt ((int) value);
    }

    /** A chunk body found by the walk. */
    struct Chunk
    {
        size_t offset = 0, size = 0;
        bool found = false;
    };

    /** Walks the chunks from byte 12 up to the end of the container (or of the file, when that
        comes first) and takes the first chunk of each of the two tags. A chunk of either tag that
        runs past the end of the file is an error; any other such chunk ends the walk. */
    juce::Result findChunks (const uint8_t* bytes, size_t size, bool bigEndian, const char* formatTag, const char* samplesTag,
                             Chunk& format, Chunk& samples)
    {
        // The container's size field counts the bytes after its first 8. The sum is taken in 64
        // bits so a field near 2^32 cannot wrap, and the walk stops at the file's end if that
        // comes first.
        const auto containerEnd = (uint64_t) 8 + read32 (bytes + 4, bigEndian);
        const auto walkEnd = (size_t) std::min<uint64_t> (size, containerEnd);
        size_t position = 12;

        // A full 8-byte chunk header must remain. The walk also stops as soon as both chunks are
        // found.
        while (walkEnd > position && walkEnd - position >= 8 && ! (format.found && samples.found))
        {
            const auto* header = bytes + position;
            const auto length = (size_t) read32 (header + 4, bigEndian);
            const auto body = position + 8;
            const bool isFormat = isTag (header, formatTag), isSamples = isTag (header, samplesTag);

            // body is at most size here, so size - body cannot underflow. Unlike body + length, it
            // cannot overflow either.
            if (length > size - body)
            {
                if (isFormat || isSamples)
                    return juce::Result::fail ("its \"" + juce::String (isFormat ? formatTag : samplesTag)
                                               + "\" chunk declares more bytes than the file holds");
                break;
            }

            auto& chunk = isFormat ? format : samples;

            // Only the first chunk of each tag is kept; later duplicates are stepped over.
            if ((isFormat || isSamples) && ! chunk.found)
                chunk = { body, length, true };

            // Chunk bodies are padded to an even length. For example, a 5-byte chunk at 12 has its
            // body at 20, and the next chunk starts at 26.
            position = body + length + (length & 1);
        }

        if (! format.found)
            return juce::Result::fail ("it has no \"" + juce::String (formatTag) + "\" chunk");

        if (! samples.found)
            return juce::Result::fail ("it has no \"" + juce::String (samplesTag) + "\" chunk");

        return juce::Result::ok();
    }

    juce::Result checkCounts (uint32_t channels, uint32_t bits)
    {
        // A channel count of 1 or more, together with bits of at least 8, also keeps the frame
        // division in checkWav from dividing by zero.
        if (channels < 1 || channels > ImpulseResponseHeader::maximumChannels)
            return juce::Result::fail ("it declares " + juce::String (channels) + " channels");

        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return juce::Result::fail ("it declares " + juce::String (bits) + " bits per sample");

        return juce::Result::ok();
    }
}

//==================================================================================================
juce::Result ImpulseResponseHeader::check (const void* data, size_t size)
{
    *this = ImpulseResponseHeader();
    const auto* bytes = static_cast<const uint8_t*> (data);

    const auto result = [&]
    {
        // 12 bytes hold the container tag, its size and its form type.
        if (bytes == nullptr || size < 12)
            return juce::Result::fail ("it is too short");

        if (size > maximumFileSize)
            return juce::Result::fail ("it is larger than " + juce::String ((juce::int64) maximumFileSize) + " bytes");

        if (isTag (bytes, "RIFF") && isTag (bytes + 8, "WAVE"))
            return checkWav (bytes, size);

        if (isTag (bytes, "FORM") && (isTag (bytes + 8, "AIFF") || isTag (bytes + 8, "AIFC")))
            return checkAiff (bytes, size);

        return juce::Result::fail ("it is neither a WAV nor an AIFF file");
    }();

    return result.wasOk() ? result : juce::Result::fail ("The impulse response is refused: " + result.getErrorMessage());
}

juce::Result ImpulseResponseHeader::checkWav (const uint8_t* bytes, size_t size)
{
    container = Container::wav;
    Chunk format, samples;

    if (const auto found = findChunks (bytes, size, false, "fmt ", "data", format, samples); found.failed())
        return found;

    if (format.size < 16)
        return juce::Result::fail ("its \"fmt \" chunk is cut short");

    const auto* f = bytes + format.offset;
    auto sampleFormat = read16 (f, false);

    // A chunk of at least 40 bytes is needed to reach the sub-format read at offset 24.
    if (sampleFormat == 0xFFFE)     // extensible: the sub-format's first word says which
    {
        if (format.size < 40)
            return juce::Result::fail ("its extensible \"fmt \" chunk is cut short");

        sampleFormat = read32 (f + 24, false);
    }

    // 1 is integer PCM and 3 is IEEE float.
    if (sampleFormat != 1 && sampleFormat != 3)
        return juce::Result::fail ("its samples are neither integer PCM nor 32-bit float");

    // In the fmt body, the channel count is at offset 2, the sample rate at 4 and the bits per
    // sample at 14.
    channels = read16 (f + 2, false);
    bitsPerSample = read16 (f + 14, false);

    if (const auto counts = checkCounts (channels, bitsPerSample); counts.failed())
        return counts;

    if (sampleFormat == 3 && bitsPerSample != 32)
        return juce::Result::fail ("its float samples are not 32 bits");

    if (read32 (f + 4, false) == 0)
        return juce::Result::fail ("it declares a sample rate of 0");

    formatOffset = format.offset;
    formatSize = format.size;
    samplesOffset = samples.offset;
    samplesSize = samples.size;
    // For example, 2 channels of 24 bits make 6 bytes per frame, so a 6000-byte data chunk gives
    // 1000 frames; a partial frame is dropped.
    frames = samplesSize / (channels * bitsPerSample / 8);
    return juce::Result::ok();
}

juce::Result ImpulseResponseHeader::checkAiff (const uint8_t* bytes, size_t size)
{
    container = Container::aiff;
    // Kept so that rebuild() writes the same form type back.
    isAifc = isTag (bytes + 8, "AIFC");
    Chunk format, samples;

    if (const auto found = findChunks (bytes, size, true, "COMM", "SSND", format, samples); found.failed())
        return found;

    // 18 bytes, then (read whenever the chunk is longer) a 4-byte compression type.
    if (format.size < 18 || (format.size > 18 && format.size < 22))
        return juce::Result::fail ("its \"COMM\" chunk is cut short");

    // In COMM, the channel count is at offset 0, the frame count at 2, the bits per sample at 6,
    // and the compression type at 18.
    const auto* c = bytes + format.offset;
    channels = read16 (c, true);
    const auto declaredFrames = read32 (c + 2, true);
    bitsPerSample = read16 (c + 6, true);

    if (const auto counts = checkCounts (channels, bitsPerSample); counts.failed())
        return counts;

    // An 18-byte COMM has no compression type and is taken as uncompressed.
    if (format.size >= 22)
    {
        const auto* compression = c + 18;
        const bool isFloat = isTag (compression, "fl32") || isTag (compression, "FL32");

        if (! (isFloat || isTag (compression, "NONE") || isTag (compression, "twos") || isTag (compression, "sowt")))
            return juce::Result::fail ("its samples are compressed");

        if (isFloat && bitsPerSample != 32)
            return juce::Result::fail ("its float samples are not 32 bits");
    }

    // The SSND body begins with a 4-byte data offset and a 4-byte block size. The offset must fit
    // in what follows, so the subtraction below cannot go negative.
    if (samples.size < 8 || read32 (bytes + samples.offset, true) > samples.size - 8)
        return juce::Result::fail ("its \"SSND\" chunk is cut short");

    const auto sampleBytes = (uint64_t) samples.size - 8 - read32 (bytes + samples.offset, true);

    // Computed in 64 bits, since up to 2^32 frames times channels times 4 bytes would overflow 32
    // bits. For example, 1000 frames × 2 channels × 3 bytes needs 6000 bytes.
    if ((uint64_t) declaredFrames * channels * (bitsPerSample / 8) > sampleBytes)
        return juce::Result::fail ("it declares more sample frames than its \"SSND\" chunk holds");

    formatOffset = format.offset;
    formatSize = format.size;
    samplesOffset = samples.offset;
    samplesSize = samples.size;
    // AIFF takes its frame count from COMM, whereas WAV derives it from the data chunk's size.
    frames = declaredFrames;
    return juce::Result::ok();
}

//==================================================================================================
juce::MemoryBlock ImpulseResponseHeader::rebuild (const void* data) const
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    const bool bigEndian = container == Container::aiff;
    const auto padded = [] (size_t length) { return length + (length & 1); };

    juce::MemoryOutputStream out;
    out.write (bigEndian ? "FORM" : "RIFF", 4);
    // The size counts the form type plus two 8-byte chunk headers and the padded bodies. For
    // example, fmt 16 and data 6001 give 4 + 8 + 16 + 8 + 6002 = 6038.
    write32 (out, (uint32_t) (4 + 8 + padded (formatSize) + 8 + padded (samplesSize)), bigEndian);
    out.write (bigEndian ? (isAifc ? "AIFC" : "AIFF") : "WAVE", 4);

    const auto writeChunk = [&] (const char* tag, size_t offset, size_t length)
    {
        out.write (tag, 4);
        write32 (out, (uint32_t) length, bigEndian);
        out.write (bytes + offset, length);

        // This pad byte matches the padding already counted in the container size above.
        if ((length & 1) != 0)
            out.writeByte (0);
    };

    writeChunk (bigEndian ? "COMM" : "fmt ", formatOffset, formatSize);
    writeChunk (bigEndian ? "SSND" : "data", samplesOffset, samplesSize);
    return out.getMemoryBlock();
}
