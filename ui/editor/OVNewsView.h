#pragma once

#include "ui/toolkit/OVComponentWithBackgroundImg.h"

#include <functional>

/** The "News" tab's page: the picture of the newest news item as a banner; a press anywhere on
    it runs the link callback (the editor opens the item's link). The item's texts are kept in
    members that are not shown. */
class OVNewsView : public OVComponentWithBackgroundImg,
                   public juce::Button::Listener
{
public:
    OVNewsView();
    ~OVNewsView() override;

    /** Gives the text members the item's title, subtitle, text and link text (no notification). */
    void setContent (const juce::String& title, const juce::String& subtitle, const juce::String& text,
                     const juce::String& linkText);

    /** Runs the link callback when it is set, whatever the position or button of the press. */
    void mouseDown (const juce::MouseEvent&) override;

    /** Runs the link callback when it is set, whichever button reports. */
    void buttonClicked (juce::Button*) override;

    std::function<void()> linkCallback;

    juce::Label titleLabel, subtitleLabel;
    juce::TextEditor bodyText;
    juce::TextButton linkButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVNewsView)
};
