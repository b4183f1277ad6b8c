#pragma once

#include "ui/toolkit/InterFaceLookAndFeel.h"

/** A light look-and-feel ("Inter" for every font): labels get a bold 12 font and the accent colour.
    No view of this editor sets it; it belongs to the toolkit. */
class OrbisonicLookAndFeelFont2 : public InterFaceLookAndFeel
{
public:
    OrbisonicLookAndFeelFont2();
    ~OrbisonicLookAndFeelFont2() override = default;

    /** A bold font of height 12 with an empty family name, for every label. */
    juce::Font getLabelFont (juce::Label&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbisonicLookAndFeelFont2)
};
