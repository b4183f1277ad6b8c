/*
 * Exercises the processor's audio path from host preparation to output: the processing rate,
 * oversampler and latency chosen for each host rate, impulse timing in every mode and block
 * pattern, the bypass paths, fades on mode, on/off, volume and room changes, and behaviour under
 * hostile input, allocation checks and concurrent parameter changes. A Harness owns one processor,
 * can attach a content library before the first prepareToPlay, and drives processBlock over
 * in-place views of one long buffer with cycling block sizes; settle feeds silence until pending
 * fades have ended. Free helpers build seeded noise or DC, find non-finite or denormal samples and
 * measure the largest sample-to-sample step. The room tests add a RoomContent fixture whose rooms
 * answer with a single tap, so peak positions and steady levels can be predicted exactly.
 */
#include "plugin/OrbisonicAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/OrbisonicDCLoaderTestAccess.h"
#include "tests/plugin/SpatialWrapperTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

namespace
{
    using Buffer = juce::AudioBuffer<float>;

    // The mode that is neither headphone emulation nor room; the gain test expects it to run the
    // -6 dB pass-through engine gain with the ordinary -1 dB trim.
    constexpr int otherMode = 0;
    constexpr int emulationMode = ProcessorAudioPath::headphoneEmulationRenderMode;
    constexpr int roomMode = ProcessorAudioPath::roomRenderMode;

    // Every supported host rate; the preparation test shows each one maps to a 44100 or 48000 Hz
    // processing rate with zero, one or two oversampler stages.
    const std::vector<double> supportedRates { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

    /** Block sizes that a host might send one after the other, at most 4096. */
    const std::vector<int> varyingBlocks { 1, 17, 64, 3, 512, 100, 4096, 2, 255, 1000, 5 };

    // A named list of block sizes that Harness::run cycles through; the name appears only in trace
    // messages.
    struct BlockPattern
    {
        // Label printed by SCOPED_TRACE so a failing combination can be identified.
        const char* name;
        // Sizes are reused from the start on every run call; they must be non-empty.
        std::vector<int> sizes;

        // The largest size, passed as the prepared maximum block so that no block of the pattern
        // exceeds what the processor was prepared for; for the varying pattern this is 4096.
        // Assumes sizes is not empty.
        int maximum() const { return *std::max_element (sizes.begin(), sizes.end()); }
    };

    // The order matters: the room latency test picks entries 1 ("17") and 5 ("varying") by index.
    const std::vector<BlockPattern> blockPatterns {
        { "1", { 1 } }, { "17", { 17 } }, { "64", { 64 } }, { "512", { 512 } }, { "4096", { 4096 } }, { "varying", varyingBlocks },
    };

    // Stereo white noise, uniform in [-level, level], fully determined by the seed so that two
    // calls with the same arguments give identical buffers, which the comparison tests rely on.
    Buffer makeNoise (int numSamples, float level, unsigned seed)
    {
        // One generator feeds both channels in turn, so channel 1 continues channel 0's sequence;
        // with the same seed but a different length, channel 0 starts identically while channel 1
        // does not.
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> distribution (-level, level);
        Buffer noise (2, numSamples);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                noise.setSample (c, i, distribution (generator));

        // Always two channels, regardless of the harness's layout.
        return noise;
    }

    /** The first sample at or after `from` that is NaN, infinite or denormal, or -1. */
    int findUnclean (const Buffer& buffer, int from = 0)
    {
        // Scans channel by channel and returns the sample index only, not the channel, of the
        // first offending sample found.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = from; i < buffer.getNumSamples(); ++i)
            {
                // Read once so the finite and denormal checks see the same value.
                const auto x = buffer.getSample (c, i);
                // A denormal is a non-zero value smaller in magnitude than float's smallest normal
                // (about 1.18e-38); exact zeros, including -0.0, count as clean.
                if (! std::isfinite (x) || (x != 0.0f && std::abs (x) < std::numeric_limits<float>::min()))
                    return i;
            }

        // -1 means every channel is finite and free of denormals from `from` onward.
        return -1;
    }

    /** A processor prepared as a host prepares it, driven block by block. */
    struct Harness
    {
        // The constructor never sets rate; makeHarness does that afterwards, and the offline test
        // sets it by hand, so sampleRate() is 0 until then and settle would run no samples.
        Harness (double rate, int maximumBlock, bool stereo, OrbisonicDCLoader* library, bool prepareNow = true)
        {
            // As in the product, the room renderer knows its content library before it is prepared.
            processor.getAudioPath().getSpatialWrapper().setContentLoader (library);

            // The mono layout is set before preparing so prepareToPlay sees one input and one
            // output channel; the mono test asserts the single input channel.
            if (! stereo)
            {
                // Both the input and the output bus are mono, so every buffer built from
                // getTotalNumOutputChannels has one channel.
                juce::AudioProcessor::BusesLayout mono;
                mono.inputBuses.add (juce::AudioChannelSet::mono());
                mono.outputBuses.add (juce::AudioChannelSet::mono());
                processor.setBusesLayout (mono);
            }

            // With prepareNow false the caller can choose the room and mode before the first
            // preparation, as the offline tests do, and must call prepareToPlay itself.
            if (! prepareNow)
                return;

            // The first blocks wait for nothing: the preparation's load has ended before them.
            processor.prepareToPlay (rate, maximumBlock);
            waitForRoomData();
        }

        // Sets a public parameter by its normalised 0..1 value and notifies as a host would; the
        // tests use "PluginState" with 0 for off and 1 for on.
        void setParameter (const juce::String& identifier, float normalised)
        {
            processor.parameters.getParameter (identifier)->setValueNotifyingHost (normalised);
        }

        // Same as setParameter but for the hidden processor's private parameters, which the tests
        // use as 0/1 switches ("SafeHeadroom", "AutoBypassRender").
        void setPrivateParameter (const juce::String& identifier, float normalised)
        {
            processor.hiddenProcessor.privateParameters.getParameter (identifier)->setValueNotifyingHost (normalised);
        }

        // Converts decibels through the parameter's own range so the normalised value follows its
        // mapping, whatever its skew.
        void setVolumeDb (float decibels)
        {
            auto* volume = processor.parameters.getParameter ("Volume");
            // The glide test shows a volume change reaches the output only after the latency and
            // then glides over 50 ms.
            volume->setValueNotifyingHost (volume->convertTo0to1 (decibels));
        }

        /** Processes the signal in place, in blocks whose sizes cycle through the list. */
        void run (Buffer& signal, const std::vector<int>& blockSizes, int from = 0, int to = -1)
        {
            // A negative `to` means up to the end of the signal, so run (signal, sizes) processes
            // everything.
            const auto end = to < 0 ? signal.getNumSamples() : to;
            // The block counter restarts at each call, so every run begins again with the first
            // size of the list.
            size_t next = 0;

            for (int start = from; start < end;)
            {
                // The last block is cut to fit: 100 samples with the varying pattern become blocks
                // of 1, 17, 64, 3 and then 15 (512 cut to what remains).
                const auto size = std::min (blockSizes[next++ % blockSizes.size()], end - start);
                // The block refers to the signal's own channel memory at offset start, without
                // copying, so the processor's in-place output lands in the caller's buffer.
                Buffer block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, size);
                // The MIDI buffer stays empty throughout; the audio path is driven by audio only.
                processor.processBlock (block, midi);
                start += size;
            }
        }

        /** Waits for the room renderer's load (a request, or the preparation's reload). */
        void waitForRoomData()
        {
            // Blocks until the spatial wrapper's loader has finished, through the test access, so
            // that the following blocks render with the loaded room.
            SpatialWrapperTestAccess::waitForLoader (processor.getAudioPath().getSpatialWrapper());
        }

        /** Runs silence long enough for every fade to end: a mode change (0.2 s), after which the
            new mode's engine may still change its filter (0.2 s), and the on/off mix (0.05 s). */
        void settle (const std::vector<int>& blockSizes, double seconds = 0.5)
        {
            // Waiting first keeps a load that ends mid-run from starting a new fade after the
            // silence.
            waitForRoomData();
            // The channel count follows the output layout, so mono harnesses get one channel; at
            // 48000 Hz the default 0.5 s is 24000 samples.
            Buffer silence (processor.getTotalNumOutputChannels(), (int) (sampleRate() * seconds));
            silence.clear();
            run (silence, blockSizes);
        }

        // Host rate as set by makeHarness (or by hand); 0 until then.
        double sampleRate() const { return rate; }

        // Declared before midi and rate; each harness owns a complete processor, so tests never
        // share state.
        OrbisonicAudioProcessor processor;
        // Reused for every block; never filled.
        juce::MidiBuffer midi;
        // Host rate, left 0 by the constructor.
        double rate = 0.0;
    };

    // Builds and prepares a harness and then records the host rate so settle and earDelays can use
    // it; the library, if any, is attached before preparing.
    std::unique_ptr<Harness> makeHarness (double rate, int maximumBlock, bool stereo = true, OrbisonicDCLoader* library = nullptr)
    {
        auto harness = std::make_unique<Harness> (rate, maximumBlock, stereo, library);
        // Set after construction because the constructor has no place that stores it.
        harness->rate = rate;
        return harness;
    }

    /** What the selection of a headphone emulation asks of the audio path: its mode, then its trim. */
    void selectEmulation (OrbisonicAudioProcessor& processor)
    {
        processor.getAudioPath().setRequestedRenderMode (emulationMode);
        processor.getAudioPath().setOutputTrimDb (ProcessorAudioPath::headphoneEmulationTrimDb);
    }

