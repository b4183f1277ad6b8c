/*
 * Tests readImpulseResponseFile and readImpulseResponseData. WAV and AIFF files from JUCE's
 * writers and from the fixture writer must read back sample for sample, into a buffer sized to the
 * file's channels and length. Unclaimed extensions, missing files, folders, non-audio bytes, and
 * headers that misstate channels, bit depth, format code or lengths must return false. In those
 * cases the caller's buffer keeps its size but is silenced. Helpers write ramp signals, patch
 * little- or big-endian header fields at known offsets and assemble RIFF chunks, so metadata can
 * be reordered around the samples.
 */
#include "engine/ImpulseResponseFile.h"

#include "tests/support/TestEnvironment.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/ImpulseResponseWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    // A sawtooth of period 64, from -0.5 at i = 0 up to 31/64 at i = 63. Channel 0 runs at full
    // value and every other channel is inverted at half scale, so swapped or duplicated channels
    // would show.
    juce::AudioBuffer<float> rampSignal (int channels, int length)
    {
        juce::AudioBuffer<float> signal (channels, length);
        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < length; ++i)
                signal.setSample (channel, i, (float) ((i % 64) - 32) / 64.0f * (channel == 0 ? 1.0f : -0.5f));
        return signal;
    }

    void writeAudioFile (juce::AudioFormat& format, const juce::File& file, const juce::AudioBuffer<float>& signal,
                         double rate, int bits)
    {
        // The old file is deleted first, because a JUCE file output stream writes after any
        // existing contents.
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), rate, (unsigned int) signal.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The writer owns the stream only once it exists, so ownership is released after the null
        // check; on failure the unique_ptr still frees the stream.
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
    }

    // The 1e-4 tolerance absorbs 16-bit quantization; an exact match is checked separately by
    // expectSamples.
    void expectSameSignal (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual)
    {
        ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
        ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());
        for (int channel = 0; channel < expected.getNumChannels(); ++channel)
            for (int i = 0; i < expected.getNumSamples(); ++i)
                ASSERT_NEAR (actual.getSample (channel, i), expected.getSample (channel, i), 1.0e-4f) << channel << "/" << i;
    }

    bool isSilent (const juce::AudioBuffer<float>& buffer)
    {
        // A zero-length buffer counts as silent; otherwise getMagnitude gives the peak absolute
        // value over all channels.
        return buffer.getNumSamples() == 0 || buffer.getMagnitude (0, buffer.getNumSamples()) == 0.0f;
    }
}

