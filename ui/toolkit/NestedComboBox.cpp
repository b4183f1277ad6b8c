/*
 * Builds the pop-up of a combo box whose entries sit in nested sub-menus, and shows it
 * asynchronously. createPopupMenu copies the box's root menu and runs markSelection on the copy,
 * so that the selected entry and each sub-menu entry on the way to it are ticked. showPopup pairs
 * that menu with getPopupMenuOptions. Its callback applies a non-zero result as the new selection,
 * and only while the box still exists.
 */
#include "ui/toolkit/NestedComboBox.h"

bool NestedComboBox::markSelection (juce::PopupMenu& menu, int selectedId)
{
    bool holdsTicked = false;

    // The iterator is not recursive, so this method recurses into each sub-menu itself.
    for (juce::PopupMenu::MenuItemIterator iterator (menu, false); iterator.next();)
    {
        auto& item = iterator.getItem();

        // A sub-menu entry starts unticked so a tick from an earlier selection does not survive;
        // it is ticked again below only if its sub-menu holds the selection.
        if (item.subMenu != nullptr)
            item.isTicked = false;

        if (item.itemID != 0)
            item.isTicked = item.itemID == selectedId;

        // The recursion runs into every sub-menu so deeper entries are reset too. Example: with id
        // 7 inside sub-menu B inside sub-menu A, 7 is ticked, then B, then A.
        if (item.subMenu != nullptr && markSelection (*item.subMenu, selectedId))
            item.isTicked = true;

        holdsTicked = holdsTicked || item.isTicked;
    }

    return holdsTicked;
}

juce::PopupMenu NestedComboBox::createPopupMenu() const
{
    // A copy, so the ticks never touch the box's own menu.
    auto menu = *getRootMenu();
    bool hasEntry = false;

    // Stops at the first entry that is not a separator; an empty or separator-only menu gets the
    // disabled placeholder instead.
    for (juce::PopupMenu::MenuItemIterator iterator (menu, true); iterator.next() && ! hasEntry;)
        hasEntry = ! iterator.getItem().isSeparator;

    if (hasEntry)
        markSelection (menu, getSelectedId());
    else
        menu.addItem (1, getTextWhenNoChoicesAvailable(), false, false);

    return menu;
}

juce::PopupMenu::Options NestedComboBox::getPopupMenuOptions()
{
    const auto selectedId = getSelectedId();
    return juce::PopupMenu::Options()
        .withTargetComponent (this)
        .withItemThatMustBeVisible (selectedId)
        .withInitiallySelectedItem (selectedId)
        .withMinimumWidth (getWidth())
        .withMaximumNumColumns (1);
}

void NestedComboBox::showPopup()
{
    auto menu = createPopupMenu();
    menu.setLookAndFeel (&getLookAndFeel());

    // The menu can close after the box is deleted, so the callback holds a SafePointer and returns
    // early when it is null.
    menu.showMenuAsync (getPopupMenuOptions(), [box = SafePointer<NestedComboBox> (this)] (int result)
    {
        if (box == nullptr)
            return;

        juce::PopupMenu::dismissAllActiveMenus();
        box->hidePopup();
        box->repaint();

        // A result of 0 means the menu was dismissed without a choice, so the selection stays.
        if (result != 0)
            box->setSelectedId (result, juce::sendNotificationAsync);
    });
}