    /** Sends impulses at every phase of the oversampler into a settled processor and checks that
        each output peak lies exactly the reported latency later. */
    void expectImpulsesDelayedByTheLatency (Harness& harness, const std::vector<int>& blockSizes,
                                            const std::vector<int>& channelDelays = { 0, 0 })   // beyond the latency, per channel
    {
        // The path's own figure, checked against what the host is told so that timing compensation
        // in a host would line up with the measured delay.
        const auto latency = harness.processor.getAudioPath().getReportedLatency();
        ASSERT_EQ (harness.processor.getLatencySamples(), latency);

        // Settling lets earlier mode requests finish their fades, otherwise the impulses could be
        // scaled down by a fade in progress.
        harness.settle (blockSizes);

        // Each impulse gets a window of latency plus 1024 samples: at 48000 Hz that is 192 + 1024
        // = 1216 samples.
        const int spacing = latency + 1024;
        const int channels = harness.processor.getTotalNumOutputChannels();
        // Four windows plus spare room: the impulses sit at k * spacing + k, so the last window
        // ends at 4 * spacing + 3, inside the buffer.
        Buffer signal (channels, 4 * spacing + 8);
        signal.clear();

        // Each impulse is one sample later within its window than the one before, so successive
        // impulses meet the oversampler and the engine partitions at different offsets.
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < channels; ++c)
                signal.setSample (c, k * spacing + k, c == 0 ? 0.25f : -0.125f);

        harness.run (signal, blockSizes);
        // Checked before the peak search so a NaN, which max_element's comparison cannot order,
        // fails here rather than producing a misleading position.
        ASSERT_EQ (findUnclean (signal), -1);

        for (int k = 0; k < 4; ++k)
        {
            const auto position = k * spacing + k;

            for (int c = 0; c < channels; ++c)
            {
                const auto* samples = signal.getReadPointer (c) + position;
                // max_element returns the first of equal maxima, so a smeared response that holds
                // its peak still reports where it starts.
                const auto peak = std::max_element (samples, samples + spacing, [] (float a, float b) { return std::abs (a) < std::abs (b); });

                // The 0.01 floor proves a response actually came through and the search did not
                // simply land on noise-level rounding.
                EXPECT_GT (std::abs (*peak), 0.01f) << "channel " << c << ", impulse " << k;
                // Peak offset within the window must equal the latency plus this channel's extra
                // delay, which room tests set to the right ear's tap offset.
                EXPECT_EQ (peak - samples, latency + channelDelays[(size_t) c]) << "channel " << c << ", impulse " << k;
            }
        }
    }
}

//==============================================================================
TEST (AudioPathPreparationTest, ChoosesTheProcessingRateOversamplerAndLatencyForEachHostRate)
{
    // One row per host rate with the expected processing rate, oversampler stage count and
    // reported latency.
    struct Case { double rate; int processingRate; size_t stages; int latency; };
    // Each oversampler stage halves the rate: at 96000 Hz one stage gives 48000 Hz and a latency
    // of 2 * 192 + 62 + 1 = 447; at 192000 Hz two stages give 4 * 192 + 152 + 3 = 923.
    const std::vector<Case> cases {
        { 44100.0, 44100, 0, 192 },
        { 48000.0, 48000, 0, 192 },
        { 88200.0, 44100, 1, 2 * 192 + 62 + 1 },
        { 96000.0, 48000, 1, 2 * 192 + 62 + 1 },
        { 176400.0, 44100, 2, 4 * 192 + 152 + 3 },
        { 192000.0, 48000, 2, 4 * 192 + 152 + 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        OrbisonicAudioProcessor processor;
        // A fresh processor per rate so no kept oversampler from an earlier row affects the
        // result.
        processor.prepareToPlay (c.rate, 512);

        EXPECT_FALSE (processor.getAudioPath().isRateUnsupported());
        EXPECT_EQ (processor.getAudioPath().getProcessingRate(), c.processingRate);
        EXPECT_EQ (processor.getAudioPath().isOversamplingActive(), c.stages > 0);
        // A null oversampler counts as zero stages, matching the rows for 44100 and 48000 Hz.
        EXPECT_EQ (processor.getAudioPath().getOversampler() == nullptr ? 0 : processor.getAudioPath().getOversampler()->getNumStages(), c.stages);
        EXPECT_EQ (processor.getAudioPath().getReportedLatency(), c.latency);
        // The latency reported to the host must equal the path's figure for every rate.
        EXPECT_EQ (processor.getLatencySamples(), c.latency);
    }
}

// Rates outside the table are refused: a fresh processor has no processing rate or oversampler,
// and a used one keeps its last set-up inactive.
TEST (AudioPathPreparationTest, UnsupportedRatesReportNoLatencyAndKeepTheLastSetUp)
{
    // Both below and above the supported range, and 100000, which lies between supported rates.
    for (const double rate : { 22050.0, 32000.0, 100000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        OrbisonicAudioProcessor fresh;
        fresh.prepareToPlay (rate, 512);

        EXPECT_TRUE (fresh.getAudioPath().isRateUnsupported());
        EXPECT_EQ (fresh.getAudioPath().getProcessingRate(), 0);
        EXPECT_EQ (fresh.getAudioPath().getOversampler(), nullptr);
        // An unsupported rate reports zero latency, since the bypass tests show its audio passes
        // through untouched.
        EXPECT_EQ (fresh.getLatencySamples(), 0);

        // First prepared at 96000 Hz so there is an oversampler to keep.
        OrbisonicAudioProcessor used;
        used.prepareToPlay (96000.0, 512);
        const auto* oversampler = used.getAudioPath().getOversampler();
        used.prepareToPlay (rate, 512);

        EXPECT_TRUE (used.getAudioPath().isRateUnsupported());
        EXPECT_FALSE (used.getAudioPath().isOversamplingActive());
        // The processing rate from the 96000 Hz preparation is still reported even though the rate
        // is now refused.
        EXPECT_EQ (used.getAudioPath().getProcessingRate(), 48000);
        EXPECT_EQ (used.getAudioPath().getOversampler(), oversampler);
        EXPECT_EQ (used.getLatencySamples(), 0);

        // Back at the supported rate, the kept oversampler still fits.
        used.prepareToPlay (96000.0, 512);
        EXPECT_EQ (used.getAudioPath().getOversampler(), oversampler);
        // 447 is the 96000 Hz latency from the table, so the kept oversampler is not merely reused
        // but fully restored.
        EXPECT_EQ (used.getLatencySamples(), 447);
    }
}

// Rebuilding happens only when needed: the oversampler is kept for the same processing rate and
// stage count and any block no larger than it was built for.
TEST (AudioPathPreparationTest, OversamplerIsKeptWhileItFitsAndRebuiltOtherwise)
{
    OrbisonicAudioProcessor processor;
    processor.prepareToPlay (96000.0, 512);
    const auto* first = processor.getAudioPath().getOversampler();

    // 256 is smaller than 512, so the existing object is reused.
    processor.prepareToPlay (96000.0, 256);
    EXPECT_EQ (processor.getAudioPath().getOversampler(), first) << "a smaller block fits";

    processor.prepareToPlay (96000.0, 512);
    // Returning to 512 still reuses it, so the capacity kept is the 512 it was built for, not the
    // 256 of the last preparation.
    EXPECT_EQ (processor.getAudioPath().getOversampler(), first);

    processor.prepareToPlay (96000.0, 1024);
    const auto* larger = processor.getAudioPath().getOversampler();
    // 1024 exceeds the 512 it was built for, so a new one is made.
    EXPECT_NE (larger, first) << "a larger block than it was set up for";

    processor.prepareToPlay (88200.0, 1024);
    const auto* otherRate = processor.getAudioPath().getOversampler();
    // Same stage count and block size, but 88200 Hz processes at 44100 rather than 48000.
    EXPECT_NE (otherRate, larger) << "another processing rate";

    processor.prepareToPlay (176400.0, 1024);
    EXPECT_NE (processor.getAudioPath().getOversampler(), otherRate) << "another stage count";
    // The stage count is compared as an unsigned value because getNumStages returns a size type.
    EXPECT_EQ (processor.getAudioPath().getOversampler()->getNumStages(), 2u);

    processor.prepareToPlay (48000.0, 1024);
    EXPECT_EQ (processor.getAudioPath().getOversampler(), nullptr);
    // At 48000 Hz there is no oversampling at all, leaving only the engine's 192 samples of
    // latency.
    EXPECT_EQ (processor.getLatencySamples(), 192);
}

// Work buffers start at 4096 samples before any preparation and are only ever enlarged.
TEST (AudioPathPreparationTest, WorkBuffersOnlyGrow)
{
    OrbisonicAudioProcessor processor;
    EXPECT_EQ (processor.getAudioPath().getWorkBufferCapacity(), 4096);

    processor.prepareToPlay (48000.0, 8192);
    // A maximum block of 8192 enlarges them to fit.
    EXPECT_EQ (processor.getAudioPath().getWorkBufferCapacity(), 8192);

    processor.prepareToPlay (48000.0, 256);
    // A later, smaller preparation keeps 8192 rather than shrinking.
    EXPECT_EQ (processor.getAudioPath().getWorkBufferCapacity(), 8192);
}

TEST (AudioPathPreparationTest, EveryPreparationStartsTheSameStreamWhateverWasPlayedBefore)
{
    // The preparation runs silence through the whole path to warm it, then returns every stage
    // to silence: after a loud stream (ended anywhere in the oversampler's remainder and the
    // engines' partitions) the same input gives the same output, sample for sample.
    struct Case { double rate; int block; int mode; };
    // Odd block sizes (17, 33, 7) and the higher rates put the end of the loud stream at varying
    // offsets within blocks and oversampler phases.
    const Case cases[] = { { 48000.0, 64, otherMode }, { 96000.0, 17, emulationMode }, { 192000.0, 33, otherMode },
                           { 176400.0, 100, emulationMode }, { 192000.0, 7, roomMode } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, blocks of " << c.block << ", mode " << c.mode);
        auto harness = makeHarness (c.rate, c.block);
        harness->processor.getAudioPath().setRequestedRenderMode (c.mode);
        // Settled first so the mode fade has ended before either stream.
        harness->settle ({ c.block });

        // A quarter second of input at the case's rate, for example 12000 samples at 48000 Hz.
        const auto input = makeNoise ((int) (c.rate / 4), 0.5f, 11);
        std::vector<Buffer> outputs;
        for (int stream = 0; stream < 2; ++stream)
        {
            // Streams of 1000 and 1333 samples end at different points, so any state left behind
            // would differ between the two passes.
            auto loud = makeNoise (1000 + 333 * stream, 1.0f, 12);
            harness->run (loud, { c.block });

            // Re-prepared at the same rate and block size, which must clear everything the loud
            // stream left.
            harness->processor.prepareToPlay (c.rate, c.block);
            // Each pass starts from a fresh copy of the same input.
            auto signal = input;
            harness->run (signal, { c.block });
            ASSERT_EQ (findUnclean (signal), -1);
            outputs.push_back (signal);
        }

        // Exact float equality, not a tolerance: the two outputs must be bit for bit the same.
        for (int ch = 0; ch < 2; ++ch)
            for (int t = 0; t < input.getNumSamples(); ++t)
                ASSERT_EQ (outputs[0].getSample (ch, t), outputs[1].getSample (ch, t)) << "channel " << ch << ", sample " << t;
    }
}

//==============================================================================
TEST (AudioPathLatencyTest, ImpulseArrivesAfterExactlyTheReportedLatencyInEveryModeRateAndBlockSize)
{
    // The room renderer has no content library here: the prerendered convolver stays empty and
    // the real-time renderer holds no data, and both pass their input through.
    struct Mode { int mode; bool realTime; };

    // 6 rates by 6 block patterns by 4 modes gives 144 freshly prepared harnesses.
    for (const auto rate : supportedRates)
        for (const auto& pattern : blockPatterns)
            for (const auto mode : { Mode { otherMode, false }, Mode { emulationMode, false }, Mode { roomMode, false }, Mode { roomMode, true } })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, blocks " << pattern.name << ", mode " << mode.mode << (mode.realTime ? " real time" : ""));
                // Prepared with the pattern's largest block, so every block lies within the
                // prepared maximum.
                auto harness = makeHarness (rate, pattern.maximum());
                // Head tracking chooses the real-time room renderer; it is set before the mode
                // request so the request applies to that renderer.
                harness->processor.getAudioPath().getSpatialWrapper().setHeadTrackingEnabled (mode.realTime);
                harness->processor.getAudioPath().setRequestedRenderMode (mode.mode);
                expectImpulsesDelayedByTheLatency (*harness, pattern.sizes);
            }
}

// With "PluginState" at 0 the output is the dry input delayed by the latency and scaled by the
// volume only, at every rate and block pattern.
TEST (AudioPathLatencyTest, SwitchedOffOutputIsTheVolumeScaledInputDelayedByTheLatency)
{
    for (const auto rate : supportedRates)
        for (const auto& pattern : blockPatterns)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, blocks " << pattern.name);
            auto harness = makeHarness (rate, pattern.maximum());
            // Switched off before settling so the on/off mix has ended by the time the measured
            // noise starts.
            harness->setParameter ("PluginState", 0.0f);
            harness->setVolumeDb (-6.0f);
            // Silence clears the delay line, so whatever comes out before the latency is not
            // checked.
            harness->settle (pattern.sizes);

            const auto latency = harness->processor.getLatencySamples();
            // Long enough that 3000 samples are compared after the latency has passed.
            const auto input = makeNoise (latency + 3000, 0.5f, 7);
            auto signal = input;
            harness->run (signal, pattern.sizes);

            // About 0.501 for -6 dB.
            const auto gain = juce::Decibels::decibelsToGain (-6.0f);

            // From the latency on, each output sample must be the input sample latency earlier,
            // times the gain, within 1e-6.
            for (int c = 0; c < 2; ++c)
                for (int t = latency; t < signal.getNumSamples(); ++t)
                    ASSERT_NEAR (signal.getSample (c, t), gain * input.getSample (c, t - latency), 1.0e-6f) << "channel " << c << ", sample " << t;
        }
}

