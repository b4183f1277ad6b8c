#pragma once

#include <juce_core/juce_core.h>

/** The scratch folders that a test program works in, in place of the user's home. */
class TestEnvironment
{
public:
    /** Points every product folder into a scratch folder (unless the test runner already did),
        and empties it. Called once by the test main. */
    static void setUp();

    /** The scratch root of this test program. */
    static juce::File getScratchFolder();

    /** A new empty folder below the scratch root, unique for each call. */
    static juce::File makeTemporaryFolder (const juce::String& prefix = "tmp");

    /** Starts this test program again beside the running test (another host, say), to run only
        the disabled test of that full name: with the product folders of this one (inherited),
        its scratch folder "scratch" inside `folder`, none of this run's sharding, and the
        environment variable set to `folder`. */
    static bool startChildTest (juce::ChildProcess& child, const juce::String& testName, const char* variable,
                                const juce::File& folder);

private:
    TestEnvironment() = delete;
};
