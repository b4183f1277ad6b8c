#pragma once

#include <juce_core/juce_core.h>

/** Value type code of a non-parameter entry: the type that every written value is turned into. */
enum NonParameterValueType : int
{
    nonParameterValueInt = 0,      // int, read like the C library's atoi
    nonParameterValueInt64 = 1,    // 64-bit int, read the same way
    nonParameterValueBool = 2,     // bool: the leading integer is not 0
    nonParameterValueDouble = 3,   // double, read by DecimalText::parseDouble (the framework's reader without its overflow)
    nonParameterValueString = 4    // the text itself
};

/** One non-parameter entry: the key it is saved under and the type its value is kept in.
    An entry with a null key stands for "no such entry". */
struct NonParameterEntry
{
    juce::Identifier id;
    int type = nonParameterValueInt;
};
