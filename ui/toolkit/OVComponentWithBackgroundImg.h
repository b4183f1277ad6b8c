#pragma once

#include "ui/toolkit/OVImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A component that paints a registry image as its background and takes its size from it: the
    base or a member of the editor, its dialogs and most views. */
class OVComponentWithBackgroundImg : public juce::Component,
                                     public juce::SettableTooltipClient
{
public:
    explicit OVComponentWithBackgroundImg (std::shared_ptr<OVImage> image = {});
    ~OVComponentWithBackgroundImg() override = default;

    void paint (juce::Graphics&) override;

    /** Stores the image; a non-empty one resizes the component to its logical size in place. */
    virtual void setBackgroundImage (std::shared_ptr<OVImage> image);

    std::shared_ptr<OVImage> backgroundImage;

    /** A vector image's drawing transform; for a raster image its translation is the top-left
        corner of the part shown. */
    juce::AffineTransform imageTransform;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVComponentWithBackgroundImg)
};
