#pragma once

#include "content/OrbisonicDCLoader.h"
#include "core/JsonText.h"
#include "platform/PlatformFolders.h"
#include "platform/PlatformRegistry.h"
#include "support/OrbisonicDCLoaderTestAccess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ContentTestSupport
{
    inline juce::File toFile (const std::filesystem::path& path)     { return juce::File (juce::String (path.string())); }
    inline std::filesystem::path toPath (const juce::File& file)     { return std::filesystem::path (file.getFullPathName().toStdString()); }

    /** Points the registry's "InstallFolder" at the folder for the test's life and empties the
        product's documents folder before and after, so each test starts without content. */
    class ScopedContentRoots
    {
    public:
        explicit ScopedContentRoots (const juce::File& factoryRoot = {})
        {
            PlatformFolders::getProductDocumentsFolder().deleteRecursively();

            if (factoryRoot != juce::File())
                PlatformRegistry::getRegistryFile().replaceWithText ("{ \"InstallFolder\": \"" + factoryRoot.getFullPathName() + "\" }");
            else
                PlatformRegistry::getRegistryFile().deleteFile();
        }

        ~ScopedContentRoots()
        {
            PlatformRegistry::getRegistryFile().deleteFile();
            PlatformFolders::getProductDocumentsFolder().deleteRecursively();
        }

        JUCE_DECLARE_NON_COPYABLE (ScopedContentRoots)
    };

    /** The JSON value of the text (void, with a test failure, when it does not parse). */
    inline juce::var parseJson (const juce::String& text)
    {
        juce::var value;
        EXPECT_TRUE (JsonText::parse (text, value).wasOk()) << text;
        return value;
    }

    /** The property names of a JSON object, in the order the object holds them. */
    inline juce::StringArray keysOf (const juce::var& object)
    {
        juce::StringArray keys;
        if (auto* dynamicObject = object.getDynamicObject())
            for (const auto& property : dynamicObject->getProperties())
                keys.add (property.name.toString());
        return keys;
    }

    /** A room record as a folder loader would store it. */
    inline SpaceContentDescription makeRoom (juce::int64 id, juce::int64 sort = 0, int descriptionType = 0,
                                             const juce::File& folder = {})
    {
        SpaceContentDescription room;
        room.ID = id;
        room.Sort = sort;
        room.DescriptionType = descriptionType;
        room.Name = "Room " + juce::String (id);
        room.folderPath = folder.getFullPathName();
        return room;
    }
}
