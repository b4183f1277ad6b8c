#pragma once

#include "plugin/OrbisonicAudioProcessor.h"
#include "support/IsolatedInstall.h"
#include "tools/fixtures/ContentSet.h"

/** The product's processor on an isolated install whose factory folder holds the fixture content
    set (two rooms and the default binaural profile), for the interface tests. */
class FixtureProcessor
{
public:
    FixtureProcessor()
        : contentWritten ((fixtures::ContentSet::write (install.factoryFolder (dcSpace).parent_path()), true))
    {
    }

    IsolatedInstall install;

private:
    const bool contentWritten;

public:
    OrbisonicAudioProcessor processor;
};