// A mono harness must keep the same latency in emulation mode, with its single input feeding both
// engine inputs.
TEST (AudioPathLatencyTest, MonoInputFeedsBothEngineInputsAndKeepsTheLatency)
{
    for (const auto rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // The harness's buffers then have one channel, so the impulse check only inspects channel
        // 0.
        auto harness = makeHarness (rate, 64, false);
        ASSERT_EQ (harness->processor.getTotalNumInputChannels(), 1);
        harness->processor.getAudioPath().setRequestedRenderMode (emulationMode);
        // expectImpulsesDelayedByTheLatency sizes its signal from the output channel count, so one
        // channel here.
        expectImpulsesDelayedByTheLatency (*harness, { 64 });
    }
}

//==============================================================================
TEST (AudioPathBypassTest, UnsupportedRatesPassTheInputThroughBitExactly)
{
    // At refused rates both processBlock and processBlockBypassed must leave every bit of the
    // input unchanged.
    for (const double rate : { 22050.0, 32000.0, 100000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        auto harness = makeHarness (rate, 256);
        auto input = makeNoise (1000, 1.0f, 3);
        // A denormal and a negative zero: memcmp compares bits, so any flush of the denormal or
        // -0.0 turned into +0.0 would show.
        input.setSample (0, 10, std::numeric_limits<float>::denorm_min());
        input.setSample (1, 20, -0.0f);
        auto signal = input;

        // Both paths run over the same buffer in turn; each must leave it unchanged.
        harness->run (signal, { 256 });
        harness->processor.processBlockBypassed (signal, harness->midi);

        // Bitwise comparison over all 1000 samples of each channel.
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (signal.getReadPointer (c), input.getReadPointer (c), sizeof (float) * 1000), 0);

        // The meters must not move either, because nothing is processed at a refused rate.
        EXPECT_EQ (harness->processor.getAudioPath().inputMeter.peakLeft.load(), 0.0f);
        EXPECT_EQ (harness->processor.getAudioPath().outputMeter.peakLeft.load(), 0.0f);
    }
}

// Offline auto bypass and the host's bypass both give the untouched input delayed by the latency,
// ignoring the -12 dB volume.
TEST (AudioPathBypassTest, OfflineAutoBypassAndHostBypassDelayTheUntouchedInputByTheLatency)
{
    for (const auto rate : { 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);

        auto offline = makeHarness (rate, 512);
        // Offline is set before the second preparation so that preparation sees non-real-time
        // operation and turns on auto bypass.
        offline->processor.setNonRealtime (true);
        // Volume at -12 dB makes it visible if either bypass path applied the volume stage.
        offline->setVolumeDb (-12.0f);
        offline->processor.prepareToPlay (rate, 512);
        ASSERT_TRUE (offline->processor.getAudioPath().isOfflineAutoBypassActive());

        auto host = makeHarness (rate, 512);
        // Same -12 dB volume on the host harness, which remains in real time.
        host->setVolumeDb (-12.0f);

        // Processing first: the host's bypass continues the delayed input that processBlock left,
        // so that switching to it keeps the timing without a gap.
        const Buffer warmUpInput = makeNoise (3000, 0.5f, 1);
        auto warmUp = warmUpInput;
        // 3000 samples of processing leave the delay line holding the end of the warm-up input.
        host->run (warmUp, { 512 });

        // Both harnesses run at the same rate and block size, so the offline latency also applies
        // to the host harness.
        const auto latency = offline->processor.getLatencySamples();
        const auto input = makeNoise (latency + 2000, 0.5f, 11);
        auto offlineSignal = input;
        auto hostSignal = input;

        // Offline blocks of 100 differ from the prepared 512 to show block size does not matter.
        offline->run (offlineSignal, { 100 });

        // The host's bypass is called directly with blocks of 100, as a host would when bypass is
        // engaged.
        for (int start = 0; start < hostSignal.getNumSamples(); start += 100)
        {
            // The last block is shortened to what remains of the signal.
            Buffer block (hostSignal.getArrayOfWritePointers(), 2, start, std::min (100, hostSignal.getNumSamples() - start));
            host->processor.processBlockBypassed (block, host->midi);
        }

        // Both outputs are checked by exact equality against the same expectation.
        for (const auto* signal : { &offlineSignal, &hostSignal })
            for (int c = 0; c < 2; ++c)
                for (int t = 0; t < signal->getNumSamples(); ++t)
                {
                    // Before the latency has passed: silence offline, the warm-up's delayed end for the host.
                    const auto expected = t >= latency ? input.getSample (c, t - latency)
                                        : signal == &offlineSignal ? 0.0f
                                                                   : warmUpInput.getSample (c, warmUpInput.getNumSamples() - latency + t);
                    // For the host at 48000 Hz (latency 192), t = 0 must equal warm-up input
                    // sample 3000 - 192 = 2808, and t = 191 its last sample.
                    ASSERT_EQ (signal->getSample (c, t), expected)
                        << (signal == &offlineSignal ? "offline" : "host") << " bypass, channel " << c << ", sample " << t;
                }
    }
}

