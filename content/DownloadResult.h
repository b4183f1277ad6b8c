#pragma once

#include "core/ContentDescriptionVariant.h"

#include <juce_core/juce_core.h>

/** The outcome of one download, kept by the download manager per item identifier until the
    processor collects it. */
struct DownloadResult
{
    juce::int64 id = 0;             ///< item identifier
    int kind = dcNone;              ///< eDCType of the item
    bool installed = false;         ///< the archive was unpacked and installed; never with a status other than 200
    bool versionUpdated = false;    ///< compensation bundle only: a newer bundle replaced the installed one
    int statusCode = 0;             ///< HTTP status (0 without an answer; 408 for a stalled download)
    juce::String message;           ///< installed: the item folder (or the compensations folder); failed: why
};
