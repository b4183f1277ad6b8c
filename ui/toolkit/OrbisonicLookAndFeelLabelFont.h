#pragma once

#include "ui/toolkit/InterFaceLookAndFeel.h"

/** A light look-and-feel ("Inter" for every font): labels keep their own font, in light grey.
    No view of this editor sets it; it belongs to the toolkit. */
class OrbisonicLookAndFeelLabelFont : public InterFaceLookAndFeel
{
public:
    OrbisonicLookAndFeelLabelFont();
    ~OrbisonicLookAndFeelLabelFont() override = default;

    /** The label's own font unchanged. */
    juce::Font getLabelFont (juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbisonicLookAndFeelLabelFont)
};
