#include <gtest/gtest.h>

#include "core/FolderContainment.h"

TEST (FolderContainment, OnlyPathsStrictlyBelowTheFolderLieInside)
{
    struct Case { const char* folder; const char* file; bool inside; };
    const Case cases[] {
        { "/rooms/8_Hall", "/rooms/8_Hall/Description.json", true },
        { "/rooms/8_Hall", "/rooms/8_Hall/systems/Wide.json", true },
        { "/rooms/8_Hall", "/rooms/8_Hall", false },
        { "/rooms/8_Hall", "/rooms/8_Hall/", false },           // the folder itself
        { "/rooms/8_Hall", "/rooms/8_Hall.v2/x", false },       // a sibling sharing the prefix
        { "/rooms/8_Hall", "/rooms/x", false },
        { "/rooms/8_Hall", "/rooms", false },
        { "/", "/x", true },
        { "/", "/", false },
        { "", "/x", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FolderContainment::liesInside (juce::File (c.folder), juce::File (c.file)), c.inside) << c.folder << " " << c.file;

    // The framework's own walk copies the path once per part: a million parts lie inside at once.
    const juce::File folder ("/rooms/8_Hall");
    EXPECT_TRUE (FolderContainment::liesInside (folder, juce::File (folder.getFullPathName() + "/" + juce::String::repeatedString ("a/", 1000000) + "x")));
}
