/*
 * Stores non-parameter values in a map ordered by key and converts each written value to its
 * entry's type through its text form. The index-based setValue and getValue resolve the index
 * through the derived table's getEntry. An index outside the table yields a null-key entry, which
 * both writes and reads ignore.
 */
#include "plugin/NonParameterDataManagerBase.h"
#include "core/DecimalText.h"

juce::var NonParameterDataManagerBase::normalise (int type, const juce::var& value)
{
    // Passing through text is the normalisation: any int, int64, bool, double or text comes out
    // in the entry's type.
    const auto text = value.toString();

    switch (type)
    {
        case nonParameterValueInt:    return DecimalText::parseInt (text);
        case nonParameterValueInt64:  return DecimalText::parseInt64 (text);
        // A bool var's text is "1" or "0", so it comes back as the same bool. A double 0.5 reads
        // as leading integer 0, so it becomes false.
        case nonParameterValueBool:   return DecimalText::parseInt (text) != 0;
        case nonParameterValueDouble: return DecimalText::parseDouble (text);
        case nonParameterValueString: return text;
        // An unknown type code stores void.
        default:                      return {};
    }
}

void NonParameterDataManagerBase::setValue (int index, const juce::var& value)
{
    setEntryValue (getEntry (index), value);
}

juce::var NonParameterDataManagerBase::getValue (int index)
{
    return getEntryValue (getEntry (index));
}

void NonParameterDataManagerBase::setEntryValue (const NonParameterEntry& entry, const juce::var& value)
{
    if (entry.id.isNull())
        return;

    auto normalised = normalise (entry.type, value);
    // The lookup compares keys alone, so a write with the same key but a different type replaces
    // the stored value.
    const auto found = values.find (entry);

    if (found != values.end())
        found->second = std::move (normalised);
    else
        values.emplace (entry, std::move (normalised));
}

juce::var NonParameterDataManagerBase::getEntryValue (const NonParameterEntry& entry)
{
    if (entry.id.isNull())
        return {};

    const auto found = values.find (entry);
    // A read returns a copy, so changing it does not alter the stored value.
    return found != values.end() ? found->second : juce::var();
}
