#pragma once

#include "core/VersionNumber.h"

/** A software update offered by the web service: the new version and where to get it. */
struct SoftwareUpdateDescription
{
    VersionNumber version;
    juce::String link;
};
