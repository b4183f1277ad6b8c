/*
 * Runs the headless host as a child process on the built bundle and checks what it prints: the
 * bundle's identity and category, its two-in, two-out buses, exactly four public parameters with
 * three others absent, and audio processing at four rate and block-size pairs. Each test passes
 * options to runHost, which returns the output and can also report the exit code.
 */
#include "support/TestEnvironment.h"
#include "tests/tools/HostProgram.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace
{
    /** Runs the headless host on the built bundle and returns what it printed (stdout and stderr). */
    juce::String runHost (const juce::StringArray& options, int* exitCode = nullptr)
    {
        juce::ChildProcess host;
        if (! host.start (HostProgram::command (options)))
            return "could not start the host";

        // The output is read to its end before waiting, and the wait is capped at 60 s.
        const auto output = host.readAllProcessOutput();
        host.waitForProcessToFinish (60000);
        // Callers that pass no pointer get only the output.
        if (exitCode != nullptr)
            *exitCode = (int) host.getExitCode();
        return output;
    }
}

TEST (HeadlessHostTest, BundleReportsItsIdentityAndOnlyThePublicParameters)
{
    int exitCode = -1;
    const auto output = runHost ({ "--seconds", "0.1" }, &exitCode);
    EXPECT_EQ (exitCode, 0) << output;

    EXPECT_TRUE (output.contains ("name: Venue Simulacrum\n")) << output;
    EXPECT_TRUE (output.contains ("vendor: ORVANE\n")) << output;
    EXPECT_TRUE (output.contains ("version: 1.1.0\n")) << output;

    const auto category = output.fromFirstOccurrenceOf ("category: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    EXPECT_TRUE (category.contains ("Fx") && category.contains ("Spatial")) << category;

    // Without enabling anything, as a strict host: the buses are active by default.
    EXPECT_TRUE (output.contains ("inputs: 2, outputs: 2\n")) << output;
    // The count and the four names together require that no other parameter is listed.
    EXPECT_TRUE (output.contains ("parameters: 4\n")) << output;
    for (const auto* name : { "name=\"Plugin State\"", "name=\"Volume\"", "name=\"Internal State\"", "name=\"Bypass\"" })
        EXPECT_TRUE (output.contains (name)) << name;

    for (const auto* hidden : { "Selected View", "Safe headroom", "Auto-bypass on render" })
        EXPECT_FALSE (output.contains (hidden)) << hidden;
}

TEST (HeadlessHostTest, ProcessesAudioAtEveryRateAndBlockSize)
{
    struct Case { const char* rate; const char* block; };
    // Block sizes include 480 and 1023, which are not powers of two, as well as 4096.
    for (const auto& c : { Case { "44100", "64" }, Case { "48000", "480" }, Case { "96000", "1023" }, Case { "192000", "4096" } })
    {
        int exitCode = -1;
        const auto output = runHost ({ "--rate", c.rate, "--block", c.block, "--seconds", "0.25" }, &exitCode);
        EXPECT_EQ (exitCode, 0) << output;
        EXPECT_TRUE (output.contains ("processed: ")) << output;
    }
}
