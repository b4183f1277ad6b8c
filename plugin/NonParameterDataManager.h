#pragma once

#include "plugin/NonParameterDataManagerBase.h"

/** The product's non-parameter store: the thirteen entries of the selection, the engine
    switches and the editor's filter and sort choices, addressed by their table index. */
class NonParameterDataManager : public NonParameterDataManagerBase
{
public:
    /** Number of entries; the valid indices are 0 to numEntries - 1. */
    static constexpr int numEntries = 13;

    NonParameterDataManager() = default;
    ~NonParameterDataManager() override = default;

    void setDefaults() override;
    NonParameterEntry getEntry (int index) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NonParameterDataManager)
};
