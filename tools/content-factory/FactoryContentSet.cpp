#include "content-factory/FactoryContentSet.h"

#include "content-factory/BinauralDecoderFit.h"
#include "content-factory/RoomPlanPainter.h"
#include "content-factory/RoomResponseSynthesis.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/RenderDataWriter.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace factory
{
    namespace
    {
        using Bands = ShoeboxRoomModel::BandValues;
        using fixtures::ContentTreeWriter;

        std::string folderName (int64_t id, const std::string& name)
        {
            auto text = std::to_string (id) + "_" + name;
            for (auto& c : text)
                if (c == '.' || c == ' ')
                    c = '_';
            return text;
        }

        std::string number (double value)
        {
            std::ostringstream stream;
            stream.precision (3);
            stream << std::fixed << value;
            return stream.str();
        }
    }

    std::vector<FactoryContentSet::Room> FactoryContentSet::rooms()
    {
        // Absorption per octave band (125 Hz to 8 kHz) of typical surface materials.
        const Bands treatedWalls { 0.25, 0.38, 0.45, 0.45, 0.45, 0.42, 0.40 };   // panels and diffusers on part of the walls
        const Bands woodFloor { 0.10, 0.08, 0.07, 0.06, 0.06, 0.07, 0.07 };
        const Bands absorberCeiling { 0.35, 0.50, 0.60, 0.60, 0.60, 0.58, 0.55 };
        const Bands furnishedWalls { 0.12, 0.12, 0.12, 0.13, 0.14, 0.15, 0.15 }; // plaster, windows, curtains, shelves
        const Bands carpet { 0.08, 0.24, 0.57, 0.69, 0.71, 0.73, 0.73 };
        const Bands plaster { 0.13, 0.10, 0.06, 0.05, 0.04, 0.04, 0.04 };
        const Bands woodPanels { 0.15, 0.12, 0.10, 0.08, 0.07, 0.07, 0.07 };
        const Bands audience { 0.45, 0.55, 0.65, 0.70, 0.70, 0.70, 0.70 };
        const Bands hardCeiling { 0.10, 0.08, 0.06, 0.05, 0.05, 0.05, 0.05 };

        Room studio;
        studio.id = 1;
        studio.name = "Studio";
        studio.sort = 1;
        studio.text = "A treated control room of 6 x 4.5 m: a close stereo pair with short, even early reflections and little reverberation.";
        studio.model = { "Studio", { 6.0, 4.5, 3.0 }, { 2.4, 2.25, 1.2 }, 1.6,
                         { treatedWalls, treatedWalls, treatedWalls, treatedWalls, woodFloor, absorberCeiling }, 0.08, 0.3 };

        Room living;
        living.id = 2;
        living.name = "Living Room";
        living.sort = 2;
        living.text = "A furnished living room of 5.5 x 4.2 m with a carpet: hi-fi loudspeakers at the far end of the room.";
        living.model = { "Living Room", { 5.5, 4.2, 2.6 }, { 2.0, 2.1, 1.1 }, 2.2,
                         { furnishedWalls, furnishedWalls, furnishedWalls, furnishedWalls, carpet, plaster }, 0.08, 0.2 };

        Room hall;
        hall.id = 3;
        hall.name = "Hall";
        hall.sort = 3;
        hall.text = "A wood-panelled hall of 32 x 20 m with a seated audience: the pair on the stage, heard from the stalls.";
        hall.model = { "Hall", { 32.0, 20.0, 12.0 }, { 14.0, 10.0, 1.2 }, 7.0,
                       { woodPanels, woodPanels, woodPanels, woodPanels, audience, hardCeiling }, 0.15, 0.1 };

        return { studio, living, hall };
    }

    std::string FactoryContentSet::roomFolderName (const Room& room) { return folderName (room.id, room.name); }
    std::string FactoryContentSet::profileFolderName() { return folderName (profileId, profileName); }

    void FactoryContentSet::write (const std::filesystem::path& folder, const std::string& hrirFile)
    {
        const auto head = MeasuredHrirSet::load (hrirFile);
        const double rates[2] = { 44100.0, 48000.0 };
        const char* suffixes[2] = { "_44100.bin", "_48000.bin" };

        std::filesystem::remove_all (folder / "Spaces");
        std::filesystem::remove_all (folder / "BinauralProfiles");

        BinauralDecoderFit::Result fits[2];
        const auto profileFolder = folder / "BinauralProfiles" / profileFolderName();
        for (int r = 0; r < 2; ++r)
        {
            fits[r] = BinauralDecoderFit::fit (head, order, rates[r]);
            ContentTreeWriter::writeBytes (profileFolder / (std::string (profileBaseName) + suffixes[r]),
                                           fixtures::RenderDataWriter::writeDecoder (fits[r].decoder));
        }
        ContentTreeWriter::writeText (profileFolder / "Description.json",
            "{\n  \"ID\": " + std::to_string (profileId)
            + ",\n  \"binauralId\": " + std::to_string (profileId)
            + ",\n  \"Version\": 1"
            + ",\n  \"Name\": " + ContentTreeWriter::quoted (profileName)
            + ",\n  \"BinFileBaseName\": " + ContentTreeWriter::quoted (profileBaseName)
            + ",\n  \"zipFileLink\": \"\""
            + ",\n  \"isDefaultProfile\": true"
            + ",\n  \"isUserProfile\": false\n}\n");
        std::printf ("%s\n", profileFolder.string().c_str());

        for (const auto& room : rooms())
        {
            const ShoeboxRoomModel model (room.model);
            const auto roomFolder = folder / "Spaces" / roomFolderName (room);
            const auto systemId = playbackSystemIdBase * room.id + 1;

            for (int r = 0; r < 2; ++r)
            {
                const auto filters = RoomResponseSynthesis::synthesise (model, fits[r], rates[r], (uint32_t) (17 * room.id + r));
                ContentTreeWriter::writeBytes (roomFolder / (std::string (playbackSystemBaseName) + suffixes[r]),
                                               fixtures::RenderDataWriter::writeRoom (filters));
            }
            ContentTreeWriter::writeText (roomFolder / "Stereo.json",
                "{\n  \"ID\": " + std::to_string (systemId)
                + ",\n  \"Name\": \"Stereo\""
                + ",\n  \"ImageName\": \"Stereo.png\""
                + ",\n  \"BinFileBaseName\": " + ContentTreeWriter::quoted (playbackSystemBaseName) + "\n}\n");
            ContentTreeWriter::writeBytes (roomFolder / "Stereo.png", RoomPlanPainter::paintStereoPair (160, 100));
            ContentTreeWriter::writeBytes (roomFolder / "TileImage.png", RoomPlanPainter::paintPlan (model, room.name, 320, 200));
            ContentTreeWriter::writeBytes (roomFolder / "PreviewImage.png", RoomPlanPainter::paintPlan (model, room.name, 800, 500));

            ContentTreeWriter::writeText (roomFolder / "Description.json",
                "{\n  \"ID\": " + std::to_string (room.id)
                + ",\n  \"Name\": " + ContentTreeWriter::quoted (room.name)
                + ",\n  \"DescriptionType\": 0"
                + ",\n  \"Sort\": " + std::to_string (room.sort)
                + ",\n  \"Version\": 1"
                + ",\n  \"Category\": 1"
                + ",\n  \"Tooltip\": " + ContentTreeWriter::quoted (room.name + ", T " + number (model.reverberationTime (3)) + " s at 1 kHz")
                + ",\n  \"ReverbLength\": " + number (RoomResponseSynthesis::responseLength (model))
                + ",\n  \"TileImage\": \"TileImage.png\""
                + ",\n  \"PreviewDialogImage\": \"PreviewImage.png\""
                + ",\n  \"PreviewDialogText\": " + ContentTreeWriter::quoted (room.text)
                + ",\n  \"CapturedBy\": \"Image-source model\""
                + ",\n  \"DefaultPlaybackSystem\": " + std::to_string (systemId)
                + ",\n  \"autoDownload\": false"
                + ",\n  \"PlaybackSystemsJSONs\": [ { \"Name\": \"Stereo.json\" } ]\n}\n");
            std::printf ("%s\n", roomFolder.string().c_str());
        }
    }
}
