#pragma once

#include <juce_core/juce_core.h>

/*  Swaps two existing paths in one step of the file system, so that each name always names
    either its old or its new entry, never nothing: a folder is replaced without the moment
    between two renames in which it is missing.
*/
namespace PathExchange
{
    /** Swaps the entries of the two paths, which must both exist on one file system. False,
        with both left as they were, when either is missing or the file system cannot swap
        entries (the caller then renames). */
    bool exchange (const juce::File& first, const juce::File& second);
}