// With "AutoBypassRender" at 0 offline rendering processes normally; turning it back on takes
// effect at the next block.
TEST (AudioPathBypassTest, OfflineRenderingProcessesWhenAutoBypassIsOff)
{
    auto harness = makeHarness (48000.0, 512);
    harness->processor.setNonRealtime (true);
    harness->setPrivateParameter ("AutoBypassRender", 0.0f);
    // Prepared again so the offline state and the parameter are both seen by the preparation.
    harness->processor.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (harness->processor.getAudioPath().isOfflineAutoBypassActive());

    harness->processor.getAudioPath().setRequestedRenderMode (emulationMode);
    // Timing in emulation mode offline matches real time.
    expectImpulsesDelayedByTheLatency (*harness, { 512 });

    // The switch is followed from the next block on, without a new preparation.
    harness->setPrivateParameter ("AutoBypassRender", 1.0f);
    // Still false right after the parameter change: the path reads the switch only when it
    // processes a block.
    EXPECT_FALSE (harness->processor.getAudioPath().isOfflineAutoBypassActive());
    auto block = makeNoise (512, 0.1f, 5);
    harness->run (block, { 512 });
    // One block of 512 is enough for the switch to apply.
    EXPECT_TRUE (harness->processor.getAudioPath().isOfflineAutoBypassActive());
}

//==============================================================================
namespace
{
    // 0.1 keeps every stage, even with +12 dB before the engine, well below full scale.
    constexpr float dcLevel = 0.1f;

    // channels identical DC buffers, each sample exactly `level`.
    Buffer makeDc (int channels, int numSamples, float level = dcLevel)
    {
        Buffer dc (channels, numSamples);

        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (dc.getWritePointer (c), level, numSamples);

        return dc;
    }

    /** The largest difference between neighbouring samples of channel 0 in [from, to). */
    float largestStep (const Buffer& signal, int from, int to)
    {
        float largest = 0.0f;

        // Starting at index 1 or later keeps t - 1 inside the buffer; with from at 0 the first
        // pair compared is samples 0 and 1.
        for (int t = std::max (1, from); t < to; ++t)
            largest = std::max (largest, std::abs (signal.getSample (0, t) - signal.getSample (0, t - 1)));

        // 0 if the range holds fewer than two samples.
        return largest;
    }

    // Steady output of a DC input through the gain structure: +12 dB before the engine, the
    // compensation's 0.562 without a compensation, and the output trim.
    const float preEngine = juce::Decibels::decibelsToGain (12.0f);
    // 0.5012 matches the -6 dB pass-through gain used in the gain test; 0.1 * 3.981 * 0.5012 *
    // 0.562 * 0.891 gives about 0.0999, close to the input level.
    const float otherModeLevel = dcLevel * preEngine * 0.5012f * 0.562f * juce::Decibels::decibelsToGain (-1.0f);
    // 0.1 * 3.981 * 0.562 * 0.794 gives about 0.1777.
    const float emulationLevel = dcLevel * preEngine * 0.562f * juce::Decibels::decibelsToGain (-2.0f);
}

