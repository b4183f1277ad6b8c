#pragma once

#include "content-factory/ShoeboxRoomModel.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace factory
{
    /** The factory content set: the binaural profile fitted to the measured head and the three
        modelled rooms, each with its stereo playback system and pictures (at the editor's sizes,
        scale 1 and 2), written as an install folder ("Spaces", "BinauralProfiles"). The profile
        keeps the loudness of a diffuse field at each ear; each room is scaled so that pink noise
        through the whole plug-in at 0 dB volume (the room and the profile, and the fixed gains of
        the processor's path) keeps the input's loudness. Descriptions are written as text here,
        not with the product's writers, so that loading the set through the product checks it. */
    class FactoryContentSet
    {
    public:
        struct Room
        {
            int64_t id = 0;
            std::string name;
            int64_t sort = 0;
            std::string text;
            int category = 0;               ///< the spaces grid's filter that finds it (a ContentCategory)
            ShoeboxRoomModel::Specification model;
        };

        static constexpr int64_t profileId = 1;
        static constexpr const char* profileName = "Measured Head";
        static constexpr const char* profileBaseName = "measured_head";
        static constexpr int64_t playbackSystemIdBase = 100;
        static constexpr const char* playbackSystemBaseName = "stereo";
        /** The folder of the playback system inside the room's folder. */
        static constexpr const char* systemFolderName = "Stereo";
        static constexpr int order = 5;

        /** Studio (the default room: sort position 1), living room and hall, filed under
            "Studios", "Consumer" and "Live venues". */
        static std::vector<Room> rooms();

        /** Writes the whole set into the folder (which is emptied of earlier factory items first)
            from the measured head responses in the SOFA file. Prints one line per item written.
            Throws std::runtime_error when something cannot be read or written. */
        static void write (const std::filesystem::path& folder, const std::string& hrirFile);

        /** The item folders' names, as the content library derives them. */
        static std::string roomFolderName (const Room& room);
        static std::string profileFolderName();

    private:
        FactoryContentSet() = delete;
    };
}
