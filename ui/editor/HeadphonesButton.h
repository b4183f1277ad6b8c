#pragma once

#include "core/HeadphonesContentDescription.h"
#include "ui/editor/DescribedGridButton.h"

/** The tile of a headphone emulation in the headphones grid. */
class HeadphonesButton : public DescribedGridButton<HeadphonesContentDescription>
{
public:
    using DescribedGridButton::DescribedGridButton;
    ~HeadphonesButton() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadphonesButton)
};
