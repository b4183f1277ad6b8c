#include "tests/plugin/AudioPathTestSupport.h"
#include "tools/fixtures/HighBandLevels.h"

#include <iostream>

using namespace audioPathTests;

namespace
{
    constexpr juce::int64 longRoom = 13, longSystem = 23, ringingRoom = 14, ringingSystem = 24, compensationId = 41;

    /** The content of the host's bypass tests: the two one-tap rooms, a room whose response
        lasts ten frames, one of decaying noise that rings for 0.4 s (80 dB down at its end) and a
        compensation filter of 2000 decaying taps, so that every stage of the engine keeps a
        history. */
    struct BypassContent : RoomContent
    {
        BypassContent()
        {
            using fixtures::RenderDataGenerator;
            content.addRoom (longRoom, longSystem, RenderDataGenerator::makeRoom (16, 4, 6, RenderDataGenerator::Shape::decaying, 5));
            content.addRoom (ringingRoom, ringingSystem, RenderDataGenerator::makeRoom (16, 4, 24, RenderDataGenerator::Shape::decaying, 9));

            storeCompensation (content.library, compensationId, makeDecayingFilter (2000, 7));
        }

        /** A processor playing the room (prerendered or real time) through the compensation,
            every change settled. */
        std::unique_ptr<Harness> makePlayingHarness (double rate, const std::vector<int>& blocks, bool realTime,
                                                     juce::int64 room = longRoom, juce::int64 system = longSystem)
        {
            auto harness = makeHarness (rate, *std::max_element (blocks.begin(), blocks.end()));
            auto& compensation = harness->processor.getAudioPath().getHeadphoneCompensation();
            compensation.setContentLoader (&content.library);
            compensation.setSelectedId (compensationId);
            select (*harness, room, system, realTime, 3);
            harness->settle (blocks);
            return harness;
        }
    };

    /** A loud tone on both inputs (250 Hz on the left, 375 Hz on the right, -6 dBFS); with
        `stopAt`, it fades out over 5 ms before that sample and stays silent from there, so that
        the input itself never steps. */
    Buffer makeTone (double rate, int numSamples, int stopAt = -1)
    {
        Buffer tone (2, numSamples);
        const auto fadeLength = (int) (rate * 0.005);

        for (int t = 0; t < numSamples; ++t)
        {
            auto gain = 0.5f;

            if (stopAt >= 0)
                gain *= t >= stopAt ? 0.0f
                      : t >= stopAt - fadeLength ? 0.5f + 0.5f * std::cos (juce::MathConstants<float>::pi * (float) (t - stopAt + fadeLength) / (float) fadeLength)
                                                 : 1.0f;

            for (int c = 0; c < 2; ++c)
                tone.setSample (c, t, gain * (float) std::sin (juce::MathConstants<double>::twoPi * (c == 0 ? 250.0 : 375.0) * t / rate));
        }

        return tone;
    }

    /** The largest difference between neighbouring samples of either channel in [from, to). */
    float largestStepOfBoth (const Buffer& signal, int from, int to)
    {
        float largest = 0.0f;

        for (int c = 0; c < signal.getNumChannels(); ++c)
            for (int t = std::max (1, from); t < to; ++t)
                largest = std::max (largest, std::abs (signal.getSample (c, t) - signal.getSample (c, t - 1)));

        return largest;
    }

    enum class Switch { hostBypass, pluginState };

    /** What a listener meets around a switch: the largest steps in the 0.1 s after it is turned
        on and in the 0.5 s after it is turned off, and the loudest sample after that. */
    struct SwitchFigures
    {
        float enteringStep = 0.0f, leavingStep = 0.0f, peakAfterReturn = 0.0f;
        long allocations = 0;
    };

