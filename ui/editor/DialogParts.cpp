/*
 * Builds the pieces the editor's overlay dialogs share: each helper gives one child its picture,
 * bounds, font or text and adds it to the parent it is given, so a dialog only supplies its
 * members and listeners. Pictures come through image, which tolerates a missing registry. The
 * panel helpers keep a size the caller set beforehand and fall back to a fixed size only for a
 * panel with zero width.
 */
#include "ui/editor/DialogParts.h"

#include "ui/toolkit/UiFonts.h"

namespace DialogParts
{
    std::shared_ptr<OVImage> image (MRImagesContainer* images, const juce::String& name)
    {
        // Without a registry the helpers pass a null picture on instead of dereferencing it.
        return images != nullptr ? images->getImage (name) : nullptr;
    }

    void addPreviewPanel (OVComponentWithBackgroundClr& dialog, OVComponentWithBackgroundImg& panel,
                          MRImagesContainer* images)
    {
        dialog.setBackgroundColour (juce::Colour (veilColour));
        panel.setBackgroundImage (image (images, "PreviewDlgBckg_png"));
        // A zero width means the panel has no size yet, so only then is the fixed size used and
        // any earlier size is kept.
        if (panel.getWidth() == 0)
            panel.setSize (612, 392);
        // Centring must follow the sizing because it depends on the panel's width: in an 800-wide
        // dialog the 612-wide panel's left edge lands at 400 - 306 = 94.
        panel.setCentrePosition (dialog.getLocalBounds().getCentre());
        dialog.addAndMakeVisible (panel);
    }

    void addPanelTitle (juce::Component& panel, juce::Label& title)
    {
        title.setBounds (31, 15, 550, 30);
        title.setFont (createUiFontBold (20.0f));
        title.setJustificationType (juce::Justification::centred);
        title.setText ("This is the dummy title for this space", juce::dontSendNotification);
        panel.addAndMakeVisible (title);
    }

    void addPanelButton (juce::Component& panel, OVKickButton& button, MRImagesContainer* images,
                         const juce::String& text, juce::Button::Listener* listener)
    {
        // The fixed 124 x 28 is applied after the picture, so it is the size the button ends with.
        button.setButtonImage (button.getPosition(), image (images, "PreviewDlgBtn_png"), 2);
        button.setSize (124, 28);
        button.setButtonTexts (text, text);
        button.addListener (listener);
        panel.addAndMakeVisible (button);
    }

    void addPanelText (juce::Component& panel, juce::Label& label, juce::Rectangle<int> bounds,
                       float fontHeight, juce::Justification justification)
    {
        label.setBounds (bounds);
        label.setFont (createUiFont (fontHeight));
        label.setJustificationType (justification);
        // A scale of 1.0 forbids squeezing the glyphs narrower, so a text that is too long is
        // shortened instead of compressed.
        label.setMinimumHorizontalScale (1.0f);
        panel.addAndMakeVisible (label);
    }

    void addFramePanel (juce::Component& dialog, OVComponentWithBackgroundImg& panel, MRImagesContainer* images,
                        bool visible)
    {
        panel.setBackgroundImage (image (images, "Frame_5_png"));
        if (panel.getWidth() == 0)
            panel.setSize (320, 433);
        // Centred on the dialog's current size, so the dialog must be sized before this call; a
        // dialog of size zero puts the panel's centre at its origin.
        panel.setCentrePosition (dialog.getWidth() / 2, dialog.getHeight() / 2);
        // addChildComponent leaves the visibility alone, so the flag below sets it explicitly
        // either way.
        dialog.addChildComponent (panel);
        panel.setVisible (visible);
    }

    void addLargeButton (juce::Component& parent, OVKickButton& button, MRImagesContainer* images,
                         const juce::String& text, juce::Point<int> centre, juce::Button::Listener* listener)
    {
        // Six frames with an empty second text, unlike the two-frame panel button, which repeats
        // its text.
        button.setButtonImage ({}, image (images, "button_large_png"), 6);
        button.setSize (125, 28);
        button.setButtonTexts (text, {});
        // Centring after setSize uses the 125 width: the left edge lands 62 pixels left of the
        // point, because of integer halving.
        button.setCentrePosition (centre);
        button.addListener (listener);
        parent.addAndMakeVisible (button);
    }

    void addPanelLabel (juce::Component& parent, juce::Label& label, juce::Rectangle<int> bounds,
                        const juce::String& text, juce::Justification justification)
    {
        label.setBounds (bounds);
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (justification);
        // The text colour is set here; the font stays the label's own.
        label.setColour (juce::Label::textColourId, juce::Colour (panelTextColour));
        parent.addAndMakeVisible (label);
    }
}
