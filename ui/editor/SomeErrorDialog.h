#pragma once

#include "ui/toolkit/MRImagesContainer.h"
#include "ui/toolkit/OVComponentWithBackgroundClr.h"
#include "ui/toolkit/OVComponentWithBackgroundImg.h"
#include "ui/toolkit/OVKickButton.h"

/** The overlay that reports a problem (a failed download): a title and a text over the preview
    panel with "OK". Built once with the editor; a new message replaces the texts in place. */
class SomeErrorDialog : public OVComponentWithBackgroundClr,
                        public juce::Button::Listener
{
public:
    explicit SomeErrorDialog (MRImagesContainer* images);
    ~SomeErrorDialog() override = default;

    /** Lays out the panel and its children; run once after the dialog has its bounds. */
    void build();

    /** Takes the texts, offers only "OK" (at the right end of the button row) and shows. */
    void showMessage (const juce::String& title, const juce::String& text);

    /** A button's callback (when set) runs before the dialog hides. */
    void buttonClicked (juce::Button*) override;

    std::function<void()> okCallback, cancelCallback, retryCallback;

    //==============================================================================================
    OVComponentWithBackgroundImg& getPanel() noexcept    { return panel; }
    juce::Label& getTitleLabel() noexcept                { return titleLabel; }
    juce::Label& getTextLabel() noexcept                 { return textLabel; }
    OVKickButton& getOkButton() noexcept                 { return okButton; }
    OVKickButton& getCancelButton() noexcept             { return cancelButton; }
    OVKickButton& getRetryButton() noexcept              { return retryButton; }

private:
    MRImagesContainer* images = nullptr;
    OVComponentWithBackgroundImg panel;
    OVKickButton okButton, cancelButton, retryButton;
    juce::Label titleLabel, textLabel;
    juce::Rectangle<int> buttonRow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SomeErrorDialog)
};
