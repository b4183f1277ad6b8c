#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The base of the light look-and-feels: every font they resolve gets the embedded "Inter" face,
    which is also their default sans-serif face. */
class InterFaceLookAndFeel : public juce::LookAndFeel_V4
{
public:
    InterFaceLookAndFeel();
    ~InterFaceLookAndFeel() override = default;

    /** The "Inter" face for every font. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** The "Inter" face, taken on the first call. */
    juce::Typeface::Ptr loadTypeface();

private:
    juce::Typeface::Ptr interTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterFaceLookAndFeel)
};
