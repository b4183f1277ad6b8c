/*
 * Tests how the plugin's state is saved into, and restored from, the host's binary block. That
 * block uses the framework's binary XML framing: magic, UTF-8 length, text and a zero byte. The
 * tests also cover the tree rules OVPluginStateXML applies and the parameter and non-parameter
 * values it carries. The helpers build framed blocks by hand, read a processor's state as one-line
 * text, and make Edit callbacks that change a single tag or attribute. Most tests compare a
 * target's saved state and its reApplyCount before and after a restore, so a rejected input must
 * leave both untouched and an accepted one must re-apply exactly once.
 */
#include "plugin/OrbisonicAudioProcessor.h"
#include "plugin/OVPluginStateXML.h"
#include "TestPluginProcessor.h"
#include "tools/fixtures/HostileTexts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
    // Goes through the host-facing call, so the block includes the binary framing and not just the
    // XML text.
    juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    /** The framework's binary XML form of a text: magic, length, text, zero byte. */
    juce::MemoryBlock wrap (const juce::String& xmlText)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        // The length field holds the UTF-8 byte count, not the character count, so text with
        // non-ASCII characters stays correctly framed.
        out.writeInt ((int) xmlText.getNumBytesAsUTF8());
        out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
        // The trailing zero byte follows the text but is not counted in the length written above.
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    /** The binary form around raw bytes, with the declared length given or the bytes' own. */
    juce::MemoryBlock wrapBytes (const std::string& bytes, int declaredLength = -1)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        // A negative declaredLength means the real byte count is used; a non-negative one lets a
        // test declare more bytes than it writes, such as size + 1000.
        out.writeInt (declaredLength >= 0 ? declaredLength : (int) bytes.size());
        out.write (bytes.data(), bytes.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    /** The XML text of a processor's state as the framework writes it. */
    std::string stateText (TestPluginProcessor& processor)
    {
        // The single-line format keeps the text free of line breaks, so the tests can insert
        // fragments by plain string search.
        return processor.stateElement()->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
    }

    /** The text with `insertion` put in front of the first occurrence of `before`. */
    std::string inserted (std::string text, const std::string& before, const std::string& insertion)
    {
        // Precondition: `before` must occur in `text`, because npos would make insert throw
        // std::out_of_range; every caller passes a marker found in the good state text.
        return text.insert (text.find (before), insertion);
    }

    using Edit = std::function<void (juce::XmlElement&)>;

    // The factories copy the C-string pointers into the lambdas; every caller passes string
    // literals, which outlive the returned Edit.
    Edit renameRoot (const char* tag)    { return [=] (juce::XmlElement& e) { e.setTagName (tag); }; }
    Edit renameChild (const char* from, const char* to)
    {
        // The named child must exist because getChildByName gives null otherwise; callers only
        // rename children present in a fresh state.
        return [=] (juce::XmlElement& e) { e.getChildByName (from)->setTagName (to); };
    }
    Edit setProductName (const char* name)  { return [=] (juce::XmlElement& e) { e.setAttribute ("ProductName", name); }; }
}

// Pins every byte of a default processor's state, so any change to tags, attribute order, defaults
// or number formatting fails here and would also change what hosts and presets store.
TEST (PluginStateTest, FreshProcessorSavesTheExactBinaryState)
{
    OrbisonicAudioProcessor processor;
    const auto block = stateOf (processor);

    // Each parameter group and the NonParData attributes appear sorted by identifier, so adding an
    // entry shifts bytes in the middle of the text and not only at its end.
    const juce::String expectedXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
        "<PlugInState ProductName=\"Venue Simulacrum\" ProductVersion=\"65792\">"
        "<LastPresetInfo Name=\"\" Edited=\"0\"/>"
        "<parameters><PARAM id=\"InternalState\" value=\"0.0\"/><PARAM id=\"PluginState\" value=\"1.0\"/><PARAM id=\"Volume\" value=\"0.0\"/></parameters>"
        "<privateParameters><PARAM id=\"AutoBypassRender\" value=\"1.0\"/><PARAM id=\"SafeHeadroom\" value=\"0.0\"/><PARAM id=\"SelectedView\" value=\"0.0\"/></privateParameters>"
        "<NonParData kHeadphoneCompensation=\"0\" kHeadtrackerOnOff=\"0\" kSelectedBinauralprofile=\"0\" kSelectedEnvironment=\"0\""
        " kSelectedHeadphonesFilter=\"1\" kSelectedHeadphonesOrder=\"1\" kSelectedHeadphonesOrderDirection=\"0\""
        " kSelectedSpacePlaybackSystem=\"0\" kSelectedSpacesFilter=\"1\" kSelectedSpacesOrder=\"1\""
        " kSelectedSpacesOrderDirection=\"0\" kSpatialEngineOn=\"0\" kSpatialEngineOrder=\"3\"/>"
        "</PlugInState>";

    // MemoryBlock equality compares byte for byte, including the length field and the trailing
    // zero.
    EXPECT_EQ (block, wrap (expectedXml));
}

