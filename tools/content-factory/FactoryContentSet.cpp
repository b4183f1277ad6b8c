/*
 * Builds the factory content tree: one binaural profile fitted to a measured head and three
 * shoebox rooms, each written for 44.1 and 48 kHz. write first fits and normalises the decoder for
 * each rate. The rooms are then synthesised from that fit's diffuse-field power and calibrated by
 * rendering them through the profile bytes just made. Calibration runs the product's prerenderer
 * at orders 3 and 5 with both noise cases, and scales each room to the middle of the gains it
 * measured. Room ids feed the folder names, the playback system ids and the synthesis seeds, so
 * changing an id moves all three.
 */
#include "content-factory/FactoryContentSet.h"

#include "content-factory/BinauralDecoderFit.h"
#include "content-factory/FactoryAnalysis.h"
#include "content-factory/LoudnessMeter.h"
#include "content-factory/RoomPlanPainter.h"
#include "content-factory/RoomResponseSynthesis.h"
#include "core/ContentCategory.h"
#include "engine/RenderDataBlock.h"
#include "engine/SpatialAudioPrerender.h"
#include "plugin/ProcessorAudioPath.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/RenderDataWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace factory
{
    namespace
    {
        using Bands = ShoeboxRoomModel::BandValues;
        using fixtures::ContentTreeWriter;

        // Joins id and name with '_' and replaces dots and spaces by '_'. For example, (2, "Living
        // Room") gives "2_Living_Room".
        std::string folderName (int64_t id, const std::string& name)
        {
            auto text = std::to_string (id) + "_" + name;
            for (auto& c : text)
                if (c == '.' || c == ' ')
                    c = '_';
            return text;
        }

        /** Scales the decoder (and the head's diffuse-field power the rooms are coloured with) so
            that pink noise arriving from all directions alike keeps its K-weighted loudness at
            each ear. The spherical harmonics are orthogonal with a mean square of 1 over the
            sphere, so an ear's diffuse-field power is the sum of its filters' powers. */
        void normaliseDiffuseField (BinauralDecoderFit::Result& head, double sampleRate)
        {
            // Laid out as channels[c][ear]: each spherical-harmonic channel is treated as one
            // input with one filter per ear, the layout that pinkNoiseGain takes.
            std::vector<std::vector<std::vector<double>>> channels;
            for (int c = 0; c < head.decoder.shChannels; ++c)
            {
                channels.emplace_back();
                for (const auto& ear : head.decoder.filters)
                    channels.back().emplace_back (ear[(size_t) c].begin(), ear[(size_t) c].end());
            }
            // pinkNoiseGain divides the power of both ears by the channel count: per ear instead.
            const double perEar = LoudnessMeter::pinkNoiseGain (channels, sampleRate) + 10.0 * std::log10 ((double) channels.size() / 2.0);
            // The amplitude gain that undoes perEar. A perEar of 6 dB gives 10^(-0.3) ≈ 0.501.
            const double gain = std::pow (10.0, -perEar / 20.0);
            for (auto& ear : head.decoder.filters)
                for (auto& filter : ear)
                    for (auto& tap : filter)
                        tap = (float) (tap * gain);
            // diffusePower is a power, so it is scaled by the square of the amplitude gain to stay
            // in step with the scaled filters.
            for (auto& ear : head.diffusePower)
                for (auto& power : ear)
                    power *= gain * gain;
        }

        /** Scales the room so that pink noise through the whole plug-in keeps its loudness at
            0 dB volume: the room and the profile as the product renders them (its prerenderer,
            which gives the real-time renderer's answer), at both of the renderer's orders, with
            independent noise on both inputs and with the same noise on both, which differ by
            up to about 1.3 dB; the middle of their span lands on the input's loudness once the
            path's fixed stages have added their gain. */
        void calibrate (fixtures::RoomFilters& room, const std::vector<uint8_t>& profile, double sampleRate)
        {
            // The unscaled room is serialised once for all renders. The scale is applied to room
            // afterwards, and write serialises it again.
            const auto bytes = fixtures::RenderDataWriter::writeRoom (room);
            double lowest = std::numeric_limits<double>::max(), highest = std::numeric_limits<double>::lowest();
            for (const int order : { 3, 5 })
            {
                SpatialAudioPrerender prerender;
                juce::AudioBuffer<float> left, right;
                // Rendered with the profile of the same rate. If the prerenderer refuses, the
                // exception ends write.
                if (! prerender.prerender (RenderDataBlock (bytes.data(), bytes.size()), RenderDataBlock (profile.data(), profile.size()),
                                           left, right, order, [] { return false; }))
                    throw std::runtime_error ("the renderer refuses a generated room");
                // Four gains in all (two orders × two noise cases); only the lowest and highest
                // are kept.
                for (const bool sameNoise : { false, true })
                {
                    const double gain = FactoryAnalysis::pinkNoiseGain (left, right, sampleRate, sameNoise);
                    lowest = std::min (lowest, gain);
                    highest = std::max (highest, gain);
                }
            }
            // For example, gains from -1.0 to 0.3 dB give a midpoint of -0.35 dB. With
            // roomPathGainDb at 2 dB the total is 1.65 dB, and the room is scaled by 10^(-1.65/20)
            // ≈ 0.827.
            const double gain = 0.5 * (lowest + highest) + ProcessorAudioPath::roomPathGainDb();
            room.scale ((float) std::pow (10.0, -gain / 20.0));
        }

        // Fixed point with three decimals: 1.23456 becomes "1.235".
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

        // Room ids 1 to 3 must stay distinct, because they name the room folders and set the
        // playback system ids and synthesis seeds in write.
        Room studio;
        studio.id = 1;
        studio.name = "Studio";
        studio.sort = 1;
        studio.category = categoryStudios;
        studio.text = "A treated control room of 6 x 4.5 m: a close stereo pair with short, even early reflections and little reverberation.";
        studio.model = { "Studio", { 6.0, 4.5, 3.0 }, { 2.4, 2.25, 1.2 }, 1.6,
                         { treatedWalls, treatedWalls, treatedWalls, treatedWalls, woodFloor, absorberCeiling }, 0.08, 0.3 };

        Room living;
        living.id = 2;
        living.name = "Living Room";
        living.sort = 2;
        living.category = categoryConsumer;
        living.text = "A furnished living room of 5.5 x 4.2 m with a carpet: hi-fi loudspeakers at the far end of the room.";
        living.model = { "Living Room", { 5.5, 4.2, 2.6 }, { 2.0, 2.1, 1.1 }, 2.2,
                         { furnishedWalls, furnishedWalls, furnishedWalls, furnishedWalls, carpet, plaster }, 0.08, 0.2 };

        Room hall;
        hall.id = 3;
        hall.name = "Hall";
        hall.sort = 3;
        hall.category = categoryLiveVenues;
        hall.text = "A wood-panelled hall of 32 x 20 m with a seated audience: the pair on the stage, heard from the stalls.";
        hall.model = { "Hall", { 32.0, 20.0, 12.0 }, { 14.0, 10.0, 1.2 }, 7.0,
                       { woodPanels, woodPanels, woodPanels, woodPanels, audience, hardCeiling }, 0.15, 0.1 };

        return { studio, living, hall };
    }

    std::string FactoryContentSet::roomFolderName (const Room& room) { return folderName (room.id, room.name); }
    // The profile's folder name follows the same rule as the rooms' names, and FactoryAnalysis
    // finds the profile through this function.
    std::string FactoryContentSet::profileFolderName() { return folderName (profileId, profileName); }

    void FactoryContentSet::write (const std::filesystem::path& folder, const std::string& hrirFile)
    {
        const auto head = MeasuredHrirSet::load (hrirFile);
        const double rates[2] = { 44100.0, 48000.0 };
        const char* suffixes[2] = { "_44100.bin", "_48000.bin" };

        // Both trees are removed first, so a room dropped from rooms() leaves no stale folder
        // behind.
        std::filesystem::remove_all (folder / "Spaces");
        std::filesystem::remove_all (folder / "BinauralProfiles");

        // Kept for each rate after the profile loop: fits feed room synthesis, and profiles feed
        // calibration.
        BinauralDecoderFit::Result fits[2];
        std::vector<uint8_t> profiles[2];
        const auto profileFolder = folder / "BinauralProfiles" / profileFolderName();
        for (int r = 0; r < 2; ++r)
        {
            fits[r] = BinauralDecoderFit::fit (head, order, rates[r]);
            // Normalised before the profile bytes are written and before any room uses
            // diffusePower, so both see the scaled decoder.
            normaliseDiffuseField (fits[r], rates[r]);
            profiles[r] = fixtures::RenderDataWriter::writeDecoder (fits[r].decoder);
            ContentTreeWriter::writeBytes (profileFolder / (std::string (profileBaseName) + suffixes[r]), profiles[r]);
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
        // Prints the profile folder once its files are written; each room folder is printed the
        // same way.
        std::printf ("%s\n", profileFolder.string().c_str());

        for (const auto& room : rooms())
        {
            const ShoeboxRoomModel model (room.model);
            const auto roomFolder = folder / "Spaces" / roomFolderName (room);
            // For example, room 3 gets playbackSystemIdBase × 3 + 1. This value is both
            // Stereo.json's ID and the room's DefaultPlaybackSystem.
            const auto systemId = playbackSystemIdBase * room.id + 1;

            // The playback system in a folder of its own, as installed rooms hold them: its
            // picture is then registered under the name its record gives.
            const auto systemFolder = roomFolder / systemFolderName;
            for (int r = 0; r < 2; ++r)
            {
                // The seed 17·id + r gives 17, 18, 34, 35, 51 and 52 for the three rooms at both
                // rates, so each room and rate gets its own seed.
                auto filters = RoomResponseSynthesis::synthesise (model, fits[r], rates[r], (uint32_t) (17 * room.id + r));
                // Calibrated against the profile of the same rate before serialising, because the
                // scale changes the filters that are written.
                calibrate (filters, profiles[r], rates[r]);
                ContentTreeWriter::writeBytes (systemFolder / (std::string (playbackSystemBaseName) + suffixes[r]),
                                               fixtures::RenderDataWriter::writeRoom (filters));
            }
            ContentTreeWriter::writeText (systemFolder / "Stereo.json",
                "{\n  \"ID\": " + std::to_string (systemId)
                + ",\n  \"Name\": \"Stereo\""
                + ",\n  \"ImageName\": \"Stereo.png\""
                + ",\n  \"BinFileBaseName\": " + ContentTreeWriter::quoted (playbackSystemBaseName) + "\n}\n");
            // The playback system's picture is the room view's big picture.
            RoomPlanPainter::writeBothScales (systemFolder / "Stereo.png", model, room.name, RoomPlanPainter::Kind::bigImage);
            // The tile and preview pictures sit in the room folder, under the names that the
            // TileImage and PreviewDialogImage entries below give.
            RoomPlanPainter::writeBothScales (roomFolder / "TileImage.png", model, room.name, RoomPlanPainter::Kind::tile);
            RoomPlanPainter::writeBothScales (roomFolder / "PreviewImage.png", model, room.name, RoomPlanPainter::Kind::preview);

            // The tooltip's T is the model's 1 kHz reverberation time with three decimals, as in
            // "Hall, T 1.234 s at 1 kHz". ReverbLength uses the same three-decimal format for the
            // synthesised response length.
            ContentTreeWriter::writeText (roomFolder / "Description.json",
                "{\n  \"ID\": " + std::to_string (room.id)
                + ",\n  \"Name\": " + ContentTreeWriter::quoted (room.name)
                + ",\n  \"DescriptionType\": 0"
                + ",\n  \"Sort\": " + std::to_string (room.sort)
                + ",\n  \"Version\": 1"
                + ",\n  \"Category\": " + std::to_string (room.category)
                + ",\n  \"Tooltip\": " + ContentTreeWriter::quoted (room.name + ", T " + number (model.reverberationTime (3)) + " s at 1 kHz")
                + ",\n  \"ReverbLength\": " + number (RoomResponseSynthesis::responseLength (model))
                + ",\n  \"TileImage\": \"TileImage.png\""
                + ",\n  \"PreviewDialogImage\": \"PreviewImage.png\""
                + ",\n  \"PreviewDialogText\": " + ContentTreeWriter::quoted (room.text)
                + ",\n  \"CapturedBy\": \"Image-source model\""
                + ",\n  \"DefaultPlaybackSystem\": " + std::to_string (systemId)
                + ",\n  \"autoDownload\": false"
                + ",\n  \"PlaybackSystemsJSONs\": [ { \"Name\": \"" + std::string (systemFolderName) + "/Stereo.json\" } ]\n}\n");
            std::printf ("%s\n", roomFolder.string().c_str());
        }
    }
}
