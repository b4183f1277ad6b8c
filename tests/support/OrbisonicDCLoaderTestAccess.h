#pragma once

#include "content/OrbisonicDCLoader.h"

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

    /** Makes the profile the library's default, as the folder reader does for a profile marked
        as the default (it does not store it in the map). */
    static void setDefaultBinauralProfile (OrbisonicDCLoader& library, LoadedBinauralProfile item)
    {
        const std::lock_guard<std::mutex> lock (library.defaultProfileLock);
        library.defaultBinauralProfile = std::make_shared<const LoadedBinauralProfile> (std::move (item));
    }

    static std::shared_ptr<const LoadedBinauralProfile> getDefaultBinauralProfile (OrbisonicDCLoader& library)
    {
        const std::lock_guard<std::mutex> lock (library.defaultProfileLock);
        return library.defaultBinauralProfile;
    }

    static bool isLoaded (const OrbisonicDCLoader& library)             { return library.loaded.load(); }
    static bool areImagesRegistered (const OrbisonicDCLoader& library)  { return library.imagesRegistered.load(); }

    /** The lock that reading a room's render data takes: held, it keeps a load waiting. */
    static juce::CriticalSection& renderDataLock (OrbisonicDCLoader& library)   { return library.renderDataLock; }

    static bool hasRenderData (OrbisonicDCLoader& library, juce::int64 roomId)
    {
        const juce::ScopedLock lock (library.renderDataLock);
        return library.renderDataCache.count (roomId) != 0;
    }
};
