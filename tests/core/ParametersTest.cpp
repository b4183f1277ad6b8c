/*
 * Builds the audio processor and checks the name it reports.
 */
#include "core/OrbisonicAudioProcessor.h"
#include "core/ParameterLayouts.h"

#include <gtest/gtest.h>

TEST (ParametersTest, Placeholder)
{
    OrbisonicAudioProcessor processor;
    EXPECT_EQ (processor.getName(), juce::String ("Venue Simulacrum"));
}
