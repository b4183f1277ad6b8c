/*
 * Reads a binaural profile's description and render data files. loadBinauralProfileRenderData
 * finds the per-rate pair of files, reads each whole within maximumRenderDataFileSize, stores both
 * blocks in the profile, and only then checks them: first the checksum, then that the values are
 * playable. Because the blocks are stored before the checks, a profile keeps what was read even
 * when loading fails.
 */
#include "content/BinauralProfileFiles.h"

#include "content/ContentFolders.h"
#include "content/DescriptionValues.h"
#include "core/BoundedFileReader.h"
#include "core/Constants.h"
#include "engine/FilterValueCheck.h"
#include "engine/RenderDataBlock.h"

std::shared_ptr<const juce::MemoryBlock> readRenderDataFile (const juce::File& file)
{
    auto block = std::make_shared<juce::MemoryBlock>();

    // Any outcome other than a full read, such as a missing, oversized or unreadable file, gives
    // null and drops the block.
    if (BoundedFileReader::read (file, *block, maximumRenderDataFileSize) != BoundedFileReader::Outcome::read)
        return nullptr;

    return block;
}

bool isValidRenderData (const juce::MemoryBlock& block)
{
    return ! block.isEmpty() && RenderDataBlock::isCrcValid (block);
}

bool holdsPlayableRenderData (const juce::MemoryBlock& block)
{
    return FilterValueCheck::holdsPlayableSpectra (RenderDataBlock (block));
}

BinauralProfileDescription parseBinauralProfileDescription (const juce::var& description)
{
    using V = DescriptionValues;

    // folderPath is left unset here; the caller fills it in.
    BinauralProfileDescription profile;
    profile.ID               = V::getInt64 (description, Constants::ID);
    profile.binauralId       = V::getInt64 (description, Constants::binauralId);
    profile.Version          = V::getInt (description, Constants::Version);
    profile.Name             = V::getText (description, Constants::Name);
    profile.BinFileBaseName  = V::getText (description, Constants::BinFileBaseName);
    profile.zipFileLink      = V::getText (description, Constants::zipFileLink);
    profile.isDefaultProfile = V::getBool (description, Constants::isDefaultProfile);
    profile.isUserProfile    = V::getBool (description, Constants::isUserProfile);
    return profile;
}

int readBinauralProfileDescriptionFile (const juce::File& file, BinauralProfileDescription& result)
{
    return DescriptionValues::readRecordFile (file, result, parseBinauralProfileDescription);
}

bool loadBinauralProfileRenderData (LoadedBinauralProfile& profile, bool* refusedValues)
{
    const auto& description = profile.description;
    juce::File file44100, file48000;

    if (! resolvePerRateFiles (description.folderPath, description.BinFileBaseName,
                               Constants::suffixBin44100, Constants::suffixBin48000, file44100, file48000))
        return false;

    auto data44100 = readRenderDataFile (file44100);
    auto data48000 = readRenderDataFile (file48000);
    // Neither block is stored unless both files read, so a half-read pair never replaces earlier
    // data.
    if (data44100 == nullptr || data48000 == nullptr)
        return false;

    profile.data44100 = std::move (data44100);
    profile.data48000 = std::move (data48000);

    if (! isValidRenderData (*profile.data44100) || ! isValidRenderData (*profile.data48000))
        return false;

    // Because of the &&, the 48000 block is not scanned once the 44100 block fails.
    const auto playable = holdsPlayableRenderData (*profile.data44100) && holdsPlayableRenderData (*profile.data48000);

    // refusedValues is only ever set to true and never cleared, so the caller must start it at
    // false.
    if (! playable && refusedValues != nullptr)
        *refusedValues = true;

    return playable;
}
