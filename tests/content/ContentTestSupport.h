#pragma once

#include "content/OrbisonicDCLoader.h"
#include "core/JsonText.h"
#include "platform/PlatformFolders.h"
#include "platform/PlatformRegistry.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

/** Reaches the library's private storing operations, as the folder loaders do, so that tests can
    fill the maps with items read by the description readers or built in place. */
class OrbisonicDCLoaderTestAccess
{
public:
    static void storeSpace (OrbisonicDCLoader& library, SpaceContentDescription room)             { library.storeSpace (std::move (room)); }
    static void storeHeadphones (OrbisonicDCLoader& library, LoadedHeadphones item)                { library.storeHeadphones (std::move (item)); }
    static void storeCompensation (OrbisonicDCLoader& library, LoadedHeadphoneCompensation item)   { library.storeCompensation (std::move (item)); }
    static void storeBinauralProfile (OrbisonicDCLoader& library, LoadedBinauralProfile item)      { library.storeBinauralProfile (std::move (item)); }
    static void storeNews (OrbisonicDCLoader& library, std::vector<NewsDescription> items)        { library.storeNews (std::move (items)); }

    static void storeRenderData (OrbisonicDCLoader& library, juce::int64 roomId, juce::int64 systemId, LoadedDataPair data)
    {
        const juce::ScopedLock lock (library.renderDataLock);
        library.renderDataCache[roomId][systemId] = std::move (data);
    }

    static std::shared_ptr<const LoadedBinauralProfile> getDefaultBinauralProfile (OrbisonicDCLoader& library)
    {
        const std::lock_guard<std::mutex> lock (library.defaultProfileLock);
        return library.defaultBinauralProfile;
    }

    static bool isLoaded (const OrbisonicDCLoader& library)             { return library.loaded.load(); }
    static bool areImagesRegistered (const OrbisonicDCLoader& library)  { return library.imagesRegistered.load(); }

    static bool hasRenderData (OrbisonicDCLoader& library, juce::int64 roomId)
    {
        const juce::ScopedLock lock (library.renderDataLock);
        return library.renderDataCache.count (roomId) != 0;
    }
};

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
