/*
 * Keeps borrowed items in insertion order, stacks the visible ones in a column with a gap under
 * each, and moves the highlight to the item chosen by index.
 */
#include "ui/editor/SelectableItemsContainer.h"

#include "ui/editor/FlexLayouts.h"

SelectableItemsContainer::SelectableItemsContainer()
{
    addAndMakeVisible (highlight);
}

void SelectableItemsContainer::addItem (juce::Component* item)
{
    items.add (item);

    // Null items still take a slot, so indexes match the order of the addItem calls.
    if (item != nullptr)
        addAndMakeVisible (item);

    layoutItems();
}

void SelectableItemsContainer::layoutItems()
{
    auto box = FlexLayouts::box (juce::FlexBox::Direction::column);

    for (auto* item : items)
        if (item != nullptr && item->isVisible())
            box.items.add (juce::FlexItem (*item).withHeight ((float) item->getHeight())
                                                 .withMargin ({ 0.0f, 0.0f, (float) itemGap, 0.0f }));

    box.performLayout (getLocalBounds());
}

void SelectableItemsContainer::selectItem (int index)
{
    if (index < 0 || index >= items.size())
        return;

    // A null slot records the selection without moving the highlight.
    if (auto* item = items[index])
        highlight.setTopLeftPosition (item->getPosition());

    selectedIndex = index;
}
