#include "engine/ImpulseResponseFile.h"

#include "tests/support/TestEnvironment.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/ImpulseResponseWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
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
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), rate, (unsigned int) signal.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
    }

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
        return buffer.getNumSamples() == 0 || buffer.getMagnitude (0, buffer.getNumSamples()) == 0.0f;
    }
}

TEST (ImpulseResponseFileTest, ReadsEveryChannelAndSampleOfWavAndAiffWhateverTheirRate)
{
    const auto folder = TestEnvironment::makeTemporaryFolder();
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    struct Case { juce::AudioFormat* format; const char* name; int channels; int length; double rate; int bits; };
    const Case cases[] = { { &wav, "stereo_44100.wav", 2, 2000, 44100.0, 24 },
                           { &wav, "mono_48000.wav", 1, 777, 96000.0, 16 },
                           { &aiff, "stereo.aiff", 2, 513, 48000.0, 24 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        const auto signal = rampSignal (c.channels, c.length);
        writeAudioFile (*c.format, file, signal, c.rate, c.bits);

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
    for (size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, "data", 4) == 0) { dataChunk = (int) i; break; }
    ASSERT_GE (dataChunk, 0);
    const juce::uint32 hugeLength = 0xfffffff0u;
    std::memcpy (data + dataChunk + 4, &hugeLength, 4);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    juce::AudioBuffer<float> out (1, 10);
    EXPECT_FALSE (readImpulseResponseFile (file, out));
    EXPECT_EQ (out.getNumSamples(), 10);
    EXPECT_TRUE (isSilent (out));
}
