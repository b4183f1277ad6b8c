/*
 * Sends every font request of this look-and-feel to the embedded Inter face.
 */
#include "ui/toolkit/InterFaceLookAndFeel.h"

#include "ui/toolkit/EmbeddedTypefaces.h"

InterFaceLookAndFeel::InterFaceLookAndFeel()
{
    setDefaultSansSerifTypeface (loadTypeface());
}

juce::Typeface::Ptr InterFaceLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    return loadTypeface();
}

juce::Typeface::Ptr InterFaceLookAndFeel::loadTypeface()
{
    // Caches the shared face; the constructor's call fills the cache.
    if (interTypeface == nullptr)
        interTypeface = EmbeddedTypefaces::inter();

    return interTypeface;
}
