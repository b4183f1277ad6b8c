/*
 * Keeps a progress value clamped to 0 … 1 and draws it as an outline ring with a filled pie sector
 * inside it.
 */
#include "ui/editor/DownloadProgressIndicator.h"

void DownloadProgressIndicator::setProgress (float value)
{
    // A NaN fails every comparison and could pass through jlimit, so it becomes 0 first; 1.5
    // becomes 1 and -0.2 becomes 0.
    progress = std::isnan (value) ? 0.0f : juce::jlimit (0.0f, 1.0f, value);
    repaint();
}

void DownloadProgressIndicator::paint (juce::Graphics& g)
{
    const auto width = getWidth(), height = getHeight();
    g.setColour (juce::Colour (0xff8c8c8c));
    g.drawEllipse (2.0f, 2.0f, (float) juce::jmax (width - 4, 0), (float) juce::jmax (height - 4, 0), 1.5f);

    // At zero only the empty ring shows.
    if (progress <= 0.0f)
        return;

    // A factor of 0.7 leaves 15% on each side: on a 20-pixel indicator the pie is inset 3 pixels
    // and is 14 wide.
    const auto inset = (1.0f - ringSizeFactor) / 2.0f;
    const auto ix = (int) ((float) width * inset), iy = (int) ((float) height * inset);
    juce::Path pie;
    pie.addPieSegment ((float) ix, (float) iy, (float) juce::jmax (width - 2 * ix, 0), (float) juce::jmax (height - 2 * iy, 0),
                       0.0f, progress * juce::MathConstants<float>::twoPi, 0.0f);
    g.fillPath (pie);
}