TEST (ImpulseResponseFileTest, ReadsEveryChannelAndSampleOfWavAndAiffWhateverTheirRate)
{
    const auto folder = TestEnvironment::makeTemporaryFolder();
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    struct Case { juce::AudioFormat* format; const char* name; int channels; int length; double rate; int bits; };
    // The rates differ (44100, 96000, 48000) and the samples must come back unchanged whatever the
    // rate.
    const Case cases[] = { { &wav, "stereo_44100.wav", 2, 2000, 44100.0, 24 },
                           { &wav, "mono_48000.wav", 1, 777, 96000.0, 16 },
                           { &aiff, "stereo.aiff", 2, 513, 48000.0, 24 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        const auto signal = rampSignal (c.channels, c.length);
        writeAudioFile (*c.format, file, signal, c.rate, c.bits);

        // Starting at 5 channels of 3 samples means a pass requires the reader to resize the
        // buffer to the file's shape.
        juce::AudioBuffer<float> out (5, 3);
        ASSERT_TRUE (readImpulseResponseFile (file, out));
        expectSameSignal (signal, out);
    }
}

TEST (ImpulseResponseFileTest, ReadsTheFixtureWritersFloatWavAndSixteenBitAiff)
{
    using fixtures::ImpulseResponseWriter;
    const auto folder = TestEnvironment::makeTemporaryFolder();
    const auto channels = ImpulseResponseWriter::makeResponse (2, 40, 3);

    struct Case { const char* name; std::vector<uint8_t> bytes; float tolerance; };
    // The float WAV must match exactly; the 16-bit AIFF may differ by up to one quantization step
    // of 1/32767.
    const Case cases[] = { { "fixture.wav", ImpulseResponseWriter::write (channels, 48000), 0.0f },
                           { "fixture.aiff", ImpulseResponseWriter::writeAiff (channels, 44100), 1.0f / 32767.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        fixtures::ContentTreeWriter::writeBytes (file.getFullPathName().toStdString(), c.bytes);

        juce::AudioBuffer<float> out;
        ASSERT_TRUE (readImpulseResponseFile (file, out));
        ASSERT_EQ (out.getNumChannels(), 2);
        ASSERT_EQ (out.getNumSamples(), 40);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 40; ++i)
                ASSERT_NEAR (out.getSample (channel, i), channels[(size_t) channel][(size_t) i], c.tolerance) << channel << "/" << i;
    }
}

TEST (ImpulseResponseFileTest, FailuresReturnFalseAndLeaveTheBufferZeroed)
{
    const auto folder = TestEnvironment::makeTemporaryFolder();
    juce::WavAudioFormat wav;
    const auto good = folder.getChildFile ("good.wav");
    writeAudioFile (wav, good, rampSignal (2, 300), 48000.0, 16);

    // Same bytes, but no registered format claims the extension.
    const auto unclaimed = folder.getChildFile ("good.ir");
    // Valid WAV bytes under an extension no format claims must still fail.
    ASSERT_TRUE (good.copyFileTo (unclaimed));

    const auto garbage = folder.getChildFile ("garbage.wav");
    ASSERT_TRUE (garbage.replaceWithText ("this is not audio at all"));

    struct Case { const char* name; juce::File file; };
    const Case cases[] = { { "unclaimed extension", unclaimed },
                           { "missing file", folder.getChildFile ("missing.wav") },
                           { "not audio", garbage },
                           { "a folder", folder } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The buffer is prefilled with a ramp, so a silent result proves the reader cleared it
        // rather than leaving it untouched.
        auto out = rampSignal (2, 50);
        EXPECT_FALSE (readImpulseResponseFile (c.file, out));
        EXPECT_EQ (out.getNumChannels(), 2);
        EXPECT_EQ (out.getNumSamples(), 50);
        EXPECT_TRUE (isSilent (out));
    }
}

TEST (ImpulseResponseFileTest, RefusesAHeaderThatDeclaresMoreSamplesThanTheFileHolds)
{
    const auto folder = TestEnvironment::makeTemporaryFolder();
    juce::WavAudioFormat wav;
    const auto file = folder.getChildFile ("lying.wav");
    writeAudioFile (wav, file, rampSignal (2, 100), 48000.0, 16);

    // Rewrite the data chunk's length as almost 4 GB: read as stated, it would ask for a buffer
    // of a billion frames.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* data = static_cast<char*> (bytes.getData());
    int dataChunk = -1;
    // The first "data" occurrence is taken as the chunk tag; the next four bytes are its length
    // field, overwritten here in host byte order.
    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, "data", 4) == 0) { dataChunk = (int) i; break; }
    ASSERT_GE (dataChunk, 0);
    const juce::uint32 hugeLength = 0xfffffff0u;
    std::memcpy (data + dataChunk + 4, &hugeLength, 4);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    // The buffer must keep its 10 samples, now silent, rather than being resized to the declared
    // length.
    juce::AudioBuffer<float> out (1, 10);
    EXPECT_FALSE (readImpulseResponseFile (file, out));
    EXPECT_EQ (out.getNumSamples(), 10);
    EXPECT_TRUE (isSilent (out));
}

//==============================================================================
namespace
{
    using Bytes = std::vector<uint8_t>;

    // Reads two hex digits per byte; a trailing odd digit is ignored.
    Bytes fromHex (const std::string& hex)
    {
        Bytes bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back ((uint8_t) std::stoi (hex.substr (i, 2), nullptr, 16));
        return bytes;
    }

    // Writes the low width bytes of value, least significant first unless bigEndian; put (b, 22,
    // 65, 2) stores 0x41 then 0x00.
    void put (Bytes& bytes, size_t offset, uint32_t value, int width, bool bigEndian = false)
    {
        for (int i = 0; i < width; ++i)
            bytes[offset + (size_t) i] = (uint8_t) (value >> (8 * (bigEndian ? width - 1 - i : i)));
    }

    // Returns the first offset of the four-character tag. When the tag is missing, the test is
    // marked failed and 0 is returned, so later edits land at the start of the bytes.
    size_t findTag (const Bytes& bytes, const char* tag)
    {
        for (size_t i = 0; i + 4 <= bytes.size(); ++i)
            if (std::memcmp (bytes.data() + i, tag, 4) == 0)
                return i;
        ADD_FAILURE() << "no " << tag;
        return 0;
    }

