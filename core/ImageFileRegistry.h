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
        sub-folders with its naming mode (namingModeBelow): the names of every folder from the
        given one down to the file's go in front ("<folder>_<name>" for a file directly in it,
        "<folder>_<sub-folder>_<name>" one level down, and so on), so that two item folders
        holding the same path below them never share a name. Links to folders are not followed. */
    static void forEachImageFile (const juce::File& folder, const std::function<void (const juce::File&, int)>& visit);

    /** The number of folder names that go in front of the file's name when it is registered from
        the folder: 1 for a file directly in it, one more for each level below; 0 when the file
        does not lie below the folder. */
    static int namingModeBelow (const juce::File& folder, const juce::File& file);

    /** The registry name and display scale of an existing image file with namingMode folder
        names in front; SVG files are at scale 1.0. A scale variant goes by the name of its plain
        partner in its folder also when their extensions differ in case ("T@2x.jpg" beside "T.JPG"
        is "T_JPG" at 2.0), so that the two scales pair. False for a file that is not supported
        or whose name has no valid type suffix. */
    static bool nameImageFile (const juce::File& file, int namingMode, juce::String& nameOut, float& scaleOut);

    /** nameImageFile for a path that need not exist: false only for an extension the registry
        does not take or a name without a valid type suffix. */
    static bool nameImagePath (const juce::File& file, int namingMode, juce::String& nameOut, float& scaleOut);

    /** The registry name of an image: name with the names of namingMode enclosing folders of the
        file in front ("Room7_BigImage_jpg" for mode 1), every "." and " " replaced by "_"
        ("8_Hall_v2_BigImage_jpg" for a file in "8 Hall.v2"). */
    static juce::String makeImageName (const juce::File& file, const juce::String& name, int namingMode);

    /** True for an existing file (not a folder) with one of the accepted extensions, in any case. */
    static bool isSupportedImageFile (const juce::File& file);

    /** The type suffix ("_png", "_svg", "_jpg", "_jpeg", in any case) that ends the name after
        its last "_", as the name writes it ("_PNG" for "Tile_PNG"); false for a name without one. */
    static bool hasImageTypeSuffix (const juce::String& name, juce::String& suffixOut);

    /** Splits a resource-style name into its base name and the scale of its marker ("Image_12x_png"
        gives "Image_1_png" at 2.0); a name without a marker is its own base at 1.0, also when an
        "x" ends it ("Max_png"). False for a name without a type suffix. */
    static bool parseScaleSuffix (const juce::String& name, juce::String& baseOut, float& scaleOut);

    /** True when two base names name one picture: they are equal, or they differ only in the
        case of their type suffix ("T_JPG" and "T_jpg"). */
    static bool isSameImageBase (const juce::String& base, const juce::String& otherBase);

    /** True for the text of a marker that names files of a scale ("2x"). */
    static bool isScaleMarker (const juce::String& text);

    /** The marker text of a scale ("2x"; empty for 1.0 and for scales without a marker). */
    static juce::String scaleSuffix (float scale);

private:
    /** The base name of the plain picture in the scale variant's folder that pairs with it when
        their extensions differ in case ("T_JPG" for "T@2x.jpg" beside "T.JPG"); the variant's
        own base name when there is none, or when one of the same case is there. */
    static juce::String partnerBaseName (const juce::File& file, const juce::String& base);

    const RasterCheck acceptRasterFile;

    // Written by the loading threads, read by the views; guarded by mapsLock.
    std::map<juce::String, ScaleFiles> rasterFiles;
    std::map<juce::String, RegisteredFile> vectorFiles;
    mutable juce::CriticalSection mapsLock;

    // Serialises addImagesFromFolder.
    juce::CriticalSection folderLock;
};
