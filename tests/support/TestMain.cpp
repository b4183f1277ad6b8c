#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    TestEnvironment::setUp();
    ::testing::InitGoogleTest (&argc, argv);

    // Processors, timers and value trees need the framework's message manager; the test thread
    // is the message thread.
    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
