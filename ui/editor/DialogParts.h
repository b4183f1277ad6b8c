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

    /** A label of the panel: plain font of the height, the justification, no horizontal squeezing. */
    void addPanelText (juce::Component& panel, juce::Label& label, juce::Rectangle<int> bounds,
                       float fontHeight, juce::Justification justification);
}
