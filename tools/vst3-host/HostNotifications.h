#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>

/** Listens to a hosted plug-in as a host does and keeps, in order, what the plug-in told it: each
    parameter edit (identifier and the value the host received) and each request to mark the
    project modified. Any thread. */
class HostNotifications : private juce::AudioProcessorListener
{
public:
    explicit HostNotifications (juce::AudioPluginInstance& plugin);

    /** Stops listening first when stopListening was not called; the plug-in must then still be
        there. */
    ~HostNotifications() override;

    /** Stops listening; a notification already on its way may still arrive (the plug-in's own
        message thread may be telling its host something while it is released), so the object is
        best destroyed once the plug-in is gone. */
    void stopListening();

    /** One line per notification: "host: edit <name> = <value>" or "host: state changed",
        with the host's own lines (from note) in between. */
    juce::String getReport() const;

    /** Puts a line of the host's own into the sequence, such as what it did to the plug-in. */
    void note (const juce::String& line);

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    juce::AudioPluginInstance& plugin;
    bool listening = true;              // the thread that made the object
    mutable std::mutex linesLock;
    juce::StringArray lines;

    JUCE_DECLARE_NON_COPYABLE (HostNotifications)
};
