#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <filesystem>
#include <string>
#include <vector>

namespace factory
{
    class PluginPlayback;

    /** Checks an installed factory set through the product: reads and validates every item with
        the content library's readers, renders with the product's room prerenderer (order 5,
        48 kHz) and measures the answers against the measured head and the room models, and plays
        pink noise through the whole plug-in (48 kHz) to measure its loudness against the input. */
    class FactoryAnalysis
    {
    public:
        struct ProfileFigures
        {
            bool loaded = false;
            double itd = 0.0, measuredItd = 0.0;          // s, source at 90° left
            double ild = 0.0, measuredIld = 0.0;          // dB, left over right, 1-4 kHz
            double frontMismatch = 0.0;                   // dB, largest third-octave left-right difference at 0°, up to 8 kHz
        };

        struct RoomFigures
        {
            std::string name;
            bool loaded = false;
            double lagLeft = 0.0, lagRight = 0.0;         // s, right ear after left, click on each input
            double measuredLag = 0.0;                     // s, the measured head at +30°
            int reflectionsFound = 0, reflectionsExpected = 0;
            double t30 = 0.0, t20 = 0.0, target = 0.0;    // s, 1 kHz band
            // dB, pink noise out of the plug-in against in, K-weighted, at 0 dB volume, prerendered:
            // independent noise on the inputs, and the same noise on both; at order 3 (the
            // default) and at order 5
            double loudness = 0.0, loudnessSameNoise = 0.0;
            double loudnessOrder5 = 0.0, loudnessSameNoiseOrder5 = 0.0;
        };

        static ProfileFigures analyseProfile (const std::filesystem::path& contentFolder, const std::string& hrirFile);
        static std::vector<RoomFigures> analyseRooms (const std::filesystem::path& contentFolder, const std::string& hrirFile);

        /** How much louder (dB, K-weighted) pink noise comes out of a room's prerendered responses
            (one per input, two ears each) than it goes in: independent noise of equal level on
            both inputs (a wide stereo mix), or the same noise on both (a centred mono one). */
        static double pinkNoiseGain (const juce::AudioBuffer<float>& leftInputResponse,
                                     const juce::AudioBuffer<float>& rightInputResponse, double sampleRate, bool sameNoise);

        /** How much louder (dB, K-weighted) pink noise comes out of the plug-in than it goes in,
            as the plug-in plays it now (its room selected and loaded): 2.25 s at -20 dBFS,
            measured after the first second (the fade to the room and the reverberation's
            build-up: the hall's is 25 dB down by then); independent noise on both inputs, or the
            same noise on both. */
        static double pinkNoiseGainThroughPlugin (PluginPlayback& playback, bool sameNoise);

    private:
        FactoryAnalysis() = delete;
    };
}
