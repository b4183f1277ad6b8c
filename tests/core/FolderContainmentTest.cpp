/*
 * Checks FolderContainment's two path rules against tables of cases. liesInside must accept only
 * files strictly below a folder, and childBelow must turn a name from outside into a child path of
 * the folder or into an empty File. Each row's inputs are streamed into the failure message, so a
 * failing row names itself. The long-path cases check that very deep paths are decided in one pass
 * and that names past maximumPathBytes give nothing.
 */
#include <gtest/gtest.h>

#include "core/FolderContainment.h"

TEST (FolderContainment, OnlyPathsStrictlyBelowTheFolderLieInside)
{
    // Each row pairs a folder path and a file path with whether the file must count as inside the
    // folder.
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

    // A row fails on its own without stopping the loop, so one run reports every wrong case.
    for (const auto& c : cases)
        EXPECT_EQ (FolderContainment::liesInside (juce::File (c.folder), juce::File (c.file)), c.inside) << c.folder << " " << c.file;

    // The framework's own walk copies the path once per part: a million parts lie inside at once.
    const juce::File folder ("/rooms/8_Hall");
    // The file path is the folder, one million "a/" parts and a final "x", about two million
    // characters below the folder.
    EXPECT_TRUE (FolderContainment::liesInside (folder, juce::File (folder.getFullPathName() + "/" + juce::String::repeatedString ("a/", 1000000) + "x")));
}

TEST (FolderContainment, NamesFromOutsideBecomeChildPathsOrNothing)
{
    const juce::File folder ("/rooms/8_Hall");

    // A row whose expected path is empty means childBelow must return an empty File.
    struct Case { juce::String name; const char* expected; };
    const Case cases[] {
        { "Stereo_48000.bin", "/rooms/8_Hall/Stereo_48000.bin" },
        { "sub/Stereo.bin", "/rooms/8_Hall/sub/Stereo.bin" },
        { "sub//./Stereo.bin/", "/rooms/8_Hall/sub/Stereo.bin" },
        { "a./b", "/rooms/8_Hall/a./b" },
        { "x~/y", "/rooms/8_Hall/x~/y" },
        { "..x/y", "/rooms/8_Hall/..x/y" },
        { "", "" }, { ".", "" }, { "./", "" }, { "..", "" }, { "sub/../x", "" }, { "/etc/passwd", "" }, { "~/x", "" },
        { juce::String::repeatedString ("/", 5000), "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FolderContainment::childBelow (folder, c.name).getFullPathName(), juce::String (c.expected)) << c.name;

    // A default-constructed folder yields an empty File even for a plain name.
    EXPECT_EQ (FolderContainment::childBelow (juce::File(), "x"), juce::File());

    // Thousands of separators within the path limit: one pass, the same child as one separator.
    const auto name = "compensation" + juce::String::repeatedString ("/", FolderContainment::maximumPathBytes - 20) + "x";
    // The name is "compensation", maximumPathBytes - 20 slashes and "x", which is maximumPathBytes
    // - 7 bytes; the run of slashes collapses to one.
    EXPECT_EQ (FolderContainment::childBelow (folder, name).getFullPathName(), juce::String ("/rooms/8_Hall/compensation/x"));
    // With 100 more slashes the name alone is maximumPathBytes + 93 bytes, so no child is made.
    EXPECT_EQ (FolderContainment::childBelow (folder, name + juce::String::repeatedString ("/", 100)), juce::File());
}
