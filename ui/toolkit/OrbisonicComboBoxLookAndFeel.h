#pragma once

#include "ui/toolkit/OVComboBox.h"

/** The product's combo-box look-and-feel: the toolkit's combo drawing with the regular interface
    face at 12 for the box and its menus, the dark menu colours, and one-column menus as wide as
    the box with rows as high as its label. */
class OrbisonicComboBoxLookAndFeel : public OVComboBox::OVComboBoxLookAndFeel
{
public:
    OrbisonicComboBoxLookAndFeel();
    ~OrbisonicComboBoxLookAndFeel() override = default;

    juce::Font getPopupMenuFont() override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    /** Targets the box with its selected id initially selected; no entry is forced into view. */
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    const juce::Typeface::Ptr regularTypeface;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbisonicComboBoxLookAndFeel)
};