TEST (PluginStateTest, StateWrittenBeforeTheInternalParameterHadATitleRestoresUnchanged)
{
    // Saved when "InternalState" was still untitled: parameters are stored by identifier, so the
    // title changes nothing in the stored form (presets hold the same tree).
    const juce::String olderXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
        "<PlugInState ProductName=\"Venue Simulacrum\" ProductVersion=\"65792\">"
        "<LastPresetInfo Name=\"\" Edited=\"0\"/>"
        "<parameters><PARAM id=\"InternalState\" value=\"1.0\"/><PARAM id=\"PluginState\" value=\"0.0\"/><PARAM id=\"Volume\" value=\"-6.0\"/></parameters>"
        "<privateParameters><PARAM id=\"AutoBypassRender\" value=\"0.0\"/><PARAM id=\"SafeHeadroom\" value=\"0.0\"/><PARAM id=\"SelectedView\" value=\"2.0\"/></privateParameters>"
        "<NonParData kHeadphoneCompensation=\"0\" kHeadtrackerOnOff=\"0\" kSelectedBinauralprofile=\"0\" kSelectedEnvironment=\"0\""
        " kSelectedHeadphonesFilter=\"1\" kSelectedHeadphonesOrder=\"1\" kSelectedHeadphonesOrderDirection=\"0\""
        " kSelectedSpacePlaybackSystem=\"0\" kSelectedSpacesFilter=\"1\" kSelectedSpacesOrder=\"1\""
        " kSelectedSpacesOrderDirection=\"0\" kSpatialEngineOn=\"1\" kSpatialEngineOrder=\"5\"/>"
        "</PlugInState>";

    OrbisonicAudioProcessor processor;
    const auto block = wrap (olderXml);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (processor.parameters.getParameter ("PluginState")->getValue(), 0.0f);
    // The stored -6.0 is in the parameter's real range, so the normalised getValue result is
    // converted back before comparing.
    EXPECT_FLOAT_EQ (processor.parameters.getParameter ("Volume")->convertFrom0to1 (processor.parameters.getParameter ("Volume")->getValue()), -6.0f);
    EXPECT_FLOAT_EQ (processor.getPrivateParameterValue (0), 1.0f);
    EXPECT_FLOAT_EQ (processor.getPrivateParameterValue (2), 0.0f);
    // equalsWithSameType checks that the stored "1" comes back as a bool, not as the integer 1.
    EXPECT_TRUE (processor.getNonParameterData (5).equalsWithSameType (true));
    EXPECT_TRUE (processor.getNonParameterData (6).equalsWithSameType (5));
    // The title comes from the current parameter definition, since the stored tree holds only
    // identifiers and values.
    EXPECT_EQ (processor.parameters.getParameter ("InternalState")->getName (100), juce::String ("Internal State"));
}

