#include "vst3-host/HostNotifications.h"

#include <utility>

HostNotifications::HostNotifications (juce::AudioPluginInstance& p, StrictRestoreLock* lock)
    : plugin (p), strictLock (lock)
{
    plugin.addListener (this);
}

HostNotifications::~HostNotifications()
{
    stopListening();

    // Waits for a notification still being written.
    const std::lock_guard<std::mutex> lock (linesLock);
}

void HostNotifications::stopListening()
{
    if (std::exchange (listening, false))
        plugin.removeListener (this);
}

juce::String HostNotifications::getReport() const
{
    const std::lock_guard<std::mutex> lock (linesLock);
    return lines.isEmpty() ? juce::String() : lines.joinIntoString ("\n") + "\n";
}

void HostNotifications::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value)
{
    // By name: a VST3 host knows its parameters by numbers.
    auto* parameter = plugin.getParameters()[index];
    ++editsSinceRestart;
    note ("host: edit " + (parameter != nullptr ? parameter->getName (256) : juce::String (index)) + " = " + juce::String (value));
}

void HostNotifications::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // The framework's host turns the plug-in's "set dirty" into this detail alone, and ends each
    // restart the plug-in asks for with a change of program and parameter information (after
    // reading the parameter values again when the restart says they changed). The request comes
    // on the thread the plug-in called from; a restart too when that is the host's message
    // thread, and later on that thread otherwise.
    const auto restart = ! details.nonParameterStateChanged && details.programChanged && details.parameterInfoChanged;
    const juce::String call = details.nonParameterStateChanged ? "setDirty" : "restartComponent";

    if (strictLock != nullptr && ! strictLock->enter (call))
        note ("host: FAILED " + call);
    else
    {
        if (details.nonParameterStateChanged)
            note ("host: state changed");
        else if (restart)
            note ("host: restart");

        if (strictLock != nullptr)
            strictLock->leave();
    }

    // Reading the values again edits every parameter, just before the restart ends.
    if (restart && editsSinceRestart.exchange (0) >= plugin.getParameters().size())
        ++valueRestarts;
}

int HostNotifications::noteRestoreReturned()
{
    editsSinceRestart.store (0);
    note ("host: restore returned");
    return valueRestarts.load();
}

void HostNotifications::note (const juce::String& line)
{
    const std::lock_guard<std::mutex> lock (linesLock);
    lines.add (line);
}
