#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

/** Loads a VST3 bundle without a window, reports what the plug-in publishes, runs audio through
    it at any rate and block size and saves and restores its state. */
class HeadlessHost
{
public:
    /** Loads the first plug-in of the bundle and prepares it, for real-time or offline
        processing; on failure returns null and fills `error`. */
    static std::unique_ptr<juce::AudioPluginInstance> load (const juce::File& bundle, double sampleRate,
                                                            int blockSize, bool offline, juce::String& error);

    /** Name, vendor, version, category, channels and every parameter that the host sees, one per
        line. (The latency is reported after processing: the plug-in announces it through the
        message loop.) */
    static juce::String describe (juce::AudioPluginInstance& plugin);

    /** Runs the whole buffer through the plug-in in blocks of `blockSize` samples (in place).
        Blocks that start inside one of the `bypassed` sample ranges go through the host's bypass
        (the plug-in's VST3 bypass parameter, switched with the block). */
    static void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, int blockSize,
                         const std::vector<juce::Range<juce::int64>>& bypassed = {});

    /** Runs silence through the plug-in in real time for the given length (blocks of
        `blockSize`, each followed by a pause of its duration), as a host does before playback. */
    static void settle (juce::AudioPluginInstance& plugin, double seconds, int blockSize, double sampleRate);

    /** Finds a parameter by its identifier (or name); null when none matches. */
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& idOrName);

    /** The plug-in's state as a VST3 preset file (".vstpreset") holds it; empty when the plug-in
        gave none. */
    static juce::MemoryBlock presetOf (juce::AudioPluginInstance& plugin);

    /** Loads the content of a VST3 preset file into the plug-in, as a host's preset menu does: the
        plug-in's setState and then its controller's setComponentState, nothing more. False when
        the file or the plug-in refused it. Message thread. */
    static bool loadPreset (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& preset);

    static bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate);
    static bool readAudio (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate);

private:
    HeadlessHost() = delete;
};