// A mode change fades the old mode out over 0.1 s, switches at silence and fades the new one in,
// at 48000 and 96000 Hz.
TEST (AudioPathFadeTest, ModeChangeFadesOutOverATenthOfASecondSwitchesAtSilenceAndFadesIn)
{
    for (const auto rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto harness = makeHarness (rate, 64);
        auto& processor = harness->processor;
        // At 48000 Hz this is 192 - 192 = 0; at 96000 Hz it is 447 - 384 = 63 samples.
        const auto pipeline = processor.getAudioPath().getReportedLatency() - 192 * (int) (rate / 48000.0);   // the oversampler's share
        // 4800 samples at 48000 Hz, 9600 at 96000 Hz.
        const auto fadeLength = (int) (rate * 0.1);

        // Starts from the pass-through mode.
        processor.getAudioPath().setRequestedRenderMode (otherMode);

        // 0.3 s of DC is long enough for the old mode to reach its steady level before the
        // request.
        auto before = makeDc (2, (int) (rate * 0.3));
        harness->run (before, { 64 });
        // The steady level before the change must already be the pass-through figure.
        ASSERT_NEAR (before.getSample (0, before.getNumSamples() - 1), otherModeLevel, 1.0e-4f);
        EXPECT_EQ (processor.getAudioPath().getCurrentRenderMode(), otherMode);

        selectEmulation (processor);

        // 0.4 s covers the 0.1 s fade-out, 0.1 s fade-in and enough time after for the new mode to
        // settle.
        auto signal = makeDc (2, (int) (rate * 0.4));
        harness->run (signal, { 64 });

        // Halfway through the fade-out the old mode plays at half level, still with its trim.
        EXPECT_NEAR (signal.getSample (0, pipeline + fadeLength / 2), 0.5f * otherModeLevel, 0.01f * otherModeLevel);

        // Silence at the switch, then the new mode fades in to its level and trim.
        const auto* samples = signal.getReadPointer (0);
        // The search window ends 200 samples beyond the expected switch point, so the quietest
        // sample found belongs to the switch.
        const auto quietest = std::min_element (samples, samples + fadeLength + pipeline + 200, [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_LT (std::abs (*quietest), 1.0e-3f * otherModeLevel);
        // The switch is expected at 4800 samples at 48000 Hz, 9663 at 96000 Hz, within a block
        // plus four times the engine latency.
        EXPECT_NEAR (quietest - samples, pipeline + fadeLength, 64 + 192 * 4);
        // The last sample must be at the emulation level of about 0.1777.
        EXPECT_NEAR (signal.getSample (0, signal.getNumSamples() - 1), emulationLevel, 1.0e-4f);
        // No two neighbouring samples may differ by more than about 0.0089, which rules out a
        // click at the switch.
        EXPECT_LT (largestStep (signal, 0, signal.getNumSamples()), 0.05f * emulationLevel);
        EXPECT_EQ (processor.getAudioPath().getCurrentRenderMode(), emulationMode);
    }
}

// A request reversed mid fade-out still completes the full fade to silence and back rather than
// reversing partway.
TEST (AudioPathFadeTest, RequestThatReturnsDuringTheFadeOutFadesOutAndInCompletelyWithoutAJump)
{
    auto harness = makeHarness (48000.0, 64);
    auto before = makeDc (2, 48000 / 4);
    // A quarter second of DC in the starting mode before the first request.
    harness->run (before, { 64 });

    harness->processor.getAudioPath().setRequestedRenderMode (emulationMode);
    auto signal = makeDc (2, 48000 / 2);
    // 1600 = 25 blocks of 64, so the second request lands between blocks, a third of the way into
    // the 4800-sample fade-out.
    harness->run (signal, { 64 }, 0, 1600);
    harness->processor.getAudioPath().setRequestedRenderMode (otherMode);
    // The rest of the half second after the request has returned.
    harness->run (signal, { 64 }, 1600);

    // The level keeps falling after the request returned ...
    EXPECT_LT (signal.getSample (0, 1700), signal.getSample (0, 1590));
    EXPECT_LT (largestStep (signal, 0, signal.getNumSamples()), 0.05f * otherModeLevel);

    // ... reaches silence and comes back in the same mode.
    const auto* samples = signal.getReadPointer (0);
    // The fade-out of 4800 samples reaches silence within the first 6000.
    EXPECT_LT (*std::min_element (samples, samples + 6000), 1.0e-3f * otherModeLevel);
    EXPECT_NEAR (signal.getSample (0, signal.getNumSamples() - 1), otherModeLevel, 1.0e-4f);
    EXPECT_EQ (harness->processor.getAudioPath().getCurrentRenderMode(), otherMode);
}

// A trim change alone, with no mode change, applies from the next block without a fade.
TEST (AudioPathFadeTest, TrimChangeWithoutModeChangeAppliesAtTheNextBlock)
{
    auto harness = makeHarness (48000.0, 64);
    // The emulation trim is -2 dB before the change.
    selectEmulation (harness->processor);
    harness->settle ({ 64 });

    // -1 dB after -2 dB raises the level by 1 dB.
    harness->processor.getAudioPath().setOutputTrimDb (-1.0f);
    // The 256 samples of DC begin after silence, so the output rises at the engine's latency.
    auto signal = makeDc (2, 256);
    harness->run (signal, { 64 });

    // The DC reaches the output after the engine's 192 samples, at the new trim at once (before
    // it, only the transforms' rounding: a millionth of the level at most).
    EXPECT_NEAR (signal.getSample (0, 191), 0.0f, 1.0e-6f);
    // 0.1777 times the 1 dB gain of about 1.122 gives about 0.1994.
    EXPECT_NEAR (signal.getSample (0, 192), emulationLevel * juce::Decibels::decibelsToGain (1.0f), 1.0e-4f);
}

// Switching off cross-fades to the dry input over 50 ms; switching on resets the engine once and
// fades back in.
TEST (AudioPathFadeTest, SwitchingOffCrossFadesToTheDryInputAndSwitchingOnResetsTheEngineOnceAndFadesBack)
{
    for (const auto rate : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        auto harness = makeHarness (rate, 256);
        auto& processor = harness->processor;
        selectEmulation (processor);

        auto on = makeDc (2, (int) (rate * 0.5));
        harness->run (on, { 256 });
        // The steady emulation output, about 0.1777, before switching off.
        const auto wet = on.getSample (0, on.getNumSamples() - 1);
        ASSERT_NEAR (wet, emulationLevel, 2.0e-3f * emulationLevel);

        // The mixer moves linearly over 50 ms between the wet output and the equally delayed dry input.
        const auto mixLength = (int) (rate * 0.05);

        harness->setParameter ("PluginState", 0.0f);
        auto off = makeDc (2, (int) (rate * 0.1));
        harness->run (off, { 256 });

        // Halfway through the mix the output is the mean of wet and dry, about 0.1389.
        EXPECT_NEAR (off.getSample (0, mixLength / 2), 0.5f * (wet + dcLevel), 0.01f * dcLevel);
        // A linear fade from 0.1777 to 0.1 over 2400 samples moves about 3.2e-5 per sample; twice
        // that is the bound.
        EXPECT_LT (largestStep (off, 0, off.getNumSamples()), 2.0f * (wet - dcLevel) / (float) mixLength);
        // At the end the output is exactly the dry DC, since the volume is at 0 dB.
        EXPECT_EQ (off.getSample (0, off.getNumSamples() - 1), dcLevel);
        // Switching off does not reset the engine.
        EXPECT_EQ (processor.getAudioPath().getResetCount(), 0);

        // Back on, the engine starts again from silence: its output arrives after the latency,
        // when the mixer has hardly begun to fade it in.
        harness->setParameter ("PluginState", 1.0f);
        auto back = makeDc (2, (int) (rate * 0.1));
        harness->run (back, { 256 });

        // (The oversampler's filters let the wet step begin up to their round trip before the latency.)
        const auto silentWet = 192 * (int) (rate / 48000.0) - 2;
        EXPECT_EQ (processor.getAudioPath().getResetCount(), 1);
        // At 48000 Hz the dry signal is still fading alone: 0.1 * (1 - 190 / 2400) is about
        // 0.0921.
        EXPECT_NEAR (back.getSample (0, silentWet), dcLevel * (1.0f - (float) silentWet / (float) mixLength), 0.01f * dcLevel);
        EXPECT_NEAR (back.getSample (0, mixLength / 2), 0.5f * (wet + dcLevel), 0.01f * dcLevel);
        EXPECT_LT (largestStep (back, 0, back.getNumSamples()), 0.1f * wet);
        // After 0.1 s the engine's output matches the level from before switching off.
        EXPECT_NEAR (back.getSample (0, back.getNumSamples() - 1), wet, 1.0e-5f);
    }
}

// "SafeHeadroom" glides the volume to -12 dB over 50 ms and holds it there while it is on.
TEST (AudioPathFadeTest, SafeHeadroomGlidesTheVolumeToMinusTwelveAndHoldsItAgainstAutomation)
{
    auto harness = makeHarness (48000.0, 128);
    // With the plugin off the DC passes the volume stage alone, so levels are easy to predict.
    harness->setParameter ("PluginState", 0.0f);     // the dry path shows the volume stage alone
    harness->setVolumeDb (6.0f);

    auto settled = makeDc (2, 48000 / 4);
    harness->run (settled, { 128 });
    // +6 dB gives about 0.1995.
    const auto loud = dcLevel * juce::Decibels::decibelsToGain (6.0f);
    // -12 dB gives about 0.0251.
    const auto safe = dcLevel * juce::Decibels::decibelsToGain (-12.0f);
    ASSERT_NEAR (settled.getSample (0, settled.getNumSamples() - 1), loud, 1.0e-6f);

    // Turned on between blocks; the glide starts at the next block.
    harness->setPrivateParameter ("SafeHeadroom", 1.0f);
    auto glide = makeDc (2, 48000 / 5);
    harness->run (glide, { 128 });

    // The change reaches the output after the latency and glides over 50 ms (2400 samples).
    const auto latency = harness->processor.getLatencySamples();
    // The last sample before the latency is still at the old level.
    EXPECT_NEAR (glide.getSample (0, latency - 1), loud, 1.0e-6f);
    // Halfway through the 2400-sample glide the level is the mean, about 0.1123, within 1% of the
    // loud level.
    EXPECT_NEAR (glide.getSample (0, latency + 1200), 0.5f * (loud + safe), 0.01f * loud);
    EXPECT_NEAR (glide.getSample (0, latency + 2400), safe, 1.0e-6f);
    // A linear glide steps by (0.1995 - 0.0251) / 2400, about 7.3e-5 per sample; 1% slack allows
    // rounding.
    EXPECT_LE (largestStep (glide, 0, glide.getNumSamples()), (loud - safe) / 2400.0f * 1.01f);

    // The level never rises during the glide.
    for (int t = 1; t < glide.getNumSamples(); ++t)
        ASSERT_LE (glide.getSample (0, t), glide.getSample (0, t - 1)) << t;

    // Automation while safe headroom is on is pushed back and never reaches the output.
    harness->setVolumeDb (6.0f);
    // Reads the stored normalised value back in dB to show the automation did not stick.
    EXPECT_NEAR (harness->processor.parameters.getParameter ("Volume")->convertFrom0to1 (harness->processor.parameters.getParameter ("Volume")->getValue()), -12.0f, 1.0e-3f);
    auto held = makeDc (2, 48000 / 10);
    harness->run (held, { 128 });

    // Every sample of the held stretch stays at the -12 dB level.
    for (int t = 0; t < held.getNumSamples(); ++t)
        ASSERT_NEAR (held.getSample (0, t), safe, 1.0e-6f) << t;

    // Off again: back to the volume from before.
    harness->setPrivateParameter ("SafeHeadroom", 0.0f);
    auto restored = makeDc (2, 48000 / 5);
    harness->run (restored, { 128 });
    // After 0.2 s the glide back has finished.
    EXPECT_NEAR (restored.getSample (0, restored.getNumSamples() - 1), loud, 1.0e-6f);
}

//==============================================================================
TEST (AudioPathRobustnessTest, BlocksLongerThanThePreparedMaximumAreProcessedInPieces)
{
    for (const auto rate : { 48000.0, 96000.0, 176400.0 })
    {
        SCOPED_TRACE (rate);
        // Both prepared for 64 samples, far below the host blocks.
        auto whole = makeHarness (rate, 64);
        auto pieces = makeHarness (rate, 64);

        for (auto* harness : { whole.get(), pieces.get() })
            harness->processor.getAudioPath().setRequestedRenderMode (emulationMode);

        // 0.4 s plus 37 samples so the sample count is not a multiple of any block size.
        const auto input = makeNoise ((int) (rate * 0.4) + 37, 0.5f, 5);
        auto wholeSignal = input;
        auto piecesSignal = input;

        // The same host blocks, once whole and once cut into pieces of the prepared maximum.
        const std::vector<int> hostBlocks { 5000, 9000, 1, 65, 20000 };
        whole->run (wholeSignal, hostBlocks);

        // Each host block is cut into 64-sample runs starting at its own beginning: 5000 becomes
        // 78 runs of 64 and one of 8, then 9000 starts again.
        for (int start = 0, next = 0; start < input.getNumSamples(); ++next)
        {
            // The last host block is cut short at the end of the input.
            const auto end = std::min (input.getNumSamples(), start + hostBlocks[(size_t) next % hostBlocks.size()]);
            pieces->run (piecesSignal, { 64 }, start, end);
            start = end;
        }

        // Bitwise comparison: splitting must not change a single bit of the output.
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (wholeSignal.getReadPointer (c), piecesSignal.getReadPointer (c), sizeof (float) * (size_t) input.getNumSamples()), 0);
    }
}

// NaN, infinities, denormal input and a decaying tail must never reach the output, and the engines
// must still work afterwards.
TEST (AudioPathRobustnessTest, NoNaNInfinityOrDenormalLeavesThePlugIn)
{
    for (const auto rate : { 48000.0, 96000.0, 192000.0 })
        for (const auto mode : { otherMode, emulationMode })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, mode " << mode);
            auto harness = makeHarness (rate, 512);
            harness->processor.getAudioPath().setRequestedRenderMode (mode);
            // +24 dB gives the most gain before the engine, to amplify anything that might
            // overflow.
            harness->setVolumeDb (24.0f);

            auto signal = makeNoise ((int) (rate * 0.5), 1.0f, 9);
            // Every 97th sample is replaced by 0 to 6 times the smallest denormal, alternating
            // channels.
            for (int i = 0; i < signal.getNumSamples(); i += 97)
                signal.setSample (i % 2, i, std::numeric_limits<float>::denorm_min() * (float) (i % 7));

            // One NaN and two infinities at fixed points in the first half.
            signal.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
            signal.setSample (1, 2000, std::numeric_limits<float>::infinity());
            signal.setSample (0, 3000, -std::numeric_limits<float>::infinity());

            // Then a decaying tail towards the denormal range.
            const auto tailStart = signal.getNumSamples() / 2;
            // Starting at 1e-30 and falling by 0.1% per sample, the tail crosses float's smallest
            // normal after about 18,000 samples, which the longer runs at 96000 and 192000 Hz
            // reach.
            for (int c = 0; c < 2; ++c)
                for (int i = tailStart; i < signal.getNumSamples(); ++i)
                    signal.setSample (c, i, 1.0e-30f * std::pow (0.999f, (float) (i - tailStart)));

            // Varying blocks mix tiny and large blocks so the bad values arrive at many offsets
            // within blocks.
            harness->run (signal, varyingBlocks);
            EXPECT_EQ (findUnclean (signal), -1);

            // The engines were not poisoned: an impulse still comes out on time.
            harness->setVolumeDb (0.0f);
            expectImpulsesDelayedByTheLatency (*harness, varyingBlocks);
        }
}

