/*
 * Stacks the picture under two strips, since later-added children paint on top. Each new picture
 * is re-anchored at the origin, while the owning dialog places the strips.
 */
#include "ui/editor/PreviewDialogCentralImage.h"

PreviewDialogCentralImage::PreviewDialogCentralImage()
{
    addAndMakeVisible (picture);
    addAndMakeVisible (topOverlay);
    addAndMakeVisible (bottomOverlay);
}

void PreviewDialogCentralImage::setPicture (std::shared_ptr<OVImage> image)
{
    picture.setBackgroundImage (std::move (image));
    picture.setTopLeftPosition (0, 0);
}

void PreviewDialogCentralImage::setOverlays (std::shared_ptr<OVImage> top, std::shared_ptr<OVImage> bottom)
{
    topOverlay.setBackgroundImage (std::move (top));
    bottomOverlay.setBackgroundImage (std::move (bottom));
}
