#pragma once

#include "ui/toolkit/OVImage.h"
#include "ui/toolkit/OVTextButtonWithTag.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The image buttons' base: a tagged button drawn from a vertical film strip of 1, 2, 4 or 6
    frames (raster or vector), each frame as high as the button, with an on or off text on top.
    The subclasses choose frame, text and colour from the toggle, hover and press states. */
class OVButton : public OVTextButtonWithTag
{
public:
    /** What a state shows: the frame of the strip, the on (else off) text, the on (else off) colour. */
    struct Appearance
    {
        int frame = 0;
        bool onText = false, onColour = false;
        bool operator== (const Appearance&) const = default;
    };

    //==============================================================================================
    /** A button sized to one frame of the strip (when there is one). */
    OVButton (int tag, std::shared_ptr<OVImage> filmStrip, int frameCount);

    /** A 2-frame button attached to the parameter of the state (none when the state lacks it); its
        component ID is the parameter ID. */
    OVButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, int tag,
              std::shared_ptr<OVImage> filmStrip);

    ~OVButton() override;

    //==============================================================================================
    /** Stores the strip and its frame count (at least 1) and, with a strip, puts the button at the
        position with the size of one frame. Counts other than 1, 2, 4 and 6 paint nothing. */
    void setButtonImage (juce::Point<int> position, std::shared_ptr<OVImage> filmStrip, int frameCount);

    /** An empty off text takes the on text. */
    void setButtonTexts (const juce::String& onText, const juce::String& offText);
    void setTextJustification (juce::Justification justification);

    /** Indents the text 18 px from the left (the settings rows). */
    void indentText();

    //==============================================================================================
    /** 0 for 1 frame, 1 for 2, 2 for 4, 3 for 6, -1 for any other count. */
    int getFrameLayout() const noexcept                     { return frameLayout; }
    int getFrameCount() const noexcept                      { return frameCount; }
    const juce::String& getOnText() const noexcept          { return onText; }
    const juce::String& getOffText() const noexcept         { return offText; }

    /** The local bounds less the margins, never below zero width or height. */
    juce::Rectangle<int> getTextArea() const;

    /** The colour the text of the appearance is drawn in: the button's own or its look-and-feel's
        on or off colour, at half its alpha while the button or an ancestor is disabled. */
    juce::Colour getTextColour (bool onColour) const;

    //==============================================================================================
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    virtual void paintButtonContent (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) = 0;

protected:
    /** Draws the appearance's frame and text; nothing for layout -1. */
    void paintAppearance (juce::Graphics&, Appearance appearance);

private:
    int frameLayout = 1;
    int frameCount = 0;
    std::shared_ptr<OVImage> filmStrip;
    juce::String onText, offText;
    juce::Justification textJustification { juce::Justification::centred };
    int marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
    std::shared_ptr<juce::ButtonParameterAttachment> parameterAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVButton)
};
