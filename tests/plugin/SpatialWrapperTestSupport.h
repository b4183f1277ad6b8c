#pragma once

#include "content/OrbisonicDCLoader.h"
#include "engine/RendererFixtures.h"
#include "plugin/SpatialWrapper.h"
#include "support/TestEnvironment.h"
#include "tests/plugin/SpatialWrapperTestAccess.h"
#include "tools/fixtures/ContentTreeWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

/** What the spatial wrapper's tests share: a listener that counts swaps, a player that feeds one
    long input through a wrapper block by block, and a content library with rooms and profiles
    installed in a scratch folder. */
namespace spatialWrapperTests
{
    struct CountingListener : SpatialWrapper::SpatialWrapperRampListener
    {
        std::atomic<int> calls { 0 };
        void rampFinished() override { ++calls; }
    };

    /** Feeds a 2-channel input through the wrapper in blocks and keeps the whole output. */
    struct Player
    {
        SpatialWrapper& playedWrapper;
        std::vector<float> left, right, outLeft, outRight;
        size_t position = 0;
        int blockSize = 480;

        Player (SpatialWrapper& w, std::vector<float> leftInput, std::vector<float> rightInput)
            : playedWrapper (w), left (std::move (leftInput)), right (std::move (rightInput)),
              outLeft (left.size()), outRight (left.size())
        {
        }

        /** Processes the next count samples, in blocks of blockSize. */
        void run (size_t count)
        {
            const auto end = std::min (position + count, left.size());
            while (position < end)
            {
                const auto n = std::min ((size_t) blockSize, end - position);
                const float* in[2] = { left.data() + position, right.data() + position };
                float* out[2] = { outLeft.data() + position, outRight.data() + position };
                playedWrapper.process (in, out, 2, (int) n);
                position += n;
            }
        }

        double out (size_t n, int ear) const { return ear == 0 ? outLeft[n] : outRight[n]; }
    };

    /** Room filters whose whole answer is one tap per input at the start of the W channel: each
        ear hears leftGain × the left input plus rightGain × the right input, through the
        profile's W filter of that ear, one frame late. */
    inline fixtures::RoomFilters singleTapRoom (float leftGain, float rightGain)
    {
        auto room = fixtures::RenderDataGenerator::makeRoom (16, 2, 1, fixtures::RenderDataGenerator::Shape::delta);
        for (auto& input : room.early)
            for (auto& partition : input)
                for (auto& filter : partition)
                    filter.assign (1, 0.0f);
        for (auto& partition : room.late)
            for (auto& filter : partition)
                filter.assign (1, 0.0f);
        room.early[0][0][0] = { leftGain };
        room.early[1][0][0] = { rightGain };
        return room;
    }

    /** A content library with rooms and binaural profiles installed in a scratch folder. */
    struct InstalledContent
    {
        const juce::File root = TestEnvironment::makeTemporaryFolder ("wrapper-content");
        OrbisonicDCLoader library { nullptr };

        static std::filesystem::path toPath (const juce::File& file) { return file.getFullPathName().toStdString(); }

        /** A room with one playback system whose render data files (at both rates) hold the
            filters; returns the room's folder. */
        juce::File addRoom (juce::int64 roomId, juce::int64 systemId, const fixtures::RoomFilters& filters)
        {
            fixtures::ContentTreeWriter::Room room;
            room.id = roomId;
            room.name = "Room " + std::to_string (roomId);
            room.playbackSystems = { { "Stereo.json", systemId, "Stereo", "Stereo.png", "stereo" } };
            room.renderData = fixtures::RenderDataWriter::writeRoom (filters);
            const auto folder = juce::File (fixtures::ContentTreeWriter::writeRoom (toPath (root.getChildFile ("Spaces")), room).string());

            EXPECT_TRUE (library.loadSpaceFolder (folder, false));
            return folder;
        }

        /** A small room of random filters decaying by 80 dB (16 SH channels, 2 early and 2 late
            partitions): prerendered responses, which end a little before the tail does, match it. */
        juce::File addRoom (juce::int64 roomId, juce::int64 systemId, uint32_t seed)
        {
            return addRoom (roomId, systemId, fixtures::RenderDataGenerator::makeRoom (16, 2, 2, fixtures::RenderDataGenerator::Shape::decaying, seed));
        }

        void addProfile (juce::int64 id, int order, bool isDefault)
        {
            fixtures::ContentTreeWriter::BinauralProfile profile;
            profile.id = id;
            profile.name = "Profile " + std::to_string (id);
            profile.binFileBaseName = "profile" + std::to_string (id);
            profile.isDefaultProfile = isDefault;
            profile.order = order;
            const auto folder = fixtures::ContentTreeWriter::writeBinauralProfile (toPath (root.getChildFile ("BinauralProfiles")), profile);
            EXPECT_TRUE (library.loadBinauralProfileFolder (juce::File (folder.string())));
        }

        /** What a renderer of the order loaded from the library's blocks (at the library's rate)
            makes of the whole input, from silence. */
        std::vector<std::vector<float>> reference (juce::int64 roomId, juce::int64 profileId, juce::int64 systemId, int order,
                                                   const std::vector<float>& left, const std::vector<float>& right)
        {
            std::vector<std::vector<float>> output (2, std::vector<float> (left.size()));
            EXPECT_TRUE (library.loadRoomRenderData (roomId, systemId));
            OrbisonicDCLoader::RenderData roomBlock, profileBlock;
            if (! library.getRenderData (profileId, roomId, systemId, roomBlock, profileBlock))
            {
                ADD_FAILURE() << "no render data";
                return output;
            }

            SpatialAudioRender renderer (order, SpatialWrapper::frameSize, 2);
            EXPECT_TRUE (renderer.loadRenderData (RenderDataBlock (*roomBlock), RenderDataBlock (*profileBlock)));
            const float* in[2] = { left.data(), right.data() };
            float* out[2] = { output[0].data(), output[1].data() };
            renderer.process (in, out, 2, (int) left.size());
            return output;
        }
    };

    /** The largest |output - expected| over [start, end) of both ears, relative to the largest
        |expected| there. */
    inline double relativeError (const Player& player, const std::vector<std::vector<float>>& expected, size_t start, size_t end)
    {
        double error = 0.0, peak = 0.0;
        for (size_t n = start; n < end; ++n)
            for (int ear = 0; ear < 2; ++ear)
            {
                peak = std::max (peak, (double) std::abs (expected[(size_t) ear][n]));
                error = std::max (error, std::abs (player.out (n, ear) - expected[(size_t) ear][n]));
            }
        return peak > 0.0 ? error / peak : error;
    }
}
