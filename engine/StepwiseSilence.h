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

    /** Begins a step that may clear up to `budget` floats; the budget shrinks by what it clears. */
    void begin (size_t& budget) noexcept             { listed = 0; available = &budget; }

    /** The next array of the listing: the part of it that is due and fits the budget is cleared. */
    void add (float* values, size_t count) noexcept;

    void add (std::vector<float>& values) noexcept   { add (values.data(), values.size()); }

    /** Ends the step: true when every array listed is silent. */
    bool end() noexcept;

    //==============================================================================================
    /** Clears everything a listing names at once (the listing is called with a step of unlimited
        budget). */
    template <typename Listing>
    static void clearAll (Listing&& listing) noexcept
    {
        StepwiseSilence whole;
        size_t unlimited = ~(size_t) 0;
        whole.begin (unlimited);
        listing (whole);
    }

private:
    size_t silenced = 0;             // floats of the listing that are silent, from its start
    size_t listed = 0;               // floats listed so far in this step
    size_t* available = nullptr;     // the step's budget
};
