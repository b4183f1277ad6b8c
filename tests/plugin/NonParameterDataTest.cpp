/*
 * Tests for the lenient number readers of DecimalText and for the non-parameter data store that
 * keeps typed values by index. The DecimalText cases pin reading of the leading numeric prefix,
 * saturation at integer limits, and which exponents the framework's own reader can take. The
 * manager cases check that a new manager is empty, that setDefaults fills the table with typed
 * values in key order, that every write is converted to the entry's type, that rewrites replace,
 * and that indices outside the table are ignored. The last test reaches the same store through the
 * processor.
 */
#include "core/DecimalText.h"
#include "plugin/NonParameterDataManager.h"
#include "plugin/OrbisonicAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

#include <limits>

namespace
{
    // Ids in the order getStoredValues yields them, so comparing with a StringArray checks the
    // store's order as well as its contents.
    juce::StringArray storedKeys (const NonParameterDataManagerBase& manager)
    {
        juce::StringArray keys;
        for (const auto& stored : manager.getStoredValues())
            keys.add (stored.first.id.toString());
        return keys;
    }

    /** "int", "int64", "bool", "double", "string" or "void": which type a var holds. */
    std::string kindOf (const juce::var& v)
    {
        if (v.isVoid())   return "void";
        if (v.isBool())   return "bool";
        if (v.isInt())    return "int";
        if (v.isInt64())  return "int64";
        if (v.isDouble()) return "double";
        if (v.isString()) return "string";
        // Covers any var type not tested above.
        return "other";
    }
}

TEST (DecimalTextTest, ReadsLeadingIntegerLikeTheCLibraryAndSaturates)
{
    constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
    constexpr auto int64Min = std::numeric_limits<juce::int64>::min();

    // Each row gives the text, the expected int64 and the expected int. Text after the leading
    // integer is ignored, and text without a leading integer, including hex and "true", gives 0.
    const struct { const char* text; juce::int64 asInt64; int asInt; } cases[] {
        { "", 0, 0 },
        { "42", 42, 42 },
        { " \t\n\v\f\r-17x", -17, -17 },
        { "+5", 5, 5 },
        { "2.7", 2, 2 },
        { "abc12", 0, 0 },
        { "- 5", 0, 0 },
        { "0x1A", 0, 0 },
        { "true", 0, 0 },
        { "00000000000000000000000123", 123, 123 },
        { "9223372036854775807", int64Max, std::numeric_limits<int>::max() },
        { "9223372036854775808", int64Max, std::numeric_limits<int>::max() },
        { "-9223372036854775808", int64Min, std::numeric_limits<int>::min() },
        { "-99999999999999999999999", int64Min, std::numeric_limits<int>::min() },
        { "2147483648", 2147483648LL, std::numeric_limits<int>::max() },
        { "-2147483649", -2147483649LL, std::numeric_limits<int>::min() },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (DecimalText::parseInt64 (c.text), c.asInt64) << c.text;
        // parseInt saturates at int limits of its own: "2147483648" stays exact as int64 but gives
        // the int maximum.
        EXPECT_EQ (DecimalText::parseInt (c.text), c.asInt) << c.text;
    }
}

TEST (DecimalTextTest, ReadsLeadingDecimalNumberWithoutTheReadersExponentOverflow)
{
    constexpr auto infinity = std::numeric_limits<double>::infinity();

    // The flag is whether isSafeForTheFrameworksReader should accept the text. Exponents with very
    // long digit runs are refused, while leading zeros in the exponent, as in the last row, are
    // accepted.
    const struct { const char* text; double value; bool safeForTheFramework; } cases[] {
        { "1.5", 1.5, true },
        { "  -2e3x", -2000.0, true },
        { "abc", 0.0, true },
        { "1e", 1.0, true },
        { "1e999999", infinity, true },
        { "1e4008547758", infinity, false },
        { "-1e+0004008547758", -infinity, false },
        { "1e-4008547758", 0.0, false },
        { "1.5e0000000000000002", 150.0, true },
    };

    for (const auto& c : cases)
    {
        // Exact equality is intended: infinities compare equal to themselves, and 0.0 is expected
        // for an underflowing exponent.
        EXPECT_EQ (DecimalText::parseDouble (c.text), c.value) << c.text;
        EXPECT_EQ (DecimalText::isSafeForTheFrameworksReader (c.text), c.safeForTheFramework) << c.text;
    }

    // NaN never compares equal, even to itself, so it is checked with isnan.
    EXPECT_TRUE (std::isnan (DecimalText::parseDouble ("nan")));
}

TEST (NonParameterDataTest, NewManagerHoldsNothingUntilDefaultsAreSet)
{
    NonParameterDataManager manager;
    EXPECT_TRUE (manager.getStoredValues().empty());
    // Reads before setDefaults give void, even for an index inside the table.
    EXPECT_TRUE (manager.getValue (0).isVoid());
}

