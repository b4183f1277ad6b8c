#pragma once

#include "ui/toolkit/MRImagesContainer.h"

/** The interface images the tiles and dialogs ask for, registered from the embedded resources at
    1x and 2x (only these, so that a test does not decode every picture of the editor), and the
    further names given. */
inline std::unique_ptr<MRImagesContainer> makeEditorTestImages (const juce::StringArray& extraNames = {})
{
    juce::StringArray names;
    for (const auto* base : { "FavouriteStar", "PreviewDlgBckg", "PreviewDlgBtn", "Preview_bg_position_top",
                              "Preview_bg_position_bott", "Frame_5", "button_large" })
    {
        names.add (juce::String (base) + "_png");
        names.add (juce::String (base) + "2x_png");
    }
    names.add ("UnionCloud_svg");
    names.addArray (extraNames);

    auto images = std::make_unique<MRImagesContainer> (names);
    images->loadEmbeddedImages();
    return images;
}
