/*
 * Static helpers that host one VST3 plug-in without a window: load builds and prepares the first
 * plug-in of a bundle, and describe prints its parameters. process and settle push audio through
 * it in fixed blocks, using the plug-in's bypass for blocks inside given ranges. findParameter
 * looks parameters up, presetOf and loadPreset reach its VST3 state, and writeWav and readAudio
 * move audio to and from files. The preset calls are answered only by a plug-in that exposes a
 * VST3 client; for any other plug-in they leave their defaults.
 */
#include "vst3-host/HeadlessHost.h"

#include <algorithm>
#include <functional>

namespace
{
    /** Runs an action with the plug-in's VST3 side, when it has one. */
    void withVst3Client (juce::AudioPluginInstance& plugin, std::function<void (const juce::ExtensionsVisitor::VST3Client&)> action)
    {
        // Only visitVST3Client is overridden, so for any other kind of plug-in the action never
        // runs.
        struct Visitor : juce::ExtensionsVisitor
        {
            std::function<void (const VST3Client&)> act;
            void visitVST3Client (const VST3Client& client) override   { act (client); }
        };

        Visitor visitor;
        visitor.act = std::move (action);
        // Callers capture locals by reference, so they rely on the visit running inside this call.
        plugin.getExtensions (visitor);
    }
}

std::unique_ptr<juce::AudioPluginInstance> HeadlessHost::load (const juce::File& bundle, double sampleRate,
                                                               int blockSize, bool offline, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    // A bundle may hold several plug-in classes; only the first one found is loaded.
    format.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return nullptr;
    }

    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        return nullptr;

    // Buses stay as the plug-in declares them active by default, as a strict host leaves them.
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    // The offline flag is set before prepareToPlay, so the mode is known when the plug-in
    // prepares.
    instance->setNonRealtime (offline);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

juce::String HeadlessHost::describe (juce::AudioPluginInstance& plugin)
{
    const auto description = plugin.getPluginDescription();
    juce::String text;
    text << "name: " << description.name << "\n"
         << "vendor: " << description.manufacturerName << "\n"
         << "version: " << description.version << "\n"
         << "category: " << description.category << "\n"
         << "inputs: " << plugin.getTotalNumInputChannels() << ", outputs: " << plugin.getTotalNumOutputChannels() << "\n";

    const auto& parameters = plugin.getParameters();
    text << "parameters: " << parameters.size() << "\n";

    for (auto* parameter : parameters)
    {
        juce::String identifier;
        // Parameters that are not hosted parameters print an empty id.
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            identifier = hosted->getParameterID();

        text << "  parameter " << parameter->getParameterIndex()
             << " id=\"" << identifier << "\""
             << " name=\"" << parameter->getName (256) << "\""
             << " value=" << parameter->getValue()
             << " default=" << parameter->getDefaultValue()
             << " text=\"" << parameter->getCurrentValueAsText() << "\""
             << " label=\"" << parameter->getLabel() << "\"\n";
    }

    return text;
}

void HeadlessHost::process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, int blockSize,
                            const std::vector<juce::Range<juce::int64>>& bypassed)
{
    // The block gets the widest of the buffer's, the plug-in's input and output channel counts.
    // For a stereo buffer and a plug-in with 2 inputs and 6 outputs, that is 6 channels; channels
    // 2 to 5 start silent and are never copied back.
    const auto channels = juce::jmax (audio.getNumChannels(), plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        // The last block may be short: 1000 samples in blocks of 256 run at 0, 256, 512 and 768,
        // the last one 232 long.
        const auto length = juce::jmin (blockSize, audio.getNumSamples() - start);
        block.setSize (channels, length, false, false, true);
        block.clear();

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            block.copyFrom (channel, 0, audio, channel, start, length);

        // The hosted plug-in sets its bypass parameter for the block it is given in either call.
        const auto inBypass = std::any_of (bypassed.begin(), bypassed.end(), [start] (auto range) { return range.contains (start); });

        if (inBypass)
            plugin.processBlockBypassed (block, midi);
        else
            plugin.processBlock (block, midi);

        // Events the plug-in left in the MIDI buffer are dropped, so they are not fed back in the
        // next block.
        midi.clear();

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            audio.copyFrom (channel, start, block, channel, 0, length);
    }
}

void HeadlessHost::settle (juce::AudioPluginInstance& plugin, double seconds, int blockSize, double sampleRate)
{
    // At least one channel, so a plug-in without any channels still gets a buffer.
    juce::AudioBuffer<float> silence (juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels(), 1), blockSize);
    // One second at 48000 Hz in blocks of 512 is 93.75 blocks, rounded up to 94.
    const auto blocks = (juce::int64) std::ceil (seconds * sampleRate / blockSize);
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (juce::int64 i = 0; i < blocks; ++i)
    {
        silence.clear();
        process (plugin, silence, blockSize);

        // Each deadline is counted from the start, not from the last sleep, so rounding does not
        // pile up. When processing falls behind, the wait is not positive and the next blocks run
        // without pausing. The first block is due 512 / 48000 s, about 10.7 ms, after the start.
        const auto due = start + 1000.0 * (double) ((i + 1) * blockSize) / sampleRate;
        const auto wait = due - juce::Time::getMillisecondCounterHiRes();
        if (wait > 0.0)
            juce::Thread::sleep ((int) std::ceil (wait));
    }
}

juce::AudioProcessorParameter* HeadlessHost::findParameter (juce::AudioPluginInstance& plugin, const juce::String& idOrName)
{
    // Parameters are tried in order, each by id and then by name, so an earlier parameter's name
    // can match before a later one's id.
    for (auto* parameter : plugin.getParameters())
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == idOrName)
                return parameter;

        if (parameter->getName (256) == idOrName)
            return parameter;
    }

    return nullptr;
}

juce::MemoryBlock HeadlessHost::presetOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock preset;
    // Stays empty for a plug-in without a VST3 client.
    withVst3Client (plugin, [&preset] (const auto& client) { preset = client.getPreset(); });
    return preset;
}

bool HeadlessHost::loadPreset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& preset)
{
    bool loaded = false;
    withVst3Client (plugin, [&] (const auto& client) { loaded = client.setPreset (preset); });
    return loaded;
}

bool HeadlessHost::writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // The file is removed first so that the new stream starts an empty file rather than writing
    // after old content.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;

    // 24-bit samples, no metadata, quality index 0.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                          (unsigned int) audio.getNumChannels(), 24, {}, 0));
    if (writer == nullptr)
        return false;

    // Once the writer is made, it owns the stream and deletes it, so the stream is released here.
    // If the writer could not be made, the unique_ptr still deletes the stream.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool HeadlessHost::readAudio (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // Files longer than 28,800,000 samples, ten minutes at 48 kHz, are refused whatever their
    // rate.
    if (reader == nullptr || reader->lengthInSamples > (juce::int64) 48000 * 60 * 10)
        return false;

    // At least two channels. Mono is read into channel 0 and copied to channel 1, so mono files
    // come out as stereo.
    audio.setSize ((int) juce::jmax (2u, reader->numChannels), (int) reader->lengthInSamples);
    audio.clear();
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    if (reader->numChannels == 1)
        audio.copyFrom (1, 0, audio, 0, 0, audio.getNumSamples());
    // The rate is written only on success; on failure the caller's value is left unchanged.
    sampleRate = reader->sampleRate;
    return true;
}