TEST (NonParameterDataTest, DefaultsHaveTheEntryTypesAndAreStoredInKeyOrder)
{
    NonParameterDataManager manager;
    manager.setDefaults();

    // Each row gives an index, the var type its default must have and that default read as int64,
    // so bools are written as 0 or 1.
    const struct { int index; std::string kind; juce::int64 value; } expected[] {
        { 0, "int64", 0 }, { 1, "int64", 0 }, { 2, "int64", 0 }, { 3, "int64", 0 },
        { 4, "bool", 0 }, { 5, "bool", 0 }, { 6, "int", 3 },
        { 7, "int", 1 }, { 8, "int", 1 }, { 9, "bool", 0 },
        { 10, "int", 1 }, { 11, "int", 1 }, { 12, "bool", 0 },
    };

    for (const auto& e : expected)
    {
        const auto value = manager.getValue (e.index);
        EXPECT_EQ (kindOf (value), e.kind) << e.index;
        EXPECT_EQ ((juce::int64) value, e.value) << e.index;
    }

    // The 13 keys come out sorted by their text.
    EXPECT_EQ (storedKeys (manager), juce::StringArray ({ "kHeadphoneCompensation", "kHeadtrackerOnOff", "kSelectedBinauralprofile",
                                                          "kSelectedEnvironment", "kSelectedHeadphonesFilter", "kSelectedHeadphonesOrder",
                                                          "kSelectedHeadphonesOrderDirection", "kSelectedSpacePlaybackSystem",
                                                          "kSelectedSpacesFilter", "kSelectedSpacesOrder", "kSelectedSpacesOrderDirection",
                                                          "kSpatialEngineOn", "kSpatialEngineOrder" }));
}

TEST (NonParameterDataTest, WrittenValuesAreNormalisedToTheEntryType)
{
    // Strings are read by their leading integer, so for bool entries only "1" gives true and
    // "true" or "yes" give false. Doubles truncate, so 2.9 gives 2. 9007199254740993 is 2^53 + 1,
    // which a double cannot hold exactly, so it checks that int64 values are never passed through
    // a double.
    const struct { int index; juce::var written; std::string kind; juce::var stored; } cases[] {
        { 0, 42, "int64", (juce::int64) 42 },
        { 0, juce::var ((juce::int64) 9007199254740993LL), "int64", (juce::int64) 9007199254740993LL },
        { 1, "123456789012abc", "int64", (juce::int64) 123456789012LL },
        { 2, true, "int64", (juce::int64) 1 },
        { 4, "yes", "bool", false },
        { 4, "true", "bool", false },
        { 4, "1", "bool", true },
        { 4, true, "bool", true },
        { 5, 7, "bool", true },
        { 6, 2.9, "int", 2 },
        { 6, "2.7", "int", 2 },
        { 6, juce::var(), "int", 0 },
        { 7, "  -3 items", "int", -3 },
        { 9, 0.5, "bool", false },
    };

    for (const auto& c : cases)
    {
        // A fresh manager per case, without setDefaults, so every write adds a new entry.
        NonParameterDataManager manager;
        manager.setValue (c.index, c.written);
        const auto stored = manager.getValue (c.index);
        EXPECT_EQ (kindOf (stored), c.kind) << c.index << " " << c.written.toString();
        // equalsWithSameType fails when the type differs, so an int 2 is not accepted where an
        // int64 2 is expected.
        EXPECT_TRUE (stored.equalsWithSameType (c.stored)) << c.index << " " << c.written.toString() << " gave " << stored.toString();
    }
}

TEST (NonParameterDataTest, OtherValueTypesOfTheBaseAreSupported)
{
    // The double and string types are handled by the base's static normalise. The test expects a
    // type code of 5 to give void.
    EXPECT_TRUE (NonParameterDataManagerBase::normalise (nonParameterValueDouble, "2.5abc").equalsWithSameType (2.5));
    EXPECT_TRUE (NonParameterDataManagerBase::normalise (nonParameterValueString, 12).equalsWithSameType ("12"));
    EXPECT_TRUE (NonParameterDataManagerBase::normalise (5, 12).isVoid());
}

TEST (NonParameterDataTest, RewritingAnIndexKeepsOneEntryWithTheLastValue)
{
    NonParameterDataManager manager;
    manager.setValue (3, 10);
    manager.setValue (3, 11);

    // Two writes to one index leave a single stored entry holding the later value.
    ASSERT_EQ (manager.getStoredValues().size(), 1u);
    EXPECT_EQ ((juce::int64) manager.getValue (3), 11);
}

TEST (NonParameterDataTest, IndicesOutsideTheTableReadVoidAndWritesAreIgnored)
{
    NonParameterDataManager manager;
    manager.setDefaults();

    // 13 is the first index past the table. The minimum int also covers negative indices at the
    // extreme of the range.
    for (int index : { 13, 14, -1, std::numeric_limits<int>::min() })
    {
        EXPECT_TRUE (manager.getEntry (index).id.isNull());
        manager.setValue (index, 5);
        EXPECT_TRUE (manager.getValue (index).isVoid()) << index;
    }

    // The ignored writes added nothing to the 13 defaults.
    EXPECT_EQ (manager.getStoredValues().size(), 13u);
}

TEST (NonParameterDataTest, ProcessorCreatesItsStoreWithDefaults)
{
    // The processor's store already holds defaults: index 6 is the int 3 and index 0 the int64 0.
    OrbisonicAudioProcessor processor;
    EXPECT_TRUE (processor.getNonParameterData (6).equalsWithSameType (3));
    EXPECT_TRUE (processor.getNonParameterData (0).equalsWithSameType ((juce::int64) 0));

    processor.setNonParameterData (0, 77);
    EXPECT_TRUE (processor.getNonParameterData (0).equalsWithSameType ((juce::int64) 77));
    // Index 13 lies outside the table, so the processor also gives void there.
    EXPECT_TRUE (processor.getNonParameterData (13).isVoid());
}
