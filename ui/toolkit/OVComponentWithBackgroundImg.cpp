/*
 * Paints a shared image as the component's background and sizes the component to that image.
 * Vector images draw through their drawable with the whole imageTransform. Raster images draw the
 * part whose top-left corner is the transform's translation, at the component's size.
 */
#include "ui/toolkit/OVComponentWithBackgroundImg.h"

OVComponentWithBackgroundImg::OVComponentWithBackgroundImg (std::shared_ptr<OVImage> image)
{
    if (image != nullptr)
        setBackgroundImage (std::move (image));
}

void OVComponentWithBackgroundImg::setBackgroundImage (std::shared_ptr<OVImage> image)
{
    backgroundImage = std::move (image);

    // A null image keeps the current size; paint then draws nothing.
    if (backgroundImage != nullptr)
        setSize (juce::roundToInt (backgroundImage->getWidth()), juce::roundToInt (backgroundImage->getHeight()));

    repaint();
}

void OVComponentWithBackgroundImg::paint (juce::Graphics& g)
{
    if (backgroundImage == nullptr)
        return;

    // A vector image ignores the component's size and draws at full opacity with the whole
    // transform.
    if (backgroundImage->isVectorImage())
    {
        if (auto drawable = backgroundImage->getDrawable())
            drawable->draw (g, 1.0f, imageTransform);
        return;
    }

    // Only the translation of imageTransform reaches a raster image; scale and rotation are not
    // used here.
    const auto width = getWidth(), height = getHeight();
    backgroundImage->drawWithin (g, { 0, 0, width, height },
                                 { juce::roundToInt (imageTransform.getTranslationX()),
                                   juce::roundToInt (imageTransform.getTranslationY()), width, height });
}
