#pragma once

#include "ui/toolkit/OVComponentWithBackgroundImg.h"

/** A vertical list of borrowed items with a selection marker (an image the owner supplies) that
    moves to the chosen item. Wheel moves over the list stop here. */
class SelectableItemsContainer : public juce::Component
{
public:
    SelectableItemsContainer();
    ~SelectableItemsContainer() override = default;

    //==============================================================================================
    /** Appends the item (a non-null one becomes a visible child) and lays out. */
    void addItem (juce::Component* item);

    /** Stacks the visible items from the top, each followed by the item gap; keeps its own size. */
    void layoutItems();

    /** Moves the marker to the item's top-left corner; an index outside the list is ignored. */
    void selectItem (int index);

    /** The space under each item at the next layout. */
    void setItemGap (int gap) noexcept                      { itemGap = gap; }

    int getSelectedIndex() const noexcept                   { return selectedIndex; }
    OVComponentWithBackgroundImg& getHighlight() noexcept   { return highlight; }

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

private:
    OVComponentWithBackgroundImg highlight;
    juce::Array<juce::Component*> items;
    int selectedIndex = 0;
    int itemGap = 5;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectableItemsContainer)
};