    // An 8-byte header (tag, then the body length, excluding any pad) followed by the body and a
    // zero pad byte when the length is odd; a 3-byte body gives 12 bytes with a length field of 3.
    Bytes chunk (const char* tag, const Bytes& body)
    {
        Bytes bytes (8 + body.size() + (body.size() & 1), 0);
        std::memcpy (bytes.data(), tag, 4);
        put (bytes, 4, (uint32_t) body.size(), 4);
        std::copy (body.begin(), body.end(), bytes.begin() + 8);
        return bytes;
    }

    /** A float WAV of the fixtures' writer: "fmt " at 12 (format 20, channels 22, bits 34),
        "data" at 36, samples from 44. */
    const auto wavResponse = fixtures::ImpulseResponseWriter::makeResponse (2, 100, 7);
    const auto wavBytes = fixtures::ImpulseResponseWriter::write (wavResponse, 48000);

    // A 16-bit stereo AIFF of 100 frames from JUCE's writer; its chunk offsets are not fixed, so
    // they are located by tag.
    Bytes aiffBytes()
    {
        const auto folder = TestEnvironment::makeTemporaryFolder();
        const auto file = folder.getChildFile ("made.aiff");
        juce::AiffAudioFormat aiff;
        writeAudioFile (aiff, file, rampSignal (2, 100), 48000.0, 16);
        juce::MemoryBlock block;
        EXPECT_TRUE (file.loadFileAsData (block));
        const auto* data = static_cast<const uint8_t*> (block.getData());
        return Bytes (data, data + block.getSize());
    }

    // Compares with exact equality, which suits the float WAV written by the fixture.
    void expectSamples (const fixtures::ImpulseResponseWriter::Channels& expected, const juce::AudioBuffer<float>& actual)
    {
        ASSERT_EQ (actual.getNumChannels(), (int) expected.size());
        for (size_t channel = 0; channel < expected.size(); ++channel)
        {
            ASSERT_EQ (actual.getNumSamples(), (int) expected[channel].size());
            for (size_t i = 0; i < expected[channel].size(); ++i)
                ASSERT_EQ (actual.getSample ((int) channel, (int) i), expected[channel][i]) << channel << "/" << i;
        }
    }
}

