#pragma once

#include "plugin/OrbisonicAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/OrbisonicDCLoaderTestAccess.h"
#include "tests/plugin/SpatialWrapperTestSupport.h"
#include "tools/fixtures/ImpulseResponseWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

/** What the audio path's tests share: signals and their checks, a processor harness that plays
    them block by block, and a content library with two rooms installed in a scratch folder. */
namespace audioPathTests
{
    using Buffer = juce::AudioBuffer<float>;

    constexpr int otherMode = 0;
    constexpr int emulationMode = ProcessorAudioPath::headphoneEmulationRenderMode;
    constexpr int roomMode = ProcessorAudioPath::roomRenderMode;

    const std::vector<double> supportedRates { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

    /** Block sizes that a host might send one after the other, at most 4096. */
    const std::vector<int> varyingBlocks { 1, 17, 64, 3, 512, 100, 4096, 2, 255, 1000, 5 };

    struct BlockPattern
    {
        const char* name;
        std::vector<int> sizes;

        int maximum() const { return *std::max_element (sizes.begin(), sizes.end()); }
    };

    const std::vector<BlockPattern> blockPatterns {
        { "1", { 1 } }, { "17", { 17 } }, { "64", { 64 } }, { "512", { 512 } }, { "4096", { 4096 } }, { "varying", varyingBlocks },
    };

    inline Buffer makeNoise (int numSamples, float level, unsigned seed)
    {
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> distribution (-level, level);
        Buffer noise (2, numSamples);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                noise.setSample (c, i, distribution (generator));

        return noise;
    }

    /** The first sample at or after `from` that is NaN, infinite or denormal, or -1. */
    inline int findUnclean (const Buffer& buffer, int from = 0)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = from; i < buffer.getNumSamples(); ++i)
            {
                const auto x = buffer.getSample (c, i);
                if (! std::isfinite (x) || (x != 0.0f && std::abs (x) < std::numeric_limits<float>::min()))
                    return i;
            }