TEST (PluginStateTest, SavedStateRestoresIntoANewProcessorAndSavesTheSameBytes)
{
    juce::MemoryBlock saved;
    {
        OrbisonicAudioProcessor source;
        source.parameters.getParameter ("Volume")->setValueNotifyingHost (0.25f);
        source.parameters.getParameter ("PluginState")->setValueNotifyingHost (0.0f);
        source.hiddenProcessor.privateParameters.getParameter ("SelectedView")->setValueNotifyingHost (1.0f);
        source.hiddenProcessor.privateParameters.getParameter ("AutoBypassRender")->setValueNotifyingHost (0.0f);
        // The stored value must keep every digit of the integer; a pass through double would round
        // it and the check on the restored value would fail.
        source.setNonParameterData (0, (juce::int64) 9007199254740993LL);   // not representable as a double
        source.setNonParameterData (2, (juce::int64) -42);
        source.setNonParameterData (5, true);
        source.setNonParameterData (6, 5);
        source.setNonParameterData (12, true);
        saved = stateOf (source);
    }

    OrbisonicAudioProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_FLOAT_EQ (restored.parameters.getParameter ("Volume")->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (restored.parameters.getParameter ("PluginState")->getValue(), 0.0f);
    EXPECT_FLOAT_EQ (restored.getPrivateParameterValue (0), 1.0f);
    EXPECT_FLOAT_EQ (restored.getPrivateParameterValue (2), 0.0f);
    EXPECT_TRUE (restored.getNonParameterData (0).equalsWithSameType ((juce::int64) 9007199254740993LL));
    EXPECT_TRUE (restored.getNonParameterData (2).equalsWithSameType ((juce::int64) -42));
    EXPECT_TRUE (restored.getNonParameterData (5).equalsWithSameType (true));
    EXPECT_TRUE (restored.getNonParameterData (6).equalsWithSameType (5));
    EXPECT_TRUE (restored.getNonParameterData (12).equalsWithSameType (true));
    // Entry 4 was never set on the source, so it must come back as false with bool type.
    EXPECT_TRUE (restored.getNonParameterData (4).equalsWithSameType (false));

    // Saving the restored processor must give identical bytes, so restoring and saving are exact
    // inverses for every value set above.
    EXPECT_EQ (stateOf (restored), saved);
}

TEST (PluginStateTest, MalformedBinaryBlocksChangeNothing)
{
    TestPluginProcessor source;
    source.setParameter ("Volume", 0.9f);
    const auto good = source.saveState();
    const auto* bytes = static_cast<const char*> (good.getData());

    // Overwrites the second 32-bit word, the length right after the four magic bytes, in
    // little-endian order, so the good block can carry any declared length.
    auto withLength = [&] (int length)
    {
        juce::MemoryBlock block (good);
        static_cast<juce::uint32*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length);
        return block;
    };

    juce::MemoryBlock otherMagic (good);
    static_cast<char*> (otherMagic.getData())[0] = 'X';

    // "8 bytes" is the magic and length with no text; the zero and negative lengths keep the real
    // text behind a length that cannot frame it.
    const std::pair<const char*, juce::MemoryBlock> cases[] {
        { "empty", juce::MemoryBlock() },
        { "8 bytes", juce::MemoryBlock (bytes, 8) },
        { "other magic", otherMagic },
        { "zero length", withLength (0) },
        { "negative length", withLength (-5) },
        { "not XML", wrap ("this is not xml") },
    };

    for (const auto& [name, block] : cases)
    {
        TestPluginProcessor target;
        // The non-default 4 at entry 6 makes any accidental reset to defaults show up in the
        // compared state.
        target.setNonParameterData (6, 4);
        const auto before = target.saveState();
        target.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (target.saveState(), before) << name;
        // A reApplyCount of 0 shows the block is rejected before any part of a tree is applied.
        EXPECT_EQ (target.reApplyCount, 0) << name;
    }

    TestPluginProcessor target;
    // The unedited block is the control: it must restore the volume and re-apply once, so the
    // failures above come from the edits alone.
    target.setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_FLOAT_EQ (target.getParameter ("Volume"), 0.9f);
    EXPECT_EQ (target.reApplyCount, 1);
    EXPECT_TRUE (target.lastReApplyRestoring);
}

TEST (PluginStateTest, RestoreFollowsTheRootTagAndChildNameRules)
{
    // When restoring, the root must be exactly "PlugInState" or carry a colon suffix, and child
    // tags match whatever their case. The product name is not checked here, although the validity
    // check rejects a different one.
    const struct { const char* name; Edit edit; bool applied; } cases[] {
        { "plain", [] (juce::XmlElement&) {}, true },
        { "root with a colon suffix", renameRoot ("PlugInState:v2"), true },
        { "root in another case", renameRoot ("pluginstate"), false },
        { "other product name", setProductName ("Something Else"), true },
        { "public tree tag in another case", renameChild ("parameters", "PARAMETERS"), true },
        { "non-parameter tag in another case", renameChild ("NonParData", "nonpardata"), true },
    };

    for (const auto& c : cases)
    {
        // The source state has a non-default volume and order; "applied" tells whether they arrive.
        TestPluginProcessor source;
        // 0.75 volume and order 6 differ from the target's values, so the threshold and equality
        // checks below show whether the tree was applied.
        source.setParameter ("Volume", 0.75f);
        source.setNonParameterData (6, 6);
        auto element = source.stateElement();
        c.edit (*element);

        TestPluginProcessor target;
        // Calls restoreStateTree directly, bypassing the binary framing, so only the tree rules
        // are exercised.
        target.stateXML->restoreStateTree (*element);
        EXPECT_EQ (target.getParameter ("Volume") > 0.7f, c.applied) << c.name;
        EXPECT_EQ (target.getNonParameterData (6).equals (6), c.applied) << c.name;
        EXPECT_EQ (target.reApplyCount, c.applied ? 1 : 0) << c.name;
    }
}

