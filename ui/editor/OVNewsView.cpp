/*
 * Fills a news banner page whose press anywhere, or on its link button, runs the same link
 * callback. The constructor gives the labels and the body text fixed bounds, colours and
 * placeholder texts. setContent later replaces all four texts without sending notifications. The
 * button listener is added in the constructor and removed in the destructor.
 */
#include "ui/editor/OVNewsView.h"

OVNewsView::OVNewsView()
{
    titleLabel.setBounds (2, 2, 120, 20);
    titleLabel.setText ("Title", juce::dontSendNotification);
    subtitleLabel.setBounds (126, 2, 240, 20);
    subtitleLabel.setText ("Subtitle", juce::dontSendNotification);
    // Both labels get the same text colour and a see-through background, so the banner picture
    // shows behind them.
    for (auto* label : { &titleLabel, &subtitleLabel })
    {
        label->setColour (juce::Label::textColourId, juce::Colour (0xff96be0d));
        label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    }

    bodyText.setBounds (2, 26, 200, 120);
    // The body text editor is disabled, so it shows text but takes no typing or focus.
    bodyText.setEnabled (false);
    bodyText.setMultiLine (true, true);
    bodyText.setJustification (juce::Justification::topLeft);
    bodyText.setColour (juce::TextEditor::textColourId, juce::Colour (0xffd9d9d9));
    bodyText.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    bodyText.setText ("text text text text text text text text text text text text text text text text text ", false);

    // The view listens to its own link button; the destructor removes it again.
    linkButton.addListener (this);
}

OVNewsView::~OVNewsView()
{
    linkButton.removeListener (this);
}

void OVNewsView::setContent (const juce::String& title, const juce::String& subtitle, const juce::String& text,
                             const juce::String& linkText)
{
    titleLabel.setText (title, juce::dontSendNotification);
    subtitleLabel.setText (subtitle, juce::dontSendNotification);
    bodyText.setText (text, false);
    linkButton.setButtonText (linkText);
}

void OVNewsView::mouseDown (const juce::MouseEvent&)
{
    // Any press on the banner runs the callback, wherever it lands and whichever mouse button is
    // used.
    if (linkCallback)
        linkCallback();
}

void OVNewsView::buttonClicked (juce::Button*)
{
    if (linkCallback)
        linkCallback();
}