// After warm-up, processing, mode and trim changes, on/off and volume changes must not touch the
// heap.
TEST (AudioPathRobustnessTest, NoHeapAllocationAfterWarmUp)
{
    for (const auto rate : supportedRates)
    {
        SCOPED_TRACE (rate);
        auto harness = makeHarness (rate, 512);
        harness->processor.getAudioPath().setRequestedRenderMode (emulationMode);

        // 0.4 s warm-up, longer than any fade, so each stage has processed blocks before counting
        // starts.
        auto warmUp = makeNoise ((int) (rate * 0.4), 0.5f, 2);
        harness->run (warmUp, varyingBlocks);

        long allocations = 0;
        // Each counted run builds its noise before the counter exists, so only processing is
        // counted.
        const auto countedRun = [&] (double seconds)
        {
            auto signal = makeNoise ((int) (rate * seconds), 0.5f, 4);
            // Counts allocations and deallocations for as long as it lives, which here spans only
            // the run.
            AllocationCounter counter;
            harness->run (signal, varyingBlocks);
            allocations += counter.getNumAllocations() + counter.getNumDeallocations();
        };

        // Plain processing after warm-up.
        countedRun (0.2);
        // The mode and trim requests are made outside the counter; the fades they start run inside
        // the next count.
        harness->processor.getAudioPath().setRequestedRenderMode (otherMode);
        harness->processor.getAudioPath().setOutputTrimDb (-1.0f);
        countedRun (0.3);
        // Switching off starts the dry mix, counted during the next run.
        harness->setParameter ("PluginState", 0.0f);
        countedRun (0.1);
        // Switching on resets the engine, which must also run without allocating.
        harness->setParameter ("PluginState", 1.0f);
        harness->setVolumeDb (-6.0f);
        countedRun (0.1);

        // Sum of all four counts.
        EXPECT_EQ (allocations, 0);
    }
}

// Parameter and mode changes on another thread, as fast as possible, while the audio thread keeps
// processing, must never produce NaN, infinity or denormals.
TEST (AudioPathRobustnessTest, ChangesFromAnotherThreadWhileProcessingReachTheAudioThreadSafely)
{
    auto harness = makeHarness (96000.0, 256);
    // Tells the changing thread to finish once the audio loop is done.
    std::atomic<bool> stop { false };
    // Counts completed rounds of changes so the loop can wait until enough have happened.
    std::atomic<int> rounds { 0 };

    // The host's automation and the selection on their own thread, as fast as they come.
    std::thread changes ([&]
    {
        // Each round touches every control the audio thread reads: on/off, volume, "SafeHeadroom",
        // mode and trim.
        for (int i = 0; ! stop.load(); ++i)
        {
            harness->setParameter ("PluginState", (i % 3) == 0 ? 0.0f : 1.0f);
            harness->setVolumeDb ((float) (i % 13) - 6.0f);
            harness->setPrivateParameter ("SafeHeadroom", (i % 5) == 0 ? 1.0f : 0.0f);
            harness->processor.getAudioPath().setRequestedRenderMode ((i % 2) == 0 ? emulationMode : otherMode);
            harness->processor.getAudioPath().setOutputTrimDb ((i % 2) == 0 ? -2.0f : -1.0f);
            // Counted after all five changes, so each round is complete when it is counted.
            rounds.fetch_add (1);
            std::this_thread::yield();
        }
    });

    // A quarter second at 96000 Hz, 24000 samples.
    const auto input = makeNoise (96000 / 4, 0.5f, 6);

    // At least 4 passes, then continues until 1000 rounds of changes have happened, stopping after
    // 200 passes at most.
    for (int pass = 0; pass < 200 && (pass < 4 || rounds.load() < 1000); ++pass)
    {
        auto signal = input;
        harness->run (signal, varyingBlocks);
        // ASSERT returns from the test without joining the thread, so a failure here ends with the
        // thread still running.
        ASSERT_EQ (findUnclean (signal), -1);
    }

    // Stop and join so the thread never outlives the harness it uses.
    stop.store (true);
    changes.join();
}

//==============================================================================
namespace
{
    // Identifiers for the fixture's two rooms, their systems and the one profile.
    constexpr juce::int64 roomA = 11, roomB = 12, systemA = 21, systemB = 22, profileId = 31;

    /** Two rooms whose whole answer is one tap on the left input (gain 1 in room A, 0.5 in room B),
        through a profile whose W filters are a unit tap for the left ear and -0.5 five samples
        later for the right: the left ear hears the left input exactly one frame late. */
    struct RoomContent
    {
        // Installed content that the harness's room renderer loads from.
        spatialWrapperTests::InstalledContent content;

        RoomContent()
        {
            // Room A answers with a tap of gain 1.0.
            content.addRoom (roomA, systemA, spatialWrapperTests::singleTapRoom (1.0f, 0.0f));
            // Room B answers with 0.5, so a change from A to B halves the level.
            content.addRoom (roomB, systemB, spatialWrapperTests::singleTapRoom (0.5f, 0.0f));
            // The profile whose right-ear filter lies 5 samples after the left's.
            content.addProfile (profileId, 5, true);
        }

        /** A processor whose room renderer takes its rooms from this content. */
        std::unique_ptr<Harness> makeHarness (double rate, int maximumBlock)
        {
            // Calls the file-level makeHarness, which this member function's name would otherwise
            // hide.
            return ::makeHarness (rate, maximumBlock, true, &content.library);
        }

        // Configures the renderer in a fixed order: head tracking and order first, then the
        // target, then the room mode and trim, and finally waits for the load.
        void select (Harness& harness, juce::int64 room, juce::int64 system, bool realTime, int order)
        {
            auto& wrapper = harness.processor.getAudioPath().getSpatialWrapper();
            wrapper.setHeadTrackingEnabled (realTime);
            wrapper.setAmbisonicOrder (order);
            wrapper.setRenderTarget (room, profileId, system);
            harness.processor.getAudioPath().setRequestedRenderMode (roomMode);
            // Room mode uses the default trim, which the room level checks take as -1 dB.
            harness.processor.getAudioPath().setOutputTrimDb (ProcessorAudioPath::defaultTrimDb);
            // Waiting here means the next blocks render with the loaded room.
            harness.waitForRoomData();
        }
    };

    /** Where the fixture's ears peak beyond the latency: the right ear's tap lies 5 processing-rate
        samples later. */
    std::vector<int> earDelays (const Harness& harness)
    {
        // The ratio of host to processing rate, 1, 2 or 4, rounded to an integer.
        const auto factor = (int) std::lround (harness.sampleRate() / harness.processor.getAudioPath().getProcessingRate());
        // At 96000 Hz the right ear peaks 5 * 2 = 10 host samples beyond the latency.
        return { 0, 5 * factor };
    }
}

// An impulse through an installed room arrives at exactly the latency in the left ear and 5
// processing samples later in the right.
TEST (AudioPathRoomTest, ImpulseThroughAnInstalledRoomArrivesAfterExactlyTheReportedLatency)
{
    struct Mode { bool realTime; int order; };

    for (const auto rate : supportedRates)
        for (const auto& pattern : { blockPatterns[1], blockPatterns[5] })
            for (const auto mode : { Mode { false, 3 }, Mode { true, 3 }, Mode { true, 5 } })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, blocks " << pattern.name << (mode.realTime ? ", real time, order " : ", prerendered, order ") << mode.order);
                // Fresh content per case so no loaded room carries over.
                RoomContent room;
                auto harness = room.makeHarness (rate, pattern.maximum());
                room.select (*harness, roomA, systemA, mode.realTime, mode.order);
                // The right ear's extra delay comes from earDelays.
                expectImpulsesDelayedByTheLatency (*harness, pattern.sizes, earDelays (*harness));
            }
}

