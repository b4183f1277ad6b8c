#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The companion display of the frequency-range control: keeps the last few paths it was given
    (a fixed number, the oldest dropped first) and fills them, the newest opaque and the older ones
    ever fainter in the accent green. */
class OVPathRingDisplay : public juce::Component
{
public:
    /** Keeps up to `capacity` paths (at least one). */
    explicit OVPathRingDisplay (int capacity);
    ~OVPathRingDisplay() override = default;

    /** Stores a path (component coordinates) as the newest; the oldest goes when the ring is full. */
    void addPath (const juce::Path& path);
    void clear();

    int getCapacity() const noexcept          { return (int) ring.size(); }
    int getNumPaths() const noexcept          { return count; }

    /** The stored path at an age index: 0 the oldest, getNumPaths() - 1 the newest. */
    const juce::Path& getPath (int index) const;

    /** The fill of the stored path at that index among `numPaths`: the newest opaque 0xffaada0f,
        the others the accent green with an alpha of 21 per step from the oldest (at most 255). */
    static juce::Colour fillColourAt (int index, int numPaths) noexcept;

    void paint (juce::Graphics&) override;

private:
    std::vector<juce::Path> ring;
    int oldest = 0, count = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OVPathRingDisplay)
};
