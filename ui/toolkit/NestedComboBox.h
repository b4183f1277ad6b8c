#pragma once

#include "ui/toolkit/OVComboBox.h"

/** An OVComboBox whose pop-up has sub-menus: the selected entry and every parent entry above it
    are marked (drawn in the accent colour), so the way to the selection shows. */
class NestedComboBox : public OVComboBox
{
public:
    using OVComboBox::OVComboBox;
    ~NestedComboBox() override = default;

    /** Shows the marked entries asynchronously; a choice made while the box still exists selects
        it (asynchronous notification). */
    void showPopup() override;

    /** The pop-up to show: the box's entries marked for the selected id, or one disabled entry
        with the no-choices text when there is no entry but separators. */
    juce::PopupMenu createPopupMenu() const;

    /** The pop-up's options: the box as target, the selected id visible and initially selected,
        at least as wide as the box, one column. */
    juce::PopupMenu::Options getPopupMenuOptions();

    /** Ticks the entries whose id is the selected id, and every entry whose sub-menu (at any
        depth) holds a ticked one; unticks all others. True when the menu holds a ticked entry. */
    static bool markSelection (juce::PopupMenu& menu, int selectedId);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NestedComboBox)
};
