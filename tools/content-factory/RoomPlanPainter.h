#pragma once

#include "content-factory/ShoeboxRoomModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace factory
{
    /** Draws a room's pictures from its model: the floor plan seen from above with the
        listener and the two loudspeakers, the room's name and its reverberation time; and the
        playback system's small picture of the stereo pair. PNG bytes. */
    class RoomPlanPainter
    {
    public:
        static std::vector<uint8_t> paintPlan (const ShoeboxRoomModel& model, const std::string& title, int width, int height);
        static std::vector<uint8_t> paintStereoPair (int width, int height);

    private:
        RoomPlanPainter() = delete;
    };
}