    /** Half a second of the tone, then the switch on for a second, then off for half a second;
        the tone stops at the switch (silence from there) unless toneGoesOn. */
    SwitchFigures playThroughSwitch (Harness& harness, Switch kind, const std::vector<int>& blocks, bool toneGoesOn)
    {
        const auto rate = harness.sampleRate();
        const auto on = (int) (rate * 0.5), off = on + (int) rate, end = off + (int) (rate * 0.5);
        auto signal = makeTone (rate, end, toneGoesOn ? -1 : on);

        harness.run (signal, blocks, 0, on);

        SwitchFigures figures;

        if (kind == Switch::hostBypass)
        {
            const AllocationCounter counter;
            harness.runBypassed (signal, blocks, on, off);
            harness.run (signal, blocks, off, end);
            figures.allocations = counter.getNumAllocations() + counter.getNumDeallocations();
        }
        else
        {
            harness.setParameter ("PluginState", 0.0f);
            harness.run (signal, blocks, on, off);
            harness.setParameter ("PluginState", 1.0f);
            harness.run (signal, blocks, off, end);
        }

        figures.enteringStep = largestStepOfBoth (signal, on, on + (int) (rate * 0.1));
        figures.leavingStep = largestStepOfBoth (signal, off, end);
        figures.peakAfterReturn = signal.getMagnitude (off, end - off);
        return figures;
    }

    juce::String decibels (float gain)
    {
        return juce::String (juce::Decibels::gainToDecibels (gain, -300.0f), 1) + " dB";
    }
}

TEST (AudioPathBypassTest, UnsupportedRatesPassTheInputThroughBitExactly)
{
    for (const double rate : { 22050.0, 32000.0, 100000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        auto harness = makeHarness (rate, 256);
        auto input = makeNoise (1000, 1.0f, 3);
        input.setSample (0, 10, std::numeric_limits<float>::denorm_min());
        input.setSample (1, 20, -0.0f);
        auto signal = input;

        harness->run (signal, { 256 });
        harness->processor.processBlockBypassed (signal, harness->midi);

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (signal.getReadPointer (c), input.getReadPointer (c), sizeof (float) * 1000), 0);

        EXPECT_EQ (harness->processor.getAudioPath().inputMeter.peakLeft.load(), 0.0f);
        EXPECT_EQ (harness->processor.getAudioPath().outputMeter.peakLeft.load(), 0.0f);
    }
}

TEST (AudioPathBypassTest, OfflineAutoBypassAndHostBypassDelayTheUntouchedInputByTheLatency)
{
    for (const auto rate : { 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);

        auto offline = makeHarness (rate, 512);
        offline->processor.setNonRealtime (true);
        offline->setVolumeDb (-12.0f);
        offline->processor.prepareToPlay (rate, 512);
        ASSERT_TRUE (offline->processor.getAudioPath().isOfflineAutoBypassActive());

        auto host = makeHarness (rate, 512);
        host->setVolumeDb (-12.0f);

        // Processing first, then the host's bypass, which cross-fades to the delayed input that
        // processBlock fed: once the fade is over, the bypass continues it without a gap.
        Buffer warmUp = makeNoise (3000, 0.5f, 1);
        host->run (warmUp, { 512 });
        const Buffer fadeInput = makeNoise ((int) std::ceil (rate * ProcessorAudioPath::hostBypassFadeSeconds), 0.5f, 2);
        auto fade = fadeInput;
        host->runBypassed (fade, { 100 });

        const auto latency = offline->processor.getLatencySamples();
        const auto input = makeNoise (latency + 2000, 0.5f, 11);
        auto offlineSignal = input;
        auto hostSignal = input;

        offline->run (offlineSignal, { 100 });

        host->runBypassed (hostSignal, { 100 });

        for (const auto* signal : { &offlineSignal, &hostSignal })
            for (int c = 0; c < 2; ++c)
                for (int t = 0; t < signal->getNumSamples(); ++t)
                {
                    // Before the latency has passed: silence offline, the fade's delayed end for the host.
                    const auto expected = t >= latency ? input.getSample (c, t - latency)
                                        : signal == &offlineSignal ? 0.0f
                                                                   : fadeInput.getSample (c, fadeInput.getNumSamples() - latency + t);
                    ASSERT_EQ (signal->getSample (c, t), expected)
                        << (signal == &offlineSignal ? "offline" : "host") << " bypass, channel " << c << ", sample " << t;
                }
    }
}

