#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's main look-and-feel: the embedded interface faces for fonts of the interface
    family (every other family gets "Inter"), the accent colours, its own scroll bars and fixed
    fonts for text buttons and labels. One shared instance serves the module (SharedOrbisonicLookAndFeel). */
class OrbisonicLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OrbisonicLookAndFeel();
    ~OrbisonicLookAndFeel() override = default;

    //==============================================================================================
    /** The bold or regular interface face for the interface family, "Inter" for every other name. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** The regular interface face at 12, whatever the button's height. */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** The face chosen for the label's own font, at that font's height. */
    juce::Font getLabelFont (juce::Label&) override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    //==============================================================================================
    const juce::Typeface::Ptr regularTypeface, boldTypeface, interTypeface;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbisonicLookAndFeel)
};
