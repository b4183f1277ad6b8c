#pragma once

#include "ui/toolkit/OrbisonicLookAndFeel.h"

/** A hold on the module's one OrbisonicLookAndFeel. The framework resolves a font given by family
    name through its default look-and-feel only, so the first hold creates the look-and-feel and
    makes it the default, and the last one removes and destroys it; holders (editors, tests, the
    gallery) keep it alive for every component that uses it. Message thread only. */
class SharedOrbisonicLookAndFeel
{
public:
    SharedOrbisonicLookAndFeel();
    ~SharedOrbisonicLookAndFeel();

    OrbisonicLookAndFeel& get() const noexcept;
    operator juce::LookAndFeel&() const noexcept       { return get(); }

    /** The number of holds now alive. */
    static int getNumHolds() noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedOrbisonicLookAndFeel)
};