TEST (ImpulseResponseFileTest, RefusesImplausibleHeadersBeforeTheFrameworkReadsThem)
{
    const auto folder = TestEnvironment::makeTemporaryFolder();
    const auto aiff = aiffBytes();
    // Adding 8 skips each chunk's tag and length. COMM's body holds channels, then frames at +2,
    // then bits at +6, all big-endian; SSND's body starts with its sample offset field.
    const auto comm = findTag (aiff, "COMM") + 8;
    const auto ssnd = findTag (aiff, "SSND") + 8;

    const auto wavWith = [] (const std::function<void (Bytes&)>& edit) { auto b = wavBytes; edit (b); return b; };
    const auto aiffWith = [&] (const std::function<void (Bytes&)>& edit) { auto b = aiff; edit (b); return b; };

    struct Case { const char* name; const char* fileName; Bytes bytes; };
    // The WAV edits use the offsets documented above: 20 is the format code, 22 the channel count,
    // 34 the bits per sample, 16 the "fmt " length and 40 the "data" length. Byte 39 is the last
    // letter of the "data" tag.
    const Case cases[] = {
        // 36 bytes: 0xC77A channels and no "data" chunk (asked the reader for gigabytes).
        { "WAV of 0xC77A channels", "crafted.wav", fromHex ("524946461c00000057415645666d74201000000001007ac744ac0000885801000200" "1000") },
        // 33 bytes: 0x800A bits per sample, "COMM" cut short (the reader never returned).
        { "AIFF of 0x800A bits", "crafted.aif", fromHex ("464f524d0000006e41494646434f4d4d00000012000100000020800a400ebb8000") },
        { "WAV of no channels", "c.wav", wavWith ([] (auto& b) { put (b, 22, 0, 2); }) },
        { "WAV of 65 channels", "c.wav", wavWith ([] (auto& b) { put (b, 22, 65, 2); }) },
        { "WAV of 12 bits", "c.wav", wavWith ([] (auto& b) { put (b, 20, 1, 2); put (b, 34, 12, 2); }) },
        { "WAV of 64-bit float", "c.wav", wavWith ([] (auto& b) { put (b, 34, 64, 2); }) },
        { "WAV of 16-bit float", "c.wav", wavWith ([] (auto& b) { put (b, 34, 16, 2); }) },
        { "WAV of ADPCM", "c.wav", wavWith ([] (auto& b) { put (b, 20, 2, 2); }) },
        { "WAV of a cut extensible format", "c.wav", wavWith ([] (auto& b) { put (b, 20, 0xFFFE, 2); }) },
        { "WAV data beyond the file", "c.wav", wavWith ([] (auto& b) { put (b, 40, 0xFFFFFFF0u, 4); }) },
        { "WAV format chunk beyond the file", "c.wav", wavWith ([] (auto& b) { put (b, 16, 0xFFFFFF00u, 4); }) },
        { "WAV without a data chunk", "c.wav", wavWith ([] (auto& b) { b[39] = '_'; }) },
        { "WAV cut inside its header", "c.wav", wavWith ([] (auto& b) { b.resize (30); }) },
        { "AIFF of 0x800A bits", "c.aiff", aiffWith ([&] (auto& b) { put (b, comm + 6, 0x800A, 2, true); }) },
        { "AIFF of no channels", "c.aiff", aiffWith ([&] (auto& b) { put (b, comm, 0, 2, true); }) },
        { "AIFF of 0xFFFF channels", "c.aiff", aiffWith ([&] (auto& b) { put (b, comm, 0xFFFF, 2, true); }) },
        { "AIFF frames beyond its samples", "c.aiff", aiffWith ([&] (auto& b) { put (b, comm + 2, 0x7FFFFFFF, 4, true); }) },
        { "AIFF sample offset beyond its chunk", "c.aiff", aiffWith ([&] (auto& b) { put (b, ssnd, 0x10000000, 4, true); }) },
        { "AIFF cut inside its samples", "c.aiff", aiffWith ([] (auto& b) { b.resize (b.size() - 10); }) },
        { "WAV bytes named .aiff", "c.aiff", wavBytes },
        { "AIFF bytes named .wav", "c.wav", aiff },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.fileName);
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));

        // A 3-by-7 buffer matches no case's file, so size and silence after failure are both
        // observable.
        auto out = rampSignal (3, 7);
        EXPECT_FALSE (readImpulseResponseFile (file, out));
        EXPECT_EQ (out.getNumChannels(), 3);
        EXPECT_EQ (out.getNumSamples(), 7);
        EXPECT_TRUE (isSilent (out));
    }

    // The unedited files read.
    juce::AudioBuffer<float> out;
    // The same bytes unedited must read from memory, so each refusal above comes from its edit
    // alone.
    EXPECT_TRUE (readImpulseResponseData (aiff.data(), aiff.size(), out));
    EXPECT_EQ (out.getNumSamples(), 100);
    ASSERT_TRUE (readImpulseResponseData (wavBytes.data(), wavBytes.size(), out));
    expectSamples (wavResponse, out);
}

TEST (ImpulseResponseFileTest, SamplesAreReadWhateverMetadataChunksSurroundThem)
{
    // Bytes 12 to 35 are the whole "fmt " chunk and the rest from 36 is the "data" chunk, each
    // with its header, so they can be placed anywhere in a new file.
    const Bytes format (wavBytes.begin() + 12, wavBytes.begin() + 36);
    const Bytes data (wavBytes.begin() + 36, wavBytes.end());

    // Cue labels whose lengths are shorter than their own header, a sample-loop chunk declaring
    // more loops than it holds, and an odd-length chunk with its pad byte.
    auto labels = Bytes { 'a', 'd', 't', 'l' };
    const auto label = chunk ("labl", { 1, 0 });
    labels.insert (labels.end(), label.begin(), label.end());
    // Offset 28 of the smpl body is its loop count, set to 0xFFFFFFFF in a body that holds no loop
    // records.
    Bytes loops (36, 0);
    put (loops, 28, 0xFFFFFFFFu, 4);

    Bytes file { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E' };
    // Data comes before the format chunk and the junk chunk has an odd length with a pad byte, so
    // the reader must walk chunks by their lengths and find "fmt " wherever it is.
    for (const auto& part : { chunk ("junk", { 1, 2, 3 }), data, chunk ("LIST", labels), chunk ("smpl", loops), format })
        file.insert (file.end(), part.begin(), part.end());
    // The RIFF size counts everything after its own eight bytes of tag and length.
    put (file, 4, (uint32_t) file.size() - 8, 4);

    juce::AudioBuffer<float> out;
    ASSERT_TRUE (readImpulseResponseData (file.data(), file.size(), out));
    expectSamples (wavResponse, out);
}
