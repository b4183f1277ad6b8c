#pragma once

#include "content-factory/ShoeboxRoomModel.h"
#include "tools/fixtures/PictureWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace factory
{
    /** Draws a room's pictures from its model, at the sizes the editor shows them: the floor plan
        seen from above (the listener facing right) with the listener and the two loudspeakers;
        the preview beside it the room's name and figures; the room view's big picture (the
        playback system's picture) with the figures at its left and the plan at its right, clear
        of the name plate in the middle. The tile holds the plan alone: the grid writes the name
        across its foot. */
    class RoomPlanPainter
    {
    public:
        using Kind = fixtures::PictureWriter::Kind;

        /** The picture of the kind (tile, preview or big image) at the scale (1 or 2) as PNG
            bytes: both scales show the same drawing. */
        static std::vector<uint8_t> paint (const ShoeboxRoomModel& model, const std::string& title, Kind kind, int scale);

        /** Writes the picture to the file and its double-size twin beside it ("@2x" before the
            extension). */
        static void writeBothScales (const std::filesystem::path& file, const ShoeboxRoomModel& model,
                                     const std::string& title, Kind kind);

    private:
        RoomPlanPainter() = delete;
    };
}