TEST (AudioPathBypassTest, OfflineRenderingProcessesWhenAutoBypassIsOff)
{
    auto harness = makeHarness (48000.0, 512);
    harness->processor.setNonRealtime (true);
    harness->setPrivateParameter ("AutoBypassRender", 0.0f);
    harness->processor.prepareToPlay (48000.0, 512);
    EXPECT_FALSE (harness->processor.getAudioPath().isOfflineAutoBypassActive());

    harness->processor.getAudioPath().setRequestedRenderMode (emulationMode);
    expectImpulsesDelayedByTheLatency (*harness, { 512 });

    // The switch is followed from the next block on, without a new preparation.
    harness->setPrivateParameter ("AutoBypassRender", 1.0f);
    EXPECT_FALSE (harness->processor.getAudioPath().isOfflineAutoBypassActive());
    auto block = makeNoise (512, 0.1f, 5);
    harness->run (block, { 512 });
    EXPECT_TRUE (harness->processor.getAudioPath().isOfflineAutoBypassActive());
}

TEST (AudioPathBypassTest, AutoBypassFollowsTheHostsOfflineSwitchBlockByBlockWithoutAClick)
{
    for (const auto rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        RoomContent room;
        auto harness = room.makeHarness (rate, 512);
        room.select (*harness, roomA, systemA, false, 3);
        harness->settle ({ 512 });

        const auto latency = harness->processor.getAudioPath().getReportedLatency();
        const auto fadeLength = (int) std::ceil (rate * ProcessorAudioPath::autoBypassFadeSeconds);
        const auto input = makeDc (2, (int) rate);
        const auto processedLevel = dcLevel * preEngine * 0.562f * juce::Decibels::decibelsToGain (-1.0f);

        // A prepared, running instance that the host switches to offline processing.
        auto before = input;
        harness->run (before, { 512 });
        ASSERT_NEAR (before.getSample (0, before.getNumSamples() - 1), processedLevel, 2.0e-3f * processedLevel);

        harness->processor.setNonRealtime (true);
        auto offline = input;
        harness->run (offline, { 512 });
        EXPECT_TRUE (harness->processor.getAudioPath().isOfflineAutoBypassActive());

        // From the next block the output cross-fades to the untouched input, delayed by the latency.
        for (int t = fadeLength; t < offline.getNumSamples(); ++t)
            ASSERT_EQ (offline.getSample (0, t), input.getSample (0, t - latency)) << "sample " << t;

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

TEST (AudioPathBypassTest, HostsBypassCrossFadesBothWaysAsTheOnOffSwitchDoesAndNothingFromBeforeItSoundsAfterIt)
{
    struct Case { const char* name; double rate; bool realTime; std::vector<int> blocks; };
    const Case cases[] {
        { "44.1 kHz, prerendered, blocks of 512", 44100.0, false, { 512 } },
        { "48 kHz, real time, blocks of 17", 48000.0, true, { 17 } },
        { "96 kHz, prerendered, varying blocks", 96000.0, false, varyingBlocks },
        { "192 kHz, real time, blocks of 255, 3 and 1000", 192000.0, true, { 255, 3, 1000 } },
    };

    for (const auto& c : cases)
        for (const bool toneGoesOn : { false, true })
        {
            SCOPED_TRACE (juce::String (c.name) + (toneGoesOn ? ", the tone goes on" : ", silence from the switch on"));
            BypassContent content;
            SwitchFigures figures[2];

            for (const auto kind : { Switch::hostBypass, Switch::pluginState })
            {
                auto harness = content.makePlayingHarness (c.rate, c.blocks, c.realTime);
                figures[(int) kind] = playThroughSwitch (*harness, kind, c.blocks, toneGoesOn);
            }

            const auto& host = figures[(int) Switch::hostBypass];
            const auto& onOff = figures[(int) Switch::pluginState];
            std::cout << "[ figures  ] " << c.name << (toneGoesOn ? ", tone goes on" : ", silent from the switch")
                      << ": largest step entering " << host.enteringStep << " (on/off switch " << onOff.enteringStep
                      << "), leaving " << host.leavingStep << " (on/off switch " << onOff.leavingStep << ")"
                      << (toneGoesOn ? juce::String() : ", peak after the return " + decibels (host.peakAfterReturn)) << std::endl;

            // Both ways the host's bypass steps no more than the plug-in's own switch (up to rounding).
            EXPECT_LE (host.enteringStep, onOff.enteringStep * 1.001f + 1.0e-6f);
            EXPECT_LE (host.leavingStep, onOff.leavingStep * 1.001f + 1.0e-6f);
            EXPECT_EQ (host.allocations, 0);

            // After a silent bypass nothing comes back: below -120 dBFS.
            if (! toneGoesOn)
                EXPECT_LT (host.peakAfterReturn, 1.0e-6f);
        }
}

TEST (AudioPathBypassTest, EngineStandingInABypassIsSilencedBlockByBlockAndAReturnBeforeItIsSilentFinishesTheRest)
{
    // A loud tone through the long room and the compensation, silent from the moment the plug-in
    // is bypassed (by the host or by its own switch). A bypass that lasts a second silences the
    // standing engine block by block before it ends, so that the return has nothing left to
    // silence; one that ends a block after the engine has come to a stand leaves the rest to the
    // return. Either way nothing of the tone sounds after it, and no block allocates.
    struct Case { const char* name; double rate; bool realTime; int block; };
    const Case cases[] { { "48 kHz, prerendered, blocks of 17", 48000.0, false, 17 }, { "96 kHz, real time, blocks of 64", 96000.0, true, 64 } };

    for (const auto& c : cases)
        for (const auto kind : { Switch::hostBypass, Switch::pluginState })
            for (const bool longBypass : { true, false })
            {
                SCOPED_TRACE (juce::String (c.name) + (kind == Switch::hostBypass ? ", host's bypass" : ", on/off switch")
                              + (longBypass ? ", a second" : ", a block of standstill"));
                const std::vector<int> blocks { c.block };
                BypassContent content;
                auto harness = content.makePlayingHarness (c.rate, blocks, c.realTime);
                const auto& path = harness->processor.getAudioPath();
                const bool host = kind == Switch::hostBypass;

                const auto switchAt = (int) (c.rate * 0.5);
                auto signal = makeTone (c.rate, switchAt + (int) (c.rate * 2.0), switchAt);
                harness->run (signal, blocks, 0, switchAt);
                ASSERT_GT (signal.getMagnitude (switchAt / 2, switchAt / 2), 0.1f);

                if (! host)
                    harness->setParameter ("PluginState", 0.0f);

                long allocations = 0;
                int returnAt = switchAt;
                {
                    const AllocationCounter counter;

                    // Block by block until the engine stands still (after the fade), then on.
                    for (; ! path.isEngineStanding() && returnAt < signal.getNumSamples(); returnAt += c.block)
                        harness->play (signal, blocks, returnAt, returnAt + c.block, host);

                    ASSERT_LT (returnAt, switchAt + (int) (c.rate * 0.1));
                    const auto end = returnAt + (longBypass ? (int) c.rate : c.block);
                    harness->play (signal, blocks, returnAt, end, host);
                    returnAt = end;
                    allocations += counter.getNumAllocations() + counter.getNumDeallocations();
                }

                if (! host)
                    harness->setParameter ("PluginState", 1.0f);

                {
                    const AllocationCounter counter;
                    harness->run (signal, blocks, returnAt);
                    allocations += counter.getNumAllocations() + counter.getNumDeallocations();
                }

                EXPECT_EQ (allocations, 0);
                EXPECT_FALSE (path.isEngineStanding());

                if (longBypass)
                    EXPECT_EQ (path.getSilencedAtLastRestart(), 0u);
                else
                    EXPECT_GT (path.getSilencedAtLastRestart(), 0u);

                EXPECT_EQ (signal.getMagnitude (returnAt, signal.getNumSamples() - returnAt), 0.0f);
            }
}

TEST (AudioPathBypassTest, AfterEitherBypassTheRoomRingsNoHardStartOfTheSignalOfNow)
{
    // A low tone (220 Hz, -20 dBFS) plays on through a bypass from 1.0 to 1.6 s, into a room of
    // decaying noise that rings every sharp edge of its input for 0.4 s. The engine starts again
    // from silence at the return; from 60 ms after it (once the output's cross-fade is over), the
    // level above 3 kHz in every 10 ms window stays within 10 dB of an unbypassed twin's, as if
    // the tone had never stepped into the room, at every rate and block pattern. No block of the
    // bypass or after it allocates.
    struct Case { const char* name; double rate; bool realTime; std::vector<int> blocks; };
    const Case cases[] {
        { "44.1 kHz, prerendered, blocks of 17", 44100.0, false, { 17 } },
        { "48 kHz, real time, varying blocks", 48000.0, true, varyingBlocks },
        { "96 kHz, prerendered, blocks of 255, 3 and 1000", 96000.0, false, { 255, 3, 1000 } },
        { "176.4 kHz, real time, blocks of 511", 176400.0, true, { 511 } },
    };

    for (const auto& c : cases)
    {
        const auto bypassAt = (int) (c.rate * 1.0), returnAt = (int) (c.rate * 1.6), end = (int) (c.rate * 2.4);
        const auto window = (int) std::lround (c.rate * 0.01), measuredFrom = returnAt + (int) std::lround (c.rate * 0.06);

        Buffer tone (2, end);
        for (int t = 0; t < end; ++t)
            for (int channel = 0; channel < 2; ++channel)
                tone.setSample (channel, t, 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * t / c.rate));

        BypassContent content;
        auto twin = tone;
        content.makePlayingHarness (c.rate, c.blocks, c.realTime, ringingRoom, ringingSystem)->run (twin, c.blocks);

        for (const auto kind : { Switch::hostBypass, Switch::pluginState })
        {
            const auto name = juce::String (c.name) + (kind == Switch::hostBypass ? ", host's bypass" : ", on/off switch");
            SCOPED_TRACE (name);
            auto harness = content.makePlayingHarness (c.rate, c.blocks, c.realTime, ringingRoom, ringingSystem);
            auto signal = tone;
            harness->run (signal, c.blocks, 0, bypassAt);

            // The audio thread's blocks are counted, not the switch's parameter change.
            long allocations = 0;
            const auto play = [&] (int from, int to, bool bypassed)
            {
                const AllocationCounter counter;
                harness->play (signal, c.blocks, from, to, bypassed);
                allocations += counter.getNumAllocations() + counter.getNumDeallocations();
            };

            if (kind == Switch::pluginState)
                harness->setParameter ("PluginState", 0.0f);
            play (bypassAt, returnAt, kind == Switch::hostBypass);

            if (kind == Switch::pluginState)
                harness->setParameter ("PluginState", 1.0f);
            play (returnAt, end, false);
            EXPECT_EQ (allocations, 0);

            for (int channel = 0; channel < 2; ++channel)
            {
                const auto levels = fixtures::HighBandLevels::ofWindows (signal.getReadPointer (channel), end, c.rate, 3000.0, measuredFrom, window);
                const auto twinLevels = fixtures::HighBandLevels::ofWindows (twin.getReadPointer (channel), end, c.rate, 3000.0, measuredFrom, window);
                ASSERT_EQ (levels.size(), twinLevels.size());

                double excess = -1000.0;
                for (size_t w = 0; w < levels.size(); ++w)
                {
                    EXPECT_LE (levels[w], twinLevels[w] + 10.0) << "channel " << channel << ", the window " << (10 * w + 60) << " ms after the return";
                    excess = std::max (excess, levels[w] - twinLevels[w]);
                }

                if (channel == 0)
                    std::cout << "[ figures  ] " << name << ": above 3 kHz from 60 ms after the return, the loudest 10 ms window "
                              << juce::String (*std::max_element (levels.begin(), levels.end()), 1) << " dB against the twin's "
                              << juce::String (*std::max_element (twinLevels.begin(), twinLevels.end()), 1) << " dB, at most "
                              << juce::String (excess, 1) << " dB beside the twin's same window" << std::endl;
            }
        }
    }
}

TEST (AudioPathBypassTest, RatesThatPassThroughStayUntouchedAcrossTheHostsBypass)
{
    for (const double rate : { 32000.0, 100000.0 })
    {
        SCOPED_TRACE (rate);
        auto harness = makeHarness (rate, 256);
        const auto input = makeTone (rate, (int) rate, (int) (rate * 0.3));
        auto signal = input;

        harness->run (signal, { 17 }, 0, (int) (rate * 0.3));
        harness->runBypassed (signal, { 17 }, (int) (rate * 0.3), (int) (rate * 0.6));
        harness->run (signal, { 17 }, (int) (rate * 0.6));

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (signal.getReadPointer (c), input.getReadPointer (c), sizeof (float) * (size_t) signal.getNumSamples()), 0);
    }
}

