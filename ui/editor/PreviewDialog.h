#pragma once

#include "core/ContentDescriptionVariant.h"
#include "ui/editor/DownloadProgressIndicator.h"
#include "ui/editor/PreviewDialogCentralImage.h"
#include "ui/toolkit/MRImagesContainer.h"
#include "ui/toolkit/OVComponentWithBackgroundClr.h"
#include "ui/toolkit/OVKickButton.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

/** The overlay from which a listed room or headphone model that is not installed yet is
    downloaded: name, picture, category, who captured it, a description, "Download" (which turns
    into "Downloading..." with a progress ring while the item downloads; a click cancels) and
    "Close". Built once with the editor and reused for every item. */
class PreviewDialog : public OVComponentWithBackgroundClr,
                      public juce::Button::Listener
{
public:
    explicit PreviewDialog (MRImagesContainer* images);
    ~PreviewDialog() override;

    /** Lays out the panel and its children; run once after the dialog has its bounds. */
    void build();

    //==============================================================================================
    void setTitle (const juce::String& text);
    void setText (const juce::String& text);
    void setCapturedBy (const juce::String& value);
    void setCategory (const juce::String& value);

    /** The preview picture; an empty handle (a picture that is not registered) drops the last one
        and keeps the overlays. */
    void setPicture (std::shared_ptr<OVImage> image);

    /** Shows the item: "Download", or "Downloading..." and the ring when its download already
        runs; the dialog's visibility becomes makeVisible. */
    void showItem (const ContentDescriptionVariant& item, bool downloading, bool makeVisible);

    /** Switches between "Download" and "Downloading..." with the ring. */
    void setDownloading (bool downloading);

    /** Moves the ring for the shown item (or for id 0); reports of other items are ignored. */
    void setDownloadProgress (float progress, juce::int64 itemId);

    void buttonClicked (juce::Button*) override;

    //==============================================================================================
    std::function<void()> downloadCallback, cancelDownloadCallback;

    juce::int64 getShownItemId() const noexcept                  { return shownItemId; }
    const ContentDescriptionVariant& getItem() const noexcept    { return item; }
    eDCType getItemKind() const noexcept                         { return itemKind; }

    OVComponentWithBackgroundImg& getPanel() noexcept            { return panel; }
    juce::Label& getTitleLabel() noexcept                        { return titleLabel; }
    juce::Label& getCategoryLabel() noexcept                     { return categoryLabel; }
    juce::Label& getCapturedByLabel() noexcept                   { return capturedByLabel; }
    juce::Label& getTextLabel() noexcept                         { return textLabel; }
    PreviewDialogCentralImage& getCentralImage() noexcept        { return centralImage; }
    OVKickButton& getCloseButton() noexcept                      { return closeButton; }
    OVKickButton& getDownloadButton() noexcept                   { return downloadButton; }
    OVKickButton& getDownloadingButton() noexcept                { return downloadingButton; }
    DownloadProgressIndicator& getProgressIndicator() noexcept   { return progressIndicator; }

private:
    void setButtonVisibility (bool downloading);

    SharedOrbisonicLookAndFeel lookAndFeel;
    MRImagesContainer* images = nullptr;
    juce::int64 shownItemId = 0;
    ContentDescriptionVariant item;
    eDCType itemKind = dcNone;
    juce::Array<juce::Point<int>> buttonCentres;

    OVComponentWithBackgroundImg panel;
    juce::Label titleLabel, categoryLabel, capturedByLabel, textLabel;
    PreviewDialogCentralImage centralImage;
    OVKickButton closeButton, downloadButton, downloadingButton;
    DownloadProgressIndicator progressIndicator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewDialog)
};
