#pragma once

#include "ui/toolkit/UntickableItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The custom callback of an untickable pop-up entry: a choice tells the listener the entry's id
    and reports false, so the menu returns 0 and the box keeps its selection. */
class UntickableItemCustomCallback : public juce::PopupMenu::CustomCallback
{
public:
    UntickableItemCustomCallback (int itemId, UntickableItem::Listener* listener) noexcept
        : itemId (itemId), listener (listener) {}

    bool menuItemTriggered() override
    {
        if (listener != nullptr)
            listener->untickableItemChosen (itemId);

        return false;
    }

    const int itemId;

private:
    UntickableItem::Listener* const listener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UntickableItemCustomCallback)
};
