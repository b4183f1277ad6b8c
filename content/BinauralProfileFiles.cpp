#include "content/BinauralProfileFiles.h"

#include "content/ContentFolders.h"
#include "content/DescriptionValues.h"
#include "core/Constants.h"
#include "engine/RenderDataBlock.h"

namespace
{
    /** The whole stream's bytes (as many as could be read). */
    std::shared_ptr<const juce::MemoryBlock> readWhole (juce::FileInputStream& stream)
    {
        auto block = std::make_shared<juce::MemoryBlock>();
        stream.readIntoMemoryBlock (*block);
        return block;
    }

    /** Valid render data: not empty, and long enough for the header and the payload it declares
        (checked first) with the payload's checksum right. */
    bool isValidRenderData (const juce::MemoryBlock& block)
    {
        return ! block.isEmpty() && RenderDataBlock::isCrcValid (block);
    }
}

BinauralProfileDescription parseBinauralProfileDescription (const juce::var& description)
{
    using V = DescriptionValues;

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

bool loadBinauralProfileRenderData (LoadedBinauralProfile& profile)
{
    const auto& description = profile.description;
    juce::File file44100, file48000;

    if (! resolvePerRateFiles (description.folderPath, description.BinFileBaseName,
                               Constants::suffixBin44100, Constants::suffixBin48000, file44100, file48000)
        || ! file44100.existsAsFile() || ! file48000.existsAsFile())
        return false;

    juce::FileInputStream stream44100 (file44100), stream48000 (file48000);
    if (! stream44100.openedOk() || ! stream48000.openedOk())
        return false;

    profile.data44100 = readWhole (stream44100);
    profile.data48000 = readWhole (stream48000);

    return isValidRenderData (*profile.data44100) && isValidRenderData (*profile.data48000);
}
