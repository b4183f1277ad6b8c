/*
 * Creates the three embedded typefaces once, in a function-local static, and hands out shared
 * pointers to them.
 */
#include "ui/toolkit/EmbeddedTypefaces.h"

#include "ui/toolkit/EmbeddedResources.h"
#include "ui/toolkit/MemoryTypeface.h"

namespace
{
    juce::Typeface::Ptr createFromResource (const char* name)
    {
        int size = 0;
        const auto* data = EmbeddedResources::getEmbeddedResource (name, size);
        // Debug builds stop here on a missing resource; release builds fall through to the system
        // face.
        jassert (data != nullptr && size > 0);

        if (data != nullptr && size > 0)
            if (auto typeface = MemoryTypeface::create (data, (size_t) size))
                return typeface;

        // A missing or unreadable resource gives the system typeface for a default juce::Font
        // instead.
        return juce::Typeface::createSystemTypefaceFor (juce::Font());
    }

    struct Faces
    {
        // Members are built in declaration order, so a single Faces construction loads all three
        // resources.
        juce::Typeface::Ptr regular = createFromResource ("OpenSansRegular_ttf");
        juce::Typeface::Ptr bold = createFromResource ("OpenSansBold_ttf");
        juce::Typeface::Ptr inter = createFromResource ("InterRegular_ttf");
    };

    // Built at the first request (thread-safe) and kept for the rest of the process.
    const Faces& faces()
    {
        static const Faces instance;
        return instance;
    }
}

juce::Typeface::Ptr EmbeddedTypefaces::regular()   { return faces().regular; }
juce::Typeface::Ptr EmbeddedTypefaces::bold()      { return faces().bold; }
juce::Typeface::Ptr EmbeddedTypefaces::inter()     { return faces().inter; }
