#pragma once

#include "ui/toolkit/OVImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <map>
#include <memory>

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

    /** A registry whose loadEmbeddedImages registers only the given resource names; the content
        library and the download manager pass none and fill it from files. */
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

    /** The number of raster names plus the number of vector names. */
    int getNumImages() const;

    //==============================================================================================
    /** Registers every supported image file in the folder and all its sub-folders (a file directly
        in the folder under "<folder>_<name>", deeper files under "<grandparent>_<parent>_<name>");
        returns the number of registered names. Runs of this operation never interleave. */
    int addImagesFromFolder (const juce::File& folder);

    /** Registers one file under its name with 0, 1 or 2 folder names in front (namingMode). */
    void addImageFile (const juce::File& file, int namingMode);

    /** For a downloaded image whose file name carries a scale marker, writes the scale-1.0 variant
        beside it (replacing a file of that name); fileNameOut receives that variant's file name,
        the file's own name without "@<marker>" ("Tile Image@2x.jpg" gives "Tile Image.jpg"). False when the file is no decodable image or its name has no valid type suffix or marker. */
    bool addDownloadedImage (const juce::File& file, juce::String& fileNameOut) const;

    /** Moves the file to "<name>@<scale marker><extension>" in its folder; on success file refers
        to the new name. */
    bool scaledVariantFile (juce::File& file, float scale) const;

    /** The registry name of an image: name with the names of namingMode enclosing folders of the
        file in front ("Room7_BigImage_jpg" for mode 1), every "." and " " replaced by "_"
        ("8_Hall_v2_BigImage_jpg" for a file in "8 Hall.v2"). */
    juce::String makeImageName (const juce::File& file, const juce::String& name, int namingMode) const;

    /** True for an existing file (not a folder) with one of the accepted extensions, in any case. */
    bool isSupportedImageFile (const juce::File& file) const;

    //==============================================================================================
    /** The type suffix ("_png", "_svg", "_jpg", "_jpeg") that ends the name after its last "_",
        matching case; false for a name without one. */
    bool hasImageTypeSuffix (const juce::String& name, juce::String& suffixOut) const;

    /** Splits a resource-style name into its base name and the scale of its marker ("Image_12x_png"
        gives "Image_1_png" at 2.0; a name without a marker is its own base at 1.0). False for a
        name without a type suffix or with an unknown marker ("Max_png"). */
    bool parseScaleSuffix (const juce::String& name, juce::String& baseOut, float& scaleOut) const;

    /** The marker text of a scale ("2x"; empty for 1.0 and for scales without a marker). */
    static juce::String scaleSuffix (float scale);

private:
    //==============================================================================================
    juce::Image loadImageFile (const juce::File& file) const;
    static juce::Image loadEmbeddedImage (const juce::String& resourceName);
    void addSvgFile (const juce::File& file, int namingMode);

    /** Stores a decoded image under the name and scale, creating the entry. */
    void storeRasterImage (const juce::String& name, float scale, const juce::Image& image);

    /** Stores a drawable under the name unless the name holds one already. */
    void storeVectorImage (const juce::String& name, std::unique_ptr<juce::Drawable> drawable);

    int countImagesLocked() const;

    //==============================================================================================
    const juce::StringArray extensions { ".png", ".svg", ".jpg", ".jpeg" };
    juce::StringArray typeSuffixes;
    juce::StringArray embeddedNames;
    std::atomic<bool> bypassImageCache { false };

    // Written by the loading threads, read by the views: guarded by mapsLock. Entries are never
    // removed once they hold an image, so OVImage handles that point into them stay valid.
    std::map<juce::String, OVImage::ScaleMap> rasterImages;
    std::map<juce::String, std::shared_ptr<juce::Drawable>> vectorImages;
    mutable juce::ReadWriteLock mapsLock;

    // Serialises addImagesFromFolder.
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MRImagesContainer)
};
