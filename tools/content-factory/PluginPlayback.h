#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class OrbisonicAudioProcessor;

namespace factory
{
    /** Plays signals through the whole plug-in as a host does: the product's processor with its
        default settings (0 dB volume, no compensation), prepared for the rate, an installed room
        selected in a render mode, the signal processed block by block by processBlock. The
        product's folders must already name the content to play (its machine settings'
        "InstallFolder"). */
    class PluginPlayback
    {
    public:
        PluginPlayback (double sampleRate, int blockSize = 512);
        ~PluginPlayback();

        /** Selects the room with its own playback system, rendered in real time or from
            prerendered responses at the order (3 or 5), and waits until the engine has loaded it
            (at most the time-out); false when it did not. The output fades over to the room
            during the first 0.2 s that are played after it. */
        bool select (int64_t roomId, bool realTime, int order, int timeoutMs = 60000);

        /** Processes the two channels in place. */
        void play (std::vector<std::vector<float>>& channels);

        double getSampleRate() const noexcept                { return sampleRate; }
        OrbisonicAudioProcessor& getProcessor() noexcept     { return *processor; }

    private:
        std::unique_ptr<OrbisonicAudioProcessor> processor;
        double sampleRate;
        int blockSize;
    };
}
