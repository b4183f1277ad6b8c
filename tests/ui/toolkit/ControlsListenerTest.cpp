/*
 * Checks that OVControlsListener turns each framework listener callback into one controlChanged
 * call carrying the control's tag and an action code. It does so only for controls that also
 * derive from OVControlBase. Tagged mixes OVControlBase into a stock control, and ActionRecorder
 * logs (tag, code) pairs. The first test calls the callbacks directly; the others register the
 * recorder on real controls and drive them through the GUI harness and the message loop.
 */
#include "support/GuiHarness.h"
#include "ui/toolkit/OVControlsListener.h"

#include <gtest/gtest.h>

namespace
{
    using Action = OVControlsListener::ControlAction;

    // The control and the tag base are both bases of one object, so a callback handed the control
    // can reach its tag; plain controls lack that base and produce no call.
    template <typename Control>
    struct Tagged : Control, OVControlBase
    {
        template <typename... Args>
        explicit Tagged (int tag, Args&&... args) : Control (std::forward<Args> (args)...), OVControlBase (tag) {}
    };

    /** Records (tag, code) of every call. */
    struct ActionRecorder : OVControlsListener
    {
        void controlChanged (OVControlBase* control, ControlAction action) override
        {
            // Stored as an integer code so the tables below can be written with plain numbers.
            calls.emplace_back (control->getTag(), (int) action);
        }

        std::vector<std::pair<int, int>> calls;
    };
}

TEST (ControlsListenerTest, EachFrameworkCallbackOnATaggedControlGivesItsCodeAndUntaggedControlsGiveNothing)
{
    Tagged<juce::TextButton> button (1);
    Tagged<juce::ComboBox> box (2);
    Tagged<juce::Label> label (3);
    Tagged<juce::ScrollBar> bar (4, false);
    Tagged<juce::Slider> slider (5);
    Tagged<juce::TextEditor> editor (6);
    juce::TextButton plainButton;
    juce::ComboBox plainBox;
    juce::Label plainLabel;
    juce::ScrollBar plainBar (false);
    juce::Slider plainSlider;
    juce::TextEditor plainEditor;

    // Each case runs its callback once on the plain control and once on the tagged one. A tag of
    // -1 means the tagged call must also produce nothing, as with the label editor callbacks.
    struct Case { const char* callback; std::function<void (OVControlsListener&, bool tagged)> call; int tag, code; };
    // Both slider drag callbacks give code 7, so start and end can't be told apart by code; no
    // listed callback gives 3 or 8.
    const std::vector<Case> cases {
        { "buttonClicked",              [&] (auto& l, bool t) { l.buttonClicked (t ? &button : &plainButton); },          1, 0 },
        { "buttonStateChanged",         [&] (auto& l, bool t) { l.buttonStateChanged (t ? &button : &plainButton); },     1, 1 },
        { "comboBoxChanged",            [&] (auto& l, bool t) { l.comboBoxChanged (t ? &box : &plainBox); },              2, 2 },
        { "labelTextChanged",           [&] (auto& l, bool t) { l.labelTextChanged (t ? &label : &plainLabel); },         3, 4 },
        { "scrollBarMoved",             [&] (auto& l, bool t) { l.scrollBarMoved (t ? &bar : &plainBar, 0.5); },          4, 5 },
        { "sliderValueChanged",         [&] (auto& l, bool t) { l.sliderValueChanged (t ? &slider : &plainSlider); },     5, 6 },
        { "sliderDragStarted",          [&] (auto& l, bool t) { l.sliderDragStarted (t ? &slider : &plainSlider); },      5, 7 },
        { "sliderDragEnded",            [&] (auto& l, bool t) { l.sliderDragEnded (t ? &slider : &plainSlider); },        5, 7 },
        { "textEditorTextChanged",      [&] (auto& l, bool t) { l.textEditorTextChanged (t ? editor : plainEditor); },      6, 9 },
        { "textEditorReturnKeyPressed", [&] (auto& l, bool t) { l.textEditorReturnKeyPressed (t ? editor : plainEditor); }, 6, 10 },
        { "textEditorEscapeKeyPressed", [&] (auto& l, bool t) { l.textEditorEscapeKeyPressed (t ? editor : plainEditor); }, 6, 11 },
        { "textEditorFocusLost",        [&] (auto& l, bool t) { l.textEditorFocusLost (t ? editor : plainEditor); },        6, 12 },
        { "editorShown",                [&] (auto& l, bool t) { l.editorShown (t ? &label : &plainLabel, editor); },      -1, -1 },
        { "editorHidden",               [&] (auto& l, bool t) { l.editorHidden (t ? &label : &plainLabel, editor); },     -1, -1 },
    };

    for (const auto& c : cases)
    {
        // A new recorder for each case keeps one case's calls out of the next.
        ActionRecorder listener;
        c.call (listener, false);
        EXPECT_TRUE (listener.calls.empty()) << c.callback << " on an untagged control";

        c.call (listener, true);
        const std::vector<std::pair<int, int>> expected = c.tag < 0 ? std::vector<std::pair<int, int>>()
                                                                    : std::vector<std::pair<int, int>> { { c.tag, c.code } };
        EXPECT_EQ (listener.calls, expected) << c.callback;
    }
}