TEST (PluginStateTest, RestoreOfPartialOrOddNonParameterData)
{
    {
        // Letters in a number entry give 0; keys of no entry are ignored; absent keys keep their value.
        TestPluginProcessor target;
        // Entry 0 gets a value the element below does not name, to show that absent keys keep
        // theirs.
        target.setNonParameterData (0, 17);
        // Besides the cases in the comment above, the lowercase "nonpardata" tag is accepted,
        // consistent with the case-insensitive child matching tested earlier.
        const auto element = juce::parseXML ("<PlugInState><nonpardata kSpatialEngineOrder=\"abc\" kSpatialEngineOn=\"1\" kUnknown=\"5\"/></PlugInState>");
        target.stateXML->restoreStateTree (*element);

        EXPECT_TRUE (target.getNonParameterData (6).equalsWithSameType (0));
        EXPECT_TRUE (target.getNonParameterData (5).equalsWithSameType (true));
        // The expectation is int64 although the value was set from an int literal, so entry 0 is
        // held as int64.
        EXPECT_TRUE (target.getNonParameterData (0).equalsWithSameType ((juce::int64) 17));
        // The store still holds exactly the thirteen keys of a saved NonParData; kUnknown adds no
        // entry.
        EXPECT_EQ (target.nonParameterData->getStoredValues().size(), 13u);
        EXPECT_EQ (target.reApplyCount, 1);
    }
    {
        // Without attributes the selection is still re-applied; without the child it is not.
        TestPluginProcessor target;
        // An empty NonParData child still re-applies the selection once; the bare root that
        // follows adds nothing to the count.
        target.stateXML->restoreStateTree (*juce::parseXML ("<PlugInState><NonParData/></PlugInState>"));
        EXPECT_EQ (target.reApplyCount, 1);
        target.stateXML->restoreStateTree (*juce::parseXML ("<PlugInState/>"));
        EXPECT_EQ (target.reApplyCount, 1);
    }
    {
        // A missing private tree leaves the private parameters as they were; the public tree is restored.
        TestPluginProcessor source;
        source.setParameter ("Volume", 0.8f);
        auto element = source.stateElement();
        // Removes the private tree and deletes it, since the second argument is true.
        element->removeChildElement (element->getChildByName ("privateParameters"), true);

        TestPluginProcessor target;
        // SafeHeadroom is set to a non-default value so its survival proves the private tree was
        // skipped rather than reset.
        target.setParameter ("SafeHeadroom", 1.0f);
        target.stateXML->restoreStateTree (*element);
        EXPECT_FLOAT_EQ (target.getParameter ("Volume"), 0.8f);
        EXPECT_FLOAT_EQ (target.getParameter ("SafeHeadroom"), 1.0f);
    }
}

TEST (PluginStateTest, ValidityCheckOfAStateElement)
{
    // Unlike restore, validity requires the matching product name and both parameter trees; the
    // public tree still matches in any case, and NonParData is optional.
    const struct { const char* name; Edit edit; bool valid; } cases[] {
        { "fresh state", [] (juce::XmlElement&) {}, true },
        { "root with a colon suffix", renameRoot ("PlugInState:x"), true },
        { "root in another case", renameRoot ("PLUGINSTATE"), false },
        { "other product name", setProductName ("Other"), false },
        { "private tree missing", renameChild ("privateParameters", "somethingElse"), false },
        { "public tree missing", renameChild ("parameters", "somethingElse"), false },
        { "public tree in another case", renameChild ("parameters", "Parameters"), true },
        { "no non-parameter data", renameChild ("NonParData", "Unrelated"), true },
    };

    TestPluginProcessor processor;
    for (const auto& c : cases)
    {
        auto element = processor.stateElement();
        c.edit (*element);
        EXPECT_EQ (processor.stateXML->isValidStateTree (*element), c.valid) << c.name;
    }

    // Without a processor the handler declares no tree valid and creates none.
    EXPECT_FALSE (OVPluginStateXML (nullptr).isValidStateTree (*processor.stateElement()));
    EXPECT_EQ (OVPluginStateXML (nullptr).createStateTree(), nullptr);
}

