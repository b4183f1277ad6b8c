/*
 * Turns every framework control callback into one controlChanged call that carries a fixed action
 * code. Each override passes its control to dispatch. dispatch cross-casts the control to
 * OVControlBase and drops it if it carries no tag. A subclass therefore only implements
 * controlChanged and registers itself as a listener with each tagged control.
 */
#include "ui/toolkit/OVControlsListener.h"

void OVControlsListener::dispatch (juce::Component* control, ControlAction action)
{
    // The cross-cast works because a tagged control derives from both the framework class and
    // OVControlBase; an untagged or null control yields nullptr and is dropped.
    if (auto* tagged = dynamic_cast<OVControlBase*> (control))
        controlChanged (tagged, action);
}

void OVControlsListener::buttonClicked (juce::Button* button)           { dispatch (button, ControlAction::buttonClicked); }
void OVControlsListener::buttonStateChanged (juce::Button* button)      { dispatch (button, ControlAction::buttonStateChanged); }
void OVControlsListener::comboBoxChanged (juce::ComboBox* box)          { dispatch (box, ControlAction::comboBoxChanged); }
void OVControlsListener::labelTextChanged (juce::Label* label)          { dispatch (label, ControlAction::labelTextChanged); }
// The new scroll position is discarded; only the tag and the action code reach controlChanged.
void OVControlsListener::scrollBarMoved (juce::ScrollBar* bar, double)  { dispatch (bar, ControlAction::scrollBarMoved); }
void OVControlsListener::sliderValueChanged (juce::Slider* slider)      { dispatch (slider, ControlAction::sliderValueChanged); }
// Drag start and drag end share one code, so controlChanged cannot tell them apart from the action
// alone.
void OVControlsListener::sliderDragStarted (juce::Slider* slider)       { dispatch (slider, ControlAction::sliderDragStartedOrEnded); }
void OVControlsListener::sliderDragEnded (juce::Slider* slider)         { dispatch (slider, ControlAction::sliderDragStartedOrEnded); }
void OVControlsListener::textEditorTextChanged (juce::TextEditor& editor)      { dispatch (&editor, ControlAction::textEditorTextChanged); }
void OVControlsListener::textEditorReturnKeyPressed (juce::TextEditor& editor) { dispatch (&editor, ControlAction::textEditorReturnKeyPressed); }
void OVControlsListener::textEditorEscapeKeyPressed (juce::TextEditor& editor) { dispatch (&editor, ControlAction::textEditorEscapeKeyPressed); }
void OVControlsListener::textEditorFocusLost (juce::TextEditor& editor)        { dispatch (&editor, ControlAction::textEditorFocusLost); }
