#pragma once

#include "content-factory/BinauralDecoderFit.h"
#include "content-factory/ShoeboxRoomModel.h"
#include "tools/fixtures/RoomFilters.h"

#include <cstdint>

namespace factory
{
    /** Turns a room model into the filters of its render data: the image sources of each
        loudspeaker as spherical-harmonic impulses shaped per octave band; the part after the
        early partitions decoded to the ears with the measured head (the render data's late part
        is binaural and shared by both inputs); and after the image sources a diffuse tail of
        band-filtered noise, independent per ear, whose level and decay per band are those of the
        statistical diffuse field of the model (4πc/V at the source's energy, decaying by 60 dB in
        the band's reverberation time) coloured by the head's diffuse-field response. */
    class RoomResponseSynthesis
    {
    public:
        static constexpr int order = 5;
        static constexpr int earlyPartitions = 10;
        /** Time before the direct sound, so that band shaping never reaches before the start. */
        static constexpr double leadTime = 0.0015;
        static constexpr double maximumLength = 2.8;

        /** Length of the response the render data cover (s): the longest band's reverberation
            time, at least half a second and at most maximumLength. */
        static double responseLength (const ShoeboxRoomModel& model);

        static fixtures::RoomFilters synthesise (const ShoeboxRoomModel& model, const BinauralDecoderFit::Result& head,
                                                 double sampleRate, uint32_t seed);

    private:
        RoomResponseSynthesis() = delete;
    };
}
