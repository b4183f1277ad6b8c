#include "tests/tools/HostProgram.h"

// The built programs' paths lie in the build folder: they are given to this file alone, so that
// the other sources of the test program compile the same in every clone and build folder (and
// the compiler cache finds them).
#if ! defined (VS_HOST_PROGRAM) || ! defined (VS_PLUGIN_BUNDLE)
 #error "VS_HOST_PROGRAM and VS_PLUGIN_BUNDLE name the built host and bundle (set by tests/CMakeLists.txt)"
#endif

juce::StringArray HostProgram::command (const juce::StringArray& options)
{
    juce::StringArray command { VS_HOST_PROGRAM, VS_PLUGIN_BUNDLE };
    command.addArray (options);
    return command;
}

std::pair<int, juce::String> HostProgram::run (const juce::StringArray& options)
{
    return runCommand (command (options));
}

std::pair<int, juce::String> HostProgram::runCommand (const juce::StringArray& commandLine)
{
    juce::ChildProcess host;
    if (! host.start (commandLine))
        return { -1, "cannot start " + commandLine.joinIntoString (" ") };

    const auto output = host.readAllProcessOutput();
    host.waitForProcessToFinish (-1);
    return { (int) host.getExitCode(), output };
}