TEST (AudioPathBypassTest, StreamThatStartsInTheHostsBypassIsTheDelayedInputAndFadesToTheRoomWhenItEnds)
{
    for (const auto rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        RoomContent room;
        auto harness = room.makeHarness (rate, 256);
        room.select (*harness, roomA, systemA, false, 3);

        // The host bypasses the plug-in before it has processed a block.
        const auto latency = harness->processor.getAudioPath().getReportedLatency();
        const auto switchAt = (int) (rate * 0.3), fadeEnd = switchAt + latency + (int) (rate * ProcessorAudioPath::hostBypassFadeSeconds);
        const auto input = makeTone (rate, (int) rate);
        auto signal = input;
        harness->runBypassed (signal, { 100 }, 0, switchAt);
        harness->run (signal, { 100 }, switchAt);

        for (int t = 0; t < switchAt; ++t)
            ASSERT_EQ (signal.getSample (0, t), t < latency ? 0.0f : input.getSample (0, t - latency)) << "sample " << t;

        // Back from the delayed input to the room: no step beyond the tone's own in either.
        const auto ownSteps = std::max (largestStep (signal, latency, switchAt), largestStep (signal, fadeEnd, signal.getNumSamples()));
        EXPECT_LT (largestStep (signal, switchAt, fadeEnd), 1.05f * ownSteps);
        EXPECT_GT (signal.getMagnitude (0, fadeEnd, signal.getNumSamples() - fadeEnd), 1.5f * input.getMagnitude (0, 0, switchAt));
    }
}

