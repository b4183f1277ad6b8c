/*
 * Tests for the processor's parameter tables and how parameter and state changes reach the host.
 * They check the public and private value trees against expected names, ranges, defaults, labels
 * and steps, and check that only the public tree is published. Further tests check that
 * notifications carry normalised values and touch only the expected parameters, and that safe
 * headroom pins Volume at -12 dB and then restores it. The last test checks that switching the
 * plugin state off and on moves the wet target and leaves one reset for the next processed block.
 */
#include "plugin/OrbisonicAudioProcessor.h"
#include "plugin/ParameterLayouts.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{
    // One expected parameter: identifier, display name, plain range and default, unit label and
    // step count.
    struct ExpectedParameter
    {
        const char* identifier;
        const char* name;
        float minimum, maximum, defaultValue;
        const char* label;
        int numSteps;
    };

    // Gives null when the tree has no parameter with that id; the fixture dereferences the result
    // directly.
    juce::RangedAudioParameter* parameterOf (juce::AudioProcessorValueTreeState& tree, const char* identifier)
    {
        return tree.getParameter (identifier);
    }

    // setValueNotifyingHost takes a 0 to 1 value, so the plain value is converted first; listeners
    // are notified as they would be for a host edit.
    void setPlain (juce::RangedAudioParameter& parameter, float plainValue)
    {
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
    }

    float plainValue (juce::RangedAudioParameter& parameter)
    {
        return parameter.convertFrom0to1 (parameter.getValue());
    }

    /** Counts the gestures that the host would see on one parameter. */
    struct GestureCounter : juce::AudioProcessorListener
    {
        explicit GestureCounter (int index) : parameterIndex (index) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        // A bool adds as 0 or 1, so only gestures on the watched parameter index are counted.
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins += index == parameterIndex; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override   { ends += index == parameterIndex; }

        int parameterIndex, begins = 0, ends = 0;
    };

    // Members are initialised in declaration order, so processor exists before the two references
    // bound to its trees. Volume is in the public tree and SafeHeadroom in the hidden processor's
    // private tree.
    class SafeHeadroomTest : public ::testing::Test
    {
    protected:
        OrbisonicAudioProcessor processor;
        juce::RangedAudioParameter& volume = *parameterOf (processor.parameters, "Volume");
        juce::RangedAudioParameter& safeHeadroom = *parameterOf (processor.hiddenProcessor.privateParameters, "SafeHeadroom");
    };
}

TEST (ParameterTablesTest, PublicAndPrivateTreesHoldTheDocumentedParameters)
{
    OrbisonicAudioProcessor processor;

    // Each tree is paired with its expected parameters; the public tree is listed in the index
    // order the later tests rely on.
    const std::vector<std::pair<juce::AudioProcessorValueTreeState*, std::vector<ExpectedParameter>>> trees {
        { &processor.parameters, {
            { "PluginState", "Plugin State", 0.0f, 1.0f, 1.0f, "", 2 },
            { "Volume", "Volume", -24.0f, 24.0f, 0.0f, "dB", juce::AudioProcessor::getDefaultNumParameterSteps() },
            { "InternalState", "Internal State", 0.0f, 1.0f, 0.0f, "", 2 } } },
        { &processor.hiddenProcessor.privateParameters, {
            { "SelectedView", "Selected View", 0.0f, 2.0f, 0.0f, "", 3 },
            { "SafeHeadroom", "Safe headroom", 0.0f, 1.0f, 0.0f, "", 2 },
            { "AutoBypassRender", "Auto-bypass on render", 0.0f, 1.0f, 1.0f, "", 2 } } },
    };

    for (const auto& [tree, expected] : trees)
    {
        for (const auto& e : expected)
        {
            SCOPED_TRACE (e.identifier);
            auto* parameter = tree->getParameter (e.identifier);
            ASSERT_NE (parameter, nullptr);
            EXPECT_EQ (parameter->getName (100), juce::String (e.name));
            EXPECT_FLOAT_EQ (parameter->getNormalisableRange().start, e.minimum);
            EXPECT_FLOAT_EQ (parameter->getNormalisableRange().end, e.maximum);
            // The default is checked both as declared and as the current value of a freshly made
            // processor.
            EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), e.defaultValue);
            EXPECT_FLOAT_EQ (plainValue (*parameter), e.defaultValue);
            EXPECT_EQ (parameter->getLabel(), juce::String (e.label));
            EXPECT_EQ (parameter->getNumSteps(), e.numSteps);
            EXPECT_EQ (parameter->getVersionHint(), 1);
            // The state-change signal has a title for the host's list but no automation lane.
            EXPECT_EQ (parameter->isAutomatable(), e.identifier != juce::String ("InternalState"));
        }
    }

    // The choice texts are checked only after the parameter is confirmed to be a choice parameter.
    auto* selectedView = dynamic_cast<juce::AudioParameterChoice*> (processor.hiddenProcessor.privateParameters.getParameter ("SelectedView"));
    ASSERT_NE (selectedView, nullptr);
    EXPECT_EQ (selectedView->choices, juce::StringArray ({ "Spaces", "Headphones", "News" }));

    auto* internalState = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("InternalState"));
    ASSERT_NE (internalState, nullptr);
    // Both choices have a text, so that a generic host view shows a value for the default.
    EXPECT_EQ (internalState->choices, juce::StringArray ({ "Current", "Changed" }));
    EXPECT_EQ (internalState->getCurrentValueAsText(), juce::String ("Current"));

    // A linear range: (-12 + 24) / 48 = 0.25.
    EXPECT_FLOAT_EQ (processor.parameters.getParameter ("Volume")->convertTo0to1 (-12.0f), 0.25f);
}

