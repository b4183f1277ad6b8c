#pragma once

#include "asset-generator/ArtworkPainter.h"

/** The pictures of the guided tour: each darkens the whole 1096 x 632 editor except the part it
    explains, and puts a short caption next to the place where the tour's button bar appears. */
class OnboardingPages
{
public:
    static constexpr int numPages = 6;

    explicit OnboardingPages (const ArtworkPainter& painter);

    /** Draws page 0 .. numPages - 1 into the editor-sized area. */
    void paint (int page, juce::Graphics& g, juce::Rectangle<float> area) const;

private:
    const ArtworkPainter& painter;
};
