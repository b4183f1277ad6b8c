#pragma once

#include "ui/toolkit/OVImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <map>
#include <memory>

class ImageFileRegistry;

/** The registry of interface images by name and display scale: raster images (PNG, JPEG) at one
    or more scales per name and SVG drawables, filled from the embedded resources or from image
    files, handed out as OVImage handles. Registrations may run on loader threads while the views
    read it: one reader/writer lock guards the maps, and look-ups copy images out. */
class MRImagesContainer
{
public:
    //==============================================================================================
    /** The editor's registry: loadEmbeddedImages registers every embedded resource. PNG and JPEG
        pictures, embedded or files, are decoded when first drawn, at the scale drawn, and freed
        with the last registry that holds them or when the last editor closes (LazyImagePixels). */
    MRImagesContainer();

    /** A registry whose loadEmbeddedImages registers only the given resource names (none for a
        registry filled from files). */
    explicit MRImagesContainer (const juce::StringArray& embeddedNamesToLoad);

    virtual ~MRImagesContainer() = default;

    /** Registers every name of the embedded list; returns the number of registered names (0 and
        nothing done when the list is empty). */
    int loadEmbeddedImages();

    /** Registers consecutive groups of scale variants of embedded images, each group under the
        base name of its first member at scale 1.0. Does nothing and returns false unless the
        registry is empty and count is at least groupCount * groupSize. */
    virtual bool addImageGroups (const char* const* names, int count, int groupCount, int groupSize);

    /** When on, image files are decoded without the framework's image cache. */
    void setBypassImageCache (bool shouldBypass) noexcept   { bypassImageCache = shouldBypass; }

    //==============================================================================================
    /** A new handle over the raster entry of the name, else over its drawable; empty when the name
        is not registered. */
    std::shared_ptr<OVImage> getImage (const juce::String& name);

    /** A new handle over the image of the files registered under the name in files (the content
        library's), decoded here as registered files are (without the framework's image cache)
        when first asked for, and again for a scale whose file has been registered anew since;
        kept with this registry. Empty when no file of the name decodes. */
    std::shared_ptr<OVImage> getImage (const ImageFileRegistry& files, const juce::String& name);

    /** The number of raster names plus the number of vector names. */
    int getNumImages() const;

    //==============================================================================================
    /** Registers every supported image file in the folder and all its sub-folders (a file directly
        in the folder under "<folder>_<name>", deeper files with the names of the sub-folders in
        between, "<folder>_<sub-folder>_<name>"; see ImageFileRegistry); returns the number of
        registered names. Runs of this operation never interleave. */
    int addImagesFromFolder (const juce::File& folder);

    /** Registers one file under its name with namingMode folder names in front (0 for none). */
    void addImageFile (const juce::File& file, int namingMode);

private:
    //==============================================================================================
    static juce::Image loadImageFile (const juce::File& file, bool useCache);
    static juce::Image loadEmbeddedImage (const juce::String& resourceName);
    static std::unique_ptr<juce::Drawable> loadSvgFile (const juce::File& file);

    /** The drawable of another registry's SVG file under the name, parsed when first asked for. */
    std::shared_ptr<OVImage> getFileDrawable (const juce::String& name, const juce::File& file);

    /** Stores a decoded image under the name and scale, creating the entry. */
    void storeRasterImage (const juce::String& name, float scale, const juce::Image& image);

    /** Stores a drawable under the name unless the name holds one already. */
    void storeVectorImage (const juce::String& name, std::unique_ptr<juce::Drawable> drawable);

    int countImagesLocked() const;

    //==============================================================================================
    juce::StringArray embeddedNames;
    std::atomic<bool> bypassImageCache { false };

    // Written by the loading threads, read by the views: guarded by mapsLock. Entries are never
    // removed once they hold an image, so OVImage handles that point into them stay valid.
    std::map<juce::String, OVImage::ScaleMap> rasterImages;
    std::map<juce::String, std::shared_ptr<juce::Drawable>> vectorImages;

    // The images of another registry's files (getImage with a file registry) by name, with the
    // serial of the registration each scale was decoded from; entries are never removed either.
    struct FileImages
    {
        OVImage::ScaleMap scales;
        std::map<float, juce::uint64> serials;
        std::shared_ptr<juce::Drawable> drawable;
    };

    std::map<juce::String, FileImages> fileImages;
    mutable juce::ReadWriteLock mapsLock;

    // Serialises addImagesFromFolder.
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MRImagesContainer)
};