// A change from room A to room B fades out to silence and in again without a click and keeps the
// latency.
TEST (AudioPathRoomTest, RoomChangeFadesWithoutAClickAndKeepsTheLatency)
{
    for (const auto rate : { 48000.0, 96000.0 })
        for (const bool realTime : { false, true })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz" << (realTime ? ", real time" : ", prerendered"));
            RoomContent room;
            auto harness = room.makeHarness (rate, 512);
            room.select (*harness, roomA, systemA, realTime, 3);

            // Half a second of DC into room A to reach its steady level.
            auto before = makeDc (2, (int) (rate * 0.5));
            harness->run (before, { 512 });
            const auto levelA = before.getSample (0, before.getNumSamples() - 1);
            // 0.1 * 3.981 * 0.562 * 0.891 gives about 0.1994.
            ASSERT_NEAR (levelA, dcLevel * preEngine * 0.562f * juce::Decibels::decibelsToGain (-1.0f), 2.0e-3f * levelA);

            harness->processor.getAudioPath().getSpatialWrapper().setRenderTarget (roomB, profileId, systemB);
            // Waiting for the load first, so the fade to room B happens inside the next run.
            harness->waitForRoomData();
            auto change = makeDc (2, (int) (rate * 0.5));
            harness->run (change, { 512 });

            // Out to silence and into room B at half the level, never faster than the fades allow.
            const auto* samples = change.getReadPointer (0);
            // The signal dips to near silence between the rooms.
            EXPECT_LT (*std::min_element (samples, samples + change.getNumSamples()), 1.0e-3f * levelA);
            // Room B's tap is half room A's, so about 0.0997.
            EXPECT_NEAR (change.getSample (0, change.getNumSamples() - 1), 0.5f * levelA, 2.0e-3f * levelA);
            // No step larger than 2% of room A's level, about 0.004.
            EXPECT_LT (largestStep (change, 0, change.getNumSamples()), 0.02f * levelA);

            // The latency is unchanged after the change.
            expectImpulsesDelayedByTheLatency (*harness, { 512 }, earDelays (*harness));
        }
}

// A room change, once loaded, must not allocate on the audio thread.
TEST (AudioPathRoomTest, NoHeapAllocationThroughARoomChange)
{
    for (const auto rate : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        RoomContent room;
        auto harness = room.makeHarness (rate, 512);
        // Real-time renderer at order 5.
        room.select (*harness, roomA, systemA, true, 5);

        auto warmUp = makeNoise ((int) (rate * 0.4), 0.5f, 2);
        harness->run (warmUp, varyingBlocks);

        harness->processor.getAudioPath().getSpatialWrapper().setRenderTarget (roomB, profileId, systemB);
        // The load itself may allocate; it has finished before counting starts.
        harness->waitForRoomData();

        auto signal = makeNoise ((int) (rate * 0.4), 0.5f, 4);
        // Created after the noise buffer, so only processing is counted.
        AllocationCounter counter;
        harness->run (signal, varyingBlocks);
        EXPECT_EQ (counter.getNumAllocations() + counter.getNumDeallocations(), 0);
    }
}

//==============================================================================
namespace
{
    /** Sends one impulse on the left input and checks that the output is the room's answer: the
        left ear after exactly the reported latency, the right ear at -0.5 five processing-rate
        samples later (a dry signal would leave the right side silent). */
    void expectRoomAnswerToAnImpulse (Harness& harness, Buffer& signal, int position)
    {
        // Uses the same window of latency plus 1024 as the other impulse checks.
        const auto latency = harness.processor.getAudioPath().getReportedLatency();
        const auto delays = earDelays (harness);
        float peaks[2] {};

        for (int c = 0; c < 2; ++c)
        {
            const auto* samples = signal.getReadPointer (c) + position;
            // The peak is taken by magnitude, as the right ear's answer is negative.
            const auto peak = std::max_element (samples, samples + latency + 1024, [] (float a, float b) { return std::abs (a) < std::abs (b); });
            EXPECT_EQ (peak - samples, latency + delays[(size_t) c]) << "channel " << c;
            // The signed peaks are kept for the ratio check.
            peaks[c] = *peak;
        }

        // The left ear must carry real energy.
        EXPECT_GT (peaks[0], 0.1f);
        // A right-ear peak at -0.5 times the left one shows the room, not the dry signal, was
        // rendered.
        EXPECT_NEAR (peaks[1] / peaks[0], -0.5f, 0.02f);
    }
}

// An impulse right after preparation must already meet the room, at four rates, in real time and
// offline, fresh or after a rate change.
TEST (AudioPathOfflineTest, ImpulseRightAfterPreparationMeetsTheRoomInEveryRateAndProcessingMode)
{
    struct Start { const char* name; bool afterRateChange; };

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const bool offline : { false, true })
            for (const auto start : { Start { "fresh instance", false }, Start { "after a rate change", true } })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, " << (offline ? "offline, " : "real time, ") << start.name);
                RoomContent room;
                // Built without preparing so the room can be chosen before the first
                // prepareToPlay.
                Harness harness (rate, 512, true, &room.content.library, false);
                // Set by hand because makeHarness is not used.
                harness.rate = rate;
                // Off so that offline runs render the room rather than bypassing it.
                harness.setPrivateParameter ("AutoBypassRender", 0.0f);

                // As in the product, the room is chosen before the host prepares.
                auto& wrapper = harness.processor.getAudioPath().getSpatialWrapper();
                wrapper.setRenderTarget (roomA, profileId, systemA);
                // The mode is also set before preparation.
                harness.processor.getAudioPath().setRequestedRenderMode (roomMode);

                if (start.afterRateChange)
                {
                    // The instance has played at another rate before.
                    harness.processor.prepareToPlay (rate == 48000.0 ? 44100.0 : 48000.0, 512);
                    harness.waitForRoomData();
                    // Half a second at 48000 Hz of noise so the earlier preparation has state for
                    // the second to clear.
                    auto before = makeNoise (24000, 0.25f, 3);
                    harness.run (before, { 512 });
                }

                // Set before preparation so the preparation sees it.
                harness.processor.setNonRealtime (offline);
                harness.processor.prepareToPlay (rate, 512);

                // In real time the room fades in once it has loaded; offline it is there at once.
                if (! offline)
                    harness.settle ({ 512 });

                // The signal is long enough for the latency plus the answer's window.
                Buffer signal (2, harness.processor.getAudioPath().getReportedLatency() + 2048);
                signal.clear();
                // One impulse on the left input at the very first sample.
                signal.setSample (0, 0, 0.25f);
                harness.run (signal, { 512 });

                ASSERT_EQ (findUnclean (signal), -1);
                // Position 0, since the impulse was placed at sample 0.
                expectRoomAnswerToAnImpulse (harness, signal, 0);
            }
}

// Offline, a block must wait for a room requested between blocks rather than rendering on without
// it.
TEST (AudioPathOfflineTest, OfflineBlocksWaitForARoomRequestedWhileRendering)
{
    RoomContent room;
    auto harness = room.makeHarness (48000.0, 512);
    // Off so that offline runs render the room rather than bypassing it.
    harness->setPrivateParameter ("AutoBypassRender", 0.0f);
    harness->processor.setNonRealtime (true);
    room.select (*harness, roomA, systemA, false, 3);
    auto before = makeDc (2, 48000 / 2);
    // Half a second of DC into room A.
    harness->run (before, { 512 });

    // Requested between two blocks: the next block waits for the load instead of rendering on
    // without the new room, which then fades in.
    harness->processor.getAudioPath().getSpatialWrapper().setRenderTarget (roomB, profileId, systemB);
    auto change = makeDc (2, 48000 / 2);
    harness->run (change, { 512 });
    // The load has finished by the end of the run.
    EXPECT_FALSE (harness->processor.getAudioPath().getSpatialWrapper().isLoadPending());

    const auto levelA = dcLevel * preEngine * 0.562f * juce::Decibels::decibelsToGain (-1.0f);
    // Room B's half level, about 0.0997.
    EXPECT_NEAR (change.getSample (0, change.getNumSamples() - 1), 0.5f * levelA, 2.0e-3f * levelA);
    // Room B fades in without a click.
    EXPECT_LT (largestStep (change, 0, change.getNumSamples()), 0.02f * levelA);
}

// A running instance follows the host's offline switch from the next block, cross-fading to and
// from the delayed dry input.
TEST (AudioPathBypassTest, AutoBypassFollowsTheHostsOfflineSwitchBlockByBlockWithoutAClick)
{
    for (const auto rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        RoomContent room;
        auto harness = room.makeHarness (rate, 512);
        room.select (*harness, roomA, systemA, false, 3);
        // Settled so the room's fade has ended.
        harness->settle ({ 512 });

        const auto latency = harness->processor.getAudioPath().getReportedLatency();
        // Rounded up so the fade's last sample is covered.
        const auto fadeLength = (int) std::ceil (rate * ProcessorAudioPath::autoBypassFadeSeconds);
        // One second of DC, so sample t - latency is always inside the input for t at or beyond
        // fadeLength as long as fadeLength is at least the latency.
        const auto input = makeDc (2, (int) rate);
        // About 0.1994 for room A.
        const auto processedLevel = dcLevel * preEngine * 0.562f * juce::Decibels::decibelsToGain (-1.0f);

        // A prepared, running instance that the host switches to offline processing.
        auto before = input;
        harness->run (before, { 512 });
        ASSERT_NEAR (before.getSample (0, before.getNumSamples() - 1), processedLevel, 2.0e-3f * processedLevel);

        // Switched offline without a new preparation; the path follows it from the next block.
        harness->processor.setNonRealtime (true);
        auto offline = input;
        harness->run (offline, { 512 });
        EXPECT_TRUE (harness->processor.getAudioPath().isOfflineAutoBypassActive());

        // From the next block the output cross-fades to the untouched input, delayed by the latency.
        for (int t = fadeLength; t < offline.getNumSamples(); ++t)
            ASSERT_EQ (offline.getSample (0, t), input.getSample (0, t - latency)) << "sample " << t;

        // A linear fade from the processed level to silence and back to dry stays within this
        // bound per sample.
        EXPECT_LT (largestStep (offline, 0, offline.getNumSamples()), 2.0f * processedLevel / (float) fadeLength);

        // Back in real time the room returns, also without a click.
        harness->processor.setNonRealtime (false);
        auto back = input;
        harness->run (back, { 512 });
        EXPECT_FALSE (harness->processor.getAudioPath().isOfflineAutoBypassActive());
        EXPECT_NEAR (back.getSample (0, back.getNumSamples() - 1), processedLevel, 2.0e-3f * processedLevel);
        EXPECT_LT (largestStep (back, 0, back.getNumSamples()), 0.02f * processedLevel);
    }
}

