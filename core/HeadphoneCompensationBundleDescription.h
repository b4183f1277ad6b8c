#pragma once

#include "core/HeadphoneCompensationDescription.h"

#include <map>

/** The compensation bundle: many compensations whose filters lie together in one file. */
struct HeadphoneCompensationBundleDescription
{
    juce::int64 ID = 0;
    juce::int64 Version = 0;            ///< a bundle is downloaded only when the server's version is higher
    juce::String Name;
    juce::String zipFileLink;
    std::map<juce::int64, HeadphoneCompensationDescription> compensations;   ///< keyed by their ID

    /** The bundle's "CompensationsBundle.json" object: "ID", "Name", "Version", "compensations"
        (each compensation's toVar, in identifier order) and "zipFileLink", in that (code-point) order. */
    juce::var toVar() const;
};
