/*
 * Reads an item folder of each kind without storing anything, and turns the place where reading
 * stopped into words for the user. Each read function finds and parses Description.json through
 * readDescription, then runs the kind's validation and, where the kind has data files, loads them,
 * returning the first Failure met. findLoadFailure builds a fresh object for the kind, calls the
 * matching read function and passes the Failure to describe, along with that kind's texts for
 * failedChecks and missingData. Rooms also have their render data read here once everything else
 * passed, so values the filter check refuses are reported too.
 */
#include "content/ItemFolderReader.h"

#include "content/BinauralProfileFiles.h"
#include "content/ContentFolders.h"
#include "content/HeadphoneDescriptionFiles.h"
#include "content/SpaceDescriptionFiles.h"
#include "core/Constants.h"
#include "engine/FilterValueCheck.h"

#include <initializer_list>

namespace
{
    using Failure = ItemFolderReader::Failure;

    /** Finds the folder's "Description.json" and reads it with the kind's reader. */
    template <typename Description>
    Failure readDescription (const juce::File& folder, int (*read) (const juce::File&, Description&),
                             Description& description, juce::File& descriptionFile)
    {
        // A default File means nothing was found, and the next test relies on it; descriptionFile
        // is set even then, so the caller always sees the search's result.
        descriptionFile = findContentFile (folder, Constants::DescriptionJson.toString());

        if (descriptionFile == juce::File())
            return Failure::noDescription;

        // The kind's reader signals success with 0, and any other return counts as an unreadable
        // description, whatever its value.
        return read (descriptionFile, description) == 0 ? Failure::none : Failure::unreadableDescription;
    }

    /** Why the pictures named by the description do not pass: the first name that is not a file
        inside the folder. */
    juce::String describeMissingPicture (const juce::File& folder, std::initializer_list<juce::String> names)
    {
        // Names are tried in the order given, so the tile picture is reported before the preview
        // and big pictures; an empty name is reported as unnamed rather than as a missing file.
        for (const auto& name : names)
            if (! isFileInsideFolder (folder, name))
                return name.isEmpty() ? juce::String ("the description leaves a picture unnamed")
                                      : "the picture \"" + name + "\" that the description names is missing";

        // Reached when every named picture is a file in the folder, so the checks failed on some
        // other rule.
        return "the description does not pass its checks";
    }

    /** Why the render data of one of the room's playback systems would be refused for their
        values; empty when none would. Files that are missing or fail their checksum are left to
        the library, which refuses them when the room is played. */
    juce::String describeRefusedRenderData (const SpaceContentDescription& room)
    {
        // Each playback system is checked in the order of the map; a system whose per-rate files
        // do not resolve is skipped.
        for (const auto& [position, system] : room.playbackSystems)
        {
            juce::File file44100, file48000;

            if (! resolvePerRateFiles (system.folderPath, system.BinFileBaseName,
                                       Constants::suffixBin44100, Constants::suffixBin48000, file44100, file48000))
                continue;

            // Both rates are checked. A file that does not read or fails isValidRenderData is
            // passed over, and only data that are valid but not playable give a reason, with the
            // first such file ending the search.
            for (const auto& file : { file44100, file48000 })
                if (const auto data = readRenderDataFile (file); data != nullptr && isValidRenderData (*data)
                                                                 && ! holdsPlayableRenderData (*data))
                    return "the render data file " + file.getFileName() + " of the playback system \"" + system.Name + "\" "
                         + FilterValueCheck::refusalReason;
        }

        return {};
    }

    // The two texts let each kind say what its checks and its data are; when the text for the
    // failure is empty, the message is empty too.
    juce::String describe (Failure failure, const juce::String& failedChecks, const juce::String& missingData)
    {
        switch (failure)
        {
            case Failure::none:                  return {};
            case Failure::noDescription:         return "the item holds no Description.json";
            case Failure::unreadableDescription: return "its Description.json does not read";
            case Failure::failedChecks:          return failedChecks;
            case Failure::missingData:           return missingData;
            case Failure::refusedValues:         return juce::String ("one of its filters ") + FilterValueCheck::refusalReason;
        }

        // Reached only for a value outside the enumeration.
        return {};
    }
}

