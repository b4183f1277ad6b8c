#pragma once

#include <juce_core/juce_core.h>

#include <utility>

/** The built headless host, run on the built plug-in bundle. It inherits this program's
    environment, and with it the folders that a test has redirected. */
struct HostProgram
{
    /** The host's command line with the bundle and then the options. */
    static juce::StringArray command (const juce::StringArray& options);

    /** Runs the host with the options; returns its exit code and its output. */
    static std::pair<int, juce::String> run (const juce::StringArray& options);

    /** Runs a command line (the host's, behind a program that starts it); returns its exit code
        (128 + the signal's number when a signal ended it) and its output. */
    static std::pair<int, juce::String> runCommand (const juce::StringArray& commandLine);

    /** A file's full path, as the host's options take it. */
    static juce::String path (const juce::File& file) { return file.getFullPathName(); }
};
