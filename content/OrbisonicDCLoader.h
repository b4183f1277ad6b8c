#pragma once

#include "content/ContentMap.h"
#include "content/LoadedBinauralProfile.h"
#include "content/LoadedDataPair.h"
#include "content/LoadedHeadphoneCompensation.h"
#include "content/LoadedHeadphones.h"
#include "core/ContentDescriptionVariant.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class MRImagesContainer;
class OrbisonicDCParserDownloader;

/** The content library: the installed rooms, headphone emulations, compensations, binaural
    profiles and news by identifier, with their render data, favourites and image registry. Any
    thread may ask it: look-ups hand out shared immutable items, and changes go through it. */
class OrbisonicDCLoader
{
public:
    //==============================================================================================
    using Spaces = ContentMap<SpaceContentDescription>;
    using HeadphonesMap = ContentMap<LoadedHeadphones>;
    using Compensations = ContentMap<LoadedHeadphoneCompensation>;
    using BinauralProfiles = ContentMap<LoadedBinauralProfile>;

    /** An empty library with its own image registry (no embedded images, files decoded without
        the framework's image cache). The download manager is kept for the library's life. */
    explicit OrbisonicDCLoader (std::shared_ptr<OrbisonicDCParserDownloader> downloadManager);
    ~OrbisonicDCLoader();

    //==============================================================================================
    /** The installed room of the identifier, or null. */
    std::shared_ptr<const SpaceContentDescription> findSpace (juce::int64 id) const;

    /** The installed headphone emulation of the identifier, or null. */
    std::shared_ptr<const LoadedHeadphones> findHeadphones (juce::int64 id) const;

    /** The installed headphone compensation of the identifier, or null. */
    std::shared_ptr<const LoadedHeadphoneCompensation> findCompensation (juce::int64 id) const;

    /** The installed binaural profile of the identifier, or null. */
    std::shared_ptr<const LoadedBinauralProfile> findBinauralProfile (juce::int64 id) const;

    /** The kind of the identifier: dcSpace when a room has it, else dcHeadphones when a headphone
        emulation has it, else dcHeadphoneCompensation when a compensation has it, else dcNone
        (binaural profiles are not asked). */
    int getContentType (juce::int64 id) const;

    /** The first room in identifier order whose Sort is 1 and that is installed (DescriptionType
        0), or null. */
    std::shared_ptr<const SpaceContentDescription> findDefaultSpace() const;

    //==============================================================================================
    /** Snapshots of the maps, ordered by identifier. */
    Spaces::Snapshot getSpaces() const                       { return spaces.getSnapshot(); }
    HeadphonesMap::Snapshot getHeadphones() const            { return headphones.getSnapshot(); }
    Compensations::Snapshot getCompensations() const         { return compensations.getSnapshot(); }
    BinauralProfiles::Snapshot getBinauralProfiles() const   { return binauralProfiles.getSnapshot(); }

    /** A copy of the news list (at most one item). */
    std::vector<NewsDescription> getNews() const;

    /** The registry in which the items' images are registered. */
    std::shared_ptr<MRImagesContainer> getImageRegistry() const  { return imageRegistry; }

    //==============================================================================================
    /** Changes an installed room (its marks or its selected playback system) through a copy;
        false when the room is not installed. Holders of the earlier item keep it unchanged. */
    bool updateSpace (juce::int64 id, const std::function<void (SpaceContentDescription&)>& change);

    /** Changes an installed headphone emulation's description as updateSpace does. */
    bool updateHeadphones (juce::int64 id, const std::function<void (HeadphonesContentDescription&)>& change);

    //==============================================================================================
    /** With mainKinds, creates the user folders of rooms, headphone emulations and binaural
        profiles when missing and removes their item folders that hold hidden entries only; with
        kind dcHeadphoneCompensation, does the same for the compensations folder. */
    static void removeEmptyItemFolders (bool mainKinds, eDCType kind);

    /** Deletes the user folders of rooms, headphone emulations, compensations, binaural profiles
        and news, and empties the item maps, the render data and the news. Favourites stay; the
        factory folder is not touched, and factory items come back at the next start. */
    void deleteUserContent();

    /** Removes every room whose identifier is not listed from the map and its render data from
        the cache; its folder is deleted only when it is an item folder of the user "Spaces"
        folder (a factory room only leaves the map). */
    void removeRoomsNotIn (const juce::Array<juce::int64>& ids);

    /** As removeRoomsNotIn, for headphone emulations and the user "Headphones" folder. */
    void removeHeadphonesNotIn (const juce::Array<juce::int64>& ids);

    /** As removeRoomsNotIn, for binaural profiles and the user "BinauralProfiles" folder; a
        profile marked as the default profile always stays. */
    void removeBinauralProfilesNotIn (const juce::Array<juce::int64>& ids);

private:
    friend class OrbisonicDCLoaderTestAccess;
    friend bool loadCompensationsBin (const juce::File&, const juce::File&, OrbisonicDCLoader&);

    //==============================================================================================
    // Storing items (used by the folder loaders; a later load of an identifier replaces the earlier one).
    void storeSpace (SpaceContentDescription room);
    void storeHeadphones (LoadedHeadphones item);
    void storeCompensation (LoadedHeadphoneCompensation item);
    void storeBinauralProfile (LoadedBinauralProfile item);
    void storeNews (std::vector<NewsDescription> items);

    /** Replaces every compensation with the given ones in one change (the compensation bundle). */
    void replaceCompensations (std::map<juce::int64, LoadedHeadphoneCompensation> items);

    /** Removes the render data of the rooms from the cache. */
    void eraseRenderData (const std::vector<juce::int64>& roomIds);

    //==============================================================================================
    const std::shared_ptr<MRImagesContainer> imageRegistry;

    // Locks of the folder operations. A kind lock (spacesLock, headphonesLock) may be taken while
    // loadAllLock or imagesLock is held; no operation holds both kind locks, and renderDataLock
    // is never held together with another of these.
    juce::CriticalSection loadAllLock;      // the one-time load of all installed content
    juce::CriticalSection imagesLock;       // registration of the items' images
    juce::CriticalSection headphonesLock;   // loading, walking and pruning headphone folders
    juce::CriticalSection spacesLock;       // loading, walking and pruning room folders
    juce::CriticalSection renderDataLock;   // renderDataCache

    // The items, each map safe to read from any thread.
    Spaces spaces;
    HeadphonesMap headphones;
    Compensations compensations;
    BinauralProfiles binauralProfiles;

    // Room identifier -> playback-system identifier -> render data read so far; under renderDataLock.
    std::map<juce::int64, std::map<juce::int64, LoadedDataPair>> renderDataCache;

    // Favourite identifier -> name, of rooms and of headphone emulations; under favouritesLock.
    std::map<juce::int64, juce::String> spaceFavourites;
    std::map<juce::int64, juce::String> headphoneFavourites;
    mutable std::mutex favouritesLock;

    const std::shared_ptr<OrbisonicDCParserDownloader> downloadManager;

    // The news read from the news folder; under newsLock.
    std::vector<NewsDescription> news;
    mutable std::mutex newsLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbisonicDCLoader)
};
