#pragma once

#include "support/TestEnvironment.h"
#include "tools/fixtures/ScopedEnvironment.h"

#include <juce_core/juce_core.h>

/** Points the link launcher, for the scope, at a small program that appends each argument it is
    given as one line to a record file, so that tests see exactly what would have been opened and
    nothing is. */
class RecordingLinkLauncher
{
public:
    RecordingLinkLauncher()
    {
        program.replaceWithText ("#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\" >> \""
                                 + record.getFullPathName() + "\"; done\n", false, false, "\n");
        program.setExecutePermission (true);
    }

    /** The lines recorded so far, waiting up to a few seconds until there are at least the given
        number (the program runs on its own). */
    juce::StringArray waitForLines (int count) const
    {
        juce::StringArray lines;

        for (int attempt = 0; attempt < 500; ++attempt)
        {
            lines = juce::StringArray::fromLines (record.loadFileAsString());
            lines.removeEmptyStrings (false);

            if (lines.size() >= count)
                break;

            juce::Thread::sleep (20);
        }

        return lines;
    }

private:
    const juce::File folder { TestEnvironment::makeTemporaryFolder ("launcher") };
    const juce::File record { folder.getChildFile ("opened.txt") };
    const juce::File program { folder.getChildFile ("record-link") };
    const ScopedEnvironment environment { "VS_LINK_LAUNCHER", program.getFullPathName().toRawUTF8() };
};
