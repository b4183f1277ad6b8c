/*
 * Builds the scratch tree that a test program runs in. setUp chooses a root, taken from
 * VS_TEST_SCRATCH when set or else a temporary folder named by process id and start time, and
 * empties it. It then points home, documents, data, cache, registry and XDG folders into that root
 * unless the environment already names them. getScratchFolder and makeTemporaryFolder read the
 * root that setUp chose, so setUp must run first. startChildTest reruns this executable with its
 * own scratch root inside the given folder.
 */
#include "support/TestEnvironment.h"

#include <cstdlib>
#include <unistd.h>

namespace
{
    // Set by setUp; every later call reads it.
    juce::File scratchRoot;

    // A value already present, from the runner or from a parent that started this program through
    // startChildTest, is kept, so a child shares its parent's product folders.
    void setIfUnset (const char* name, const juce::File& value)
    {
        if (std::getenv (name) == nullptr)
            ::setenv (name, value.getFullPathName().toRawUTF8(), 1);
    }
}

void TestEnvironment::setUp()
{
    if (const char* given = std::getenv ("VS_TEST_SCRATCH"))
        scratchRoot = juce::File (juce::String::fromUTF8 (given));
    else
        scratchRoot = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("vs-tests-" + juce::String (::getpid()) + "-" + juce::String (juce::Time::currentTimeMillis()));

    // Deleting first makes a reused VS_TEST_SCRATCH root start empty.
    scratchRoot.deleteRecursively();
    scratchRoot.createDirectory();

    const auto home = scratchRoot.getChildFile ("home");
    setIfUnset ("HOME", home);
    setIfUnset ("VS_DOCUMENTS_DIR", home.getChildFile ("Documents"));
    setIfUnset ("VS_DATA_DIR", scratchRoot.getChildFile ("data"));
    setIfUnset ("VS_CACHE_DIR", scratchRoot.getChildFile ("cache"));
    setIfUnset ("VS_REGISTRY_FILE", scratchRoot.getChildFile ("registry.json"));
    setIfUnset ("XDG_CONFIG_HOME", home.getChildFile (".config"));
    setIfUnset ("XDG_CACHE_HOME", home.getChildFile (".cache"));
    setIfUnset ("XDG_DATA_HOME", home.getChildFile (".local/share"));

    // Links are never opened from a test: the launcher starts a program that does nothing.
    if (std::getenv ("VS_LINK_LAUNCHER") == nullptr)
        ::setenv ("VS_LINK_LAUNCHER", "true", 1);

    home.getChildFile ("Documents").createDirectory();
}

juce::File TestEnvironment::getScratchFolder()
{
    return scratchRoot;
}

juce::File TestEnvironment::makeTemporaryFolder (const juce::String& prefix)
{
    static std::atomic<int> counter { 0 };
    // Example: a first call with "install" gives work/install-1. The atomic counter is shared by
    // all prefixes and threads, so no two calls in one run get the same name.
    auto folder = scratchRoot.getChildFile ("work").getChildFile (prefix + "-" + juce::String (++counter));
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

bool TestEnvironment::startChildTest (juce::ChildProcess& child, const juce::String& testName, const char* variable,
                                      const juce::File& folder)
{
    // env strips the sharding variables so that the child's own shard filter cannot skip the named
    // test, and --gtest_also_run_disabled_tests lets a disabled test run.
    return child.start (juce::StringArray {
        "env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX",
        "VS_TEST_SCRATCH=" + folder.getChildFile ("scratch").getFullPathName(),
        juce::String (variable) + "=" + folder.getFullPathName(),
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
        "--gtest_also_run_disabled_tests", "--gtest_filter=" + testName, "--gtest_color=no" });
}
