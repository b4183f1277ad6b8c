#pragma once

#include "ui/toolkit/MRImagesContainer.h"
#include "ui/toolkit/OVComponentWithBackgroundClr.h"
#include "ui/toolkit/OVComponentWithBackgroundImg.h"
#include "ui/toolkit/OVKickButton.h"

/** A short notice with "Close" on a small panel that stays centred in the dialog: the editor's
    maintenance notice (mode 0). */
class SmallDialog : public OVComponentWithBackgroundClr,
                    public juce::Button::Listener
{
public:
    explicit SmallDialog (MRImagesContainer* images);
    ~SmallDialog() override = default;

    /** Mode 0: the maintenance notice's fixed title and text. */
    void setMode (int mode);
    int getMode() const noexcept                         { return mode; }

    /** Replaces the message text (until the next setMode). */
    void setText (const juce::String& text);

    /** Visible and in front, without taking the keyboard focus. */
    void show();

    void buttonClicked (juce::Button*) override;
    void resized() override;

    //==============================================================================================
    OVComponentWithBackgroundImg& getPanel() noexcept    { return panel; }
    juce::Label& getTitleLabel() noexcept                { return titleLabel; }
    juce::TextEditor& getMessageText() noexcept          { return messageText; }
    OVKickButton& getCloseButton() noexcept              { return closeButton; }

private:
    MRImagesContainer* images = nullptr;
    OVComponentWithBackgroundImg panel;
    juce::Label titleLabel;
    juce::TextEditor messageText;
    OVKickButton closeButton;
    int mode = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmallDialog)
};
