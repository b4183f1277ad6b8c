/*
 * Sets the pop-up menu, combo box and label colours once in the constructor, gives the box and its
 * menus the same regular embedded face at height 12, and builds each combo pop-up's options from
 * the box and its label.
 */
#include "ui/toolkit/OrbisonicComboBoxLookAndFeel.h"

#include "core/Constants.h"
#include "ui/toolkit/EmbeddedTypefaces.h"

OrbisonicComboBoxLookAndFeel::OrbisonicComboBoxLookAndFeel()
    : regularTypeface (EmbeddedTypefaces::regular())
{
    setColour (juce::PopupMenu::backgroundColourId, Constants::menuBackgroundColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff383838));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffd9d9d9));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffd9d9d9));
    setColour (juce::Label::textColourId, juce::Colour (0xffd9d9d9));
}

juce::Font OrbisonicComboBoxLookAndFeel::getPopupMenuFont()
{
    return juce::Font (regularTypeface).withHeight (12.0f);
}

juce::Font OrbisonicComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return getPopupMenuFont();
}

// Read each time a menu opens: the menu is at least as wide as the box, in one column, with rows
// as high as the box's label, so resizing the box changes the next menu.
juce::PopupMenu::Options OrbisonicComboBoxLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withInitiallySelectedItem (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (label.getHeight());
}
