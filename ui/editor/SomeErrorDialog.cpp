/*
 * The constructor only stores the registry and makes three buttons; build, run once the dialog has
 * bounds, adds the preview panel, the buttons, the title and the text, and derives the text box
 * and button row from the panel's height. showMessage sets the texts, hides Cancel and Retry,
 * places OK and shows the dialog; a click runs the matching callback, then hides.
 */
#include "ui/editor/SomeErrorDialog.h"

#include "ui/editor/DialogParts.h"
#include "ui/editor/FlexLayouts.h"

SomeErrorDialog::SomeErrorDialog (MRImagesContainer* registry)
    : images (registry),
      okButton (-1, nullptr, 2), cancelButton (-1, nullptr, 2), retryButton (-1, nullptr, 2)
{
}

void SomeErrorDialog::build()
{
    DialogParts::addPreviewPanel (*this, panel, images);

    DialogParts::addPanelButton (panel, okButton, images, "OK", this);
    DialogParts::addPanelButton (panel, cancelButton, images, "Cancel", this);
    DialogParts::addPanelButton (panel, retryButton, images, "Retry", this);

    const auto panelHeight = panel.getHeight();
    DialogParts::addPanelTitle (panel, titleLabel);
    // The text box sits at 60% of the panel height minus 40; a 400 px panel puts it at y 200, 80
    // px high.
    DialogParts::addPanelText (panel, textLabel, { 31, (int) (panelHeight * 0.6) - 40, 550, 80 }, 13.0f,
                               juce::Justification::centredLeft);

    // For a 400 px panel the row starts at y 347 and ends at 373.
    buttonRow = { 31, (int) (panelHeight * 0.9) - 13, 550, 26 };
}

void SomeErrorDialog::showMessage (const juce::String& title, const juce::String& text)
{
    titleLabel.setText (title, juce::dontSendNotification);
    textLabel.setText (text, juce::dontSendNotification);

    cancelButton.setVisible (false);
    retryButton.setVisible (false);
    okButton.setVisible (true);

    // flexEnd packs OK to the right end; flex grow 0 with its minimum size keeps the button at its
    // own size.
    auto row = FlexLayouts::box (juce::FlexBox::Direction::row, juce::FlexBox::AlignContent::stretch,
                                 juce::FlexBox::AlignItems::stretch, juce::FlexBox::JustifyContent::flexEnd);
    row.items.add (juce::FlexItem (okButton).withFlex (0.0f, 1.0f)
                                           .withMinWidth ((float) okButton.getWidth())
                                           .withMinHeight ((float) okButton.getHeight()));
    row.performLayout (buttonRow);

    setVisible (true);
}

void SomeErrorDialog::buttonClicked (juce::Button* button)
{
    // A copy runs, so a callback may replace or clear itself while it runs.
    const auto run = [] (std::function<void()> callback) { if (callback) callback(); };

    if (button == &okButton)
        run (okCallback);
    else if (button == &cancelButton)
        run (cancelCallback);
    else if (button == &retryButton)
        run (retryCallback);

    // The dialog hides after any of the buttons, whether or not a callback was set.
    setVisible (false);
}
