#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

/** Returns an object's signal histories to silence a share at a time, so that a long clear can be
    spread over many audio blocks. At every step the object lists the same arrays of floats in the
    same order; the step clears the next part of them, up to its budget, from where the last step
    stopped. Once the object writes its histories again, it forgets the progress. Nothing here
    allocates, locks or calls the system. */
class StepwiseSilence
{
public:
    //==============================================================================================
    /** The histories may hold a signal again: the next step starts from the first array. */
    void forget() noexcept                           { silenced = 0; }

    /** One step: the listing names the arrays (through add), and the part of them that is due and
        fits `budget` is cleared; the budget shrinks by what it clears. True when every array
        listed is silent. */
    template <typename Listing>
    bool step (size_t& budget, Listing&& listing) noexcept
    {
        listed = 0;
        available = &budget;
        listing (*this);
        return end();
    }

    /** The next array of the listing: the part of it that is due and fits the budget is cleared. */
    void add (float* values, size_t count) noexcept;

    void add (std::vector<float>& values) noexcept   { add (values.data(), values.size()); }

    //==============================================================================================
    /** Clears everything a listing names at once (the listing is called with a step of unlimited
        budget). */
    template <typename Listing>
    static void clearAll (Listing&& listing) noexcept
    {
        size_t unlimited = ~(size_t) 0;
        StepwiseSilence().step (unlimited, listing);
    }

private:
    /** Ends the step: true when every array listed is silent. */
    bool end() noexcept;

    size_t silenced = 0;             // floats of the listing that are silent, from its start
    size_t listed = 0;               // floats listed so far in this step
    size_t* available = nullptr;     // the step's budget
};
