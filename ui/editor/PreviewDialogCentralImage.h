#pragma once

#include "ui/toolkit/OVComponentWithBackgroundImg.h"

/** The preview dialog's picture area: the item's picture with a position strip over its top and
    bottom edges. */
class PreviewDialogCentralImage : public juce::Component
{
public:
    PreviewDialogCentralImage();
    ~PreviewDialogCentralImage() override = default;

    /** The picture at the top-left corner in its own size; an empty handle drops the picture and
        keeps the size. */
    void setPicture (std::shared_ptr<OVImage> image);

    /** The images of the two strips. */
    void setOverlays (std::shared_ptr<OVImage> top, std::shared_ptr<OVImage> bottom);

    OVComponentWithBackgroundImg picture, topOverlay, bottomOverlay;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewDialogCentralImage)
};
