#pragma once

#include "content/ContentMap.h"
#include "content/FavouritesStore.h"
#include "content/ItemFolderReplacements.h"
#include "content/LoadedBinauralProfile.h"
#include "content/LoadedDataPair.h"
#include "content/LoadedHeadphoneCompensation.h"
#include "content/LoadedHeadphones.h"
#include "content/PrerenderedCache.h"
#include "content/PrerenderedResponses.h"
#include "core/ContentDescriptionVariant.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class ImageFileRegistry;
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

    /** An empty library with its own image file registry. The download manager is kept for the
        library's life. */
    explicit OrbisonicDCLoader (std::shared_ptr<OrbisonicDCParserDownloader> downloadManager);

    /** Waits for a running compensations reload to stop (it stops at its next step) and releases
        everything; nothing is ended by force. */
    ~OrbisonicDCLoader();

    /** Loads every installed item once: first tidies the user kind folders and the news folder
        after installations that were cut short (removeInstallLeftovers), then the factory folder
        of each kind before the user folder (so the user copy of an item wins), rooms, binaural
        profiles, headphone emulations, the compensation bundles, then the favourites. Later calls
        do nothing. */
    void loadAll();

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

    /** The identifier of the default binaural profile (the last profile loaded that is marked as
        the default), or 0 when there is none. */
    juce::int64 getDefaultBinauralProfileId() const;

    //==============================================================================================
    /** Snapshots of the maps, ordered by identifier. */
    Spaces::Snapshot getSpaces() const                       { return spaces.getSnapshot(); }
    HeadphonesMap::Snapshot getHeadphones() const            { return headphones.getSnapshot(); }
    Compensations::Snapshot getCompensations() const         { return compensations.getSnapshot(); }
    BinauralProfiles::Snapshot getBinauralProfiles() const   { return binauralProfiles.getSnapshot(); }

    /** A copy of the news list (at most one item). */
    std::vector<NewsDescription> getNews() const;

    /** The registry in which the items' image files are registered (the interface decodes them):
        a raster picture whose declared size or structure the checking decoder refuses is not
        registered and counts as missing, with one log line. */
    std::shared_ptr<ImageFileRegistry> getImageRegistry() const  { return imageRegistry; }

    //==============================================================================================
    /** Changes an installed room (its marks or its selected playback system) through a copy;
        false when the room is not installed. Holders of the earlier item keep it unchanged. */
    bool updateSpace (juce::int64 id, const std::function<void (SpaceContentDescription&)>& change);

    /** Changes an installed headphone emulation's description as updateSpace does. */
    bool updateHeadphones (juce::int64 id, const std::function<void (HeadphonesContentDescription&)>& change);

    /** For a room or headphone emulation whose user item folder the catalogue confirmed: loads the
        folder again when the library does not hold the item as described (version, sort, description
        type, folder); true when it was (re)loaded. False for any other kind or folder. */
    bool addOrUpdateItem (const ContentDescriptionVariant& item);

    //==============================================================================================
    /** How long a reader of an item folder waits at most for an installation in another
        instance or host that replaces the folder at that moment, in milliseconds: re-reading a
        folder replaced while it was read and waiting for one parked aside (see loadSpaceFolder). */
    static constexpr double itemReplacementWaitMs = ItemFolderReplacements::waitMs;

    /** Loads one room folder: its "Description.json" and the playback systems it lists, checked,
        with the new-item mark set to isNew and the favourite mark from the favourites. True when
        the room is in the map; false, with the content load message and a stored room of that
        identifier left as it was, otherwise. A folder that an installation replaced while it was
        read is read again, and one parked aside for the installation is waited for, up to
        itemReplacementWaitMs in all (the same holds for every folder loader below). */
    bool loadSpaceFolder (const juce::File& folder, bool isNew);

    /** Loads one headphone emulation folder (an installed one with both impulse responses; one
        whose responses do not read is dropped without a message, one whose responses hold a value
        no measured response can have with a content load message). True when it is in the map. */
    bool loadHeadphonesFolder (const juce::File& folder, bool isNew);

    /** Loads one binaural profile folder with both render data files; a profile marked as the
        default profile also becomes the default. True when it is in the map. */
    bool loadBinauralProfileFolder (const juce::File& folder);

    /** Loads one compensation folder with both filters. True when it is in the map. */
    bool loadCompensationFolder (const juce::File& folder);

    /** Reads the compensation bundle ("compensations.bin" with "CompensationsBundle.json") of a
        compensations folder. When both files are there its compensations replace all others at
        once (none when the bundle is broken); otherwise nothing changes. */
    void loadCompensationsBundleFolder (const juce::File& folder);

    /** Load every item folder of a kind folder (getItemFolders: never a hidden, staging or parked
        folder) in name order; folders that fail are skipped. An item whose folder an installation
        has parked aside right then is waited for up to itemReplacementWaitMs and loaded from its
        folder; one still parked then is left to loadItemsBeingReplaced. */
    void loadSpaceFolders (const juce::File& kindFolder);
    void loadHeadphonesFolders (const juce::File& kindFolder);
    void loadBinauralProfileFolders (const juce::File& kindFolder);

    /** Load the folder as loadSpaceFolder / loadHeadphonesFolder do and, on success, register
        its images. */
    bool reloadSpaceFolder (const juce::File& folder, bool isNew);
    bool reloadHeadphonesFolder (const juce::File& folder, bool isNew);

    /** Reads the news item: the first "*.json" file of the user "News" folder (created when
        missing), its image registered and named by its registry name. Leaves no news when there is
        no such file or it does not read. */
    void loadNewsFolder();

    /** Loads the items that the folder loaders left out because an installation had parked their
        folders aside, or replaced them under the reading, for longer than they wait: for each, the installation lock of its kind folder
        is waited for, up to lockWaitMs or until shouldStop, so that the installation has ended
        (one cut short is tidied, InstallFiles::removeLeftovers), and the item is loaded from its
        folder with its images. True when one was loaded. Not for a thread the host waits on. */
    bool loadItemsBeingReplaced (double lockWaitMs, const std::function<bool()>& shouldStop);

    /** Registers the images of every installed headphone emulation and room, once, after loadAll. */
    void registerItemImages();

    /** Opens the news item's link in the browser when there is news and the link is an absolute
        http or https URL. */
    void openNewsLink() const;

    //==============================================================================================
    /** Replaces the favourites of rooms (dcSpace) or headphone emulations (dcHeadphones) with
        those of the kind's file, which other instances and hosts share, and marks the installed
        ones (unmarking the others). A missing or broken file, or one whose root is not
        "Favourites", gives none. */
    void loadFavourites (eDCType kind);

    /** Writes the kind's favourites as held here to its file at once, replacing what it holds
        (the old file stays whole when writing fails). True when written. */
    bool saveFavourites (eDCType kind);

    /** Adds (keeping a stored name) or removes a favourite room in the favourites file as other
        instances left it, and marks the installed rooms after what the file now holds. A room
        that is not installed is stored with an empty name. */
    void setSpaceFavourite (juce::int64 id, bool on);

    /** As setSpaceFavourite, for headphone emulations. */
    void setHeadphonesFavourite (juce::int64 id, bool on);

    bool isSpaceFavourite (juce::int64 id) const;
    bool isHeadphonesFavourite (juce::int64 id) const;

    //==============================================================================================
    /** Reads the compensation bundles of the factory and user folders again on the library's
        compensations load thread, then swaps them in at once and calls onFinished (with true) on
        that thread. A reload asked for while one runs replaces it: only the last one calls back.
        Never waits for a running reload; any thread may call it. */
    void reloadCompensationsAsync (std::function<void (bool)> onFinished);

    //==============================================================================================
    /** With mainKinds, creates the user folders of rooms, headphone emulations and binaural
        profiles when missing and removes their item folders that hold hidden entries only; with
        kind dcHeadphoneCompensation, does the same for the compensations folder. Each folder is
        tidied while its installation lock (see ItemInstaller) is held, waited for up to
        lockWaitMs or until shouldStop; true when every folder was tidied. */
    /** The version of the compensation bundle in the user folder when the compensations were last
        read (-1: there was none). */
    juce::int64 getUserBundleVersionRead() const noexcept      { return userBundleVersionRead; }

    static bool removeEmptyItemFolders (bool mainKinds, eDCType kind, double lockWaitMs,
                                        const std::function<bool()>& shouldStop = {});

    /** Puts back or removes the installer's hidden staging and replaced folders left in the user
        folders of rooms, headphone emulations, compensations and binaural profiles by an
        installation that was cut short, and makes the compensation bundle's two files a whole
        pair again when a process ended while they went into place (InstallFiles::removeLeftovers);
        then does the same for the news folder's own staging and replaced folders beside it, so
        that the stored news item, with its pictures and read mark, or the new one is found whole
        (InstallFiles::removePlacingLeftovers). Factory content is never touched. */
    static void removeInstallLeftovers();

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

    //==============================================================================================
    // Render data for the engine, asked for by its render-data loader thread. Blocks are whole
    // render data files, shared: whoever holds one keeps it alive after the library drops it.

    using RenderData = std::shared_ptr<const juce::MemoryBlock>;

    /** The processing rate that chooses the per-rate data from now on: 44100 or 48000 Hz (at any
        other rate none is handed out). Nothing stored changes. Any thread. */
    void setSampleRate (double rate) noexcept                { sampleRate.store (rate); }
    double getSampleRate() const noexcept                    { return sampleRate.load(); }

    /** Reads the render data of the room's playback system for the current rate into the cache,
        once: "<BinFileBaseName>_44100.bin" at 44100 Hz, "_48000.bin" at any other rate, beside
        the playback system's file. True when that block is there and valid. False when the room
        or the playback system is not installed, or the file is missing, unreadable, fails its
        checksum or holds a value no measured response can have (reported as a content load
        message and a log line); then it is read again next time. Reloading the room keeps what
        was read. When the file does not read, it is read once more from where the room is now:
        its folder, waited for while an installation replaces it, else the user folder that now
        holds its identifier (an update under a new name), from which the room is read again. */
    bool loadRoomRenderData (juce::int64 roomId, juce::int64 playbackSystemId);

    /** The length in samples of the response that the room's playback system declares for the
        current rate (as loadRoomRenderData chooses its file): from the block already read, or else
        from the first bytes of the file alone, so that it is known before a load has read and
        checked the whole file. 0 when the room, the playback system or a readable header is
        missing. Any thread but the audio thread. */
    juce::int64 getRoomResponseLength (juce::int64 roomId, juce::int64 playbackSystemId) const;

    /** The room's block read by loadRoomRenderData and the profile's block, both for the current
        rate; profile 0 or the default profile's identifier asks for the default profile. True
        when both are there; each output is null when its block is not. */
    bool getRenderData (juce::int64 profileId, juce::int64 roomId, juce::int64 playbackSystemId,
                        RenderData& roomBlock, RenderData& profileBlock) const;

    /** The room's block for the current rate, or null when it has not been read. */
    RenderData getRoomRenderBlock (juce::int64 roomId, juce::int64 playbackSystemId) const;

    /** The profile's block for the current rate (0 or the default's identifier: the default
        profile), or null. */
    RenderData getProfileBlock (juce::int64 profileId) const;

    /** The default profile's block for the current rate, or null when there is no default profile. */
    RenderData getDefaultProfileBlock() const;

    /** Renders the room's responses through the profile at the order on the calling thread (the
        engine's loader), from the blocks of the current rate, and keeps them under the profile,
        the playback system, that rate and the order (5, or 3 for any other value). shouldExit is
        asked at least every 256 samples; true stops the prerender. False, with nothing stored,
        when a block is missing or refused or the prerender was stopped. One prerender runs at a
        time; a second caller waits. */
    bool prerenderRoom (juce::int64 profileId, juce::int64 roomId, juce::int64 playbackSystemId, int order,
                        const std::function<bool()>& shouldExit);

    /** The prerendered responses of the profile and playback system, or null (hasData then
        false). At 44100 or 48000 Hz hasData tells whether they hold the order's responses for
        that rate; at any other rate it is left as the caller set it. */
    std::shared_ptr<const PrerenderedResponses> findPrerendered (juce::int64 profileId, juce::int64 playbackSystemId,
                                                                 int order, bool& hasData) const;

    class CompensationsLoadThread;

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

    /** Sets the favourite marks of the kind's installed items after the favourites given. */
    void markFavourites (eDCType kind, const FavouritesStore::Favourites& favourites);

    /** Removes the render data of the rooms from the cache. */
    void eraseRenderData (const std::vector<juce::int64>& roomIds);

    /** loadRoomRenderData's read of the room's file as the library holds the room; refused is set when
        the file was read whole but holds a value no measured response can have. */
    bool readRoomRenderData (juce::int64 roomId, juce::int64 playbackSystemId, bool& refused);

    /** Where the room is now, for loadRoomRenderData to read its file again: true when its folder
        is in its place (waited for while a replacement has parked it aside), or when the room was
        read again from the user folder that now holds its identifier (its marks and selected
        playback system kept where the new reading has it). */
    bool findRoomAgain (juce::int64 roomId);

    /** Loads one folder of a room, headphone emulation or binaural profile with its kind's
        loader (not marked new); false for any other kind. */
    bool loadItemFolder (eDCType kind, const juce::File& folder);

    /** The loading of every item folder of a kind folder (loadSpaceFolders and its siblings). */
    void loadItemFolders (const juce::File& kindFolder, eDCType kind);

    /** The render data file of the room's playback system for the rate, or no file when the room
        or the playback system is not installed. */
    juce::File findRoomRenderDataFile (juce::int64 roomId, juce::int64 playbackSystemId, double rate) const;

    /** The blocks of getRenderData and friends at the given rate. */
    bool getRenderData (juce::int64 profileId, juce::int64 roomId, juce::int64 playbackSystemId,
                        RenderData& roomBlock, RenderData& profileBlock, double rate) const;
    RenderData findRoomBlock (juce::int64 roomId, juce::int64 playbackSystemId, double rate) const;
    RenderData findProfileBlock (juce::int64 profileId, double rate) const;

    /** The compensations load thread's work: the bundles of the factory and then the user folder
        read into a new map that replaces the current one at once. False, with nothing changed,
        when shouldStop answers true between steps. */
    bool reloadCompensationBundles (const std::function<bool()>& shouldStop);

    //==============================================================================================
    const std::shared_ptr<ImageFileRegistry> imageRegistry;

    // The last profile loaded that is marked as the default profile, or null; under defaultProfileLock.
    std::shared_ptr<const LoadedBinauralProfile> defaultBinauralProfile;
    mutable std::mutex defaultProfileLock;

    std::atomic<bool> loaded { false };             // set once loadAll has run
    std::atomic<juce::int64> userBundleVersionRead { -1 };  // of the user folder's bundle, as last read
    std::atomic<bool> imagesRegistered { false };   // set once registerItemImages has run

    // Reads the compensation bundles again after a download; made with the library, started on demand.
    std::shared_ptr<CompensationsLoadThread> compensationsLoadThread;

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

    // The rate that chooses the per-rate data: written by the thread that prepares the engine.
    std::atomic<double> sampleRate { 44100.0 };

    // The rooms prerendered through binaural profiles, kept for the library's life.
    PrerenderedCache prerendered;

    // The favourite rooms and headphone emulations and their files.
    FavouritesStore favouritesStore;

    const std::shared_ptr<OrbisonicDCParserDownloader> downloadManager;

    // The reading of item folders that an installation replaces meanwhile, and those left for later.
    ItemFolderReplacements replacements;

    // The news read from the news folder; under newsLock.
    std::vector<NewsDescription> news;
    mutable std::mutex newsLock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OrbisonicDCLoader)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbisonicDCLoader)
};
