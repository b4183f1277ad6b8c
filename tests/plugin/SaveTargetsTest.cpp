// GoogleTest comes first: the REST library defines a macro "U" that breaks its templates.
#include <gtest/gtest.h>

#include "content/ContentFolders.h"
#include "content/FavouritesStore.h"
#include "core/JsonFiles.h"
#include "core/TokensDescription.h"
#include "core/XmlText.h"
#include "plugin/PersistanceSettingsHandler.h"
#include "services/ContentStatusHandler.h"
#include "support/FolderEntries.h"
#include "support/IsolatedInstall.h"
#include "support/TestEnvironment.h"
#include "TestPluginProcessor.h"

#include <functional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Every file the plug-in keeps goes through one writer, which replaces only a regular file or
// creates a missing one; a link is written through only when it ends at one of those. Each save
// path of the product is tried against a path that links to a pipe, to a character device, to a
// regular file and to nothing, and against a pipe in the path's own place.
namespace
{
    enum class Target { linkToPipe, linkToDevice, linkToRegularFile, linkToNothing, pipe };

    const char* describe (Target target)
    {
        switch (target)
        {
            case Target::linkToPipe:        return "LinkToAPipe";
            case Target::linkToDevice:      return "LinkToACharacterDevice";
            case Target::linkToRegularFile: return "LinkToARegularFile";
            case Target::linkToNothing:     return "LinkToNothing";
            case Target::pipe:              return "APipe";
        }

        return "";
    }

    bool isWritable (Target target)
    {
        return target == Target::linkToRegularFile || target == Target::linkToNothing;
    }

    bool linkStatus (const juce::File& file, struct stat& info)
    {
        return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
    }

    juce::String linkTargetOf (const juce::File& file)
    {
        char text[4096] {};
        const auto length = ::readlink (file.getFullPathName().toRawUTF8(), text, sizeof (text) - 1);
        return length > 0 ? juce::String::fromUTF8 (text, (int) length) : juce::String();
    }

    /** One of the product's save paths: the file it writes, the save (true when it reported
        success) and a check that reads what was saved back through that file. */
    struct SavePath
    {
        const char* what;
        std::function<juce::File()> file;
        std::function<bool()> save;
        std::function<bool()> readsBack;
    };

    /** The path's node as the test made it, and what its link ends at. */
    struct PreparedPath
    {
        juce::File path, end;
        struct stat endBefore {};
    };

    class SaveTargetsTest : public testing::TestWithParam<Target>
    {
    protected:
        /** Makes the save path into the kind of node the test is about; the link's end lies in a
            folder of its own. */
        PreparedPath prepare (const juce::File& path, Target target)
        {
            PreparedPath prepared;
            prepared.path = path;
            path.getParentDirectory().createDirectory();
            path.deleteFile();

            const auto elsewhere = TestEnvironment::makeTemporaryFolder ("link-ends");
            prepared.end = target == Target::pipe ? path : elsewhere.getChildFile ("end-of-" + path.getFileName());
            const auto endPath = prepared.end.getFullPathName().toRawUTF8();

            switch (target)
            {
                case Target::pipe:
                case Target::linkToPipe:        EXPECT_EQ (::mkfifo (endPath, 0600), 0); break;
                case Target::linkToDevice:      EXPECT_EQ (::mknod (endPath, S_IFCHR | 0600, makedev (1, 3)), 0); break;
                case Target::linkToRegularFile: EXPECT_TRUE (prepared.end.replaceWithText ("what was there before")); break;
                case Target::linkToNothing:     break;
            }

            if (target != Target::pipe)
                EXPECT_EQ (::symlink (endPath, path.getFullPathName().toRawUTF8()), 0);

            linkStatus (prepared.end, prepared.endBefore);
            return prepared;
        }

