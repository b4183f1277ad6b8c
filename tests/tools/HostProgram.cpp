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
    // The framework reads the exit code of a program that a signal ended (a crash, an abort) as
    // 0. A shell in between reports such an end as 128 + the signal's number, as shells do; the
    // command line stays an argument vector.
    juce::StringArray throughShell { "/bin/sh", "-c", "\"$@\"; exit $?", "sh" };
    throughShell.addArray (commandLine);

    juce::ChildProcess host;
    if (! host.start (throughShell))
        return { -1, "cannot start " + commandLine.joinIntoString (" ") };

    const auto output = host.readAllProcessOutput();
    host.waitForProcessToFinish (-1);
    return { (int) host.getExitCode(), output };
}