// Steady outputs follow volume, +12 dB, engine gain, 0.562 and the trim for each mode, renderer
// and "SafeHeadroom" state.
TEST (AudioPathGainTest, SteadyLevelsFollowTheGainStructureInEveryModeAndState)
{
    const auto trim = juce::Decibels::decibelsToGain (-1.0f);
    const auto emulationTrim = juce::Decibels::decibelsToGain (-2.0f);
    // About 0.501, the pass-through engine gain where nothing is rendered.
    const auto passThrough = juce::Decibels::decibelsToGain (-6.0f);
    const auto compensation = 0.562f;

    struct Case { const char* name; int mode; bool withRoom; float engineGain; float trimGain; };
    // 6 cases by 2 renderers by 2 "SafeHeadroom" states gives 24 harnesses.
    const Case cases[] {
        { "room", roomMode, true, 1.0f, trim },              // the fixture room answers at unity
        { "room mode, no room", roomMode, false, passThrough, trim },
        { "emulation, none installed", emulationMode, false, 1.0f, emulationTrim },
        { "emulation beside a room", emulationMode, true, 1.0f, emulationTrim },
        { "other mode", otherMode, false, passThrough, trim },
        { "other mode beside a room", otherMode, true, passThrough, trim },
    };

    for (const auto& c : cases)
        for (const bool realTime : { false, true })
            for (const bool safeHeadroom : { false, true })
            {
                SCOPED_TRACE (testing::Message() << c.name << (realTime ? ", real-time engine" : ", prerendered")
                                                 << (safeHeadroom ? ", safe headroom" : ""));
                RoomContent room;
                auto harness = room.makeHarness (48000.0, 256);
                // Ids 0 select no room, leaving only the pass-through gain in room mode.
                room.select (*harness, c.withRoom ? roomA : 0, c.withRoom ? systemA : 0, realTime, 3);

                // Emulation needs its trim as well as the mode.
                if (c.mode == emulationMode)
                    selectEmulation (harness->processor);
                else
                    harness->processor.getAudioPath().setRequestedRenderMode (c.mode);

                // Turned on before settling, so the 50 ms glide has ended by the measurement.
                if (safeHeadroom)
                    harness->setPrivateParameter ("SafeHeadroom", 1.0f);

                harness->settle ({ 256 });
                auto signal = makeDc (2, 48000 / 4);
                harness->run (signal, { 256 });

                const auto volume = safeHeadroom ? juce::Decibels::decibelsToGain (-12.0f) : 1.0f;
                // For a room without "SafeHeadroom": 0.1 * 1 * 3.981 * 1 * 0.562 * 0.891, about
                // 0.1994; with it, times 0.251, about 0.0501.
                const auto expected = dcLevel * volume * preEngine * c.engineGain * compensation * c.trimGain;
                EXPECT_NEAR (signal.getSample (0, signal.getNumSamples() - 1), expected, 2.0e-3f * expected);
            }
}

// The tail is the latency alone outside room mode and the latency plus the loaded room's response
// in room mode; the host is told each change once.
TEST (AudioPathTailTest, TailIsTheRoomsResponseAndTheLatencyInRoomModeAndTheLatencyOtherwise)
{
    // Counts only notifications that report a latency change.
    struct ChangeCounter : juce::AudioProcessorListener
    {
        int latencyChanges = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        // Counts one per notification that sets latencyChanged.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { latencyChanges += details.latencyChanged ? 1 : 0; }
    };

    RoomContent room;
    auto harness = room.makeHarness (96000.0, 512);
    auto& processor = harness->processor;
    // At 96000 Hz, 447 / 96000, about 0.00466 s.
    const auto latencyOnly = processor.getAudioPath().getReportedLatency() / 96000.0;

    // No room: the latency alone.
    room.select (*harness, 0, 0, false, 3);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), latencyOnly);

    ChangeCounter counter;
    processor.addListener (&counter);
    // Announces any change pending from setting up, so the count starts from a known point.
    processor.timerCallback();
    const auto announcedBefore = counter.latencyChanges;

    for (const bool realTime : { false, true })
    {
        SCOPED_TRACE (realTime ? "real-time engine" : "prerendered");
        room.select (*harness, roomA, systemA, realTime, 3);
        // The response length is in processing-rate samples.
        const auto response = processor.getAudioPath().getSpatialWrapper().getLoadedResponseLength();
        EXPECT_GT (response, 0);
        // Divided by 48000, the processing rate at 96000 Hz, not by the host rate.
        EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), latencyOnly + response / 48000.0);
    }

    // The host hears of the change once, at the timer's next tick, and not again while it holds.
    processor.timerCallback();
    processor.timerCallback();
    EXPECT_EQ (counter.latencyChanges, announcedBefore + 1);

    selectEmulation (processor);
    // Emulation returns to the latency alone.
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), latencyOnly);
    processor.timerCallback();
    // The change back is announced once too.
    EXPECT_EQ (counter.latencyChanges, announcedBefore + 2);

    processor.removeListener (&counter);
}

// A tail read while the new room is still loading already counts that room.
TEST (AudioPathTailTest, TailReadBeforeTheRoomsLoadHasFinishedCoversThatRoom)
{
    // A room ten times as long as the first, so that a tail that still counts the room before
    // (or nothing) falls short of it.
    constexpr juce::int64 longRoom = 13, longSystem = 23;

    for (const bool realTime : { false, true })
    {
        SCOPED_TRACE (realTime ? "real-time engine" : "prerendered");
        RoomContent room;
        // The extra room sits alongside rooms A and B in the same content.
        room.content.addRoom (longRoom, longSystem, fixtures::RenderDataGenerator::makeRoom (16, 4, 6, fixtures::RenderDataGenerator::Shape::decaying, 5));
        auto harness = room.makeHarness (48000.0, 512);
        auto& processor = harness->processor;
        auto& wrapper = processor.getAudioPath().getSpatialWrapper();
        const auto latencyOnly = processor.getAudioPath().getReportedLatency() / 48000.0;

        wrapper.setHeadTrackingEnabled (realTime);
        // Waiting for the head-tracking change to settle before the mode is set.
        harness->waitForRoomData();
        processor.getAudioPath().setRequestedRenderMode (roomMode);

        for (const auto& [roomId, systemId] : { std::pair { roomA, systemA }, std::pair { longRoom, longSystem } })
        {
            SCOPED_TRACE (roomId);
            double tailBeforeLoad = 0.0;
            bool pending = false;

            {
                // The loader cannot read the room's render data while this is held.
                const juce::ScopedLock loadHeldBack (OrbisonicDCLoaderTestAccess::renderDataLock (room.content.library));
                wrapper.setRenderTarget (roomId, profileId, systemId);
                // Read while the lock is held, so the request is certainly still pending.
                pending = wrapper.isLoadPending();
                tailBeforeLoad = processor.getTailLengthSeconds();
            }

            // Released before waiting, so the load can finish.
            harness->waitForRoomData();
            ASSERT_TRUE (pending);

            const auto loaded = wrapper.getLoadedResponseLength();
            EXPECT_GT (loaded, 0);
            EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), latencyOnly + loaded / 48000.0);
            // The tail read during the load must equal the one after it, so it came from the
            // requested room.
            EXPECT_DOUBLE_EQ (tailBeforeLoad, processor.getTailLengthSeconds());
        }
    }
}

// An offline render waits once for a load that never finishes, logs once and then goes on.
TEST (AudioPathOfflineTest, ALoadThatNeverEndsIsWaitedForOnceAndLoggedOnce)
{
    // Collects every log line so the test can count them.
    struct CapturingLogger : juce::Logger
    {
        juce::StringArray lines;
        void logMessage (const juce::String& message) override { lines.add (message); }
    };

    RoomContent room;
    auto harness = room.makeHarness (48000.0, 512);
    harness->setPrivateParameter ("AutoBypassRender", 0.0f);
    // Offline, with auto bypass off, so blocks would wait for the load.
    harness->processor.setNonRealtime (true);

    // A request whose load never starts stays pending.
    SpatialWrapperTestAccess::beginRenderTarget (harness->processor.getAudioPath().getSpatialWrapper(), roomB, profileId, systemB);
    ASSERT_TRUE (harness->processor.getAudioPath().getSpatialWrapper().isLoadPending());

    CapturingLogger logger;
    // Set for the run only.
    juce::Logger::setCurrentLogger (&logger);
    auto signal = makeNoise (4 * 512, 0.25f, 7);
    // Four blocks of 512: only the first waits and logs.
    harness->run (signal, { 512 });
    // Reset before the logger leaves scope.
    juce::Logger::setCurrentLogger (nullptr);

    // The render goes on after the bound, and says so once.
    ASSERT_EQ (logger.lines.size(), 1);
    // The single line names the load that did not complete.
    EXPECT_TRUE (logger.lines[0].contains ("did not load")) << logger.lines[0];
    // The render still produces clean output after the bound has passed.
    EXPECT_EQ (findUnclean (signal), -1);
}