        void expectOutcome (const SavePath& savePath, const PreparedPath& prepared, Target target, bool saved)
        {
            SCOPED_TRACE (savePath.what);
            struct stat path {}, end {};
            ASSERT_TRUE (linkStatus (prepared.path, path));

            if (target != Target::pipe)
            {
                EXPECT_TRUE (S_ISLNK (path.st_mode)) << "the link stays a link";
                EXPECT_EQ (linkTargetOf (prepared.path), prepared.end.getFullPathName());
            }

            if (isWritable (target))
            {
                EXPECT_TRUE (saved);
                ASSERT_TRUE (linkStatus (prepared.end, end));
                EXPECT_TRUE (S_ISREG (end.st_mode));
                EXPECT_TRUE (savePath.readsBack()) << "what was saved reads back through the link";
            }
            else
            {
                EXPECT_FALSE (saved) << "the save reports the refusal";
                ASSERT_TRUE (linkStatus (prepared.end, end));
                EXPECT_EQ ((end.st_mode & S_IFMT), (prepared.endBefore.st_mode & S_IFMT)) << "the node stays what it was";
                EXPECT_EQ (end.st_ino, prepared.endBefore.st_ino);
                EXPECT_EQ (end.st_rdev, prepared.endBefore.st_rdev);
            }

            // No temporary file is left beside the path or beside the link's end.
            for (const auto& folder : { prepared.path.getParentDirectory(), prepared.end.getParentDirectory() })
                for (const auto& name : FolderEntries::namesIn (folder))
                    EXPECT_FALSE (name.endsWith (".tmp")) << name;
        }
    };

    std::vector<SavePath> productSavePaths (TestPluginProcessor& processor, FavouritesStore& favourites)
    {
        const auto settingsFile = TestEnvironment::makeTemporaryFolder ("settings").getChildFile ("Settings").getChildFile ("Settings.json");
        const auto presetFile = TestEnvironment::makeTemporaryFolder ("presets").getChildFile ("Linked.xml");
        processor.createPresetsManagerIn (presetFile.getParentDirectory());
        favourites.set (dcSpace, 7, true, "Hall");

        return {
            { "settings",
              [=] { return settingsFile; },
              [=] { PersistanceSettingsHandler settings (settingsFile); return settings.save().wasOk(); },
              [=] { juce::var read; return loadJSONFile (settingsFile, read).wasOk() && read.hasProperty ("send_usage_data"); } },

            { "tokens",
              [] { return ContentStatusHandler::getTokensFile(); },
              [] { return ContentStatusHandler::saveTokens ({ true, "tok-LINKED" }).isEmpty(); },
              []
              {
                  juce::var read;
                  return readEncryptedJSONFile (ContentStatusHandler::getTokensFile(), read, TokensDescription::getFileKeyText()).wasOk()
                      && read["token"].toString() == "tok-LINKED";
              } },

            { "favourites",
              [] { return getFavouritesFile (dcSpace); },
              [&favourites] { return favourites.save (dcSpace); },
              [] { return FavouritesStore().load (dcSpace).count (7) == 1; } },

            { "presets",
              [=] { return presetFile; },
              [&processor, presetFile] { return processor.presetsManager->savePreset (presetFile, true) == OVPresetsManager::saved; },
              [=]
              {
                  const auto root = XmlText::parseFile (presetFile);
                  return root != nullptr && root->hasTagName ("PlugInPreset");
              } },
        };
    }
}

TEST_P (SaveTargetsTest, OnlyARegularFileOrNothingIsWrittenAndTheLinkStaysALink)
{
    const auto target = GetParam();

    if (target == Target::linkToDevice)
    {
        // Only root may make a device node (and only where the system lets it).
        const auto probe = TestEnvironment::makeTemporaryFolder ("device-probe").getChildFile ("null");

        if (::geteuid() != 0 || ::mknod (probe.getFullPathName().toRawUTF8(), S_IFCHR | 0600, makedev (1, 3)) != 0)
            GTEST_SKIP() << "making a character device needs root";

        probe.deleteFile();
    }

    IsolatedInstall install;
    TestPluginProcessor processor;
    FavouritesStore favourites;

    for (const auto& savePath : productSavePaths (processor, favourites))
    {
        const auto prepared = prepare (savePath.file(), target);
        const bool saved = savePath.save();
        expectOutcome (savePath, prepared, target, saved);

        prepared.path.deleteFile();
        prepared.end.deleteFile();
    }
}

INSTANTIATE_TEST_SUITE_P (EveryKindOfNode, SaveTargetsTest,
                          testing::Values (Target::linkToPipe, Target::linkToDevice, Target::linkToRegularFile,
                                           Target::linkToNothing, Target::pipe),
                          [] (const testing::TestParamInfo<Target>& info) { return std::string (describe (info.param)); });
