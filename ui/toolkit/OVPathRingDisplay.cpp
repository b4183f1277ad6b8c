/*
 * Keeps the newest paths in a fixed-size circular buffer, with oldest as the slot of the oldest
 * path and count as the number filled, and paints from newest to oldest so the fainter, older
 * fills land on top.
 */
#include "ui/toolkit/OVPathRingDisplay.h"

OVPathRingDisplay::OVPathRingDisplay (int capacity)
    : ring ((size_t) std::max (1, capacity))
{
}

void OVPathRingDisplay::addPath (const juce::Path& path)
{
    const auto capacity = getCapacity();
    if (count < capacity)
    {
        // Until full, slots fill in order after the oldest; once full, the oldest slot is
        // overwritten and the start moves on, e.g. capacity 3 with oldest 0 writes slot 0 and sets
        // oldest to 1.
        ring[(size_t) ((oldest + count) % capacity)] = path;
        ++count;
    }
    else
    {
        ring[(size_t) oldest] = path;
        oldest = (oldest + 1) % capacity;
    }
    repaint();
}

void OVPathRingDisplay::clear()
{
    for (auto& path : ring)
        path.clear();
    oldest = count = 0;
    repaint();
}

const juce::Path& OVPathRingDisplay::getPath (int index) const
{
    jassert (index >= 0 && index < count);
    // The index is also clamped, so release builds read a slot inside the ring.
    return ring[(size_t) ((oldest + juce::jlimit (0, juce::jmax (0, count - 1), index)) % getCapacity())];
}

juce::Colour OVPathRingDisplay::fillColourAt (int index, int numPaths) noexcept
{
    if (index == numPaths - 1)
        return juce::Colour (0xffaada0f);
    // Example: the oldest of five paths gets alpha 21, the fourth 84.
    return juce::Colour (0xff96be0d).withAlpha ((juce::uint8) std::min (255, 21 * (index + 1)));
}

void OVPathRingDisplay::paint (juce::Graphics& g)
{
    for (int index = count; --index >= 0;)
    {
        g.setColour (fillColourAt (index, count));
        g.fillPath (getPath (index));
    }
}