TEST (AudioPathBypassTest, RoomChosenDuringTheHostsBypassComesInAtOnceWhenItEndsOrFadesInOnceLoaded)
{
    for (const bool realTime : { false, true })
        for (const bool loadedByTheReturn : { true, false })
        {
            SCOPED_TRACE (juce::String (realTime ? "real time" : "prerendered") + (loadedByTheReturn ? ", loaded" : ", still loading"));
            RoomContent room;
            auto harness = room.makeHarness (48000.0, 256);
            room.select (*harness, roomA, systemA, realTime, 3);
            harness->settle ({ 256 });

            const int bypassAt = 14400, returnAt = 38400, loadedAt = 43200;
            auto signal = makeDc (2, 96000);
            harness->run (signal, { 256 }, 0, bypassAt);
            const auto levelA = signal.getSample (0, bypassAt - 1);
            harness->runBypassed (signal, { 256 }, bypassAt, returnAt);

            // Room B is asked for during the bypass. Still loading: the request is made as the
            // selection makes it, but without its load, which is asked for again later.
            auto& wrapper = harness->processor.getAudioPath().getSpatialWrapper();

            if (loadedByTheReturn)
            {
                wrapper.setRenderTarget (roomB, profileId, systemB);
                harness->waitForRoomData();
            }
            else
            {
                SpatialWrapperTestAccess::beginRenderTarget (wrapper, roomB, profileId, systemB);
            }

            harness->run (signal, { 256 }, returnAt, loadedAt);

            if (! loadedByTheReturn)
            {
                wrapper.setRenderTarget (roomB, profileId, systemB);
                harness->waitForRoomData();
            }

            harness->run (signal, { 256 }, loadedAt);

            // Room B answers at half the level of room A; the bypass is the dry input.
            const auto levelB = signal.getSample (0, signal.getNumSamples() - 1);
            EXPECT_NEAR (levelB, 0.5f * levelA, 1.0e-3f * levelA);
            EXPECT_EQ (signal.getSample (0, returnAt - 1), dcLevel);
            EXPECT_LT (largestStep (signal, returnAt, signal.getNumSamples()), 0.01f * levelA);

            // Loaded by then, room B comes straight in: nothing of room A is heard after the bypass.
            if (loadedByTheReturn)
                EXPECT_LT (signal.getMagnitude (0, returnAt, signal.getNumSamples() - returnAt), std::max (dcLevel, levelB) + 1.0e-3f * levelA);
        }
}