TEST (PluginStateTest, CraftedStateTextsChangeNothing)
{
    TestPluginProcessor source;
    source.setParameter ("Volume", 0.9f);
    const auto good = stateText (source);
    const auto end = std::string ("</PlugInState>");

    // Each case puts one hostile fragment into otherwise good text, so the fragment is the only
    // reason for rejection. The last two cases cut the text before the closing root tag.
    const std::pair<const char*, std::string> cases[] {
        { "100 000 nested elements", inserted (good, end, fixtures::HostileTexts::xmlNestingBomb ("", "")) },
        { "a truncated UTF-8 sequence", inserted (good, "\"/>", "\xf0") },
        { "an overlong UTF-8 form", inserted (good, "\"/>", "\xc0\xbc") },
        { "a UTF-16 surrogate in UTF-8", inserted (good, "\"/>", "\xed\xa0\x80") },
        { "processing instruction before text", inserted (good, end, "<?" "?>T") },
        { "document type with an entity", inserted (good, "<PlugInState", "<!DOCTYPE PlugInState [<!ENTITY e \"x\">]>") },
        { "unknown entity", inserted (good, "\"/>", "&e;") },
        { "hex reference at the end of the text", good.substr (0, good.find (end)) + "<a b=\"&#x" },
        { "reference to a surrogate", inserted (good, "\"/>", "&#xD800;") },
        { "reference to character zero", inserted (good, "\"/>", "&#0;") },
        { "tag name after a blank", inserted (good, end, "< a/>") },
        { "unclosed root", good.substr (0, good.find (end)) },
    };

    for (const auto& [name, text] : cases)
    {
        TestPluginProcessor target;
        // Same before-and-after check as for malformed blocks, now with well-framed but crafted
        // text.
        target.setNonParameterData (6, 4);
        const auto before = target.saveState();
        const auto block = wrapBytes (text);
        target.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (target.saveState(), before) << name;
        EXPECT_EQ (target.reApplyCount, 0) << name;
    }

    // The framing is read as the framework reads it: a length that counts the zero byte, or one
    // beyond the bytes there are, still gives the state.
    for (const auto declaredLength : { (int) good.size() + 1, (int) good.size() + 1000 })
    {
        // good.size() + 1 counts the zero byte; good.size() + 1000 points past the end of the
        // block. Both must still restore normally.
        TestPluginProcessor target;
        const auto block = wrapBytes (good, declaredLength);
        target.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (target.getParameter ("Volume"), 0.9f) << declaredLength;
        EXPECT_EQ (target.reApplyCount, 1) << declaredLength;
    }
}

TEST (PluginStateTest, ParameterValuesThatAreNotUsableNumbersKeepTheParametersDefaults)
{
    TestPluginProcessor fresh;
    const auto defaultVolume = fresh.getParameter ("Volume");
    const auto defaultHeadroom = fresh.getParameter ("SafeHeadroom");

    // The cases cover non-finite texts and numbers too large or too small in magnitude for a float
    // or a double.
    for (const auto* unusable : { "nan", "inf", "-inf", "1e300", "1e4008547758", "1e-4008547758" })
    {
        TestPluginProcessor source;
        source.setParameter ("Volume", 0.9f);
        source.setParameter ("SafeHeadroom", 1.0f);
        source.setParameter ("SelectedView", 1.0f);
        auto state = source.stateElement();

        // Scans every child tree, so an id is replaced whether it sits in the public or the
        // private parameter tree.
        for (auto* tree : state->getChildIterator())
            for (auto* parameter : tree->getChildIterator())
                if (parameter->getStringAttribute ("id") == "Volume" || parameter->getStringAttribute ("id") == "SafeHeadroom")
                    parameter->setAttribute ("value", unusable);

        TestPluginProcessor target;
        // Starting the target at 0.3 shows that an unusable value yields the parameter's default,
        // not the value it had before the restore.
        target.setParameter ("Volume", 0.3f);
        const auto block = wrap (state->toString (juce::XmlElement::TextFormat().singleLine()));
        target.setStateInformation (block.getData(), (int) block.getSize());

        EXPECT_FLOAT_EQ (target.getParameter ("Volume"), defaultVolume) << unusable;
        EXPECT_FLOAT_EQ (target.getParameter ("SafeHeadroom"), defaultHeadroom) << unusable;
        // SelectedView keeps a valid value, so it must still restore to 1.0: one bad value does
        // not abandon the rest of the tree.
        EXPECT_FLOAT_EQ (target.getParameter ("SelectedView"), 1.0f) << unusable;
        EXPECT_TRUE (std::isfinite (target.getParameter ("Volume"))) << unusable;
    }
}
