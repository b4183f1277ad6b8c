/*
 * Checks the steady output level for a DC input across every combination of render mode, room
 * present or absent, real-time or prerendered engine, and safe headroom on or off. Each
 * combination builds a fresh harness, selects room and mode, settles, runs a quarter second of DC
 * and compares the last sample with the product of the gain stages.
 */
#include "tests/plugin/AudioPathTestSupport.h"

using namespace audioPathTests;

TEST (AudioPathGainTest, SteadyLevelsFollowTheGainStructureInEveryModeAndState)
{
    const auto trim = juce::Decibels::decibelsToGain (-1.0f);
    const auto emulationTrim = juce::Decibels::decibelsToGain (-2.0f);
    const auto passThrough = juce::Decibels::decibelsToGain (-6.0f);
    const auto compensation = 0.562f;

    // engineGain is the engine's steady gain on DC (unity for the fixture room and for emulation,
    // -6 dB pass-through otherwise); trimGain is the mode's output trim, -2 dB for emulation and
    // -1 dB for the rest.
    struct Case { const char* name; int mode; bool withRoom; float engineGain; float trimGain; };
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
                // Without a room, zero is passed for both room and system, so the mode runs with
                // nothing selected.
                room.select (*harness, c.withRoom ? roomA : 0, c.withRoom ? systemA : 0, realTime, 3);

                if (c.mode == emulationMode)
                    selectEmulation (harness->processor);
                else
                    harness->processor.getAudioPath().setRequestedRenderMode (c.mode);

                if (safeHeadroom)
                    harness->setPrivateParameter ("SafeHeadroom", 1.0f);

                // Settling first lets any fade or volume glide finish, so the last sample shows
                // only the steady gains.
                harness->settle ({ 256 });
                auto signal = makeDc (2, 48000 / 4);
                harness->run (signal, { 256 });

                const auto volume = safeHeadroom ? juce::Decibels::decibelsToGain (-12.0f) : 1.0f;
                // Example: other mode with safe headroom gives dcLevel times preEngine times 0.251
                // times 0.501 times 0.562 times 0.891; the check allows a relative error of 0.2
                // percent.
                const auto expected = dcLevel * volume * preEngine * c.engineGain * compensation * c.trimGain;
                EXPECT_NEAR (signal.getSample (0, signal.getNumSamples() - 1), expected, 2.0e-3f * expected);
            }
}