        return -1;
    }

    /** A processor prepared as a host prepares it, driven block by block. */
    struct Harness
    {
        Harness (double rate, int maximumBlock, bool stereo, OrbisonicDCLoader* library, bool prepareNow = true)
        {
            // As in the product, the room renderer knows its content library before it is prepared.
            processor.getAudioPath().getSpatialWrapper().setContentLoader (library);

            if (! stereo)
            {
                juce::AudioProcessor::BusesLayout mono;
                mono.inputBuses.add (juce::AudioChannelSet::mono());
                mono.outputBuses.add (juce::AudioChannelSet::mono());
                processor.setBusesLayout (mono);
            }

            if (! prepareNow)
                return;

            // The first blocks wait for nothing: the preparation's load has ended before them.
            processor.prepareToPlay (rate, maximumBlock);
            waitForRoomData();
        }

        void setParameter (const juce::String& identifier, float normalised)
        {
            processor.parameters.getParameter (identifier)->setValueNotifyingHost (normalised);
        }

        void setPrivateParameter (const juce::String& identifier, float normalised)
        {
            processor.hiddenProcessor.privateParameters.getParameter (identifier)->setValueNotifyingHost (normalised);
        }

        void setVolumeDb (float decibels)
        {
            auto* volume = processor.parameters.getParameter ("Volume");
            volume->setValueNotifyingHost (volume->convertTo0to1 (decibels));
        }

        /** Processes the signal in place, in blocks whose sizes cycle through the list. */
        void run (Buffer& signal, const std::vector<int>& blockSizes, int from = 0, int to = -1)
        {
            play (signal, blockSizes, from, to, false);
        }

        /** As run, with the host's bypass on (processBlockBypassed). */
        void runBypassed (Buffer& signal, const std::vector<int>& blockSizes, int from = 0, int to = -1)
        {
            play (signal, blockSizes, from, to, true);
        }

        void play (Buffer& signal, const std::vector<int>& blockSizes, int from, int to, bool bypassed)
        {
            const auto end = to < 0 ? signal.getNumSamples() : to;
            size_t next = 0;

            for (int start = from; start < end;)
            {
                const auto size = std::min (blockSizes[next++ % blockSizes.size()], end - start);
                Buffer block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, size);

                if (bypassed)
                    processor.processBlockBypassed (block, midi);
                else
                    processor.processBlock (block, midi);

                start += size;
            }
        }

        /** Waits for the room renderer's load (a request, or the preparation's reload). */
        void waitForRoomData()
        {
            SpatialWrapperTestAccess::waitForLoader (processor.getAudioPath().getSpatialWrapper());
        }

        /** Runs silence long enough for every fade to end: a mode change (0.2 s), after which the
            new mode's engine may still change its filter (0.2 s), and the on/off mix (0.05 s). */
        void settle (const std::vector<int>& blockSizes, double seconds = 0.5)
        {
            waitForRoomData();
            Buffer silence (processor.getTotalNumOutputChannels(), (int) (sampleRate() * seconds));
            silence.clear();
            run (silence, blockSizes);
        }

        double sampleRate() const { return rate; }

        OrbisonicAudioProcessor processor;
        juce::MidiBuffer midi;
        double rate = 0.0;
    };

    inline std::unique_ptr<Harness> makeHarness (double rate, int maximumBlock, bool stereo = true, OrbisonicDCLoader* library = nullptr)
    {
        auto harness = std::make_unique<Harness> (rate, maximumBlock, stereo, library);
        harness->rate = rate;
        return harness;
    }

    /** What the selection of a headphone emulation asks of the audio path: its mode, then its trim. */
    inline void selectEmulation (OrbisonicAudioProcessor& processor)
    {
        processor.getAudioPath().setRequestedRenderMode (emulationMode);
        processor.getAudioPath().setOutputTrimDb (ProcessorAudioPath::headphoneEmulationTrimDb);
    }

    /** Sends impulses at every phase of the oversampler into a settled processor and checks that
        each output peak lies exactly the reported latency later. */
    inline void expectImpulsesDelayedByTheLatency (Harness& harness, const std::vector<int>& blockSizes,
                                                   const std::vector<int>& channelDelays = { 0, 0 })   // beyond the latency, per channel
    {
        const auto latency = harness.processor.getAudioPath().getReportedLatency();
        ASSERT_EQ (harness.processor.getLatencySamples(), latency);

        harness.settle (blockSizes);

        const int spacing = latency + 1024;
        const int channels = harness.processor.getTotalNumOutputChannels();
        Buffer signal (channels, 4 * spacing + 8);
        signal.clear();

        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < channels; ++c)
                signal.setSample (c, k * spacing + k, c == 0 ? 0.25f : -0.125f);

        harness.run (signal, blockSizes);
        ASSERT_EQ (findUnclean (signal), -1);

        for (int k = 0; k < 4; ++k)
        {
            const auto position = k * spacing + k;

            for (int c = 0; c < channels; ++c)
            {
                const auto* samples = signal.getReadPointer (c) + position;
                const auto peak = std::max_element (samples, samples + spacing, [] (float a, float b) { return std::abs (a) < std::abs (b); });

                EXPECT_GT (std::abs (*peak), 0.01f) << "channel " << c << ", impulse " << k;
                EXPECT_EQ (peak - samples, latency + channelDelays[(size_t) c]) << "channel " << c << ", impulse " << k;
            }
        }
    }

    //==============================================================================
    constexpr float dcLevel = 0.1f;

    inline Buffer makeDc (int channels, int numSamples, float level = dcLevel)
    {
        Buffer dc (channels, numSamples);

        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (dc.getWritePointer (c), level, numSamples);

        return dc;
    }

    /** The largest difference between neighbouring samples of channel 0 in [from, to). */
    inline float largestStep (const Buffer& signal, int from, int to)
    {
        float largest = 0.0f;

        for (int t = std::max (1, from); t < to; ++t)
            largest = std::max (largest, std::abs (signal.getSample (0, t) - signal.getSample (0, t - 1)));

        return largest;
    }

    // Steady output of a DC input through the gain structure: +12 dB before the engine, the
    // compensation's 0.562 without a compensation, and the output trim.
    const float preEngine = juce::Decibels::decibelsToGain (12.0f);
    const float otherModeLevel = dcLevel * preEngine * 0.5012f * 0.562f * juce::Decibels::decibelsToGain (-1.0f);
    const float emulationLevel = dcLevel * preEngine * 0.562f * juce::Decibels::decibelsToGain (-2.0f);

    //==============================================================================
    /** A one-channel filter of the fixtures' decaying taps, for an emulation or a compensation. */
    inline std::shared_ptr<const Buffer> makeDecayingFilter (int length, uint32_t seed)
    {
        const auto taps = fixtures::ImpulseResponseWriter::makeResponse (1, length, seed)[0];
        auto filter = std::make_shared<Buffer> (1, (int) taps.size());
        filter->copyFrom (0, 0, taps.data(), (int) taps.size());
        return filter;
    }

    /** Installs a headphone compensation whose filter serves both rates. */
    inline void storeCompensation (OrbisonicDCLoader& library, juce::int64 id, std::shared_ptr<const Buffer> filter)
    {
        LoadedHeadphoneCompensation compensation;
        compensation.description.ID = id;
        compensation.filter44100 = filter;
        compensation.filter48000 = std::move (filter);
        OrbisonicDCLoaderTestAccess::storeCompensation (library, std::move (compensation));
    }

    //==============================================================================
    constexpr juce::int64 roomA = 11, roomB = 12, systemA = 21, systemB = 22, profileId = 31;

    /** Two rooms whose whole answer is one tap on the left input (gain 1 in room A, 0.5 in room B),
        through a profile whose W filters are a unit tap for the left ear and -0.5 five samples
        later for the right: the left ear hears the left input exactly one frame late. */
    struct RoomContent
    {
        spatialWrapperTests::InstalledContent content;

        RoomContent()
        {
            content.addRoom (roomA, systemA, spatialWrapperTests::singleTapRoom (1.0f, 0.0f));
            content.addRoom (roomB, systemB, spatialWrapperTests::singleTapRoom (0.5f, 0.0f));
            content.addProfile (profileId, 5, true);
        }

        /** A processor whose room renderer takes its rooms from this content. */
        std::unique_ptr<Harness> makeHarness (double rate, int maximumBlock)
        {
            return audioPathTests::makeHarness (rate, maximumBlock, true, &content.library);
        }

        void select (Harness& harness, juce::int64 room, juce::int64 system, bool realTime, int order)
        {
            auto& wrapper = harness.processor.getAudioPath().getSpatialWrapper();
            wrapper.setHeadTrackingEnabled (realTime);
            wrapper.setAmbisonicOrder (order);
            wrapper.setRenderTarget (room, profileId, system);
            harness.processor.getAudioPath().setRequestedRenderMode (roomMode);
            harness.processor.getAudioPath().setOutputTrimDb (ProcessorAudioPath::defaultTrimDb);
            harness.waitForRoomData();
        }
    };

    /** Where the fixture's ears peak beyond the latency: the right ear's tap lies 5 processing-rate
        samples later. */
    inline std::vector<int> earDelays (const Harness& harness)
    {
        const auto factor = (int) std::lround (harness.sampleRate() / harness.processor.getAudioPath().getProcessingRate());
        return { 0, 5 * factor };
    }
}
