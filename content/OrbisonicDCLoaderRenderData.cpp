#include "content/OrbisonicDCLoader.h"

#include "content/BinauralProfileFiles.h"
#include "content/ContentFolders.h"
#include "content/InstallFiles.h"
#include "content/ItemInstaller.h"
#include "core/Constants.h"
#include "core/ContentLoadMessages.h"
#include "core/Numeric.h"
#include "engine/FilterValueCheck.h"
#include "engine/RenderDataBlock.h"

// The content library's render data for the engine and the rooms prerendered from them.

namespace
{
    enum class RateChoice { at44100, at48000, none };

    RateChoice chooseRate (double rate) noexcept
    {
        if (Numeric::approximatelyEqual (rate, 44100.0))
            return RateChoice::at44100;

        if (Numeric::approximatelyEqual (rate, 48000.0))
            return RateChoice::at48000;

        return RateChoice::none;
    }

    /** The block of the rate, or null when the rate has none or the block is empty. */
    OrbisonicDCLoader::RenderData blockForRate (const OrbisonicDCLoader::RenderData& at44100,
                                                const OrbisonicDCLoader::RenderData& at48000, double rate)
    {
        const auto choice = chooseRate (rate);
        const auto& block = choice == RateChoice::at44100 ? at44100 : choice == RateChoice::at48000 ? at48000 : nullptr;
        return block != nullptr && ! block->isEmpty() ? block : nullptr;
    }
}

bool OrbisonicDCLoader::loadRoomRenderData (juce::int64 roomId, juce::int64 playbackSystemId)
{
    bool refused = false;

    if (readRoomRenderData (roomId, playbackSystemId, refused))
        return true;

    // The room's folder may have been replaced while the file was read (a repair or an update in
    // another instance or host), be parked aside for that right now, or have gone for a folder
    // under a new name: the file is read again from where the room is now. A file refused for its
    // values was read whole and is not read twice.
    return ! refused && findRoomAgain (roomId) && readRoomRenderData (roomId, playbackSystemId, refused);
}

bool OrbisonicDCLoader::findRoomAgain (juce::int64 roomId)
{
    const auto room = spaces.find (roomId);
    const auto recorded = room != nullptr ? itemFolderOf (room->folderPath) : juce::File();

    if (recorded == juce::File())
        return false;

    // In its place, or back in it once a replacement has put the new folder there.
    if (InstallFiles::waitWhileReplaced (recorded, itemReplacementWaitMs))
        return true;

    // Gone: an update under a new name put the room into another user folder.
    if (! isUserItemFolder (dcSpace, recorded))
        return false;

    juce::File folder;

    for (const auto& candidate : getItemFolders (recorded.getParentDirectory()))
        if (ItemInstaller::leadingNumber (candidate.getFileName()) == roomId)
            folder = candidate;

    if (folder == juce::File() || ! reloadSpaceFolder (folder, room->isNew))
        return false;

    const auto selected = room->selectedPlaybackSystem;
    updateSpace (roomId, [selected] (SpaceContentDescription& reread)
    {
        for (const auto& [position, system] : reread.playbackSystems)
            if (system.ID == selected)
                reread.selectedPlaybackSystem = selected;
    });

    return true;
}

bool OrbisonicDCLoader::readRoomRenderData (juce::int64 roomId, juce::int64 playbackSystemId, bool& refused)
{
    // Held throughout, so that a pruning that removes the room either comes first (the room is
    // not found) or removes what is read here.
    const juce::ScopedLock lock (renderDataLock);

    const auto rate = sampleRate.load();
    if (findRoomBlock (roomId, playbackSystemId, rate) != nullptr)
        return true;

    const auto file = findRoomRenderDataFile (roomId, playbackSystemId, rate);
    if (file == juce::File())
        return false;

    auto data = readRenderDataFile (file);
    if (data == nullptr)
        return false;

    auto& entry = renderDataCache[roomId][playbackSystemId];
    auto& block = chooseRate (rate) == RateChoice::at44100 ? entry.data44100 : entry.data48000;

    // A file that fails its checksum, or holds a value no measured response can have, leaves the
    // block empty, so that the next call reads it again.
    const bool valid = isValidRenderData (*data);
    const bool playable = valid && holdsPlayableRenderData (*data);

    if (valid && ! playable)
    {
        appendContentRefusalMessage ("Refused " + file.getFullPathName() + ": the file " + FilterValueCheck::refusalReason);
        refused = true;
    }

    block = playable ? std::move (data) : nullptr;
    return block != nullptr;
}

juce::File OrbisonicDCLoader::findRoomRenderDataFile (juce::int64 roomId, juce::int64 playbackSystemId, double rate) const
{
    const auto room = spaces.find (roomId);
    if (room == nullptr)
        return {};

    for (const auto& [position, system] : room->playbackSystems)
    {
        if (system.ID != playbackSystemId)
            continue;

        // Any rate but 44100 Hz reads the 48000 Hz file.
        juce::File file44100, file48000;
        if (! resolvePerRateFiles (system.folderPath, system.BinFileBaseName,
                                   Constants::suffixBin44100, Constants::suffixBin48000, file44100, file48000))
            return {};

        return chooseRate (rate) == RateChoice::at44100 ? file44100 : file48000;
    }

    return {};
}

