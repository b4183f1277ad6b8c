#pragma once

#include "ui/toolkit/OrbisonicComboBoxLookAndFeel.h"

/** The combo look-and-feel with a plain text label that keeps its full colours while the box is
    disabled: menus that show a choice the user cannot change right now, still at full strength. */
class PlainLabelComboBoxLookAndFeel : public OrbisonicComboBoxLookAndFeel
{
public:
    PlainLabelComboBoxLookAndFeel() = default;
    ~PlainLabelComboBoxLookAndFeel() override = default;

    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlainLabelComboBoxLookAndFeel)
};