TEST (ControlsListenerTest, RealControlsReportThroughTheFrameworkRegistration)
{
    ActionRecorder listener;

    // A click: the pressed and released states around the click itself.
    Tagged<juce::TextButton> button (1);
    juce::TextButton plainButton;
    button.addListener (&listener);
    plainButton.addListener (&listener);
    GuiHarness::click (plainButton);
    EXPECT_TRUE (listener.calls.empty());
    GuiHarness::click (button);
    ASSERT_FALSE (listener.calls.empty());
    // A real click may report several calls, so the test only requires a (1, 0) among them, and
    // none at all from the plain button.
    EXPECT_NE (std::find (listener.calls.begin(), listener.calls.end(), std::pair (1, 0)), listener.calls.end());
    button.removeListener (&listener);
    plainButton.removeListener (&listener);

    // An asynchronous selection change arrives through the message queue.
    listener.calls.clear();
    Tagged<juce::ComboBox> box (2);
    box.addItem ("one", 1);
    box.addItem ("two", 2);
    box.addListener (&listener);
    // Asynchronous notification posts the change, so nothing arrives until messages are pumped;
    // exactly one (2, 2) must come through.
    box.setSelectedId (2, juce::sendNotificationAsync);
    EXPECT_TRUE (GuiHarness::pumpUntil ([&] { return ! listener.calls.empty(); }, 5000));
    EXPECT_EQ (listener.calls, (std::vector<std::pair<int, int>> { { 2, 2 } }));
    box.removeListener (&listener);

    // A label's editor shown and hidden without a change of text reports nothing.
    listener.calls.clear();
    Tagged<juce::Label> label (3);
    label.setSize (100, 20);
    label.setText ("text", juce::dontSendNotification);
    label.addListener (&listener);
    label.showEditor();
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    // true discards the edit; with the text unchanged no labelTextChanged fires, and the editor
    // callbacks give nothing either.
    label.hideEditor (true);
    GuiHarness::pumpMessages (20);
    EXPECT_TRUE (listener.calls.empty());
    label.removeListener (&listener);
}

TEST (ControlsListenerTest, ASliderDragGivesSevenThenARunOfSixThenSeven)
{
    ActionRecorder listener;
    Tagged<juce::Slider> slider (5);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setRange (0.0, 100.0);
    slider.setBounds (0, 0, 200, 20);
    slider.addListener (&listener);

    // A press at x 20, drags to 60, 100 and 140, then a release at 140, over a 0 to 100 range
    // spread across 200 pixels.
    GuiHarness::mouseDown (slider, { 20.0f, 10.0f });
    for (const auto x : { 60.0f, 100.0f, 140.0f })
        GuiHarness::mouseDrag (slider, { 20.0f, 10.0f }, { x, 10.0f });
    GuiHarness::mouseUp (slider, { 20.0f, 10.0f }, { 140.0f, 10.0f });
    GuiHarness::pumpMessages (20);
    slider.removeListener (&listener);

    std::vector<int> codes;
    for (const auto& [tag, code] : listener.calls)
    {
        EXPECT_EQ (tag, 5);
        codes.push_back (code);
    }

    ASSERT_GE (codes.size(), 4u);
    EXPECT_EQ (codes.front(), 7);
    EXPECT_EQ (codes.back(), 7);
    // The number of value changes is not fixed, but the size check above demands at least two
    // between the opening and closing 7.
    EXPECT_TRUE (std::all_of (codes.begin() + 1, codes.end() - 1, [] (int code) { return code == 6; }))
        << ::testing::PrintToString (codes);
}