juce::int64 OrbisonicDCLoader::getRoomResponseLength (juce::int64 roomId, juce::int64 playbackSystemId) const
{
    const auto rate = sampleRate.load();
    uint64_t length = 0;

    if (const auto block = getRoomRenderBlock (roomId, playbackSystemId))
        return RenderDataBlock (*block).readRoomResponseLength (length) ? (juce::int64) length : 0;

    // Only the header: the whole file is read, and checked, by the load.
    const auto file = findRoomRenderDataFile (roomId, playbackSystemId, rate);
    if (! file.existsAsFile())
        return 0;

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return 0;

    uint8_t header[RenderDataBlock::roomHeaderSize] = {};
    const auto read = stream.read (header, (int) sizeof (header));
    if (read <= 0)
        return 0;

    return RenderDataBlock (header, (size_t) read).readRoomResponseLength (length) ? (juce::int64) length : 0;
}

bool OrbisonicDCLoader::getRenderData (juce::int64 profileId, juce::int64 roomId, juce::int64 playbackSystemId,
                                       RenderData& roomBlock, RenderData& profileBlock) const
{
    return getRenderData (profileId, roomId, playbackSystemId, roomBlock, profileBlock, sampleRate.load());
}

bool OrbisonicDCLoader::getRenderData (juce::int64 profileId, juce::int64 roomId, juce::int64 playbackSystemId,
                                       RenderData& roomBlock, RenderData& profileBlock, double rate) const
{
    profileBlock = findProfileBlock (profileId, rate);

    {
        const juce::ScopedLock lock (renderDataLock);
        roomBlock = findRoomBlock (roomId, playbackSystemId, rate);
    }

    return roomBlock != nullptr && profileBlock != nullptr;
}

OrbisonicDCLoader::RenderData OrbisonicDCLoader::getRoomRenderBlock (juce::int64 roomId, juce::int64 playbackSystemId) const
{
    const juce::ScopedLock lock (renderDataLock);
    return findRoomBlock (roomId, playbackSystemId, sampleRate.load());
}

OrbisonicDCLoader::RenderData OrbisonicDCLoader::getProfileBlock (juce::int64 profileId) const
{
    return findProfileBlock (profileId, sampleRate.load());
}

juce::int64 OrbisonicDCLoader::getDefaultBinauralProfileId() const
{
    const std::lock_guard<std::mutex> lock (defaultProfileLock);
    return defaultBinauralProfile != nullptr ? defaultBinauralProfile->description.ID : 0;
}

OrbisonicDCLoader::RenderData OrbisonicDCLoader::getDefaultProfileBlock() const
{
    std::shared_ptr<const LoadedBinauralProfile> profile;

    {
        const std::lock_guard<std::mutex> lock (defaultProfileLock);
        profile = defaultBinauralProfile;
    }

    return profile != nullptr ? blockForRate (profile->data44100, profile->data48000, sampleRate.load()) : nullptr;
}

OrbisonicDCLoader::RenderData OrbisonicDCLoader::findRoomBlock (juce::int64 roomId, juce::int64 playbackSystemId,
                                                                double rate) const
{
    const auto room = renderDataCache.find (roomId);
    if (room == renderDataCache.end())
        return nullptr;

    const auto system = room->second.find (playbackSystemId);
    if (system == room->second.end())
        return nullptr;

    return blockForRate (system->second.data44100, system->second.data48000, rate);
}

OrbisonicDCLoader::RenderData OrbisonicDCLoader::findProfileBlock (juce::int64 profileId, double rate) const
{
    std::shared_ptr<const LoadedBinauralProfile> profile;

    {
        const std::lock_guard<std::mutex> lock (defaultProfileLock);
        if (profileId == 0 || (defaultBinauralProfile != nullptr && defaultBinauralProfile->description.ID == profileId))
            profile = defaultBinauralProfile;
    }

    if (profile == nullptr && profileId != 0)
        profile = binauralProfiles.find (profileId);

    return profile != nullptr ? blockForRate (profile->data44100, profile->data48000, rate) : nullptr;
}

//==================================================================================================
bool OrbisonicDCLoader::prerenderRoom (juce::int64 profileId, juce::int64 roomId, juce::int64 playbackSystemId,
                                       int order, const std::function<bool()>& shouldExit)
{
    // The rate is read once: the responses are stored under the rate of the data they came from,
    // whatever the engine's preparation sets meanwhile.
    const auto rate = sampleRate.load();

    // The room as it is when its data are taken describes the responses.
    const auto room = spaces.find (roomId);

    RenderData roomBlock, profileBlock;
    if (PrerenderedResponses::slotFor (order, rate, 0) < 0
        || ! getRenderData (profileId, roomId, playbackSystemId, roomBlock, profileBlock, rate))
        return false;

    return prerendered.render (profileId, playbackSystemId, order, rate, *roomBlock, *profileBlock, room.get(), shouldExit);
}

std::shared_ptr<const PrerenderedResponses> OrbisonicDCLoader::findPrerendered (juce::int64 profileId, juce::int64 playbackSystemId,
                                                                                int order, bool& hasData) const
{
    const auto entry = prerendered.find (profileId, playbackSystemId);

    if (entry == nullptr)
    {
        hasData = false;
        return nullptr;
    }

    const auto rate = sampleRate.load();
    if (chooseRate (rate) != RateChoice::none)
        hasData = entry->holds (order, rate);

    return entry;
}