TEST (AudioPathBypassTest, CompensationChosenDuringTheHostsBypassComesInAtOnceWhenItEnds)
{
    // Two one-tap compensations, at gain 1 and 0.5, after the headphone emulation (which passes
    // the signal through without content).
    OrbisonicDCLoader library { nullptr };
    for (const auto& [id, gain] : { std::pair { juce::int64 { 41 }, 1.0f }, std::pair { juce::int64 { 42 }, 0.5f } })
    {
        auto filter = std::make_shared<Buffer> (1, 1);
        filter->setSample (0, 0, gain);
        storeCompensation (library, id, std::move (filter));
    }

    auto harness = makeHarness (48000.0, 256);
    auto& compensation = harness->processor.getAudioPath().getHeadphoneCompensation();
    compensation.setContentLoader (&library);
    selectEmulation (harness->processor);
    compensation.setSelectedId (41);
    harness->settle ({ 256 });

    const int bypassAt = 14400, returnAt = 38400;
    auto signal = makeDc (2, 72000);
    harness->run (signal, { 256 }, 0, bypassAt);
    const auto levelA = signal.getSample (0, bypassAt - 1);
    harness->runBypassed (signal, { 256 }, bypassAt, returnAt - 9600);
    compensation.setSelectedId (42);
    harness->runBypassed (signal, { 256 }, returnAt - 9600, returnAt);
    harness->run (signal, { 256 }, returnAt);

    // From the delayed input straight to the second compensation's half level: neither the first
    // one nor the dry signal of a compensation change is heard after the bypass.
    const auto levelB = signal.getSample (0, signal.getNumSamples() - 1);
    EXPECT_NEAR (levelA, dcLevel * preEngine * juce::Decibels::decibelsToGain (ProcessorAudioPath::headphoneEmulationTrimDb), 1.0e-3f * levelA);
    EXPECT_NEAR (levelB, 0.5f * levelA, 1.0e-3f * levelA);
    EXPECT_EQ (signal.getSample (0, returnAt - 1), dcLevel);
    EXPECT_LT (signal.getMagnitude (0, returnAt, signal.getNumSamples() - returnAt), std::max (dcLevel, levelB) + 1.0e-3f * levelA);
    EXPECT_LT (largestStep (signal, returnAt, signal.getNumSamples()), 0.01f * levelA);
}
