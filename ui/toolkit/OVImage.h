#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

/** A handle on one image of an MRImagesContainer: a raster image at one or more display scales
    (it refers to the registry's entry, so scales added later are seen) or a vector drawable.
    Draws the stored scale best suited to the display and reports its size at scale 1.0.
    A handle must not outlive its registry. */
class OVImage
{
public:
    /** The images of one registry name by display scale, ascending. */
    using ScaleMap = std::map<float, juce::Image>;

    /** A raster handle over a registry entry whose reads and writes are guarded by lock. */
    OVImage (ScaleMap& images, juce::ReadWriteLock& lock);

    /** A vector handle sharing the registry's drawable. */
    explicit OVImage (std::shared_ptr<juce::Drawable> drawable);

    //==============================================================================================
    bool isVectorImage() const noexcept                          { return isVector; }

    /** The drawable of a vector image; empty for a raster image. */
    std::shared_ptr<juce::Drawable> getDrawable() const          { return drawable; }

    //==============================================================================================
    /** The raster image's size at scale 1.0: the 1.0 image's size, else the size of the smallest
        scale divided by that scale (truncated); (0, 0) for a vector image or an empty entry. */
    juce::Point<int> getLogicalSize() const;

    /** Raster: the logical width and height; vector: the drawable's bounding box. */
    float getWidth() const;
    float getHeight() const;

    /** The image of the first scale at least as fine as the requested one (or of the largest
        scale when all are smaller); scale receives the chosen image's scale. An invalid image for
        a vector handle or an empty entry. The image is a copy that stays valid after the call. */
    juce::Image getBestImage (float& scale) const;

    /** Stores the image for the scale, replacing an image of exactly that scale. */
    void setImageForScale (float scale, const juce::Image& image);

    //==============================================================================================
    /** Draws the logical source rectangle of the best image for the context's physical scale
        into the destination rectangle (both in scale-1.0 pixels). Vector handles draw nothing. */
    void drawWithin (juce::Graphics& g, juce::Rectangle<int> destination, juce::Rectangle<int> source) const;

    /** Draws the part of the image under the area in place (drawWithin with area as both). */
    void drawFrame (juce::Graphics& g, juce::Rectangle<int> area) const;

private:
    const bool isVector;
    const std::shared_ptr<juce::Drawable> drawable;
    ScaleMap* const images = nullptr;
    juce::ReadWriteLock* const lock = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVImage)
};
