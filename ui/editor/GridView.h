#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The tile grid of the spaces and headphones views: three columns of equal tiles with a fixed
    gap, in the order the caller passes; an invisible tile takes no cell. The grid sizes itself to
    its rows and paints nothing. */
class GridView : public juce::Component
{
public:
    GridView() = default;
    ~GridView() override = default;

    void setItemSize (juce::Point<int> size)                 { itemSize = size; }
    juce::Point<int> getItemSize() const noexcept            { return itemSize; }

    /** Places the visible tiles (already children, in display order) row by row and sets the
        grid's size to hold them; at least one row. */
    void layoutItems (const std::vector<juce::Component*>& tiles);

private:
    juce::Point<int> itemSize;
    int columns = 3;
    int gap = 5;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridView)
};
