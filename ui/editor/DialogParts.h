#pragma once

#include "ui/toolkit/MRImagesContainer.h"
#include "ui/toolkit/OVComponentWithBackgroundClr.h"
#include "ui/toolkit/OVComponentWithBackgroundImg.h"
#include "ui/toolkit/OVKickButton.h"

/** What the editor's overlay dialogs build alike: the translucent veil's colour, their pictures
    from the interface registry, the title line of the preview panel and its 2-frame buttons. */
namespace DialogParts
{
    /** The veil over the editor behind the preview and error panels. */
    constexpr juce::uint32 veilColour = 0x50141414;

    /** The grey veil behind the small "Frame_5_png" panels (account, update, notices). */
    constexpr juce::uint32 frameVeilColour = 0xd4707070;

    /** The light grey of the texts on the dark panels. */
    constexpr juce::uint32 panelTextColour = 0xffd9d9d9;

    /** The image of the registry (none without a registry). */
    std::shared_ptr<OVImage> image (MRImagesContainer* images, const juce::String& name);

    /** Veils the dialog and adds the "PreviewDlgBckg_png" panel (612 x 392) centred in it. */
    void addPreviewPanel (OVComponentWithBackgroundClr& dialog, OVComponentWithBackgroundImg& panel,
                          MRImagesContainer* images);

    /** The title at (31, 15, 550, 30) of the 612-wide panel: bold 20, centred, with the initial
        text, visible in the panel. */
    void addPanelTitle (juce::Component& panel, juce::Label& title);

    /** A "PreviewDlgBtn_png" 2-frame button with the text and the listener, visible in the panel. */
    void addPanelButton (juce::Component& panel, OVKickButton& button, MRImagesContainer* images,
                         const juce::String& text, juce::Button::Listener* listener);

    /** Gives the panel "Frame_5_png" (320 x 433 without a registry), centres it in the dialog and
        adds it; hidden unless asked to be visible. */
    void addFramePanel (juce::Component& dialog, OVComponentWithBackgroundImg& panel, MRImagesContainer* images,
                        bool visible);

    /** A "button_large_png" 6-frame button (125 x 28) with the text in every state, centred at the
        point of the parent, with the listener, visible in the parent. */
    void addLargeButton (juce::Component& parent, OVKickButton& button, MRImagesContainer* images,
                         const juce::String& text, juce::Point<int> centre, juce::Button::Listener* listener);

    /** A light grey label of the parent with the bounds, text and justification, visible. */
    void addPanelLabel (juce::Component& parent, juce::Label& label, juce::Rectangle<int> bounds,
                        const juce::String& text, juce::Justification justification);

    /** A label of the panel: plain font of the height, the justification, no horizontal squeezing. */
    void addPanelText (juce::Component& panel, juce::Label& label, juce::Rectangle<int> bounds,
                       float fontHeight, juce::Justification justification);
}
