#pragma once

#include "core/SpaceContentDescription.h"
#include "ui/editor/DescribedGridButton.h"

/** The tile of a room in the spaces grid; while a not-installed room downloads it shows the
    progress ring. */
class SpaceButton : public DescribedGridButton<SpaceContentDescription>
{
public:
    using DescribedGridButton::DescribedGridButton;
    ~SpaceButton() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpaceButton)
};
