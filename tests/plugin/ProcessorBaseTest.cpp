/*
 * Tests the host-facing answers of the processor base: fixed name, program and MIDI answers with
 * one stereo bus each way, neutral answers where a store is absent or an index is unknown, the
 * change flags raised when parameters move, and the state round trip. A bare subclass that never
 * builds its stores stands beside the full processor, and flagsOf lets a whole set of atomic flags
 * be compared in one expectation.
 */
#include "plugin/OrbisonicAudioProcessor.h"
#include "plugin/OVPluginStateXML.h"

#include <gtest/gtest.h>

namespace
{
    /** A processor that never creates its stores, to see the base's neutral answers. */
    struct BareProcessor : OVPluginProcessorBase
    {
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        // Left empty, so no non-parameter store exists and the base's get, set and state calls
        // meet the case without one.
        void createNonParameterDataManager() override {}
    };

    // std::map iterates in ascending key order, so entry 0 comes first; for example, {0: false, 1:
    // true, 2: false} gives {false, true, false}.
    std::vector<bool> flagsOf (const std::map<juce::int64, std::atomic<bool>>& flags)
    {
        std::vector<bool> values;
        for (const auto& [index, flag] : flags)
            values.push_back (flag.load());
        return values;
    }
}

TEST (ProcessorBaseTest, AnswersTheHostWithFixedValues)
{
    OrbisonicAudioProcessor processor;
    EXPECT_EQ (processor.getName(), juce::String ("Venue Simulacrum"));
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Index 7 lies past the single program and still gets the name "Default".
    EXPECT_EQ (processor.getProgramName (7), juce::String ("Default"));
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());

    // One stereo input and one stereo output bus, active by default: a host that honours the
    // default activation gets both without enabling anything.
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);

    // The hidden processor answers with an empty name, zero programs and no editor.
    EXPECT_EQ (processor.hiddenProcessor.getName(), juce::String());
    EXPECT_EQ (processor.hiddenProcessor.getNumPrograms(), 0);
    EXPECT_FALSE (processor.hiddenProcessor.hasEditor());
}

TEST (ProcessorBaseTest, NeutralAnswersWithoutStoresOrForUnknownIndices)
{
    BareProcessor bare;
    EXPECT_TRUE (bare.getNonParameterData (0).isVoid());
    // The write is dropped without a store: the next read is still void.
    bare.setNonParameterData (0, 5);
    EXPECT_TRUE (bare.getNonParameterData (0).isVoid());

    // The one byte already in the block shows that getStateInformation leaves it untouched instead
    // of emptying it.
    juce::MemoryBlock untouched ("x", 1);
    bare.getStateInformation (untouched);
    EXPECT_EQ (untouched.getSize(), 1u);

    OrbisonicAudioProcessor processor;
    // Index 3 is one past the three private flags, and -1 is below them; both read as 0.
    EXPECT_EQ (processor.getPrivateParameterValue (3), 0.0f);
    EXPECT_EQ (processor.getPrivateParameterValue (-1), 0.0f);
    EXPECT_EQ (processor.getPrivateParameterValue (2), 1.0f); // "AutoBypassRender" is on by default
}

TEST (ProcessorBaseTest, ChangeFlagsRecordWhichParameterChanged)
{
    OrbisonicAudioProcessor processor;
    // exchange reads and clears the flag at once, so later checks see only changes made after this
    // line.
    EXPECT_TRUE (processor.anyParameterChanged.exchange (false));

    // Without an installed room the constructor tells the host through "InternalState".
    EXPECT_EQ (flagsOf (processor.publicParameterChanged), std::vector<bool> ({ false, false, true }));
    // Cleared here so the next comparison reflects only the "SelectedView" change.
    processor.publicParameterChanged.at (2) = false;
    EXPECT_EQ (flagsOf (processor.hiddenProcessor.privateParameterChanged), std::vector<bool> (3, false));

    // "SelectedView" raises private flag 0 and no public flag.
    processor.hiddenProcessor.privateParameters.getParameter ("SelectedView")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (processor.anyParameterChanged.exchange (false));
    EXPECT_EQ (flagsOf (processor.publicParameterChanged), std::vector<bool> (3, false));
    EXPECT_EQ (flagsOf (processor.hiddenProcessor.privateParameterChanged), std::vector<bool> ({ true, false, false }));

    // "SafeHeadroom" reaches the product's rules through the hidden processor: it moves "Volume",
    // which raises the public flag of index 1 as well.
    processor.hiddenProcessor.privateParameterChanged.at (0) = false;
    // This change reaches "Volume" as well, so both lists end up with their index 1 raised.
    processor.hiddenProcessor.privateParameters.getParameter ("SafeHeadroom")->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (processor.anyParameterChanged.load());
    EXPECT_EQ (flagsOf (processor.hiddenProcessor.privateParameterChanged), std::vector<bool> ({ false, true, false }));
    EXPECT_EQ (flagsOf (processor.publicParameterChanged), std::vector<bool> ({ false, true, false }));

    // An identifier that no list holds still raises the any-change flag.
    processor.anyParameterChanged = false;
    // An unknown identifier sets no list's flag, only the any-change flag.
    processor.parameterChanged ("NoSuchParameter", 0.0f);
    EXPECT_TRUE (processor.anyParameterChanged.load());
}

TEST (ProcessorBaseTest, StateRoundTripsAndMalformedDataChangesNothing)
{
    OrbisonicAudioProcessor source;
    source.parameters.getParameter ("Volume")->setValueNotifyingHost (0.75f);
    source.hiddenProcessor.privateParameters.getParameter ("SelectedView")->setValueNotifyingHost (1.0f);

    juce::MemoryBlock state;
    source.getStateInformation (state);
    // The block must be long enough to hold the four-character magic and the final zero byte read
    // below.
    ASSERT_GT (state.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (state.getData()), 4), juce::String ("VC2!"));
    EXPECT_EQ (static_cast<const char*> (state.getData())[state.getSize() - 1], 0);

    OrbisonicAudioProcessor target;
    const auto untouchedVolume = target.parameters.getParameter ("Volume")->getValue();

    juce::MemoryBlock wrongMagic (state);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    // The first block is the state cut to 8 bytes, and the second is the whole state with its
    // first magic byte changed; neither may move "Volume".
    const std::vector<juce::MemoryBlock> malformed { juce::MemoryBlock (state.getData(), 8), wrongMagic };
    for (const auto& data : malformed)
    {
        target.setStateInformation (data.getData(), (int) data.getSize());
        EXPECT_FLOAT_EQ (target.parameters.getParameter ("Volume")->getValue(), untouchedVolume);
    }

    // The unchanged block restores both the public and the private parameter.
    target.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (target.parameters.getParameter ("Volume")->getValue(), 0.75f);
    EXPECT_FLOAT_EQ (target.hiddenProcessor.privateParameters.getParameter ("SelectedView")->getValue(), 1.0f);
}