namespace ItemFolderReader
{
    Failure readSpace (const juce::File& folder, SpaceContentDescription& room, juce::File& descriptionFile)
    {
        if (const auto failure = readDescription (folder, readSpaceDescriptionFile, room, descriptionFile); failure != Failure::none)
            return failure;

        // Rooms load no data files here, so readSpace returns only the description failures or
        // failedChecks.
        return validateSpaceDescription (room) ? Failure::none : Failure::failedChecks;
    }

    Failure readHeadphones (const juce::File& folder, LoadedHeadphones& item, juce::File& descriptionFile)
    {
        if (const auto failure = readDescription (folder, readHeadphonesDescriptionFile, item.description, descriptionFile);
            failure != Failure::none)
            return failure;

        if (! validateHeadphonesDescription (item.description))
            return Failure::failedChecks;

        // An installed emulation needs both impulse responses; a preview has none.
        bool refused = false;
        // Only a description with DescriptionType 0 has its impulse responses loaded; the loader's
        // refused flag tells refused values apart from files that do not read.
        if (item.description.DescriptionType == 0 && ! loadHeadphonesImpulseResponses (item, &refused))
            return refused ? Failure::refusedValues : Failure::missingData;

        return Failure::none;
    }

    Failure readBinauralProfile (const juce::File& folder, LoadedBinauralProfile& profile, juce::File& descriptionFile)
    {
        if (const auto failure = readDescription (folder, readBinauralProfileDescriptionFile, profile.description, descriptionFile);
            failure != Failure::none)
            return failure;

        bool refused = false;
        // As with headphones, the loader's flag decides between refusedValues and missingData.
        if (! loadBinauralProfileRenderData (profile, &refused))
            return refused ? Failure::refusedValues : Failure::missingData;

        return Failure::none;
    }

    Failure readCompensation (const juce::File& folder, LoadedHeadphoneCompensation& compensation, juce::File& descriptionFile)
    {
        if (const auto failure = readDescription (folder, readCompensationDescriptionFile, compensation.description, descriptionFile);
            failure != Failure::none)
            return failure;

        bool refused = false;
        if (! loadCompensationImpulseResponses (compensation, &refused))
            return refused ? Failure::refusedValues : Failure::missingData;

        return Failure::none;
    }

    juce::String findLoadFailure (int kind, const juce::File& folder)
    {
        juce::File descriptionFile;

        switch (kind)
        {
            case dcSpace:
            {
                SpaceContentDescription room;
                const auto failure = readSpace (folder, room, descriptionFile);
                // This text is built before the failure is known. For a room that is not a preview
                // and has no playback system that reads, the text says so; otherwise it names the
                // first missing picture.
                const auto checks = room.playbackSystems.empty() && ! room.isPreview()
                                        ? juce::String ("the room lists no playback system that reads")
                                        : describeMissingPicture (folder, { room.TileImage, room.PreviewDialogImage });
                // Only a room that read without failure goes on to the render data check, whose
                // empty result then means the room loads.
                return failure == Failure::none ? describeRefusedRenderData (room) : describe (failure, checks, {});
            }
            case dcHeadphones:
            {
                LoadedHeadphones item;
                const auto failure = readHeadphones (folder, item, descriptionFile);
                const auto& description = item.description;
                // A preview's BigImage is not checked, so its absence is never named.
                const auto checks = description.isPreview()
                                        ? describeMissingPicture (folder, { description.TileImage, description.PreviewDialogImage })
                                        : describeMissingPicture (folder, { description.TileImage, description.PreviewDialogImage,
                                                                            description.BigImage });
                // missingData can only come from the impulse responses here, the one thing loaded
                // after the checks.
                return describe (failure, checks, "its impulse responses do not read");
            }
            case dcBinauralProfile:
            {
                LoadedBinauralProfile profile;
                return describe (readBinauralProfile (folder, profile, descriptionFile), {}, "its render data does not read");
            }
            case dcHeadphoneCompensation:
            {
                LoadedHeadphoneCompensation compensation;
                return describe (readCompensation (folder, compensation, descriptionFile), {}, "its filters do not read");
            }
            // Any other kind is not read and gives an empty string.
            default:
                return {};
        }
    }
}
