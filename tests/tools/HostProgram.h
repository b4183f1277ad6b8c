#pragma once

#include <juce_core/juce_core.h>

#include <utility>

/** The built headless host, run on the built plug-in bundle. It inherits this program's
    environment, and with it the folders that a test has redirected. */
struct HostProgram
{
    /** Runs the host with the options; returns its exit code and its output. */
    static std::pair<int, juce::String> run (const juce::StringArray& options)
    {
        juce::StringArray command { VS_HOST_PROGRAM, VS_PLUGIN_BUNDLE };
        command.addArray (options);

        juce::ChildProcess host;
        if (! host.start (command))
            return { -1, "cannot start " + command.joinIntoString (" ") };

        const auto output = host.readAllProcessOutput();
        host.waitForProcessToFinish (-1);
        return { (int) host.getExitCode(), output };
    }
};
