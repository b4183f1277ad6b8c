#pragma once

#include <juce_core/juce_core.h>

/** The typed values saved with the host state that are not host parameters, addressed by index.
    (Placeholder: the full store with its normalisation arrives with the host-state work.) */
class NonParameterDataManager
{
public:
    NonParameterDataManager() = default;
    virtual ~NonParameterDataManager() = default;

    virtual void setDefaults() {}
    virtual void setValue (int index, const juce::var& value);
    virtual juce::var getValue (int index);

private:
    std::map<int, juce::var> values;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NonParameterDataManager)
};
