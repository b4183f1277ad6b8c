/*
 * Reads the description records of headphone emulations and compensations from parsed JSON, key by
 * key through the DescriptionValues getters, and loads each item's pair of per-rate impulse
 * responses. The file readers pass the matching parse function to
 * DescriptionValues::readRecordFile. Emulations and compensations share one loader helper: it
 * resolves the "_44100" and "_48000" files, reads both, and turns away any samples that
 * FilterValueCheck refuses. The bundle and list parsers key their entries by ID with emplace, so
 * the first entry for an identifier stays.
 */
#include "content/HeadphoneDescriptionFiles.h"

#include "content/ContentFolders.h"
#include "content/DescriptionValues.h"
#include "core/Constants.h"
#include "engine/FilterValueCheck.h"
#include "engine/ImpulseResponseFile.h"

namespace
{
    using ImpulseResponse = std::shared_ptr<const juce::AudioBuffer<float>>;

    /** The file's samples, or null when it does not read or holds a value no measured response
        can have (which sets refusedValues). */
    ImpulseResponse readImpulseResponse (const juce::File& file, bool& refusedValues)
    {
        juce::AudioBuffer<float> buffer;
        // A file that fails to read returns null without touching refusedValues. This lets callers
        // tell an unreadable file apart from one whose values were refused.
        if (! readImpulseResponseFile (file, buffer))
            return nullptr;

        // The file did read, but its samples are refused. This is the only path that reports
        // refused values.
        if (! FilterValueCheck::holdsPlayableSamples (buffer))
        {
            refusedValues = true;
            return nullptr;
        }

        // The buffer is moved into shared ownership as const rather than copied. Every holder of
        // the response then sees the same samples, and none of them can change them.
        return std::make_shared<const juce::AudioBuffer<float>> (std::move (buffer));
    }

    /** Reads the item's "_44100.wav" and "_48000.wav" files; both are read, and one that does
        not read leaves its response null. False when either file is missing or does not read. */
    bool readImpulseResponsePair (const juce::String& folderPath, const juce::String& baseName,
                                  ImpulseResponse& response44100, ImpulseResponse& response48000, bool* refusedValues)
    {
        juce::File file44100, file48000;

        // A resolution failure or a missing file returns here, before any read. Both responses are
        // then left exactly as the caller had them.
        if (! resolvePerRateFiles (folderPath, baseName, Constants::suffixWav44100, Constants::suffixWav48000, file44100, file48000)
            || ! file44100.existsAsFile() || ! file48000.existsAsFile())
            return false;

        // Both reads share one flag, so a refusal in either file is reported. Both reads always
        // run, so both responses are replaced even when the first read fails.
        bool refused = false;
        response44100 = readImpulseResponse (file44100, refused);
        response48000 = readImpulseResponse (file48000, refused);

        // The caller's flag is only ever set to true, never cleared. A caller can pass the same
        // flag to several loads and learn whether any of them refused values.
        if (refused && refusedValues != nullptr)
            *refusedValues = true;

        // For example, if the 44100 file reads but the 48000 file is refused, the result is false.
        // The 44100 response stays loaded, the 48000 response is null, and refusedValues becomes
        // true.
        return response44100 != nullptr && response48000 != nullptr;
    }
}

//==================================================================================================
HeadphonesContentDescription parseHeadphonesDescription (const juce::var& description)
{
    using V = DescriptionValues;

    HeadphonesContentDescription headphones;
    headphones.DescriptionType    = V::getInt (description, Constants::DescriptionType);
    headphones.ID                 = V::getInt64 (description, Constants::ID);
    headphones.Sort               = V::getInt64 (description, Constants::Sort);
    headphones.Version            = V::getInt (description, Constants::Version);
    headphones.Name               = V::getText (description, Constants::Name);
    headphones.Tooltip            = V::getText (description, Constants::Tooltip);
    headphones.Category           = V::getInt (description, Constants::Category);
    headphones.BigImage           = V::getText (description, Constants::BigImage);
    headphones.TileImage          = V::getText (description, Constants::TileImage);
    headphones.PreviewDialogImage = V::getText (description, Constants::PreviewDialogImage);
    headphones.PreviewDialogText  = V::getText (description, Constants::PreviewDialogText);
    headphones.BinFileBaseName    = V::getText (description, Constants::BinFileBaseName);
    headphones.CapturedBy         = V::getText (description, Constants::CapturedBy);
    headphones.autoDownload       = V::getBool (description, Constants::autoDownload);
    return headphones;
}

int readHeadphonesDescriptionFile (const juce::File& file, HeadphonesContentDescription& result)
{
    return DescriptionValues::readRecordFile (file, result, parseHeadphonesDescription);
}

