/*
 * Builds a SpaceContentDescription from a room's parsed "Description.json" and reads each
 * playback-system file it lists, relative to the room's folder, numbering those that pass.
 * readSpaceDescriptionFile is the entry point: it parses the room fields, sets the folder path,
 * then calls readPlaybackSystems, which reads each listed file through readPlaybackSystemFile.
 * validateSpaceDescription runs after reading, because it depends on the folder paths set there.
 * It rewrites image names, and prefixWithFolderName and playbackSystemImageFileName add and remove
 * the folder-name prefix on those names.
 */
#include "content/SpaceDescriptionFiles.h"

#include "content/ContentFolders.h"
#include "content/DescriptionValues.h"
#include "core/Constants.h"
#include "core/ContentLoadMessages.h"

namespace
{
    const juce::String playbackSystemNotRead { "Could not parse playback system json file: " };

    /** True when both render-data files of the playback system lie inside its folder. */
    bool renderDataStayInside (const juce::File& playbackSystemFolder, const juce::String& binFileBaseName)
    {
        // Only whether resolvePerRateFiles succeeds matters here; the two resolved per-rate files
        // are thrown away.
        juce::File ignored44100, ignored48000;
        return resolvePerRateFiles (playbackSystemFolder.getFullPathName(), binFileBaseName,
                                    Constants::suffixBin44100, Constants::suffixBin48000, ignored44100, ignored48000);
    }

    /** Reads the playback systems that the room's description lists, in list order. */
    std::map<int, PlaybackSystemDescription> readPlaybackSystems (const juce::var& description, const juce::File& roomFolder)
    {
        std::map<int, PlaybackSystemDescription> systems;

        const auto list = DescriptionValues::getValue (description, Constants::PlaybackSystemsJSONs);
        auto* entries = list.getArray();
        if (entries == nullptr)
            return systems;

        // Position advances only after a successful insert, so skipped entries leave no gaps. With
        // three entries where the second fails, the other two get positions 1 and 2.
        int position = 1;

        for (const auto& entry : *entries)
        {
            const auto name = DescriptionValues::getText (entry, Constants::Name);

            juce::File file;
            PlaybackSystemDescription system;

            // The checks run in order and stop at the first failure, so a name leading outside the
            // room folder is never opened, and an unreadable file never has its render-data names
            // checked.
            if (! resolveInsideFolder (roomFolder, name, file)
                || readPlaybackSystemFile (file, system) != 0
                || ! renderDataStayInside (file.getParentDirectory(), system.BinFileBaseName))
            {
                // If file was never set, the message falls back to the listed name under the room
                // folder.
                const auto shown = file != juce::File() ? file : roomFolder.getChildFile (name);
                appendContentLoadMessage (playbackSystemNotRead + shown.getFullPathName());
                continue;
            }

            const auto systemFolder = file.getParentDirectory();
            // For example, a system in folder "Stereo" naming "pic.png" becomes "Stereo_pic.png";
            // playbackSystemImageFileName removes that prefix again.
            prefixWithFolderName (system.ImageName, systemFolder.getFileName());
            system.folderPath = systemFolder.getFullPathName();

            if (systems.emplace (position, std::move (system)).second)
                ++position;
        }

        return systems;
    }
}

SpaceContentDescription parseSpaceDescription (const juce::var& description)
{
    using V = DescriptionValues;

    SpaceContentDescription room;
    room.DescriptionType    = V::getInt (description, Constants::DescriptionType);
    room.ID                 = V::getIdentifier (description, Constants::ID);
    room.Version            = V::getInt (description, Constants::Version);
    room.Sort               = V::getInt64 (description, Constants::Sort);
    room.Name               = V::getText (description, Constants::Name);
    room.Tooltip            = V::getText (description, Constants::Tooltip);
    room.Category           = V::getInt (description, Constants::Category);
    room.ReverbLength       = V::getFloat (description, Constants::ReverbLength);
    room.TileImage          = V::getText (description, Constants::TileImage);
    room.PreviewDialogImage = V::getText (description, Constants::PreviewDialogImage);
    room.PreviewDialogText  = V::getText (description, Constants::PreviewDialogText);
    room.CapturedBy         = V::getText (description, Constants::CapturedBy);
    room.DefaultPlaybackSystem = V::getInt64 (description, Constants::DefaultPlaybackSystem);
    room.selectedPlaybackSystem = room.DefaultPlaybackSystem;
    room.autoDownload       = V::getBool (description, Constants::autoDownload);
    return room;
}

PlaybackSystemDescription parsePlaybackSystemDescription (const juce::var& description)
{
    using V = DescriptionValues;

    PlaybackSystemDescription system;
    system.ID              = V::getIdentifier (description, Constants::ID);
    system.Name            = V::getText (description, Constants::Name);
    system.ImageName       = V::getText (description, Constants::ImageName);
    system.BinFileBaseName = V::getText (description, Constants::BinFileBaseName);
    return system;
}

int readSpaceDescriptionFile (const juce::File& file, SpaceContentDescription& result)
{
    juce::var description;
    if (! DescriptionValues::readFile (file, description))
        return -1;

    const auto folder = file.getParentDirectory();

    auto room = parseSpaceDescription (description);
    room.folderPath = folder.getFullPathName();
    // Playback-system names are resolved against the same folder that becomes the room's folder
    // path.
    room.playbackSystems = readPlaybackSystems (description, folder);

    result = std::move (room);
    return 0;
}

int readPlaybackSystemFile (const juce::File& file, PlaybackSystemDescription& result)
{
    return DescriptionValues::readRecordFile (file, result, parsePlaybackSystemDescription);
}

bool validateSpaceDescription (SpaceContentDescription& room)
{
    // A record without playback systems passes only when its description type is not 0, as for a
    // catalogue preview.
    if (room.playbackSystems.empty() && room.DescriptionType == 0)
        return false;

    const auto folder = itemFolderOf (room.folderPath);

    // Both images are checked before any field is rewritten, which is why the room stays unchanged
    // on failure.
    if (! isFileInsideFolder (folder, room.TileImage) || ! isFileInsideFolder (folder, room.PreviewDialogImage))
        return false;

    // The room's own pictures lie directly in the item folder, so that folder is passed both as
    // the root and as the picture's folder.
    room.TileImage = itemImageRegistryName (folder, folder, room.TileImage);
    room.PreviewDialogImage = itemImageRegistryName (folder, folder, room.PreviewDialogImage);

    // A playback system's picture lies beside its file, which may be further down: it goes by
    // the names of every folder from the item folder down, as the registry names it.
    for (auto& [position, system] : room.playbackSystems)
        system.ImageName = itemImageRegistryName (folder, itemFolderOf (system.folderPath), playbackSystemImageFileName (system));

    return true;
}

juce::String playbackSystemImageFileName (const PlaybackSystemDescription& system)
{
    const auto prefix = itemFolderOf (system.folderPath).getFileName() + "_";
    // A name without the prefix passes unchanged; with folder name "Stereo", "Stereo_pic.png"
    // gives "pic.png".
    return system.ImageName.startsWith (prefix) ? system.ImageName.substring (prefix.length()) : system.ImageName;
}

void prefixWithFolderName (juce::String& name, const juce::String& folderName)
{
    name = folderName + "_" + name;
}
