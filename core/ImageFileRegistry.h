#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

/** Image files by registry name: raster files (PNG, JPEG) at one or more display scales per name
    and SVG files, registered from item folders, and the rules that name image files and their
    scale variants. Decoding and drawing are the interface's (MRImagesContainer). Any thread. */
class ImageFileRegistry
{
public:
    /** A registered file and the serial of its registration (unique in the process), so that a
        reader can tell a file registered anew under a name from the one it has seen. */
    struct RegisteredFile
    {
        juce::File file;
        juce::uint64 serial = 0;
    };

    /** The raster files of one registry name by display scale, ascending. */
    using ScaleFiles = std::map<float, RegisteredFile>;

    /** Decides whether a raster file is registered; called on the registering thread, before
        any lock is taken. */
    using RasterCheck = std::function<bool (const juce::File&)>;

    /** A registry that registers the raster files that acceptRasterFile accepts (all of them when
        it is empty). */
    explicit ImageFileRegistry (RasterCheck acceptRasterFile = {});

    //==============================================================================================
    /** Registers every supported image file in the folder and all its sub-folders (see
        forEachImageFile); returns the number of registered names. Runs of this operation never
        interleave. */
    int addImagesFromFolder (const juce::File& folder);

    /** Registers one file under its name (nameImageFile): a raster file that the raster check
        accepts replaces the file of its name and scale (a refused one leaves the registry as it
        was); an SVG file whose root is no "svg" element is left out, and the first SVG
        file of a name stays. */
    void addImageFile (const juce::File& file, int namingMode);

    /** The number of raster names plus the number of vector names. */
    int getNumImages() const;

    /** The raster files of the name (empty when there are none). */
    ScaleFiles findRasterFiles (const juce::String& name) const;

    /** The SVG file of the name, or one with serial 0 when there is none. */
    RegisteredFile findVectorFile (const juce::String& name) const;

    //==============================================================================================
    /** Calls visit, in path order, for every supported image file in the folder and all its
        sub-folders with its naming mode: 1 for a file directly in the folder ("<folder>_<name>"),
        2 for deeper files ("<grandparent>_<parent>_<name>"). Links to folders are not followed. */
    static void forEachImageFile (const juce::File& folder, const std::function<void (const juce::File&, int)>& visit);

    /** The registry name and display scale of an image file with 0, 1 or 2 folder names in front
        (namingMode); SVG files are at scale 1.0. False for a file that is not supported or whose
        name has no valid type suffix or marker. */
    static bool nameImageFile (const juce::File& file, int namingMode, juce::String& nameOut, float& scaleOut);

    /** The registry name of an image: name with the names of namingMode enclosing folders of the
        file in front ("Room7_BigImage_jpg" for mode 1), every "." and " " replaced by "_"
        ("8_Hall_v2_BigImage_jpg" for a file in "8 Hall.v2"). */
    static juce::String makeImageName (const juce::File& file, const juce::String& name, int namingMode);

    /** True for an existing file (not a folder) with one of the accepted extensions, in any case. */
    static bool isSupportedImageFile (const juce::File& file);

    /** The type suffix ("_png", "_svg", "_jpg", "_jpeg") that ends the name after its last "_",
        matching case; false for a name without one. */
    static bool hasImageTypeSuffix (const juce::String& name, juce::String& suffixOut);

    /** Splits a resource-style name into its base name and the scale of its marker ("Image_12x_png"
        gives "Image_1_png" at 2.0; a name without a marker is its own base at 1.0). False for a
        name without a type suffix or with an unknown marker ("Max_png"). */
    static bool parseScaleSuffix (const juce::String& name, juce::String& baseOut, float& scaleOut);

    /** True for the text of a marker that names files of a scale ("2x"). */
    static bool isScaleMarker (const juce::String& text);

    /** The marker text of a scale ("2x"; empty for 1.0 and for scales without a marker). */
    static juce::String scaleSuffix (float scale);

private:
    const RasterCheck acceptRasterFile;

    // Written by the loading threads, read by the views; guarded by mapsLock.
    std::map<juce::String, ScaleFiles> rasterFiles;
    std::map<juce::String, RegisteredFile> vectorFiles;
    mutable juce::CriticalSection mapsLock;

    // Serialises addImagesFromFolder.
    juce::CriticalSection folderLock;
};
