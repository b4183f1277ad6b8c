/*
 * Counts holds in a function-local static used on the message thread only. The first hold creates
 * the look-and-feel, makes it the default and clears the typeface cache. The last hold clears the
 * cache again and destroys it.
 */
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"

namespace
{
    struct SharedInstance
    {
        std::unique_ptr<OrbisonicLookAndFeel> lookAndFeel;
        int holds = 0;
    };

    SharedInstance& shared()
    {
        static SharedInstance instance;
        return instance;
    }
}

SharedOrbisonicLookAndFeel::SharedOrbisonicLookAndFeel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& instance = shared();

    if (instance.holds++ == 0)
    {
        instance.lookAndFeel = std::make_unique<OrbisonicLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (instance.lookAndFeel.get());
        // Fonts resolved under the previous default must be looked up again.
        juce::Typeface::clearTypefaceCache();
    }
}

SharedOrbisonicLookAndFeel::~SharedOrbisonicLookAndFeel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& instance = shared();

    if (--instance.holds == 0)
    {
        // A default set by someone else in the meantime stays in place; only this instance is
        // removed as the default before it is destroyed.
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == instance.lookAndFeel.get())
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

        juce::Typeface::clearTypefaceCache();
        instance.lookAndFeel.reset();
    }
}

OrbisonicLookAndFeel& SharedOrbisonicLookAndFeel::get() const noexcept
{
    return *shared().lookAndFeel;
}

int SharedOrbisonicLookAndFeel::getNumHolds() noexcept
{
    return shared().holds;
}
