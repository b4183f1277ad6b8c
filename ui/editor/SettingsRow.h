#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One row of a settings category: a label at the left, the controls in a strip (packed to its
    right end unless aligned left), optional components right behind the label's text, and a
    one-pixel separator along the bottom. The controls are borrowed from the owner. */
class SettingsRow : public juce::Component
{
public:
    explicit SettingsRow (const juce::String& labelText);
    ~SettingsRow() override = default;

    //==============================================================================================
    /** Label text and font; the row takes the panel's background and separator colours. */
    void setText (const juce::String& text, const juce::Font& font);

    /** Appends a control to the strip (a non-null one becomes a visible child) and lays out. */
    void addControl (juce::Component* control);

    /** Appends a component to be placed behind the label's text at the next layout. */
    void addAfterLabel (juce::Component* component);

    /** Packs the controls to the left end of the strip and lays out. */
    void alignControlsLeft();

    void setShowSeparator (bool shouldShow);
    bool getShowSeparator() const noexcept                   { return showSeparator; }

    /** Places the visible controls in the strip and the after-label components behind the text. */
    virtual void layoutControls();

    //==============================================================================================
    juce::Label& getLabel() noexcept                         { return label; }
    juce::Rectangle<int> getControlsArea() const noexcept    { return controlsArea; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    bool showSeparator = true;
    juce::Label label;
    juce::Array<juce::Component*> controls, afterLabel;
    juce::Rectangle<int> controlsArea;
    juce::Colour backgroundColour { 0x00000000 }, separatorColour { 0x00000000 };
    int controlGap = 16;
    juce::FlexBox::JustifyContent controlsJustification = juce::FlexBox::JustifyContent::flexEnd;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsRow)
};