bool validateHeadphonesDescription (HeadphonesContentDescription& headphones)
{
    // This folder is used for both the containment checks and the registry names below, so each
    // image is judged and renamed relative to the same place.
    const auto folder = itemFolderOf (headphones.folderPath);

    if (! isFileInsideFolder (folder, headphones.TileImage) || ! isFileInsideFolder (folder, headphones.PreviewDialogImage))
        return false;

    // An installed emulation needs its big image; a preview gets it with the download.
    const auto installed = headphones.DescriptionType == 0;
    // Only DescriptionType 0 counts as installed. Any other value skips the big-image check and
    // leaves BigImage as the text that was read.
    if (installed && ! isFileInsideFolder (folder, headphones.BigImage))
        return false;

    // Names are converted only after every check has passed. An early return therefore never
    // leaves a half-renamed record.
    headphones.TileImage = itemImageRegistryName (folder, folder, headphones.TileImage);
    headphones.PreviewDialogImage = itemImageRegistryName (folder, folder, headphones.PreviewDialogImage);

    if (installed)
        headphones.BigImage = itemImageRegistryName (folder, folder, headphones.BigImage);

    return true;
}

bool loadHeadphonesImpulseResponses (LoadedHeadphones& headphones, bool* refusedValues)
{
    const auto& description = headphones.description;
    return readImpulseResponsePair (description.folderPath, description.BinFileBaseName,
                                    headphones.impulseResponse44100, headphones.impulseResponse48000, refusedValues);
}

//==================================================================================================
HeadphoneCompensationDescription parseCompensationDescription (const juce::var& description)
{
    using V = DescriptionValues;

    HeadphoneCompensationDescription compensation;
    compensation.ID              = V::getInt64 (description, Constants::ID);
    compensation.Version         = V::getInt (description, Constants::Version);
    compensation.Name            = V::getText (description, Constants::Name);
    compensation.Brand           = V::getText (description, Constants::Brand);
    compensation.BinFileBaseName = V::getText (description, Constants::BinFileBaseName);
    compensation.zipFileLink     = V::getText (description, Constants::zipFileLink);
    return compensation;
}

int readCompensationDescriptionFile (const juce::File& file, HeadphoneCompensationDescription& result)
{
    return DescriptionValues::readRecordFile (file, result, parseCompensationDescription);
}

bool loadCompensationImpulseResponses (LoadedHeadphoneCompensation& compensation, bool* refusedValues)
{
    const auto& description = compensation.description;
    return readImpulseResponsePair (description.folderPath, description.BinFileBaseName,
                                    compensation.filter44100, compensation.filter48000, refusedValues);
}

//==================================================================================================
HeadphoneCompensationBundleDescription parseCompensationBundleDescription (const juce::var& description)
{
    using V = DescriptionValues;

    HeadphoneCompensationBundleDescription bundle;
    bundle.ID          = V::getInt64 (description, Constants::ID);
    bundle.Version     = V::getInt (description, Constants::Version);
    bundle.Name        = V::getText (description, Constants::Name);
    bundle.zipFileLink = V::getText (description, Constants::zipFileLink);

    // Each element is parsed with the single-description keys ("ID", "Name" and so on). A missing
    // or non-array value makes getArray return null and adds nothing to the bundle.
    if (const auto* list = V::getValue (description, Constants::compensations).getArray())
    {
        for (const auto& element : *list)
        {
            auto compensation = parseCompensationDescription (element);
            const auto id = compensation.ID;
            bundle.compensations.emplace (id, std::move (compensation));   // the first of an ID wins
        }
    }

    return bundle;
}

void parseCompensationList (const juce::var& list, std::map<juce::int64, HeadphoneCompensationDescription>& into)
{
    using V = DescriptionValues;

    // A value that is not an array returns at once and leaves `into` untouched.
    const auto* elements = list.getArray();
    if (elements == nullptr)
        return;

    for (const auto& element : *elements)
    {
        // Each element is a fresh record read with lowercase keys, unlike
        // parseCompensationDescription. It gets no zipFileLink and no folder path, so those fields
        // keep their defaults.
        HeadphoneCompensationDescription compensation;
        compensation.ID              = V::getInt64 (element, Constants::id);
        compensation.Version         = V::getInt64 (element, Constants::version);
        compensation.Name            = V::getText (element, Constants::name);
        compensation.Brand           = V::getText (element, Constants::brand);
        compensation.BinFileBaseName = V::getText (element, Constants::binFileBaseName);

        const auto id = compensation.ID;
        into.emplace (id, std::move (compensation));                       // an ID already there keeps its entry
    }
}
