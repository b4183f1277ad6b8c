#pragma once

#include "plugin/NonParameterEntry.h"

#include <map>

/** Keeps the values of a plug-in instance that are saved with its state but are not host
    parameters. Each value lives under its entry's key and is normalised to the entry's type
    on every write. Derived classes supply the table of entries and their defaults.

    Not thread-safe: used only from the message thread and the host's state calls. */
class NonParameterDataManagerBase
{
public:
    /** Orders entries by the code points of their key alone; the type takes no part. */
    struct KeyOrder
    {
        bool operator() (const NonParameterEntry& a, const NonParameterEntry& b) const
        {
            return a.id.toString().compare (b.id.toString()) < 0;
        }
    };

    using ValueMap = std::map<NonParameterEntry, juce::var, KeyOrder>;

    NonParameterDataManagerBase() = default;
    virtual ~NonParameterDataManagerBase() = default;

    //==============================================================================
    /** Writes the default of every entry of the table. */
    virtual void setDefaults() = 0;

    /** Writes the value of the entry at that table index; an index outside the table is ignored. */
    virtual void setValue (int index, const juce::var& value);

    /** The stored value at that table index; void when nothing is stored there. */
    virtual juce::var getValue (int index);

    /** The table entry at that index; an entry with a null key and type 0 outside the table. */
    virtual NonParameterEntry getEntry (int index) = 0;

    /** Stores the value converted to the entry's type, replacing a stored one. An entry with a
        null key is ignored, since every stored key becomes an attribute name of the saved state. */
    virtual void setEntryValue (const NonParameterEntry& entry, const juce::var& value);

    /** A copy of the value stored under the entry's key; void when there is none. */
    virtual juce::var getEntryValue (const NonParameterEntry& entry);

    //==============================================================================
    /** Every written entry with its value, in key order. */
    const ValueMap& getStoredValues() const noexcept      { return values; }

    /** The value of `value` in the entry type's form, converted through its text. */
    static juce::var normalise (int type, const juce::var& value);

private:
    ValueMap values;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NonParameterDataManagerBase)
};
