/*
 * Wraps either a registry's scale-keyed raster map, shared by reference and guarded by the
 * registry's read-write lock, or a shared vector drawable, and answers size and drawing queries
 * from whichever it holds. Raster size comes from the 1.0 image or is derived from the smallest
 * stored scale. Drawing picks the stored image whose scale is at least the context's physical
 * pixel scale. Reads take the read lock and setImageForScale the write lock, so scales stored
 * through another handle on the same entry are seen here.
 */
#include "ui/toolkit/OVImage.h"

OVImage::OVImage (ScaleMap& imagesToUse, juce::ReadWriteLock& lockToUse)
    : isVector (false), images (&imagesToUse), lock (&lockToUse)
{
}

OVImage::OVImage (std::shared_ptr<juce::Drawable> drawableToUse)
    : isVector (true), drawable (std::move (drawableToUse))
{
}

//==================================================================================================
juce::Point<int> OVImage::getLogicalSize() const
{
    // A vector handle has no map, so it reports (0, 0).
    if (images == nullptr)
        return {};

    const juce::ScopedReadLock reading (*lock);

    if (images->empty())
        return {};

    const auto exact = images->find (1.0f);

    if (exact != images->end())
        return { exact->second.getWidth(), exact->second.getHeight() };

    const auto& [scale, image] = *images->begin();
    // Example: only a 2.0 image of 201 x 100 gives (100, 50), the division truncated.
    return { (int) ((float) image.getWidth() / scale), (int) ((float) image.getHeight() / scale) };
}

float OVImage::getWidth() const
{
    if (! isVector)
        return (float) getLogicalSize().x;

    if (drawable == nullptr)
        return 0.0f;

    // A composite's bounding box is a parallelogram, so its width is measured along the top edge,
    // which stays right when the box is rotated or skewed.
    if (auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get()))
    {
        const auto box = composite->getBoundingBox();
        return box.topLeft.getDistanceFrom (box.topRight);
    }

    return drawable->getDrawableBounds().getWidth();
}

float OVImage::getHeight() const
{
    if (! isVector)
        return (float) getLogicalSize().y;

    if (drawable == nullptr)
        return 0.0f;

    if (auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get()))
    {
        const auto box = composite->getBoundingBox();
        return box.topLeft.getDistanceFrom (box.bottomLeft);
    }

    return drawable->getDrawableBounds().getHeight();
}

juce::Image OVImage::getBestImage (float& scale) const
{
    if (images == nullptr)
        return {};

    const juce::ScopedReadLock reading (*lock);

    if (images->empty())
        return {};

    // lower_bound gives the first key not below the request: with 1.0 and 2.0 stored, a request of
    // 1.5 gets 2.0, and one of 3.0 falls back to 2.0 below.
    auto chosen = images->lower_bound (scale);

    if (chosen == images->end())
        chosen = std::prev (images->end());

    scale = chosen->first;
    return chosen->second;
}

void OVImage::setImageForScale (float scale, const juce::Image& image)
{
    if (images == nullptr)
        return;

    const juce::ScopedWriteLock writing (*lock);
    // emplace does not overwrite an existing key, so the old entry is erased first.
    images->erase (scale);
    images->emplace (scale, image);
}

//==================================================================================================
void OVImage::drawWithin (juce::Graphics& g, juce::Rectangle<int> destination, juce::Rectangle<int> source) const
{
    if (images == nullptr)
        return;

    auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto image = getBestImage (scale);

    if (! image.isValid())
        return;

    // The destination stays in logical pixels while the source is multiplied by the chosen image's
    // scale, so a 2.0 image supplies twice the pixels for the same area.
    g.drawImage (image,
                 destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 (int) ((float) source.getX() * scale), (int) ((float) source.getY() * scale),
                 (int) ((float) source.getWidth() * scale), (int) ((float) source.getHeight() * scale));
}

void OVImage::drawFrame (juce::Graphics& g, juce::Rectangle<int> area) const
{
    drawWithin (g, area, area);
}
