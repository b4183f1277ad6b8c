#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The editor's tooltip strip: an ordinary child component whose one label shows the tip of the
    component under the mouse, without delay or time-out, until the user switches tips off. It
    never pops up a window and never hides itself. */
class OVTooltipComponent : public juce::TooltipWindow
{
public:
    OVTooltipComponent();
    ~OVTooltipComponent() override;

    /** Switching off empties the label at once; switching on shows the next tip the timer finds. */
    void setTooltipsDisabled (bool disabled);
    bool areTooltipsDisabled() const noexcept                 { return tooltipsDisabled; }

    /** The label's current text. */
    juce::String getShownTip() const                          { return tipLabel.getText(); }

    /** Where the timer takes the component under the mouse; by default the desktop's main mouse
        source (none for a touch source). Tests replace it to point without a pointer. */
    std::function<juce::Component*()> componentUnderMouse;

    //==============================================================================================
    float getDesktopScaleFactor() const override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTipFor (juce::Component&) override;

    /** Follows the mouse: one step of the 123 ms timer. */
    void timerCallback() override;

protected:
    /** A plain tooltip role: the framework window hides itself from accessibility. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    // The framework window hides itself when the mouse enters it.
    void mouseEnter (const juce::MouseEvent&) override {}

    static juce::Component* mainMouseSourceComponent();

    juce::Point<float> lastMousePosition;
    juce::WeakReference<juce::Component> lastComponentUnderMouse;
    juce::String lastTipText;
    juce::Label tipLabel;
    bool tooltipsDisabled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVTooltipComponent)
};