TEST (HostNotificationTest, EveryChangeOfTheSavedStateTellsTheHostAndOnlySelectionsEditInternalState)
{
    /** What the host hears: parameter edits by index and value, and change details. */
    struct HostEars : juce::AudioProcessorListener
    {
        std::vector<std::pair<int, float>> edits;
        int stateChanges = 0;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { edits.emplace_back (index, value); }
        // nonParameterStateChanged is a bool, so each notification that carries it adds 1.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override   { stateChanges += details.nonParameterStateChanged; }
    };

    OrbisonicAudioProcessor processor;
    // Builds closures that set a private parameter with a normalised value when run.
    const auto setPrivate = [&processor] (const char* identifier, float value)
    {
        return [&processor, identifier, value] { processor.hiddenProcessor.privateParameters.getParameter (identifier)->setValueNotifyingHost (value); };
    };

    enum class Edits { none, volumeOnly, internalState };
    struct Case { const char* name; std::function<void()> change; Edits edits; };
    // One processor serves every case in order, so each case starts from the state the earlier
    // ones left, such as safe headroom switched on before it is switched off.
    const std::vector<Case> cases {
        { "auto-bypass off", setPrivate ("AutoBypassRender", 0.0f), Edits::none },
        { "auto-bypass on", setPrivate ("AutoBypassRender", 1.0f), Edits::none },
        { "safe headroom on", setPrivate ("SafeHeadroom", 1.0f), Edits::volumeOnly },
        { "safe headroom off", setPrivate ("SafeHeadroom", 0.0f), Edits::volumeOnly },
        { "view", setPrivate ("SelectedView", 0.5f), Edits::none },
        { "spaces filter", [&] { processor.setSelectedSpacesFilter (2); }, Edits::none },
        { "spaces order", [&] { processor.setSelectedSpacesOrder (1); }, Edits::none },
        { "headphones order direction", [&] { processor.setSelectedHeadphonesOrderDirection (true); }, Edits::none },
        { "engine order", [&] { processor.setSpatialEngineOrder (5); }, Edits::internalState },
        { "binaural profile", [&] { processor.selectBinauralProfile (0); }, Edits::internalState },
    };

    // Indices of Volume and InternalState in the public tree, in the order the published-parameter
    // test checks.
    constexpr int volumeIndex = 1, internalStateIndex = 2;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostEars ears;
        // The listener is attached only around one change, so it records that change alone.
        processor.addListener (&ears);
        c.change();
        processor.removeListener (&ears);

        // Every case must report a change of non-parameter state at least once.
        EXPECT_GE (ears.stateChanges, 1);

        std::set<int> edited;
        for (const auto& [index, value] : ears.edits)
        {
            edited.insert (index);

            // The framework hands the value to the host as it is: it must lie in the normalised range.
            EXPECT_GE (value, 0.0f);
            EXPECT_LE (value, 1.0f);
        }

        // Each case states which parameter indices the change may edit: none, Volume alone, or
        // InternalState alone.
        switch (c.edits)
        {
            case Edits::none:          EXPECT_TRUE (edited.empty()); break;
            case Edits::volumeOnly:    EXPECT_EQ (edited, std::set<int> { volumeIndex }); break;
            case Edits::internalState: EXPECT_EQ (edited, std::set<int> { internalStateIndex }); break;
        }
    }

    // The notifications leave the stored value as it always was.
    EXPECT_EQ (processor.parameters.getParameter ("InternalState")->getValue(), 0.0f);
}

