#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** The text of one collected download for the editor: the item's name when it was installed,
    otherwise a folder path or a status text. */
struct DownloadOutcome
{
    juce::String text;
    bool success = false;
};

/** Collected download texts by item identifier. */
using DownloadOutcomes = std::map<juce::int64, DownloadOutcome>;
