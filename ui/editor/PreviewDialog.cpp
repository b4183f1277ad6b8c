/*
 * Drives one reusable preview panel: build lays out the labels, picture, buttons and progress ring
 * from the panel's size, the setters fill in one item, and showItem records the shown item and
 * resets the buttons. Download state then arrives through setDownloading and setDownloadProgress,
 * and clicks leave through the two callbacks. showItem needs build to have run, since it reads the
 * button centres that build fills.
 */
#include "ui/editor/PreviewDialog.h"

#include "ui/editor/DialogParts.h"

PreviewDialog::PreviewDialog (MRImagesContainer* registry)
    : images (registry),
      closeButton (-1, nullptr, 2), downloadButton (-1, nullptr, 2), downloadingButton (-1, nullptr, 2)
{
    // The destructor detaches these five again before the look-and-feel member goes.
    setLookAndFeel (&lookAndFeel.get());
    for (auto* label : { &titleLabel, &categoryLabel, &capturedByLabel, &textLabel })
        label->setLookAndFeel (&lookAndFeel.get());
}

PreviewDialog::~PreviewDialog()
{
    for (auto* label : { &titleLabel, &categoryLabel, &capturedByLabel, &textLabel })
        label->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void PreviewDialog::build()
{
    DialogParts::addPreviewPanel (*this, panel, images);

    const auto cx = panel.getWidth() / 2, panelHeight = panel.getHeight();

    DialogParts::addPanelTitle (panel, titleLabel);

    // This 504 by 216 size must match the 252 and 216 that setPicture uses to place the strips.
    centralImage.setSize (504, 216);
    centralImage.setCentrePosition (cx, panelHeight / 2 - 15);
    centralImage.setOverlays (DialogParts::image (images, "Preview_bg_position_top_png"),
                              DialogParts::image (images, "Preview_bg_position_bott_png"));
    panel.addAndMakeVisible (centralImage);

    DialogParts::addPanelText (panel, textLabel, { 54, (int) (panelHeight * 0.8) - 20, 504, 40 }, 14.0f,
                               juce::Justification::centredLeft);
    DialogParts::addPanelText (panel, categoryLabel, { 54, 50, 252, 18 }, 14.0f, juce::Justification::centredLeft);
    categoryLabel.setText ("Category: ", juce::dontSendNotification);
    DialogParts::addPanelText (panel, capturedByLabel, { cx, 50, 252, 18 }, 14.0f, juce::Justification::centredRight);
    capturedByLabel.setText ("Captured by: ", juce::dontSendNotification);

    // Cleared so a repeated build keeps one pair: index 0 serves both download buttons and index 1
    // serves Close, 96 pixels either side of the centre.
    buttonCentres.clearQuick();
    buttonCentres.add (juce::Point<int> (cx - 96, 360), juce::Point<int> (cx + 96, 360));

    DialogParts::addPanelButton (panel, closeButton, images, "Close", this);
    DialogParts::addPanelButton (panel, downloadButton, images, "Download", this);
    DialogParts::addPanelButton (panel, downloadingButton, images, "Downloading...", this);
    downloadingButton.setTooltip ("Click to cancel downloading");

    progressIndicator.setBounds (cx - 15, 45, 30, 30);
    panel.addAndMakeVisible (progressIndicator);
}

//==================================================================================================
void PreviewDialog::setTitle (const juce::String& text)
{
    titleLabel.setText (text, juce::dontSendNotification);
    repaint();
}

void PreviewDialog::setText (const juce::String& text)
{
    textLabel.setText (text, juce::dontSendNotification);
    repaint();
}

void PreviewDialog::setCapturedBy (const juce::String& value)
{
    capturedByLabel.setText ("Captured by: " + value, juce::dontSendNotification);
    repaint();
}

void PreviewDialog::setCategory (const juce::String& value)
{
    categoryLabel.setText ("Category: " + value, juce::dontSendNotification);
    repaint();
}

void PreviewDialog::setPicture (std::shared_ptr<OVImage> image)
{
    centralImage.setPicture (std::move (image));

    // The strips centre on x 252, half of the 504-wide area, and the bottom one sits flush with
    // the 216-pixel bottom edge. Example: a 100-wide top strip goes to x 202.
    auto& top = centralImage.topOverlay;
    auto& bottom = centralImage.bottomOverlay;
    const auto topWidth = top.getWidth(), topHeight = top.getHeight();
    top.setBounds (252 - topWidth / 2, 0, topWidth, topHeight);
    bottom.setBounds (top.getX(), 216 - bottom.getHeight(), topWidth, topHeight);
    centralImage.repaint();
}

//==================================================================================================
void PreviewDialog::showItem (const ContentDescriptionVariant& newItem, bool downloading, bool makeVisible)
{
    // All are hidden first; setButtonVisibility below shows exactly one download button again.
    downloadButton.setVisible (false);
    downloadingButton.setVisible (false);
    progressIndicator.setVisible (false);

    item = newItem;
    // Casting the alternative index means the variant's alternative order must line up with the
    // eDCType values.
    itemKind = (eDCType) item.index();

    // The void* alternative marks "no item" with -1. Any alternative other than that one and the
    // four description types leaves shownItemId as it was for the previous item.
    std::visit ([this] (const auto& record)
    {
        using Record = std::decay_t<decltype (record)>;

        if constexpr (std::is_same_v<Record, void*>)
            shownItemId = -1;
        else if constexpr (std::is_same_v<Record, SpaceContentDescription>
                           || std::is_same_v<Record, HeadphonesContentDescription>
                           || std::is_same_v<Record, HeadphoneCompensationDescription>
                           || std::is_same_v<Record, BinauralProfileDescription>)
            shownItemId = record.ID;
    }, item);

    downloadButton.setCentrePosition (buttonCentres[0]);
    downloadingButton.setCentrePosition (buttonCentres[0]);
    closeButton.setCentrePosition (buttonCentres[1]);
    setButtonVisibility (downloading);

    // Visibility follows makeVisible even when it is false, so an item can be loaded into a hidden
    // dialog.
    setVisible (makeVisible);
}

void PreviewDialog::setDownloading (bool downloading)
{
    setButtonVisibility (downloading);
}

void PreviewDialog::setButtonVisibility (bool downloading)
{
    downloadButton.setVisible (! downloading);
    downloadingButton.setVisible (downloading);
    progressIndicator.setVisible (downloading);
}

void PreviewDialog::setDownloadProgress (float progress, juce::int64 itemId)
{
    // Id 0 passes for any shown item. Example: with item 42 shown, reports for 42 or 0 move the
    // ring and a report for 7 is dropped.
    if (itemId != 0 && itemId != shownItemId)
        return;

    progressIndicator.setProgress (progress);
    repaint();
}

void PreviewDialog::buttonClicked (juce::Button* button)
{
    // The download and cancel clicks do nothing while their callback is empty.
    if (button == &closeButton)
        setVisible (false);
    else if (button == &downloadButton && downloadCallback)
        downloadCallback();
    else if (button == &downloadingButton && cancelDownloadCallback)
        cancelDownloadCallback();
}
