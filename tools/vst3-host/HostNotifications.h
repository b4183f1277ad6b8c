#pragma once

#include "vst3-host/StrictRestoreLock.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>

/** Listens to a hosted plug-in as a host does and keeps, in order, what the plug-in told it: each
    parameter edit (identifier and the value the host received), each request to mark the project
    modified and each restart. With a strict lock, each request and restart takes that lock first.
    Any thread. */
class HostNotifications : private juce::AudioProcessorListener
{
public:
    /** The lock, when given, must outlive the object. */
    explicit HostNotifications (juce::AudioPluginInstance& plugin, StrictRestoreLock* strictLock = nullptr);

    /** Stops listening first when stopListening was not called; the plug-in must then still be
        there. */
    ~HostNotifications() override;

    /** Stops listening; a notification already on its way may still arrive (the plug-in's own
        message thread may be telling its host something while it is released), so the object is
        best destroyed once the plug-in is gone. */
    void stopListening();

    /** One line per notification: "host: edit <name> = <value>", "host: state changed" or
        "host: restart", with the host's own lines (from note) in between. A request or restart
        that the strict lock refused is "host: FAILED <call>" (the lock tells why). */
    juce::String getReport() const;

    /** Puts a line of the host's own into the sequence, such as what it did to the plug-in. */
    void note (const juce::String& line);

    /** Notes "host: restore returned" and returns getValueRestartCount(); the host's own reading
        of the values during the restore counts for no restart that follows. */
    int noteRestoreReturned();

    /** How many restarts so far made the host read every parameter value again (restarts that
        said the parameter values changed), those the strict lock refused too. */
    int getValueRestartCount() const noexcept    { return valueRestarts.load(); }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    juce::AudioPluginInstance& plugin;
    StrictRestoreLock* const strictLock;
    bool listening = true;              // the thread that made the object
    std::atomic<int> valueRestarts { 0 }, editsSinceRestart { 0 };
    mutable std::mutex linesLock;
    juce::StringArray lines;

    JUCE_DECLARE_NON_COPYABLE (HostNotifications)
};
