/*
 * Checks where the platform layer finds its folders and settings. Environment variables override
 * the documents, data and cache folders, and the defaults stay under HOME. The interface language
 * comes from the locale variables. Registry values are read from a JSON file, either named by a
 * variable or found in the configuration folders. Each test sets its variables through
 * ScopedEnvironment, so they hold only for that scope.
 */
#include "platform/PlatformFolders.h"
#include "platform/PlatformRegistry.h"
#include "support/TestEnvironment.h"
#include "tools/fixtures/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

TEST (PlatformFoldersTest, FoldersFollowTheEnvironmentOverrides)
{
    const auto root = TestEnvironment::makeTemporaryFolder ("folders");
    ScopedEnvironment documents ("VS_DOCUMENTS_DIR", root.getChildFile ("docs").getFullPathName().toRawUTF8());
    ScopedEnvironment data ("VS_DATA_DIR", root.getChildFile ("data").getFullPathName().toRawUTF8());
    ScopedEnvironment cache ("VS_CACHE_DIR", root.getChildFile ("cache").getFullPathName().toRawUTF8());

    EXPECT_EQ (PlatformFolders::getDocumentsFolder(), root.getChildFile ("docs"));
    // The product's documents folder is a fixed two-level subfolder of whatever the documents
    // folder resolves to.
    EXPECT_EQ (PlatformFolders::getProductDocumentsFolder(), root.getChildFile ("docs/ORVANE/Venue Simulacrum"));
    EXPECT_EQ (PlatformFolders::getDataFolder(), root.getChildFile ("data"));

    // The downloads folder follows the cache override, and fetching it creates the folder with
    // owner-only permissions, 0700 as stat reports.
    const auto downloads = PlatformFolders::getDownloadsFolder();
    EXPECT_EQ (downloads, root.getChildFile ("cache"));
    ASSERT_TRUE (downloads.isDirectory());
    struct stat info {};
    ASSERT_EQ (::stat (downloads.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST (PlatformFoldersTest, WithoutOverridesNothingPointsAtTheRealHome)
{
    // The test runner redirects HOME itself, so even the defaults stay inside the scratch folder.
    const auto scratch = TestEnvironment::getScratchFolder();
    // A null value leaves the variable unset, so these calls fall back to their defaults.
    ScopedEnvironment documents ("VS_DOCUMENTS_DIR", nullptr);
    ScopedEnvironment cache ("VS_CACHE_DIR", nullptr);

    EXPECT_TRUE (PlatformFolders::getDocumentsFolder().isAChildOf (scratch));
    EXPECT_TRUE (PlatformFolders::getDownloadsFolder().isAChildOf (scratch));
    EXPECT_TRUE (PlatformFolders::getDownloadsFolder().getFullPathName().endsWith ("ORVANE/Downloads"));
}

TEST (PlatformFoldersTest, InterfaceLanguageComesFromTheLocaleVariables)
{
    struct Case { const char* all; const char* messages; const char* lang; const char* expected; };
    // LC_ALL wins over LC_MESSAGES, which wins over LANG, and only the language part is kept, so
    // "de_DE.UTF-8" gives "de". C, POSIX, C.UTF-8 and no value at all give "en". An empty variable
    // is passed over as if it were unset.
    const Case cases[] {
        { nullptr, nullptr, "de_DE.UTF-8", "de" },
        { nullptr, "fr_FR", "de_DE.UTF-8", "fr" },
        { "ja_JP.UTF-8", "fr_FR", "de_DE", "ja" },
        { nullptr, nullptr, "C", "en" },
        { nullptr, nullptr, "POSIX", "en" },
        { nullptr, nullptr, "C.UTF-8", "en" },
        { nullptr, nullptr, nullptr, "en" },
        { "", "", "es", "es" },
    };

    for (const auto& c : cases)
    {
        ScopedEnvironment all ("LC_ALL", c.all), messages ("LC_MESSAGES", c.messages), lang ("LANG", c.lang);
        EXPECT_EQ (PlatformFolders::getInterfaceLanguage(), juce::String (c.expected)) << (c.lang ? c.lang : "(unset)");
    }
}

TEST (PlatformRegistryTest, ReadsValuesAndTreatsEverythingElseAsMissing)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("registry");
    const auto file = folder.getChildFile ("registry.json");
    ScopedEnvironment registry ("VS_REGISTRY_FILE", file.getFullPathName().toRawUTF8());

    EXPECT_EQ (PlatformRegistry::readString ("InstallFolder"), juce::String()); // no file

    struct Case { const char* text; const char* expected; };
    // Only a top-level object whose key holds a string yields a value. A missing key, an array
    // root, truncated text, a nested object or an empty file all read as empty.
    const Case cases[] {
        { R"({"InstallFolder": "/opt/content"})", "/opt/content" },
        { R"({"Other": "x"})", "" },
        { R"(["InstallFolder"])", "" },
        { R"({"InstallFolder": )", "" },
        { R"({"InstallFolder": {"nested": 1}})", "" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (c.text));
        EXPECT_EQ (PlatformRegistry::readString ("InstallFolder"), juce::String (c.expected)) << c.text;
    }

    // A hundred thousand unclosed brackets must also read as empty.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("[", 100000)));
    EXPECT_EQ (PlatformRegistry::readString ("InstallFolder"), juce::String());
}

TEST (PlatformRegistryTest, SearchesTheConfigurationFolders)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("xdg");
    const auto second = folder.getChildFile ("second");
    ASSERT_TRUE (second.getChildFile ("ORVANE/Venue Simulacrum/registry.json").create());
    ASSERT_TRUE (second.getChildFile ("ORVANE/Venue Simulacrum/registry.json").replaceWithText (R"({"InstallFolder": "/srv/vs"})"));

    ScopedEnvironment registry ("VS_REGISTRY_FILE", nullptr);
    // The first folder holds no file and the middle entry is relative, yet the search still
    // reaches the file in the third folder.
    const auto dirs = folder.getChildFile ("first").getFullPathName() + ":relative:" + second.getFullPathName();
    ScopedEnvironment xdg ("XDG_CONFIG_DIRS", dirs.toRawUTF8());

    EXPECT_EQ (PlatformRegistry::readString ("InstallFolder"), juce::String ("/srv/vs"));
}