TEST (ParameterTablesTest, OnlyThePublicParametersReachTheHost)
{
    OrbisonicAudioProcessor processor;
    juce::StringArray published;
    // Only parameters with an id are collected; the list shows which trees the processor
    // publishes.
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            published.add (withId->getParameterID());

    EXPECT_EQ (published, juce::StringArray ({ "PluginState", "Volume", "InternalState" }));
}

TEST (ParameterTablesTest, IndexLookupIsExactAndCaseSensitive)
{
    OrbisonicAudioProcessor processor;
    // indexOf matches the id exactly, so a different case or an id from the private tree gives -1.
    EXPECT_EQ (processor.publicParameterIds.indexOf ("Volume"), 1);
    EXPECT_EQ (processor.publicParameterIds.indexOf ("volume"), -1);
    EXPECT_EQ (processor.publicParameterIds.indexOf ("SafeHeadroom"), -1);
    EXPECT_EQ (processor.privateParameterIds->indexOf ("SafeHeadroom"), 1);
    // A default-constructed list holds no ids.
    EXPECT_EQ (ParameterIdList().indexOf ("Volume"), -1);
}

TEST_F (SafeHeadroomTest, AutomatingVolumeWhileOnIsPushedBackToMinusTwelve)
{
    // Volume is pushed back only because safe headroom is already on; the stored parameter and the
    // audio path's volume stage both end at -12 dB.
    setPlain (safeHeadroom, 1.0f);
    setPlain (volume, 6.0f);

    EXPECT_FLOAT_EQ (plainValue (volume), -12.0f);
    EXPECT_FLOAT_EQ (processor.getAudioPath().getVolumeStageDb(), -12.0f);
}

TEST_F (SafeHeadroomTest, SwitchingOnPinsVolumeInOneGestureAndOffRestoresIt)
{
    // Volume is set to -3 dB before the listener is attached, so only the change made by safe
    // headroom is counted.
    setPlain (volume, -3.0f);
    GestureCounter gestures (volume.getParameterIndex());
    processor.addListener (&gestures);

    // Switching on moves Volume to -12 dB inside one begin and end gesture pair.
    setPlain (safeHeadroom, 1.0f);
    EXPECT_FLOAT_EQ (plainValue (volume), -12.0f);
    EXPECT_FLOAT_EQ (processor.getAudioPath().getVolumeStageDb(), -12.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    setPlain (safeHeadroom, 0.0f);
    // Switching off restores the -3 dB held before, within the rounding of the normalised round
    // trip.
    EXPECT_NEAR (plainValue (volume), -3.0f, 1.0e-4f);
    EXPECT_NEAR (processor.getAudioPath().getVolumeStageDb(), -3.0f, 1.0e-4f);

    processor.removeListener (&gestures);
}

TEST_F (SafeHeadroomTest, OnAndOffWithUntouchedVolumeReturnsToZero)
{
    // Volume was never touched, so switching off restores the 0 dB default.
    setPlain (safeHeadroom, 1.0f);
    setPlain (safeHeadroom, 0.0f);

    EXPECT_NEAR (plainValue (volume), 0.0f, 1.0e-4f);
    EXPECT_NEAR (processor.getAudioPath().getVolumeStageDb(), 0.0f, 1.0e-4f);
}

TEST (PluginStateTest, SwitchingOffAndOnMovesTheWetTargetAndResetsOnceOnTheAudioThread)
{
    OrbisonicAudioProcessor processor;
    // Prepared before any block, so processBlock has a rate and block size.
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    auto& pluginState = *processor.parameters.getParameter ("PluginState");

    // The default plugin state is on, so the wet target starts at 1.
    EXPECT_FLOAT_EQ (processor.getAudioPath().getWetProportionTarget(), 1.0f);

    // Switching off sets the wet target to 0 and marks the path bypassed at once, without
    // processing a block.
    pluginState.setValueNotifyingHost (0.0f);
    EXPECT_FLOAT_EQ (processor.getAudioPath().getWetProportionTarget(), 0.0f);
    EXPECT_TRUE (processor.getAudioPath().isBypassed());

    pluginState.setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (processor.getAudioPath().getWetProportionTarget(), 1.0f);
    EXPECT_FALSE (processor.getAudioPath().isBypassed());

    // The reset requested by the switch back on is carried out by the next block.
    EXPECT_EQ (processor.getAudioPath().getResetCount(), 0);
    // The reset count moves only here, in processBlock, and not in the parameter change.
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getAudioPath().getResetCount(), 1);

    // Switching on while already on resets nothing.
    processor.parameterChanged ("PluginState", 1.0f);
    // Calling parameterChanged with on while already on must not leave another reset for this
    // block.
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.getAudioPath().getResetCount(), 1);
}
