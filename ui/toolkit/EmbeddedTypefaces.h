#pragma once

#include <juce_graphics/juce_graphics.h>

/** The three typefaces compiled into the module: the interface family ("Open Sans") in regular and
    bold and the open "Inter" face. Each is created from the embedded data once per process, on
    its first request, and shared by every look-and-feel; painting never creates one. They are read
    without the framework's catalogue of the system's fonts (MemoryTypeface). */
class EmbeddedTypefaces
{
public:
    /** The family name of the interface faces, the name createUiFont puts into its fonts. */
    static constexpr const char* interfaceFamilyName = "Open Sans";

    static juce::Typeface::Ptr regular();
    static juce::Typeface::Ptr bold();
    static juce::Typeface::Ptr inter();

private:
    EmbeddedTypefaces() = delete;
};
