#pragma once

#include "ui/toolkit/OVControlBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One listener for every framework listener interface the controls use: each callback on a
    tagged control is funnelled into controlChanged with a fixed action code; untagged controls
    report nothing. */
class OVControlsListener : public juce::Button::Listener,
                           public juce::ComboBox::Listener,
                           public juce::Label::Listener,
                           public juce::ScrollBar::Listener,
                           public juce::Slider::Listener,
                           public juce::TextEditor::Listener
{
public:
    /** What happened to the control; the code is fixed (no sender produces 8). */
    enum class ControlAction : int
    {
        buttonClicked = 0,
        buttonStateChanged = 1,
        comboBoxChanged = 2,
        untickableItemChosen = 3,
        labelTextChanged = 4,
        scrollBarMoved = 5,
        sliderValueChanged = 6,
        sliderDragStartedOrEnded = 7,
        textEditorTextChanged = 9,
        textEditorReturnKeyPressed = 10,
        textEditorEscapeKeyPressed = 11,
        textEditorFocusLost = 12
    };

    ~OVControlsListener() override = default;

    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override;

    /** The one operation an implementation provides; control is never null. */
    virtual void controlChanged (OVControlBase* control, ControlAction action) = 0;

    void comboBoxChanged (juce::ComboBox*) override;
    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override {}
    void editorHidden (juce::Label*, juce::TextEditor&) override {}
    void scrollBarMoved (juce::ScrollBar*, double) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

protected:
    /** Calls controlChanged with the action when the framework object carries a tag. */
    void dispatch (juce::Component* control, ControlAction action);
};
