#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** The WAV files that tests hand to the headless host and read back from it. */
struct HostAudioFiles
{
    /** Half a second of stereo at the rate: 0.25 on the first sample of the left channel,
        silence otherwise. */
    static bool writeImpulse (const juce::File& file, double rate)
    {
        juce::AudioBuffer<float> audio (2, (int) rate / 2);
        audio.clear();
        audio.setSample (0, 0, 0.25f);
        return write (file, audio, rate);
    }

    /** Writes the samples as a 32-bit WAV file at the rate, replacing the file. */
    static bool write (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
    {
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0) : nullptr);
        if (writer == nullptr)
            return false;

        stream.release();
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    /** The file's samples; no channels when it cannot be read. */
    static juce::AudioBuffer<float> read (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        juce::AudioBuffer<float> audio;
        if (reader != nullptr)
        {
            audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        }
        return audio;
    }
};
