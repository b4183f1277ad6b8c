/*
 * Wraps the product's processor for offline rendering. The constructor prepares it once. select
 * switches the room and render mode, then checks that the spatial wrapper reports what was asked.
 * play feeds both channels through processBlock in consecutive blocks that point into the caller's
 * arrays.
 */
#include "content-factory/PluginPlayback.h"

#include "plugin/OrbisonicAudioProcessor.h"

#include <algorithm>

namespace factory
{
    // The block size is held at 1 or more so that play's loop always advances.
    PluginPlayback::PluginPlayback (double sampleRateToUse, int blockSizeToUse)
        : processor (std::make_unique<OrbisonicAudioProcessor>()),
          sampleRate (sampleRateToUse),
          blockSize (std::max (1, blockSizeToUse))
    {
        processor->prepareToPlay (sampleRate, blockSize);
    }

    PluginPlayback::~PluginPlayback() = default;

    bool PluginPlayback::select (int64_t roomId, bool realTime, int order, int timeoutMs)
    {
        processor->selectSpace (roomId);
        processor->setSpatialEngineOn (realTime);
        processor->setSpatialEngineOrder (order);

        const auto& wrapper = processor->getAudioPath().getSpatialWrapper();
        // A finished load is not enough: the wrapper must also report the requested room,
        // head-tracking state and order, otherwise select returns false.
        return wrapper.waitForLoad (timeoutMs) && wrapper.getRequestedRoomId() == roomId
            && wrapper.isHeadTrackingEnabled() == realTime && wrapper.getAmbisonicOrder() == order;
    }

    void PluginPlayback::play (std::vector<std::vector<float>>& channels)
    {
        // With fewer than two channels nothing is processed.
        if (channels.size() < 2)
            return;

        juce::MidiBuffer midi;
        // Only the shorter channel's length is played; samples beyond it are left untouched.
        const auto length = (int) std::min (channels[0].size(), channels[1].size());
        float* pointers[] { channels[0].data(), channels[1].data() };

        for (int start = 0; start < length; start += blockSize)
        {
            // The buffer points into the caller's arrays at start, so processBlock writes in
            // place; the last block may be short, for example 1000 samples in blocks of 512 give
            // 512 then 488.
            juce::AudioBuffer<float> block (pointers, 2, start, std::min (blockSize, length - start));
            processor->processBlock (block, midi);
        }
    }
}
