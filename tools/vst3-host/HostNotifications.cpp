#include "vst3-host/HostNotifications.h"

#include <utility>

HostNotifications::HostNotifications (juce::AudioPluginInstance& p)
    : plugin (p)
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
    note ("host: edit " + (parameter != nullptr ? parameter->getName (256) : juce::String (index)) + " = " + juce::String (value));
}

void HostNotifications::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details)
{
    // The framework's host turns the plug-in's "set dirty" into this detail alone.
    if (details.nonParameterStateChanged)
        note ("host: state changed");
}

void HostNotifications::note (const juce::String& line)
{
    const std::lock_guard<std::mutex> lock (linesLock);
    lines.add (line);
}
